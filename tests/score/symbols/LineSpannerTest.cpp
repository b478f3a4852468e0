/*
 * Tests the spanners that stretch over measures: trills, glissandos, pedal lines with their steps,
 * and ossias. TLineKinds builds one of each for the tests of membership, saving, played events and
 * drawing, while the others make a small score of their own or feed hand-written record bodies to
 * Read or to a stream loader. Tests that create spanners in a score call RebuildLongChunks before
 * they look at segments, because those follow from the anchors and members. Positions inside a
 * measure are fractions of 32768, so 0x7FFF is its far end. Drawing is checked through a recording
 * painter, whose values are compared by index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "edit/UndoHistory.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutStaff.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/spanners/GlissChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunk.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/TrillChunk.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/symbols/StreamLoad.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;
using qvtest::SaveScore;
using qvtest::TLoaded;
using qvtest::TSpannerScore;

// A score of three measures with a voice-2 chord in each event of the first two measures and a
// voice-2 rest in the second event of the first, a trill of voice 2 over the first two measures
// (accidental, level, height and visibility changed), a glissando from a voice-0 head to the
// next, a kind-8 pedal line with three steps (inserted out of order) and an ossia.
struct TLineKinds {
    TSpannerScore score;
    CTrillChunkData* trill = nullptr;
    CGlissChunkData* gliss = nullptr;
    CLongPedalChunkData* pedal = nullptr;
    COssiaChunkData* ossia = nullptr;

    TLineKinds() {
        CUndoTransaction* t = &score.direct;
        for (int column = 0; column < 2; ++column) {
            for (int index = 0; index < 2; ++index) {
                CVerticalEventChunk* event = score.Event(column, index);
                // This event gets the rest, so voice 2 has three stems in its four events. The
                // tests that expect three trill members depend on it.
                if (column == 0 && index == 1) {
                    CRestChunk::InsertInVoice(t, event, 2, 4);
                } else {
                    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(t, event, 2, 4));
                    CNoteChunk::InsertOnStem(t, stem, qvtest::kMiddleLine - 2);
                }
            }
        }
        trill = CTrillChunkData::CreateTrill(t, score.Measure(0), 0x0800, score.Measure(1), 0x7000);
        // The voice decides which stems become members. Other tests set voice 0 over the same span
        // and get the four stems of that voice instead.
        trill->SetVoice(2);
        trill->SetAccidental(32);
        // The stored value stays 70, while GetPermutationLevel reports 6 for it. The tests check
        // both readings.
        trill->SetPermutationLevel(70);
        trill->SetBasePosition(0x08801400);
        trill->SetHiddenFlag(true);
        gliss = score.Note(0, 1, 0)->AddGlissando(t);
        // The line is created from its late end to its early one, and the middle step is inserted
        // last, so the sorted order seen later cannot come from the order of creation.
        pedal = CLongPedalChunkData::CreatePedalLine(t, CLongPedalChunkData::kKindChanges, score.Measure(2), 0x6000,
                                                     score.Measure(0), 0x1000);
        // GoogleTest's fatal assertions cannot be used in a constructor, so a failed creation is
        // only stepped over here. The pointer stays null, and a test must assert it before use.
        if (pedal != nullptr) {
            pedal->SetBasePosition(0x087FF400);
            pedal->SetParam(2000);
            CLongPedalChunkData::InsertPedalStep(t, score.Measure(1), 0x3000, pedal);
        }
        ossia = COssiaChunkData::CreateOssia(t, score.Measure(1), 0, score.Measure(2), 0x7FFF);
        // Runs last so that the segments are built from the final anchors, voice and steps of all
        // four spanners.
        score.Staff()->RebuildLongChunks();
    }
};

// Pairs each step's measure with its position in list order, so that a single comparison checks
// the number, the order and the place of the steps. Measures are compared by pointer, so the
// expected ones must come from the same score.
std::vector<std::pair<const CMeasure*, int32_t>> StepPlaces(const CLongPedalChunkData* line) {
    std::vector<std::pair<const CMeasure*, int32_t>> places;
    for (const CLongPedalStepChunk* step : line->GetSteps()) places.emplace_back(step->GetMeasure(), step->GetPosition());
    return places;
}

TEST(LineSpanners, AreBuiltWithTheirMembersAndSteps) {
    TLineKinds k;
    ASSERT_NE(k.trill, nullptr);
    ASSERT_NE(k.gliss, nullptr);
    ASSERT_NE(k.pedal, nullptr);
    ASSERT_NE(k.ossia, nullptr);
    // The trill of voice 2 takes the voice-2 stems, not the rest.
    ASSERT_EQ(k.trill->GetMembers().Count(), 3);
    for (CStemChunk* stem : k.trill->GetMembers().Get()) {
        EXPECT_EQ(stem->GetVoice(), 2);
        EXPECT_EQ(stem->GetTrill(0), k.trill);
    }
    EXPECT_EQ(k.trill->GetPermutationLevel(), 6);
    // The trill runs from measure 0 into measure 1 and has one segment in each.
    EXPECT_EQ(k.trill->GetSegments().size(), 2u);
    // The glissando joins a head to the head of the next stem of its voice.
    EXPECT_EQ(k.gliss->GetStartNote(), k.score.Note(0, 1, 0));
    EXPECT_EQ(k.gliss->GetEndNote(), k.score.Note(1, 0, 0));
    // The argument picks the side: false asks a note for the glissando leaving it, true for the
    // one arriving at it.
    EXPECT_EQ(k.score.Note(0, 1, 0)->GetGlissando(false), k.gliss);
    EXPECT_EQ(k.score.Note(1, 0, 0)->GetGlissando(true), k.gliss);
    // The two notes are neighbouring events, but a barline lies between them, so there are two
    // segments.
    EXPECT_EQ(k.gliss->GetSegments().size(), 2u);
    // Steps inserted out of order are kept in score order; one segment per measure, each with the
    // steps of its measure.
    EXPECT_EQ(StepPlaces(k.pedal), (std::vector<std::pair<const CMeasure*, int32_t>>{
                                       {k.score.Measure(0), 0x1000},
                                       {k.score.Measure(1), 0x3000},
                                       {k.score.Measure(2), 0x6000}}));
    ASSERT_EQ(k.pedal->GetSegments().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto* segment = static_cast<CLongPedalChunk*>(k.pedal->GetSegments()[i]);
        // Fatal inside the loop, because the next line indexes the first step of the segment.
        ASSERT_EQ(segment->GetSteps().size(), 1u);
        EXPECT_EQ(segment->GetSteps()[0], k.pedal->GetSteps()[i]);
        EXPECT_EQ(k.pedal->GetSteps()[i]->GetLine(), k.pedal);
    }
    EXPECT_EQ(k.ossia->GetSegments().size(), 2u);
}

TEST(LineSpanners, LoadResolvesEveryLinkAndTheSecondSaveIsTheSame) {
    TLineKinds source;
    const Bytes first = SaveScore(*source.score.score.doc.GetScore());
    // None of these four-character tags may occur anywhere in the saved bytes. The search range
    // ends at tag + 4, which leaves out the terminating null of the literal.
    for (const char* tag : {"tri~", "gli~", "ped~", "oss~", "lpv~"}) {
        EXPECT_EQ(std::search(first.begin(), first.end(), tag, tag + 4), first.end()) << tag;
    }
    TLoaded target(first);
    ASSERT_TRUE(target.loaded) << target.error;

    auto* trill = target.Find<CTrillChunkData>(CTrillChunkData::kTag);
    ASSERT_NE(trill, nullptr);
    ASSERT_NE(trill->GetStartAnchor(), nullptr);
    ASSERT_NE(trill->GetEndAnchor(), nullptr);
    // Checks the link in both directions: the trill found its anchor, and the anchor points back
    // to the same trill.
    EXPECT_EQ(trill->GetStartAnchor()->GetData(), trill);
    EXPECT_EQ(trill->GetEndAnchor()->GetMeasure(), target.Measure(1));
    EXPECT_EQ(trill->GetVoice(), 2);
    EXPECT_EQ(trill->GetAccidental(), 32);
    // The stored 70 must survive the round trip, not the level 6 derived from it.
    EXPECT_EQ(trill->GetStoredPermutation(), 70);
    EXPECT_EQ(trill->GetBasePosition(), 0x08801400);
    EXPECT_TRUE(trill->IsHidden());
    ASSERT_EQ(trill->GetMembers().Count(), 3);
    EXPECT_EQ(target.Stem(0, 0, 2)->GetTrill(0), trill);

    auto* gliss = target.Find<CGlissChunkData>(CGlissChunkData::kTag);
    ASSERT_NE(gliss, nullptr);
    EXPECT_EQ(gliss->GetStartNote(), target.Stem(0, 1, 0)->GetFirstNote());
    EXPECT_EQ(gliss->GetEndNote(), target.Stem(1, 0, 0)->GetFirstNote());
    EXPECT_EQ(gliss->GetStartNote()->GetGlissando(false), gliss);
    EXPECT_EQ(gliss->GetEndNote()->GetGlissando(true), gliss);
    // Nothing in this test asks for a rebuild, so the loaded score must already have its segments.
    EXPECT_EQ(gliss->GetSegments().size(), 2u);

    auto* pedal = target.Find<CLongPedalChunkData>(CLongPedalChunkData::kTag);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->GetKind(), 8);
    EXPECT_EQ(pedal->GetBasePosition(), 0x087FF400);
    // The 2000 given to SetParam in TLineKinds is read back here as the hook.
    EXPECT_EQ(pedal->GetHook(), 2000);
    EXPECT_EQ(StepPlaces(pedal), (std::vector<std::pair<const CMeasure*, int32_t>>{
                                     {target.Measure(0), 0x1000}, {target.Measure(1), 0x3000}, {target.Measure(2), 0x6000}}));
    for (const CLongPedalStepChunk* step : pedal->GetSteps()) EXPECT_EQ(step->GetLine(), pedal);
    EXPECT_EQ(pedal->GetSegments().size(), 3u);

    auto* ossia = target.Find<COssiaChunkData>(COssiaChunkData::kTag);
    ASSERT_NE(ossia, nullptr);
    EXPECT_EQ(ossia->GetStartAnchor()->GetMeasure(), target.Measure(1));
    EXPECT_EQ(ossia->GetEndAnchor()->GetPosition(), 0x7FFF);
    EXPECT_EQ(ossia->GetSegments().size(), 2u);

    const Bytes second = SaveScore(*target.doc.GetScore());
    // Against the first save only the size is compared. Equality byte by byte is required between
    // the second save and the one made after loading it again, which shows that the output has
    // settled.
    EXPECT_EQ(second.size(), first.size());
    TLoaded again(second);
    ASSERT_TRUE(again.loaded) << again.error;
    EXPECT_EQ(SaveScore(*again.doc.GetScore()), second);
}

// Record bodies written by hand ------------------------------------------------------------------

TBytes LineCommon() { return TBytes().U32(1).U32(2).U32(3).U8(0); }

// The body grows with the version. After the common part, 519 holds only the 16-bit permutation
// value, 520 adds the accidental byte behind it, and 529 puts a voice byte in front and a 32-bit
// height at the end. A field the version lacks must come out as its default: voice -1, accidental
// 0, height 0x08801000.
TEST(LineSpanners, ATrillReadsItsAccidentalFrom520AndItsVoiceAndHeightFrom529) {
    struct TCase {
        uint16_t version;
        Bytes body;
        int32_t voice;
        uint8_t accidental;
        int32_t height;
    };
    // The versions stand in pairs on either side of each change, 519 with 520 and 528 with 529, so
    // a limit that is off by one shows up as a wrong value or as unread bytes.
    const TCase cases[] = {
        {519, LineCommon().U16(70), -1, 0, 0x08801000},
        {520, LineCommon().U16(70).U8(128), -1, 128, 0x08801000},
        {528, LineCommon().U16(70).U8(8), -1, 8, 0x08801000},
        {529, LineCommon().U8(2).U16(70).U8(32).U32(0x087FF800), 2, 32, 0x087FF800},
    };
    for (const TCase& c : cases) {
        // A new trill for each case, so that an expected default cannot be a value left over from
        // the case before.
        CTrillChunkData trill(5);
        auto reader = qvtest::ReaderOver(c.body, c.version);
        trill.Read(*reader);
        EXPECT_FALSE(reader->HasFailed()) << c.version;
        // Together with the check above this fixes the length of the record: no failure means it
        // did not read too far, and being at the end means no byte was left over.
        EXPECT_TRUE(reader->AtEnd()) << c.version;
        EXPECT_EQ(trill.GetVoice(), c.voice) << c.version;
        EXPECT_EQ(trill.GetAccidental(), c.accidental) << c.version;
        EXPECT_EQ(trill.GetBasePosition(), c.height) << c.version;
        EXPECT_EQ(trill.GetPermutationLevel(), 6) << c.version;
    }
}

TEST(LineSpanners, ImpossibleTrillValuesAreRepaired) {
    CTrillChunkData trill(5);
    // Voice 9 and accidental 77 are well-formed bytes with values a trill does not accept. They
    // are replaced by -1 and 0 and the read goes on, so one odd value does not cost the whole
    // record.
    auto reader = qvtest::ReaderOver(LineCommon().U8(9).U16(5).U8(77).U32(0x08801000));
    trill.Read(*reader);
    EXPECT_FALSE(reader->HasFailed());
    EXPECT_EQ(trill.GetVoice(), -1);
    EXPECT_EQ(trill.GetAccidental(), 0);
}

TEST(LineSpanners, APedalLineRecordHoldsKindHeightHookAndItsSteps) {
    CLongPedalChunkData line(5, 0);
    // After the common part come the 16-bit kind, the 32-bit height, the 32-bit hook and the list
    // of step ids.
    const Bytes body = LineCommon().U16(8).U32(0x087FF000).U32(2304).Ids({31, 32, 33});
    auto reader = qvtest::ReaderOver(body);
    line.Read(*reader);
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(line.GetKind(), 8);
    EXPECT_EQ(line.GetBasePosition(), 0x087FF000);
    EXPECT_EQ(line.GetParam(), 2304);
    // Read only records the ids, in file order. No steps exist in this test, so nothing can be
    // linked yet.
    EXPECT_EQ(line.GetRefList(CLongPedalChunkData::kStepRefList), (TRefIds{31, 32, 33}));
    // The anchor ids of the common body are not followed.
    EXPECT_EQ(line.GetRefList(CLongChunkData::kAnchorRefList), (TRefIds{0, 0}));
}

// Values ----------------------------------------------------------------------------------------

TEST(LineSpanners, PedalStepsSendTheirEventsByPlaceInTheLine) {
    TLineKinds k;
    // The expected events of one step: entry i of voices is the channel and entry i of values the
    // controller value of event i.
    struct TExpected {
        int index;
        std::vector<int32_t> voices;
        std::vector<int32_t> values;
    };
    // Each step serves channels 0 to 3 in turn. The first sends 0 and then 127 on each, 8 events;
    // the inner one sends 0, 0, 127, 12 events; the last sends a single 0, 4 events. With the MIDI
    // pedal controller 64 this puts the pedal down at the start, lifts and presses it at a change,
    // and releases it at the end.
    const TExpected expected[] = {
        {0, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 127, 0, 127, 0, 127, 0, 127}},
        {1, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127}},
        {2, {0, 1, 2, 3}, {0, 0, 0, 0}},
    };
    for (const TExpected& e : expected) {
        CLongPedalStepChunk* step = k.pedal->GetSteps()[e.index];
        std::vector<int32_t> voices, values;
        // GetChangeKind serves as the number of events here, and i runs over the events of all the
        // channels.
        for (int32_t i = 0; i < step->GetChangeKind(); ++i) {
            voices.push_back(step->GetChannel(i));
            values.push_back(step->GetValue(i));
            EXPECT_EQ(step->GetController(i), 64);
            // The qualified call takes the base class's time without virtual dispatch. All events
            // of a step must fall on that one moment.
            EXPECT_EQ(step->GetTime(i), step->CMeasureChunk::GetTime());
        }
        EXPECT_EQ(voices, e.voices) << e.index;
        EXPECT_EQ(values, e.values) << e.index;
    }
    // Without a line a step has no place to derive events from, so it sends none.
    CLongPedalStepChunk loose(9);
    EXPECT_EQ(loose.GetChangeKind(), 0);
}

TEST(LineSpanners, AStepOfAGrandStaffKeepsOneProxyOnTheOtherStaff) {
    qvtest::TColumnScore score(3, 2);
    // Staves 0 and 1 get bracketing values that make them a pair, while staff 2 gets none. A step
    // on staff 1 should therefore be mirrored on staff 0 and not on staff 2.
    score.Staff(0)->SetBracketing(0x100 | 0x200);
    score.Staff(1)->SetBracketing(0x100 | 0x400);
    score.Staff(2)->SetBracketing(0);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    CLongPedalChunkData* line = CLongPedalChunkData::CreatePedalLine(
        &direct, CLongPedalChunkData::kKindBracket, score.Measure(0, 1), 0x1000, score.Measure(1, 1), 0x6000);
    ASSERT_NE(line, nullptr);
    CLongPedalStepChunk* step = line->GetSteps()[0];
    // The proxies of the first step in a measure.
    auto proxiesIn = [step](CMeasure* measure) {
        std::vector<CLongPedalStepVisitingChunk*> found;
        // Walks the chunks the measure really holds instead of asking the step for its visitors,
        // so a proxy left behind in a measure would be found even if the step had forgotten it.
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            auto* proxy = dynamic_cast<CLongPedalStepVisitingChunk*>(chunk);
            if (proxy != nullptr && proxy->GetVisitedStep() == step) found.push_back(proxy);
        }
        return found;
    };
    step->SetPosition(0x2000);
    // The position was changed directly on the step. After this call there must still be one
    // proxy, now at 0x2000 too.
    step->RefreshVisitors();
    ASSERT_EQ(step->GetVisitors().size(), 1u);
    const auto proxies = proxiesIn(score.Measure(0, 0));
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_EQ(proxies[0]->GetPosition(), 0x2000);
    EXPECT_EQ(proxies[0]->GetVisitedStep(), step);
    // The proxy gives the same count as a first step: two events on each of four channels.
    EXPECT_EQ(proxies[0]->GetChangeKind(), 8);
    EXPECT_TRUE(proxiesIn(score.Measure(0, 2)).empty());
    // Moved into the next column, the proxy follows.
    score.Measure(1, 1)->AdoptChunk(step->TakeFromMeasure(nullptr));
    // No RefreshVisitors is called after the move, so changing the measure must itself take the
    // old proxy away and make the new one.
    EXPECT_TRUE(proxiesIn(score.Measure(0, 0)).empty());
    EXPECT_EQ(proxiesIn(score.Measure(1, 0)).size(), 1u);
    EXPECT_EQ(step->GetVisitors().size(), 1u);
}

TEST(LineSpanners, OssiaEndsNearABarlineSnapToIt) {
    struct TCase {
        int32_t start;
        int32_t end;
        int32_t startAfter;
        int32_t endAfter;
    };
    // In the first case both ends are close enough to a barline to snap: 1000 goes to 0 and 32000
    // to 0x7FFF. In the second, 2000 and 30000 are too far away and stay.
    const TCase cases[] = {
        {1000, 32000, 0, 0x7FFF},
        {2000, 30000, 2000, 30000},
        // The start dragged past the end in one measure.
        {0x5000, 0x3000, 0x2FFF, 0x5001},
    };
    for (const TCase& c : cases) {
        TSpannerScore s;
        COssiaChunkData* ossia = COssiaChunkData::CreateOssia(&s.direct, s.Measure(1), 0x2000, s.Measure(1), 0x4000);
        ASSERT_NE(ossia, nullptr);
        // The anchors are first set to the raw case values, as a drag might leave them.
        // AdjustAnchors then does the snapping and the reordering. In the last case 0x5000 and
        // 0x3000 change places and each moves one unit outwards, giving 0x2FFF and 0x5001.
        ossia->GetStartAnchor()->SetPosition(c.start);
        ossia->GetEndAnchor()->SetPosition(c.end);
        ossia->AdjustAnchors(&s.direct);
        EXPECT_EQ(ossia->GetStartAnchor()->GetPosition(), c.startAfter) << c.start;
        EXPECT_EQ(ossia->GetEndAnchor()->GetPosition(), c.endAfter) << c.start;
        EXPECT_EQ(ossia->GetBasePosition(), 0x08800400);
    }
}

TEST(LineSpanners, AnOssiaSpansWholeMeasuresUnlessItsEndsSayOtherwise) {
    TSpannerScore s;
    COssiaChunkData* ossia = COssiaChunkData::CreateOssia(&s.direct, s.Measure(0), 0, s.Measure(1), 0x7FFF);
    s.Staff()->RebuildLongChunks();
    ASSERT_EQ(ossia->GetSegments().size(), 2u);
    EXPECT_EQ(ossia->GetSegments()[0]->GetStartX(), 0);
    // An end at 0x7FFF counts as the barline, so the segment takes the full width of the measure
    // and not the x of the anchor.
    EXPECT_EQ(ossia->GetSegments()[1]->GetEndX(), s.Measure(1)->GetSystemWidth());
    ossia->GetStartAnchor()->SetPosition(0x2000);
    // The segments are rebuilt and fetched again, since the new start only shows in segments made
    // after the anchor moved.
    s.Staff()->RebuildLongChunks();
    EXPECT_EQ(ossia->GetSegments()[0]->GetStartX(), ossia->GetStartAnchor()->GetX());
}

// A line whose first measure starts at its x origin, away from the page's left edge.
class COffsetLine : public CLayoutStaff {
public:
    // Any value but 0 serves the purpose: a drawing that forgot to subtract the origin would be
    // off by 5000.
    static constexpr int32_t kOrigin = 5000;
    explicit COffsetLine(CMeasure* measure) : m_measure(measure) {}
    int32_t GetXOrigin() const override { return kOrigin; }
    int32_t GetStaffSpace() const override { return 200; }
    int32_t GetRightEnd() const override { return 20000; }
    // x is set even for a measure that is not on this line, so a caller has to go by the return
    // value.
    bool FindMeasureX(const CMeasure* measure, int32_t& x) const override {
        x = kOrigin;
        return measure == m_measure;
    }
    CMeasure* FindColumnAt(int32_t, int32_t& offset) const override {
        offset = 0;
        return nullptr;
    }
    CMeasure* GetFirstMeasure() const override { return m_measure; }
    CMeasure* GetLastMeasure() const override { return m_measure; }
    void ForgetRecord(int32_t) override {}
    void MoveSelectedRecords(int32_t, int32_t, int32_t, CUndoTransaction*) override {}

private:
    // Not owned; the measure must outlive this object.
    CMeasure* m_measure;
};

TEST(LineSpanners, AKind8LineDrawsTheChangesOfItsInnerSteps) {
    TSpannerScore s;
    auto* line = CLongPedalChunkData::CreatePedalLine(&s.direct, 8, s.Measure(0), 0x1000, s.Measure(0), 0x7000);
    ASSERT_NE(line, nullptr);
    CLongPedalChunkData::InsertPedalStep(&s.direct, s.Measure(0), 0x4000, line);
    s.Staff()->RebuildLongChunks();
    ASSERT_EQ(line->GetSegments().size(), 1u);
    auto* segment = static_cast<CLongPedalChunk*>(line->GetSegments()[0]);
    EXPECT_EQ(segment->GetSteps().size(), 3u);
    qvtest::CRecordingSpannerPainter painter;
    TChunkHitRect rect{};
    rect.left = 100;
    rect.right = 900;
    // The rectangle has no owner in this first pass, so drawing must also work without a line to
    // measure from.
    segment->DrawWith(painter, rect, 0);
    const auto calls = painter.Of("pedal line");
    ASSERT_EQ(calls.size(), 1u);
    // Of the three steps only the inner one counts as a change; the two ends belong to the line
    // itself.
    EXPECT_EQ(calls[0].changes.size(), 1u);
    EXPECT_EQ(calls[0].values[4], CLongPedalChunkData::kDefaultHeight);
    EXPECT_EQ(calls[0].values[5], CLongPedalChunkData::kDefaultHeight + CLongPedalChunkData::kDefaultHook);
    EXPECT_EQ(segment->GetCheckedTool(), 16534);

    // The change stands where its step is in the measure, measured like the rectangle from the
    // line's origin.
    COffsetLine owner(s.Measure(0));
    rect.owner = &owner;
    qvtest::CRecordingSpannerPainter onLine;
    segment->DrawWith(onLine, rect, 0);
    const CMeasure* measure = s.Measure(0);
    // 0x4000 / 32768 is one half, so the step stands halfway through the content, cut to a whole
    // number: a content width of 2001 would give 1000. The measure's x equals the origin, so the
    // two cancel and only rect.left, 100, is taken off.
    const int32_t stepX =
        measure->GetContentStart() + int32_t(std::trunc(measure->GetContentWidth() * 0x4000 / 32768.0));
    ASSERT_EQ(onLine.Of("pedal line").size(), 1u);
    EXPECT_EQ(onLine.Of("pedal line")[0].changes, std::vector<int32_t>{stepX - rect.left});
}

// Glissandos ------------------------------------------------------------------------------------

TEST(LineSpanners, AGlissandoRefusesANoteToItselfAndSelectsWithoutAStartNote) {
    TSpannerScore s;
    CNoteChunk* note = s.Note(0, 0, 0);
    CGlissChunkData gliss(5);
    // The first note becomes the start. Offering it again would make it the end as well, so the
    // second call is refused and the glissando stays incomplete.
    EXPECT_TRUE(gliss.AddMember(note));
    EXPECT_FALSE(gliss.AddMember(note));
    EXPECT_EQ(gliss.GetEndNote(), nullptr);
    EXPECT_FALSE(gliss.IsComplete());
    gliss.RemoveMember(note);
    EXPECT_EQ(note->GetGlissando(false), nullptr);
    // Only an end note, preselected: it is selected, the glissando is not.
    gliss.AddMember(note);
    gliss.RemoveMember(note);
    ASSERT_TRUE(gliss.AddMember(s.Note(0, 1, 0)));
    ASSERT_TRUE(gliss.AddMember(s.Note(1, 0, 0)));
    // Taking the start away leaves a glissando with only its end, the state this part is about.
    gliss.RemoveMember(s.Note(0, 1, 0));
    s.Note(1, 0, 0)->SetPreselected();
    EXPECT_FALSE(gliss.CommitPreselection());
    EXPECT_TRUE(s.Note(1, 0, 0)->IsSelected());
    // The glissando is a local object, so the last note is unlinked before it goes out of scope.
    gliss.RemoveMember(s.Note(1, 0, 0));
}

TEST(LineSpanners, AGlissandoLinksOnlyNotesThatNameItBack) {
    TSpannerScore s;
    CNoteChunk* start = s.Note(0, 0, 0);
    CNoteChunk* end = s.Note(0, 1, 0);
    start->SetTieRef(true, 0);  // prepares the reference lists
    end->SetTieRef(true, 0);
    // The start names glissando 5, the one under test, but the end names 6. In the first round the
    // start is therefore taken and the end refused, although the glissando lists both.
    start->GetRefList(CNoteChunk::kSpannerRefList)[CNoteChunk::kGlissandoOut] = 5;
    end->GetRefList(CNoteChunk::kSpannerRefList)[CNoteChunk::kGlissandoIn] = 6;
    for (const auto& [ids, startTaken, endTaken] :
         {std::tuple{std::pair{start->GetId(), end->GetId()}, true, false},
          std::tuple{std::pair{start->GetId(), start->GetId()}, false, false}}) {
        CGlissChunkData gliss(5);
        gliss.PrepareRead();
        // The ids are written by hand between PrepareRead and ResolveLink, in place of a record
        // read from a stream. The second round lists the start note in both slots, and then
        // neither end is taken.
        gliss.GetRefList(CGlissChunkData::kNoteRefList) = {ids.first, ids.second};
        gliss.ResolveLink(start);
        gliss.ResolveLink(end);
        EXPECT_EQ(gliss.GetStartNote() == start, startTaken);
        EXPECT_EQ(gliss.GetEndNote() == end, endTaken);
    }
    // The first round's glissando did take this note, but once it is gone the note must not refer
    // to it.
    EXPECT_EQ(start->GetGlissando(false), nullptr);
}

TEST(LineSpanners, AGlissandoDrawsFromInsetToInset) {
    TLineKinds k;
    ASSERT_EQ(k.gliss->GetSegments().size(), 2u);
    qvtest::CRecordingSpannerPainter painter;
    TChunkHitRect rect{};
    rect.left = 1000;
    rect.right = 5000;
    k.gliss->GetSegments()[0]->DrawWith(painter, rect, 0);
    const auto calls = painter.Of("glissando");
    ASSERT_EQ(calls.size(), 1u);
    // The inset depends on the side of the head. With 0.3 the line starts at int32_t(182.7) + 1000
    // = 1182, with 1.3 at int32_t(791.7) + 1000 = 1791.
    const double inset = k.score.Note(0, 1, 0)->GetSide() != 0 ? 0.3 : 1.3;
    EXPECT_EQ(calls[0].points[0].x, int32_t(609 * inset) + 1000);
    EXPECT_EQ(calls[0].points[0].y, (qvtest::kMiddleLine << 8) - 256);
    EXPECT_EQ(calls[0].values[0], 1000);
    EXPECT_EQ(calls[0].values[1], 5000);
}

TEST(LineSpanners, TrillAnchorsFollowTheStemsWhereTheTrillEnds) {
    TSpannerScore s;
    auto* trill = CTrillChunkData::CreateTrill(&s.direct, s.Measure(0), 0x0800, s.Measure(1), 0x7000);
    trill->SetVoice(0);
    s.Staff()->RebuildLongChunks();
    // Two measures with two voice-0 stems each. The stems at the outer ends of this list are the
    // ones that move the anchors below.
    ASSERT_EQ(trill->GetMemberCount(), 4);
    s.Stem(1, 1, 0)->MoveSpannerEnds(nullptr, 0x7800, false, true);
    EXPECT_EQ(trill->GetEndAnchor()->GetPosition(), 0x7800);
    s.Stem(0, 0, 0)->MoveSpannerStarts(nullptr, 0x0400, false, true);
    EXPECT_EQ(trill->GetStartAnchor()->GetPosition(), 0x0400);
    // A stem that goes leaves the trill.
    s.Stem(0, 1, 0)->Delete(nullptr, 0);
    EXPECT_EQ(trill->GetMemberCount(), 3);
}

TEST(LineSpanners, ATrillInOneMeasureSnapsToTheNearestEvent) {
    TSpannerScore s;
    auto* trill = CTrillChunkData::CreateTrill(&s.direct, s.Measure(1), qvtest::kFirstEvent + 0x100, s.Measure(1),
                                               qvtest::kFirstEvent + 0x200);
    // Guards the setup: the start stands 0x100 after the event, and the snap is tested for a
    // distance below this fraction.
    ASSERT_LT(0x100, s.Measure(1)->GetStartOffsetFraction());
    trill->SnapToEvent();
    // The ends land one unit on either side of the event, so that the short trill encloses it
    // instead of lying wholly behind it.
    EXPECT_EQ(trill->GetStartAnchor()->GetPosition(), qvtest::kFirstEvent - 1);
    EXPECT_EQ(trill->GetEndAnchor()->GetPosition(), qvtest::kFirstEvent + 1);
    // Far from any event the anchors stay.
    trill->GetStartAnchor()->SetPosition(0x3000);
    trill->GetEndAnchor()->SetPosition(0x3100);
    trill->SnapToEvent();
    EXPECT_EQ(trill->GetStartAnchor()->GetPosition(), 0x3000);
}

// Streams of bare records -----------------------------------------------------------------------

using qvtest::TStreamLoad;

// The id of the single measure record in the streams below. The anchors name it as their measure.
constexpr uint32_t kLineMeasure = 10;

// An anchor or step record holds the measure's id, the position and the id of the spanner it
// belongs to.
Bytes LineAnchorBody(uint32_t position, uint32_t data) {
    return TBytes().U32(kLineMeasure).U32(position).U32(data);
}

// The anchor ids in the common part are 0, since a pedal line is held together by its step list.
TBytes PedalBody(std::initializer_list<uint32_t> steps) {
    return TBytes().U32(1).U32(0).U32(0).U8(0).U16(8).U32(0x087FF000).U32(2304).Ids(steps);
}

TEST(LineSpanners, APedalLineTakesOnlyTheStepsThatNameItAndEachStepHasOneLine) {
    TBytes stream;
    stream.Record("meas", kLineMeasure, qvtest::MeasureBody({21, 22, 23, 24}));
    stream.Record("ped^", 21, LineAnchorBody(0x1000, 100));
    stream.Record("ped^", 22, LineAnchorBody(0x2000, 100));
    stream.Record("ped^", 23, LineAnchorBody(0x3000, 101));
    stream.Record("ped^", 24, LineAnchorBody(0x4000, 100));
    // Line 100 lists a step of line 101, an id naming nothing and one naming the measure; line
    // 101 lists a step of line 100. Step 24 names line 100, which does not list it.
    stream.Record("ped-", 100, PedalBody({22, 23, 999, kLineMeasure, 21, 21}));
    stream.Record("ped-", 101, PedalBody({22, 23}));
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read());
    auto* first = load.Get<CLongPedalChunkData>(100);
    auto* second = load.Get<CLongPedalChunkData>(101);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Of the ids 22, 23, 999, 10, 21, 21 only 22 and 21 remain: 23 names the other line, 999 and
    // 10 are not steps, and the repeated 21 counts once.
    ASSERT_EQ(first->GetSteps().size(), 2u);
    for (const CLongPedalStepChunk* step : first->GetSteps()) EXPECT_EQ(step->GetLine(), first);
    ASSERT_EQ(second->GetSteps().size(), 1u);
    EXPECT_EQ(second->GetSteps()[0], load.Get<CLongPedalStepChunk>(23));
    EXPECT_EQ(load.Get<CLongPedalStepChunk>(23)->GetLine(), second);
    EXPECT_TRUE(load.Dropped(24));
}

TEST(LineSpanners, AStepTakenByAnotherLineLeavesTheFirstAndDeletingEitherLineEnds) {
    TSpannerScore s;
    auto* first = CLongPedalChunkData::CreatePedalLine(&s.direct, 7, s.Measure(0), 0x1000, s.Measure(1), 0x6000);
    auto* second = CLongPedalChunkData::CreatePedalLine(&s.direct, 8, s.Measure(1), 0x7000, s.Measure(2), 0x2000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CLongPedalStepChunk* moved = first->GetSteps()[1];
    // A step has one line at a time, so adding it here must also take it out of the first line's
    // list, leaving one step there and three here.
    second->AddStep(moved);
    EXPECT_EQ(first->GetSteps().size(), 1u);
    EXPECT_EQ(second->GetSteps().size(), 3u);
    EXPECT_EQ(moved->GetLine(), second);
    // The ids are noted before the deletions, because afterwards the lines can only be looked up
    // by id.
    const uint32_t firstId = first->GetId();
    const uint32_t secondId = second->GetId();
    second->Delete(&s.Recording(), 0);
    EXPECT_EQ(s.Staff()->FindChunkById(secondId), nullptr);
    ASSERT_EQ(first->GetSteps().size(), 1u);
    first->Delete(&s.Recording(), 0);
    EXPECT_EQ(s.Staff()->FindChunkById(firstId), nullptr);
    // Deleting a line must take its steps out of the measures too, including the one that changed
    // lines.
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(s.Measure(column)->GetFirstChunk(CLongPedalStepChunk::kTag), nullptr) << column;
    }
}

TEST(LineSpanners, TrillAndOssiaEndsNamingNothingOrAnotherKindAreDropped) {
    TBytes stream;
    stream.Record("meas", kLineMeasure, qvtest::MeasureBody({31, 32, 41, 42}));
    stream.Record("tri[", 31, LineAnchorBody(0x1000, 200));
    stream.Record("slu]", 32, LineAnchorBody(0x2000, 200));
    stream.Record("oss[", 41, LineAnchorBody(0, 300));
    stream.Record("oss]", 42, LineAnchorBody(0x7FFF, 300));
    stream.Record("tri-", 200, TBytes().U32(1).U32(31).U32(32).U8(0).U8(0xFF).U16(5).U8(0).U32(0x08801000));
    // The ossia's ends are swapped in its record: neither names its slot.
    stream.Record("oss-", 300, TBytes().U32(1).U32(42).U32(41).U8(0));
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read());
    auto* trill = load.Get<CTrillChunkData>(200);
    ASSERT_NE(trill, nullptr);
    // Each end is judged by itself: the matching start is kept although the slur end in the other
    // slot is refused.
    EXPECT_EQ(trill->GetStartAnchor(), load.Get<CLongChunkEnd>(31));
    EXPECT_EQ(trill->GetEndAnchor(), nullptr);
    EXPECT_TRUE(load.Dropped(32));
    auto* ossia = load.Get<COssiaChunkData>(300);
    ASSERT_NE(ossia, nullptr);
    EXPECT_EQ(ossia->GetStartAnchor(), nullptr);
    EXPECT_EQ(ossia->GetEndAnchor(), nullptr);
    EXPECT_TRUE(load.Dropped(41));
    EXPECT_TRUE(load.Dropped(42));
}

TEST(LineSpanners, OnlyTheFirstTrillSegmentDrawsTheSignAndTheAccidental) {
    TLineKinds k;
    ASSERT_EQ(k.trill->GetSegments().size(), 2u);
    qvtest::CRecordingSpannerPainter painter;
    TChunkHitRect rect{};
    rect.left = 1000;
    rect.right = 5000;
    // Both segments get the same rectangle, so differences between the two calls come from the
    // segments themselves.
    for (CLongChunk* segment : k.trill->GetSegments()) segment->DrawWith(painter, rect, 0);
    const auto calls = painter.Of("trill");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].values[0], 1);
    EXPECT_EQ(calls[1].values[0], 0);
    for (const auto& call : calls) {
        EXPECT_EQ(call.values[5], 0x08801400);
        EXPECT_EQ(call.values[6], 32);
    }
    // The first segment's line reaches on into the second, up to the end extension past the end.
    EXPECT_EQ(calls[1].values[1], 1000 - k.trill->GetSegments()[1]->GetLengthBefore());
    // The arithmetic is in integers from left to right: 609 * 9 = 5481, and 5481 / 8 gives 685.
    // The last segment has no such extension and stops at the right edge, 5000.
    EXPECT_EQ(calls[0].values[4], 5000 + k.trill->GetSegments()[0]->GetLengthAfter() + 609 * 9 / 8);
    EXPECT_EQ(calls[1].values[4], 5000);
    auto* segment = static_cast<CTrillChunk*>(k.trill->GetSegments()[0]);
    EXPECT_EQ(segment->GetCheckedTool(), 16440);
    // Whether a tool is enabled depends on the first argument: with 0x10 the accidental tool is on
    // and the trill tool off, while 0x40 turns the trill tool on.
    EXPECT_TRUE(segment->IsToolEnabled(0x10, CTrillChunk::kToolFlat, 0));
    EXPECT_FALSE(segment->IsToolEnabled(0x10, CTrillChunk::kToolTrill, 0));
    EXPECT_TRUE(segment->IsToolEnabled(0x40, CTrillChunk::kToolTrill, 0));
}

TEST(LineSpanners, DraggingTheFirstStepsHandlesSetsHeightAndHook) {
    TSpannerScore s;
    auto* line = CLongPedalChunkData::CreatePedalLine(&s.direct, 7, s.Measure(0), 0x1000, s.Measure(1), 0x6000);
    ASSERT_NE(line, nullptr);
    CLongPedalStepChunk* first = line->GetSteps()[0];
    TLayoutRecord record{};
    // The record's kind tells which handle is dragged: 2 sets the height of the line, 4 sets its
    // hook.
    record.kind = 2;
    first->MoveBy(&record, 0, 0x087FF800, &s.direct);
    EXPECT_EQ(line->GetBasePosition(), 0x087FF800);
    record.kind = 4;
    // The vertical value is a height, not a distance. The hook is what remains after the line's
    // own height is taken off, here 1000, so the height has to be set first.
    first->MoveBy(&record, 0, 0x087FF800 + 1000, &s.direct);
    EXPECT_EQ(line->GetHook(), 1000);
    // A kind-7 line draws one bracket.
    s.Staff()->RebuildLongChunks();
    qvtest::CRecordingSpannerPainter painter;
    TChunkHitRect rect{};
    line->GetSegments()[0]->DrawWith(painter, rect, 0);
    ASSERT_EQ(painter.Of("pedal bracket").size(), 1u);
    EXPECT_EQ(painter.Of("pedal bracket")[0].values[5], 0x087FF800 + 1000);
    // The checked tool follows the kind of the line: 16535 for kind 7, against 16534 for the
    // kind-8 line above.
    EXPECT_EQ(line->GetSegments()[0]->GetCheckedTool(), 16535);
}

}  // namespace
