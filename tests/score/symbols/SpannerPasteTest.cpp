/*
 * Checks that a spanner copied to another staff lands on the counterparts of its own ends. Copying
 * measures fills a CPasteAssociationsMap with what the source objects became, and PasteCopy finds
 * the new ends through it, so measures have to be copied, or recorded by hand, before PasteCopy
 * runs. Source and copy are compared as lists of (staff, column, position), which should differ in
 * the staff alone when nothing is shifted. A spanner with an end that has no target is not pasted
 * at all. Whole staves go through TPasteScore::Paste, single spanners through PasteCopy.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::kFirstEvent;
using qvtest::kMiddleLine;
using qvtest::kSecondEvent;

// Two columns get music and two stay empty, which leaves room for shifted ends and displaced
// measures.
constexpr int kPasteColumns = 4;

// Two staves of four columns; the first staff's first two measures hold two events each, with a
// stem and one note in voices 0 and 1. Pasting copies the first staff onto the second.
struct TPasteScore {
    // Declared before direct, because members are built in declaration order and direct takes the
    // address of this document's id counter.
    qvtest::TColumnScore score{2, kPasteColumns};
    CUndoTransaction direct{nullptr, nullptr, &score.doc.GetIdCounter()};

    // Staff 1 starts without events; a test that needs notes there calls AddEvents(1, step)
    // itself.
    TPasteScore() { AddEvents(0, 0); }

    // Two events in each of the staff's first two measures, a note of the pitch step above the
    // middle line on each voice-0 and voice-1 stem (one step higher in voice 1).
    void AddEvents(int staff, int32_t step) {
        for (int column = 0; column < 2; ++column) {
            for (int32_t position : {kFirstEvent, kSecondEvent}) {
                auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
                event->SetPosition(position);
                // The measure takes ownership here; event stays usable as a plain pointer for the
                // stems inserted next.
                Measure(column, staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
                for (int32_t voice : {0, 1}) {
                    auto* stem =
                        static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, voice, 5));
                    // With step 2, voice 0 gets kMiddleLine + 2 and voice 1 gets kMiddleLine + 3.
                    CNoteChunk::InsertOnStem(&direct, stem, kMiddleLine + step + voice);
                }
            }
        }
    }

    CStaff* Staff(int staff) const { return score.Staff(staff); }
    CMeasure* Measure(int column, int staff) const { return score.Measure(column, staff); }
    // Looks in staff 0, so it gives source stems and not pasted ones. Column and index must be 0
    // or 1, where AddEvents has put events.
    CStemChunk* Stem(int column, int index, int voice) const {
        auto* event = qvtest::TSpannerScore::EventOf(Measure(column, 0), index);
        return static_cast<CStemChunk*>(event->GetVoiceSlot(voice));
    }
    CNoteChunk* Note(int column, int index, int voice) const {
        return Stem(column, index, voice)->GetFirstNote();
    }
    CUndoTransaction& Recording() { return score.Transaction(); }
    CUndoHistory& History() { return score.doc.GetHistory(); }

    // Copies the first staff's measures and spanners onto the second, as one undo step.
    void Paste(CPasteAssociationsMap& map) {
        CUndoTransaction& t = Recording();
        t.Begin(44000);
        // CopyFrom is called on the source and takes the target as its first argument, so the
        // music goes from staff 0 to staff 1. The map comes back filled with the pairs of source
        // and copy.
        Staff(0)->CopyFrom(Staff(1), &t, &map, nullptr, nullptr, 0, 0, false);
        t.Commit();
    }
};

// Where a spanner is fixed: (staff, column, position) of each anchor or pedal step, or of the
// event of each note or stem it links.
using TPastePlace = std::tuple<int32_t, int32_t, int32_t>;

TPastePlace PlaceOf(const CMeasure* measure, int32_t position) {
    // The value for a missing end, which cannot equal a place in one of the staves, so a lost end
    // shows up as a mismatch.
    if (measure == nullptr) return {-1, -1, -1};
    return {measure->GetStaff()->GetIndex(), measure->GetColumnIndex(), position};
}

// A stem is placed by the event it belongs to. A null stem and a stem without an event both give
// the missing place.
TPastePlace PlaceOf(const CDurationChunk* stem) {
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    return event != nullptr ? PlaceOf(event->GetMeasure(), event->GetPosition()) : TPastePlace{-1, -1, -1};
}

// The linked objects of a spanner of notes or stems, and the places of every kind.
std::vector<const CScoreObject*> Links(const CLongChunkData* data) {
    // The pair is returned even when a note is null, so a tie that lost a note is still read
    // through its links and not through anchors.
    if (auto* tie = dynamic_cast<const CTieChunkData*>(data)) return {tie->GetStartNote(), tie->GetEndNote()};
    if (auto* gliss = dynamic_cast<const CGlissChunkData*>(data))
        return {gliss->GetStartNote(), gliss->GetEndNote()};
    if (auto* tremolo = dynamic_cast<const CLongTremoloChunkData*>(data)) {
        return {tremolo->GetFirstStem(), tremolo->GetSecondStem()};
    }
    if (auto* beam = dynamic_cast<const CBeamChunkData*>(data)) {
        return std::vector<const CScoreObject*>(beam->GetStems().begin(), beam->GetStems().end());
    }
    // An empty list sends Places on to the anchors.
    return {};
}

std::vector<TPastePlace> Places(const CLongChunkData* data) {
    std::vector<TPastePlace> places;
    // Pedal lines are read through their steps, so a step inserted between the two ends gives a
    // place of its own, which a pair of anchors could not show.
    if (auto* pedal = dynamic_cast<const CLongPedalChunkData*>(data)) {
        for (const CLongPedalStepChunk* step : pedal->GetSteps()) {
            places.push_back(PlaceOf(step->GetMeasure(), step->GetPosition()));
        }
        return places;
    }
    const std::vector<const CScoreObject*> links = Links(data);
    if (!links.empty()) {
        for (const CScoreObject* link : links) {
            // A note is placed through its stem, a stem directly. A null link fails this cast and
            // the one in the other branch, and PlaceOf then gives the missing place.
            if (auto* note = dynamic_cast<const CNoteChunk*>(link)) {
                places.push_back(PlaceOf(note->GetStemChunk()));
            } else {
                places.push_back(PlaceOf(dynamic_cast<const CDurationChunk*>(link)));
            }
        }
        return places;
    }
    for (const CLongChunkEnd* anchor : {data->GetStartAnchor(), data->GetEndAnchor()}) {
        places.push_back(anchor != nullptr ? PlaceOf(anchor->GetMeasure(), anchor->GetPosition())
                                           : TPastePlace{-1, -1, -1});
    }
    return places;
}

// The same places on another staff.
std::vector<TPastePlace> OnStaff(std::vector<TPastePlace> places, int32_t staff) {
    // places is a copy, so the caller's list keeps its staff. A missing source end (-1, -1, -1)
    // turns into (1, -1, -1), which a missing end of the copy does not match, so two lost ends
    // cannot pass as equal.
    for (TPastePlace& place : places) std::get<0>(place) = staff;
    return places;
}

// Null stands for no spanner as well as for several, so a test that asserts a result also asserts
// that there is exactly one.
CLongChunkData* OnlySpanner(const CStaff* staff) {
    return staff->GetLongChunks().size() == 1 ? staff->GetLongChunks().front().get() : nullptr;
}

CGlissChunkData* MakeGlissando(TPasteScore& p, CNoteChunk* from, CNoteChunk* to) {
    const auto id = uint32_t(p.score.doc.GetIdCounter().Next());
    // The operation creates the glissando in the staff under the given id, and the object is then
    // looked up by that id to receive its two notes.
    COpLongChunkCreate::Execute(p.Staff(0), CGlissChunkData::kTag, id, 0);
    auto* gliss = static_cast<CGlissChunkData*>(p.Staff(0)->FindChunkById(id));
    gliss->AddMember(from);
    gliss->AddMember(to);
    return gliss;
}

// Joins the two voice-0 stems of column 0, so this spanner is fixed by stems and stays within one
// measure.
CBeamChunkData* MakeBeam(TPasteScore& p) {
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&p.direct, p.Staff(0));
    beam->AssociateChunk(&p.direct, p.Stem(0, 0, 0));
    beam->AssociateChunk(&p.direct, p.Stem(0, 1, 0));
    return beam;
}

// make builds a spanner in staff 0 and returns it, while the staff keeps it. It must not leave a
// second spanner behind, since the test expects exactly one in each staff.
struct TPasteKindCase {
    const char* name;
    std::function<CLongChunkData*(TPasteScore&)> make;
};

// Built on the first call and then reused. The functions capture nothing and work on the score
// they are given, so each case can run on a fresh one.
const std::vector<TPasteKindCase>& KindCases() {
    static const std::vector<TPasteKindCase> cases = {
        {"slur",
         [](TPasteScore& p) -> CLongChunkData* {
             return CSlurChunkData::CreateSlur(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000);
         }},
        {"hairpin",
         [](TPasteScore& p) -> CLongChunkData* {
             return CHairpinChunkData::CreateHairpin(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0),
                                                     0x6000, CDynamicsChunkData::kDecrescendo);
         }},
        {"crescendo word",
         [](TPasteScore& p) -> CLongChunkData* {
             return CCrescendoChunkData::CreateCrescendo(&p.direct, p.Measure(0, 0), 0x2000, p.Measure(0, 0),
                                                         0x7000, CDynamicsChunkData::kCrescendo);
         }},
        {"ritenuto",
         [](TPasteScore& p) -> CLongChunkData* {
             return CAccelerandoChunkData::CreateAccelerando(&p.direct, p.Measure(0, 0), 0x0800,
                                                             p.Measure(1, 0), 0x7000,
                                                             CAccelerandoChunkData::kRitenuto);
         }},
        {"ottava",
         [](TPasteScore& p) -> CLongChunkData* {
             // Lies wholly in column 1, so a paste that took the first copied measure as the start
             // would put it in the wrong place.
             return CAll8ChunkData::CreateOttava(&p.direct, p.Measure(1, 0), 0x0800, p.Measure(1, 0), 0x7800,
                                                 CAll8ChunkData::kBassa);
         }},
        {"trill",
         [](TPasteScore& p) -> CLongChunkData* {
             return CTrillChunkData::CreateTrill(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(0, 0), 0x3000);
         }},
        {"tuplet",
         [](TPasteScore& p) -> CLongChunkData* {
             return CTupletChunkData::CreateTuplet(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0),
                                                   0x3000);
         }},
        {"ossia",
         [](TPasteScore& p) -> CLongChunkData* {
             // Reaches from the start of column 0 to 0x7FFF, one unit before the end of column 1.
             return COssiaChunkData::CreateOssia(&p.direct, p.Measure(0, 0), 0, p.Measure(1, 0), 0x7FFF);
         }},
        {"pedal line",
         [](TPasteScore& p) -> CLongChunkData* {
             CLongPedalChunkData* line = CLongPedalChunkData::CreatePedalLine(
                 &p.direct, 8, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000);
             // Adds a step between the ends, so the paste has to carry more than a start and an
             // end.
             CLongPedalChunkData::InsertPedalStep(&p.direct, p.Measure(0, 0), 0x5800, line);
             return line;
         }},
        {"tie",
         [](TPasteScore& p) -> CLongChunkData* {
             // Ties the second event of column 0 to the first of column 1, across the barline.
             // Both are voice-0 notes of the same pitch, kMiddleLine.
             return p.Note(0, 1, 0)->TieToDefaultCurve(&p.direct, p.Note(1, 0, 0), false);
         }},
        {"glissando",
         [](TPasteScore& p) -> CLongChunkData* {
             // Uses voice 1. A copy linked to the voice-0 notes of the same events would have the
             // right places, and only the check of the links would notice.
             return MakeGlissando(p, p.Note(0, 0, 1), p.Note(1, 1, 1));
         }},
        {"beam", [](TPasteScore& p) -> CLongChunkData* { return MakeBeam(p); }},
        {"two-note tremolo",
         [](TPasteScore& p) -> CLongChunkData* {
             return CLongTremoloChunkData::CreateTwoNoteTremolo(&p.direct, p.Stem(1, 0, 1), p.Stem(1, 1, 1));
         }},
    };
    return cases;
}

// Runs paste, undo and redo for each kind on a fresh score, so that staff 0 holds the source alone
// and staff 1 the copy alone.
TEST(SpannerPaste, EveryKindPastesOntoTheCopiesOfItsEndsAndUndoTakesItAway) {
    for (const TPasteKindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        TPasteScore p;
        CLongChunkData* source = c.make(p);
        ASSERT_NE(source, nullptr);
        source->RebuildSegments();
        // Kept as plain values from before the paste, so the same list can also be compared after
        // the redo.
        const std::vector<TPastePlace> sourcePlaces = Places(source);

        CPasteAssociationsMap map;
        p.Paste(map);

        CLongChunkData* copy = OnlySpanner(p.Staff(1));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source);
        EXPECT_EQ(copy->GetTag(), source->GetTag());
        EXPECT_EQ(copy->GetKind(), source->GetKind());
        EXPECT_EQ(Places(copy), OnStaff(sourcePlaces, 1));
        // Notes and stems are the pasted ones, in the source's order.
        const std::vector<const CScoreObject*> links = Links(source);
        const std::vector<const CScoreObject*> copied = Links(copy);
        ASSERT_EQ(copied.size(), links.size());
        // Equal places do not prove equal links, because two voices share an event; the map names
        // the exact copy of each note or stem. Kinds held by anchors or steps have two empty lists
        // and skip this loop.
        for (size_t i = 0; i < links.size(); ++i) EXPECT_EQ(copied[i], map.Find(links[i]->GetId())) << i;
        EXPECT_EQ(p.Staff(0)->GetLongChunks().size(), 1u);

        ASSERT_TRUE(p.History().Undo());
        // Paste used a single transaction, so one Undo has to remove the spanner and the pasted
        // events together.
        EXPECT_TRUE(p.Staff(1)->GetLongChunks().empty());
        for (int column = 0; column < kPasteColumns; ++column)
            EXPECT_EQ(p.Measure(column, 1)->CountVerticalEvents(), 0);
        ASSERT_TRUE(p.History().Redo());
        // Looked up again, because the pointer to the first copy may not be valid after undo and
        // redo.
        CLongChunkData* again = OnlySpanner(p.Staff(1));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Places(again), OnStaff(sourcePlaces, 1));
    }
}

// Pastes four spanners at once. The copies are expected in the order in which the sources were
// created, and the indexes 0 to 3 below rely on that.
TEST(SpannerPaste, ACopyTakesTheValuesOfItsSource) {
    TPasteScore p;
    CHairpinChunkData* hairpin = CHairpinChunkData::CreateHairpin(
        &p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x6000, CDynamicsChunkData::kCrescendo);
    hairpin->SetParam(700);
    hairpin->SetBasePosition(0x08801400);
    CAccelerandoChunkData* ritenuto = CAccelerandoChunkData::CreateAccelerando(
        &p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000, CAccelerandoChunkData::kRitenuto);
    ritenuto->SetStartValue(90);
    ritenuto->SetEndValue(40);
    ritenuto->SetUncommonName("rit. molto");
    CLongPedalChunkData* pedal =
        CLongPedalChunkData::CreatePedalLine(&p.direct, 7, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000);
    pedal->SetBasePosition(0x087F0000);
    pedal->SetParam(2000);
    CSlurChunkData* slur = CSlurChunkData::CreateSlur(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000);
    // Limits the slur to one of the two stems at an event, which the member count at the end
    // depends on.
    slur->SetVoice(1);
    slur->SetExtend(40, true);

    CPasteAssociationsMap map;
    p.Paste(map);

    const CStaff* target = p.Staff(1);
    ASSERT_EQ(target->GetLongChunks().size(), 4u);
    auto* hairpinCopy = dynamic_cast<CHairpinChunkData*>(target->GetLongChunks()[0].get());
    auto* ritenutoCopy = dynamic_cast<CAccelerandoChunkData*>(target->GetLongChunks()[1].get());
    auto* pedalCopy = dynamic_cast<CLongPedalChunkData*>(target->GetLongChunks()[2].get());
    // Stops here if a copy is missing or of another class, since the checks below dereference
    // these pointers.
    ASSERT_NE(hairpinCopy, nullptr);
    ASSERT_NE(ritenutoCopy, nullptr);
    ASSERT_NE(pedalCopy, nullptr);
    EXPECT_EQ(hairpinCopy->GetParam(), 700);
    EXPECT_EQ(hairpinCopy->GetBasePosition(), 0x08801400);
    EXPECT_EQ(ritenutoCopy->GetKind(), CAccelerandoChunkData::kRitenuto);
    EXPECT_EQ(ritenutoCopy->GetStartValue(), 90);
    EXPECT_EQ(ritenutoCopy->GetEndValue(), 40);
    EXPECT_EQ(ritenutoCopy->GetUncommonName(), "rit. molto");
    EXPECT_EQ(pedalCopy->GetKind(), 7);
    EXPECT_EQ(pedalCopy->GetBasePosition(), 0x087F0000);
    EXPECT_EQ(pedalCopy->GetParam(), 2000);
    auto* slurCopy = dynamic_cast<CSlurChunkData*>(target->GetLongChunks()[3].get());
    ASSERT_NE(slurCopy, nullptr);
    EXPECT_EQ(slurCopy->GetVoice(), 1);
    EXPECT_EQ(slurCopy->GetExtendPercent(), 40);
    EXPECT_FALSE(slurCopy->IsExtendOff());
    // Only the voice-1 stems of the pasted measures.
    EXPECT_EQ(slurCopy->GetMemberCount(), 4);
}

// The heights move with the pitch of the note the copy starts at, by 0x100 for a pitch step. With
// step 2 the start goes from 0x08800C00 to 0x08800E00 and the end from 0x08800900 to 0x08800B00;
// with step -3 both drop by 0x300. Both ends get the same shift, so the slur keeps its slant.
TEST(SpannerPaste, ASlurCopyKeepsItsHeightsAboveTheNoteItStartsAt) {
    struct TCase {
        int32_t step;  // pitch of the target's notes against the source's
        int32_t shift;
    };
    const TCase cases[] = {{0, 0}, {2, 0x200}, {-3, -0x300}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.step);
        TPasteScore p;
        p.AddEvents(1, c.step);
        CSlurChunkData* slur =
            CSlurChunkData::CreateSlur(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000);
        // In voice 0 the source's first note is kMiddleLine and the target's kMiddleLine + step,
        // so the two differ by exactly step.
        slur->SetVoice(0);
        slur->SetEndHeight(&p.direct, true, 0x08800C00);
        slur->SetEndHeight(&p.direct, false, 0x08800900);
        slur->RebuildSegments();
        // The source's measures stand for the target staff's, which hold notes of their own.
        CPasteAssociationsMap map;
        // Records the measures alone and copies no events, so the copy has to find its notes among
        // those already in staff 1.
        for (int column = 0; column < 2; ++column)
            map.RecordAt(p.Measure(column, 0)->GetId(), 0, p.Measure(column, 1));
        CUndoTransaction& t = p.Recording();
        t.Begin(44000);
        slur->PasteCopy(p.Staff(1), &t, &map, 0, 0);
        t.Commit();
        auto* copy = dynamic_cast<CSlurChunkData*>(OnlySpanner(p.Staff(1)));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->GetFirstMemberStem(), nullptr);
        // Confirms that the copy starts at the target's own note, which the height checks below
        // build on.
        EXPECT_EQ(copy->GetFirstMemberStem()->GetFirstNote()->GetPitch(), kMiddleLine + c.step);
        EXPECT_EQ(copy->GetMemberCount(), slur->GetMemberCount());
        EXPECT_EQ(copy->GetEndHeight(true), 0x08800C00 + c.shift);
        EXPECT_EQ(copy->GetEndHeight(false), 0x08800900 + c.shift);
        ASSERT_TRUE(p.History().Undo());
        EXPECT_TRUE(p.Staff(1)->GetLongChunks().empty());
    }
}

// PasteCopy gives a whole spanner or none. With column 1 not copied the second end finds no
// target, and no shortened spanner may appear; a pedal line is not kept with a single step either.
TEST(SpannerPaste, AnEndWithoutPastedCopyPastesNothing) {
    struct TCase {
        const char* name;
        std::function<void(TPasteScore&)> make;
    };
    const TCase cases[] = {
        {"slur",
         [](TPasteScore& p) {
             CSlurChunkData::CreateSlur(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000);
         }},
        {"hairpin",
         [](TPasteScore& p) {
             CHairpinChunkData::CreateHairpin(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000, 1);
         }},
        {"tuplet",
         [](TPasteScore& p) {
             CTupletChunkData::CreateTuplet(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x3000);
         }},
        {"tie",
         [](TPasteScore& p) { p.Note(0, 1, 0)->TieToDefaultCurve(&p.direct, p.Note(1, 0, 0), false); }},
        {"glissando", [](TPasteScore& p) { MakeGlissando(p, p.Note(0, 0, 1), p.Note(1, 1, 1)); }},
        {"pedal line with one step left",
         [](TPasteScore& p) {
             CLongPedalChunkData::CreatePedalLine(&p.direct, 8, p.Measure(0, 0), 0x0800, p.Measure(1, 0),
                                                  0x7000);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPasteScore p;
        c.make(p);
        // The functions in this table return nothing, so the source is taken from the staff.
        CLongChunkData* source = OnlySpanner(p.Staff(0));
        ASSERT_NE(source, nullptr);
        // Only the first measure was pasted: the second end has no counterpart.
        CPasteAssociationsMap map;
        CUndoTransaction& t = p.Recording();
        t.Begin(44000);
        p.Measure(0, 0)->CopyInto(p.Measure(0, 1), &t, &map, nullptr, 0);
        source->PasteCopy(p.Staff(1), &t, &map, 0, 0);
        t.Commit();
        EXPECT_TRUE(p.Staff(1)->GetLongChunks().empty());
        // The two events of column 0 stay pasted: leaving out the spanner must not touch the
        // measure copied in the same transaction.
        EXPECT_EQ(p.Measure(0, 1)->CountVerticalEvents(), 2);
        EXPECT_EQ(p.Measure(1, 1)->CountVerticalEvents(), 0);
    }
}

// The shift is added to both ends, and an end beyond 0x8000 moves on by measures of 0x8000. With
// 0x1000 the end is 0x7000 + 0x1000 = 0x8000 and stays in column 1; with 0x1001 it becomes 1 in
// column 2. With 0x10100 the start is 0x10900, so 0x0900 in column 2, and the end 0x17100, so
// 0x7100 in column 3. With 0x18000 the start would still fit in column 3, but the end would need
// column 4, so nothing is pasted.
TEST(SpannerPaste, AShiftedEndRollsIntoTheFollowingMeasures) {
    struct TCase {
        int32_t shift;
        std::vector<TPastePlace> places;  // empty: nothing pasted
    };
    // A slur from (0, 0x0800) to (1, 0x7000), pasted with its measures onto the same columns.
    const TCase cases[] = {
        {0, {{1, 0, 0x0800}, {1, 1, 0x7000}}},
        {0x1000, {{1, 0, 0x1800}, {1, 1, 0x8000}}},
        {0x1001, {{1, 0, 0x1801}, {1, 2, 0x0001}}},
        {0x7800, {{1, 0, 0x8000}, {1, 2, 0x6800}}},
        {0x8000 * 2 + 0x0100, {{1, 2, 0x0900}, {1, 3, 0x7100}}},
        {0x8000 * 3, {}},  // the end rolls past the staff's last measure
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.shift);
        TPasteScore p;
        CSlurChunkData* slur =
            CSlurChunkData::CreateSlur(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000);
        CPasteAssociationsMap map;
        CUndoTransaction& t = p.Recording();
        t.Begin(44000);
        // The measures are copied without a shift, so the map leads to the same columns and the
        // shift passed to PasteCopy alone moves the slur.
        for (int column = 0; column < 2; ++column)
            p.Measure(column, 0)->CopyInto(p.Measure(column, 1), &t, &map, nullptr, 0);
        slur->PasteCopy(p.Staff(1), &t, &map, 0, c.shift);
        t.Commit();
        const CLongChunkData* copy = OnlySpanner(p.Staff(1));
        if (c.places.empty()) {
            EXPECT_EQ(copy, nullptr);
            continue;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Places(copy), c.places);
    }
}

TEST(SpannerPaste, BothEndsInOneMeasureInTheWrongOrderEndAtTheMeasuresEnd) {
    // The source ends sit in two measures that land on one target measure: the copy keeps its
    // start and ends at the end of that measure.
    TPasteScore p;
    // In the source, 0x6000 in column 0 comes before 0x2000 in column 1. With both in column 2 the
    // end would come before the start, so it is put at 0x8000 instead.
    CHairpinChunkData* hairpin =
        CHairpinChunkData::CreateHairpin(&p.direct, p.Measure(0, 0), 0x6000, p.Measure(1, 0), 0x2000, 1);
    CPasteAssociationsMap map;
    map.RecordAt(p.Measure(0, 0)->GetId(), 0, p.Measure(2, 1));
    map.RecordAt(p.Measure(1, 0)->GetId(), 0, p.Measure(2, 1));
    CUndoTransaction& t = p.Recording();
    t.Begin(44000);
    hairpin->PasteCopy(p.Staff(1), &t, &map, 0, 0);
    t.Commit();
    const CLongChunkData* copy = OnlySpanner(p.Staff(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Places(copy), (std::vector<TPastePlace>{{1, 2, 0x6000}, {1, 2, 0x8000}}));
}

// The start's measure is mapped to column 3 and the end's to column 2. Ends reversed across two
// measures are not mended by moving the end, as they are within one measure: the slur is left out.
TEST(SpannerPaste, ASlurIsNotPastedBackwards) {
    TPasteScore p;
    CSlurChunkData* slur =
        CSlurChunkData::CreateSlur(&p.direct, p.Measure(0, 0), 0x0800, p.Measure(1, 0), 0x7000);
    CPasteAssociationsMap backwards;
    backwards.RecordAt(p.Measure(0, 0)->GetId(), 0, p.Measure(3, 1));
    backwards.RecordAt(p.Measure(1, 0)->GetId(), 0, p.Measure(2, 1));
    CUndoTransaction& t = p.Recording();
    t.Begin(44000);
    slur->PasteCopy(p.Staff(1), &t, &backwards, 0, 0);
    t.Commit();
    EXPECT_TRUE(p.Staff(1)->GetLongChunks().empty());
}

// An offset of 0x4000 splits the source measure: 0x3FFF becomes 0x7FFF in column 1, while 0x4000
// reaches 0x8000, which the map counts as the start of column 2. LookupAt therefore needs the
// position as well as the id.
TEST(PasteAssociationsMap, AMeasureCopiedAtAnOffsetLandsInTwoMeasures) {
    TPasteScore p;
    CPasteAssociationsMap map;
    CUndoTransaction& t = p.Recording();
    t.Begin(44000);
    p.Measure(0, 0)->CopyInto(p.Measure(1, 1), &t, &map, nullptr, 0x4000);
    t.Commit();
    const uint32_t id = p.Measure(0, 0)->GetId();
    struct TCase {
        int32_t position;
        CMeasure* target;
    };
    const TCase cases[] = {
        {0, p.Measure(1, 1)},
        {0x3FFF, p.Measure(1, 1)},
        {0x4000, p.Measure(2, 1)},
        {0x8000, p.Measure(2, 1)},
    };
    for (const TCase& c : cases) EXPECT_EQ(map.LookupAt(id, c.position), c.target) << c.position;
    // Other ids, and measures, are not recorded as objects.
    EXPECT_EQ(map.LookupAt(p.Measure(1, 0)->GetId(), 0), nullptr);
    EXPECT_EQ(map.Find(id), nullptr);
    // The staff stands for its target, the pasted events for their sources.
    EXPECT_EQ(map.Find(p.Staff(0)->GetId()), p.Staff(1));
    const CVerticalEventChunk* event = qvtest::TSpannerScore::EventOf(p.Measure(0, 0), 1);
    const auto* copy = dynamic_cast<const CVerticalEventChunk*>(map.Find(event->GetId()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMeasure(), p.Measure(2, 1));
    // The offset takes the second event past the end of column 1, so the width of that measure,
    // 0x8000, comes off its position in column 2.
    EXPECT_EQ(copy->GetPosition(), kSecondEvent + 0x4000 - 0x8000);
}

// Column 3 has no measure after it, so there is no second target. 0x7FFF + 0x2000 = 0x9FFF lies
// beyond the measure's end, and the lookup still gives column 3.
TEST(PasteAssociationsMap, AMeasureCopiedAtTheLastMeasureHasOneEntry) {
    TPasteScore p;
    CPasteAssociationsMap map;
    CUndoTransaction& t = p.Recording();
    t.Begin(44000);
    p.Measure(1, 0)->CopyInto(p.Measure(kPasteColumns - 1, 1), &t, &map, nullptr, 0x2000);
    t.Commit();
    EXPECT_EQ(map.LookupAt(p.Measure(1, 0)->GetId(), 0x7FFF), p.Measure(kPasteColumns - 1, 1));
}

}  // namespace
