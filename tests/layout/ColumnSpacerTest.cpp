#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "layout/ColumnSpacer.h"
#include "layout/SpacingServices.h"
#include "score/containers/HitArea.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/layout/SpacingTestSupport.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

using qvtest::Step;
using qvtest::TVoicePlan;

constexpr int32_t kWidth = CSystem::kDefaultWidth;
const TVoicePlan kQuarter{0, 4, {Step(2)}};

std::vector<int32_t> Positions(const std::vector<CVerticalEventChunk*>& events) {
    std::vector<int32_t> positions;
    for (const CVerticalEventChunk* event : events) positions.push_back(event->GetPosition());
    return positions;
}

// A part of the given staves and one column in 4/4, spaced through the layout services the score
// holds.
class ColumnSpacing : public ::testing::Test {
protected:
    explicit ColumnSpacing(int staves = 2) : m_score(staves, 1) {}
    void SetUp() override {
        m_build.SetTime(Column(), 4, 4);
        m_score.doc.GetScore()->AttachLayout(&m_services);
    }
    void TearDown() override { m_score.doc.GetScore()->AttachLayout(nullptr); }

    CSystem* Column() const { return m_score.Column(0); }
    CMeasure* M(int staff = 0) const { return m_score.Measure(0, staff); }
    // Four quarters at the given places of one staff.
    std::vector<CVerticalEventChunk*> Quarters(int staff, std::vector<int32_t> places,
                                               const TVoicePlan& voice = kQuarter) {
        std::vector<CVerticalEventChunk*> events;
        for (int32_t place : places) events.push_back(m_build.Event(M(staff), place, {voice}));
        return events;
    }
    void SetStartMargin(int32_t margin) {
        for (int staff = 0; staff < Column()->GetMeasureCount(); ++staff)
            M(staff)->SetParam(CMeasure::kParamStartMargin, margin);
    }
    void Relayout() { Column()->RelayoutFrom(nullptr); }

    qvtest::TColumnScore m_score;
    qvtest::CEventBuilder m_build{m_score};
    CSpacingServices m_services;
};

// Places in ascending order with equal gaps (within the truncation of one unit).
void ExpectEvenlySpaced(const std::vector<int32_t>& places) {
    ASSERT_GE(places.size(), 3u);
    const int32_t gap = places[1] - places[0];
    EXPECT_GT(gap, 0);
    for (size_t i = 2; i < places.size(); ++i) EXPECT_NEAR(places[i] - places[i - 1], gap, 1) << i;
}

// Four quarters need the room of seven spacing units (two in front of the first, one after each,
// one more after the last); the start margin sets the unit.
struct TWidthCase {
    const char* name;
    int32_t margin;
    bool allowWiden;
    bool widened;
    bool spaced;
};

TEST_F(ColumnSpacing, ColumnsTooNarrowForTheirSymbolsAreWidenedOnce) {
    const std::vector<TWidthCase> cases = {
        {"a quarter of the width stays free", 609, true, false, true},
        {"less than a quarter free, widening allowed", 1100, true, true, true},
        {"less than a quarter free, spaced tightly", 1100, false, false, true},
        {"more than the width needed, widening allowed", 1500, true, true, true},
        {"more than the width needed, left alone", 1500, false, false, false},
    };
    const std::vector<int32_t> before = {1000, 9000, 17000, 25000};
    for (const TWidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore score(1, 1);
        qvtest::CEventBuilder build(score);
        build.SetTime(score.Column(0), 4, 4);
        score.Measure(0, 0)->SetParam(CMeasure::kParamStartMargin, c.margin);
        std::vector<CVerticalEventChunk*> events;
        for (int32_t place : before) events.push_back(build.Event(score.Measure(0, 0), place, {kQuarter}));

        CColumnSpacer spacer(*score.Column(0), nullptr, c.allowWiden, 0, 0);
        EXPECT_EQ(spacer.Run(), c.spaced);
        const int32_t width = score.Column(0)->GetNominalWidth();
        if (c.widened) {
            EXPECT_GE(width, static_cast<int32_t>(std::ceil(kWidth * 1.25)));
        } else {
            EXPECT_EQ(width, kWidth);
        }
        if (c.spaced) {
            ExpectEvenlySpaced(Positions(events));
            // The first event stands behind its two units of start room.
            EXPECT_GE(events[0]->GetPosition(), 2 * score.Measure(0, 0)->GetStartOffsetFraction());
        } else {
            EXPECT_EQ(Positions(events), before);
        }
    }
}

// Every character of a text 900 layout units wide.
class CCharacterMeasurer : public ITextBlockMeasurer {
public:
    TTextExtent Measure(const CTextData& block, const CETextStyleMgr&) override {
        return {static_cast<int32_t>(block.GetLine(0).size()) * 900, 400};
    }
};

// "Sing a mer-ry" under four quarters: the syllables, centred under their notes, keep a space
// between words and room for the hyphen between "mer" and "ry"; the column widens for them.
TEST_F(ColumnSpacing, LyricSyllablesGetRoomAndTheHyphenItsSpace) {
    const std::vector<CVerticalEventChunk*> events = Quarters(0, {1000, 9000, 17000, 25000});
    const std::vector<std::pair<const char*, char>> syllables = {
        {"Sing", CLyricSyllable::kWordEnd}, {"a", CLyricSyllable::kWordEnd}, {"mer", CLyricSyllable::kHyphen},
        {"ry", CLyricSyllable::kWordEnd}};
    for (size_t i = 0; i < events.size(); ++i)
        events[i]->SetLyric(CLyricSyllable(syllables[i].first, syllables[i].second, 0), 0);
    CCharacterMeasurer measurer;
    m_services.SetTextMeasurer(&measurer);
    Relayout();
    m_services.SetTextMeasurer(nullptr);

    EXPECT_GT(Column()->GetNominalWidth(), kWidth);
    // Syllable edges in layout units from the content start.
    const double width = M()->GetContentWidth();
    auto centre = [&](int i) { return events[i]->GetPosition() * width / CColumnSpacer::kMeasureWidth; };
    auto half = [&](int i) { return events[i]->GetLyricWidth(0) / 2.0; };
    EXPECT_EQ(events[2]->GetLyricWidth(0), 2700);
    for (int i = 0; i + 1 < 4; ++i) {
        SCOPED_TRACE(syllables[i].first);
        const double space = (centre(i + 1) - half(i + 1)) - (centre(i) + half(i));
        // A word space, or three hyphens' widths with the hyphen in the middle.
        EXPECT_GE(space, i == 2 ? 3 * 900 - 1 : 1);
    }
    // The first syllable does not reach into the start of the measure.
    EXPECT_GE(centre(0) - half(0), -1);
}

TEST_F(ColumnSpacing, AColumnThatNeedsLessThanTheWholeWidthGrowsByAQuarter) {
    SetStartMargin(1100);
    Quarters(0, {1000, 9000, 17000, 25000});
    Relayout();
    EXPECT_EQ(Column()->GetNominalWidth(), static_cast<int32_t>(std::ceil(kWidth * 1.25)));
}

// Two quarters in 4/4: a column of metric length shares its width out over the whole measure and
// leaves the second half empty; otherwise over what its voices fill.
TEST_F(ColumnSpacing, AnIncompleteMeasureIsSpacedOverItsMetricLength) {
    int32_t second[2] = {};
    for (int metric = 0; metric < 2; ++metric) {
        SCOPED_TRACE(metric);
        qvtest::TColumnScore score(1, 1);
        qvtest::CEventBuilder build(score);
        build.SetTime(score.Column(0), 4, 4);
        score.Column(0)->SetParam(CSystem::kParamMetricLength, metric);
        build.Event(score.Measure(0, 0), 1000, {kQuarter});
        CVerticalEventChunk* last = build.Event(score.Measure(0, 0), 9000, {kQuarter});
        ASSERT_TRUE(CColumnSpacer(*score.Column(0), nullptr, true, 0, 0).Run());
        second[metric] = last->GetPosition();
    }
    EXPECT_LT(second[1], CColumnSpacer::kMeasureWidth / 2);
    EXPECT_GT(second[0], CColumnSpacer::kMeasureWidth / 2);
}

TEST_F(ColumnSpacing, EventsOfTwoStavesAtOneTimeShareTheirPlace) {
    const std::vector<CVerticalEventChunk*> upper = Quarters(0, {1000, 9000, 17000, 25000});
    // Two halves below, the first with a sharp.
    CVerticalEventChunk* first = m_build.Event(M(1), 3000, {{0, 3, {Step(3)}, CNoteChunk::kSharp}});
    CVerticalEventChunk* second = m_build.Event(M(1), 15000, {{0, 3, {Step(3)}}});
    Relayout();
    EXPECT_EQ(first->GetPosition(), upper[0]->GetPosition());
    EXPECT_EQ(second->GetPosition(), upper[2]->GetPosition());

    // Without the sharp the first time needs less room in front.
    qvtest::TColumnScore plain(2, 1);
    qvtest::CEventBuilder build(plain);
    build.SetTime(plain.Column(0), 4, 4);
    CVerticalEventChunk* plainFirst = build.Event(plain.Measure(0, 0), 1000, {kQuarter});
    for (int32_t place : {9000, 17000, 25000}) build.Event(plain.Measure(0, 0), place, {kQuarter});
    build.Event(plain.Measure(0, 1), 3000, {{0, 3, {Step(3)}}});
    build.Event(plain.Measure(0, 1), 15000, {{0, 3, {Step(3)}}});
    m_services.SpaceColumn(*plain.Column(0), nullptr);
    EXPECT_LT(plainFirst->GetPosition(), upper[0]->GetPosition());
}

TEST_F(ColumnSpacing, ALoneWholeRestIsCentred) {
    const std::vector<CVerticalEventChunk*> upper = Quarters(0, {1000, 9000, 17000, 25000});
    CVerticalEventChunk* rest = m_build.Event(M(1), 2000, {{0, 2, {}}});
    Relayout();
    EXPECT_EQ(rest->GetPosition(), CColumnSpacer::kMeasureWidth / 2);
    // The rest's width after the first time widens only the first gap above.
    EXPECT_NE(upper[0]->GetPosition(), 1000);
    EXPECT_GT(upper[1]->GetPosition() - upper[0]->GetPosition(),
              upper[2]->GetPosition() - upper[1]->GetPosition());
    ExpectEvenlySpaced({upper[1]->GetPosition(), upper[2]->GetPosition(), upper[3]->GetPosition()});
}

// The one 4/4 measure of `score` with this start margin and a quarter near its start.
CMeasure* QuarterMeasure(qvtest::TColumnScore& score, qvtest::CEventBuilder& build, int32_t margin) {
    build.SetTime(score.Column(0), 4, 4);
    CMeasure* measure = score.Measure(0, 0);
    measure->SetParam(CMeasure::kParamStartMargin, margin);
    build.Event(measure, 2000, {kQuarter});
    return measure;
}

// Grace columns close up against the note after them, each as close as a column may stand to its
// neighbour: one unit apart when the measure's symbols take no room.
TEST_F(ColumnSpacing, GraceColumnsCloseUpInFrontOfTheirNote) {
    for (int32_t margin : {0, 609}) {
        SCOPED_TRACE(margin);
        qvtest::TColumnScore score(1, 1);
        qvtest::CEventBuilder build(score);
        CMeasure* measure = QuarterMeasure(score, build, margin);
        CVerticalEventChunk* grace1 = build.Event(measure, 10000, {{0, 5, {Step(4)}}}, true);
        CVerticalEventChunk* grace2 = build.Event(measure, 11000, {{0, 5, {Step(5)}}}, true);
        CVerticalEventChunk* note = build.Event(measure, 12000, {kQuarter});
        build.Event(measure, 20000, {{0, 3, {Step(2)}}});
        CColumnSpacer(*score.Column(0), nullptr, true, 0, 0).Run();

        const int32_t unit = measure->GetSymbolUnit();
        const int32_t gap = std::max(1, unit + unit / 4);
        EXPECT_NE(note->GetPosition(), 12000);
        EXPECT_EQ(grace2->GetPosition(), note->GetPosition() - gap);
        EXPECT_EQ(grace1->GetPosition(), note->GetPosition() - 2 * gap);
        if (margin == 0) EXPECT_EQ(gap, 1);
    }
}

// Drawn boxes of a grace note with a sharp before a note with a sharp: the grace sharp ends left of
// the small head (wider than the grace stem's step), and the grace stem stays left of the next sharp.
TEST_F(ColumnSpacing, GraceSharpsClearTheirHeadAndTheNextNotesSharp) {
    // The pool outlives the chunks that hold its rectangles.
    CHitRectPool pool;
    for (int32_t margin : {609, 1200}) {
        SCOPED_TRACE(margin);
        qvtest::TColumnScore score(1, 1);
        qvtest::CEventBuilder build(score);
        CMeasure* measure = QuarterMeasure(score, build, margin);
        CVerticalEventChunk* grace =
            build.Event(measure, 11000, {{0, 5, {Step(4)}, CNoteChunk::kSharp}}, true);
        CVerticalEventChunk* note = build.Event(measure, 12000, {{0, 4, {Step(4)}, CNoteChunk::kSharp}});
        build.Event(measure, 20000, {{0, 3, {Step(2)}}});
        CColumnSpacer(*score.Column(0), nullptr, true, 0, 0).Run();

        constexpr int32_t kSpace = 600;
        std::vector<int32_t> rects;
        grace->BuildHitRects(&pool, 0, kSpace, rects, 0);
        note->BuildHitRects(&pool, 0, kSpace, rects, 0);
        auto box = [&](const CVerticalEventChunk* event, bool stem, bool accidental) -> const TChunkHitRect* {
            for (int32_t index : rects) {
                const TChunkHitRect* r = pool.Get(index);
                const auto* noteChunk = dynamic_cast<const CNoteChunk*>(r->chunk);
                const auto* stemChunk = dynamic_cast<const CStemChunk*>(r->chunk);
                if (stem && stemChunk != nullptr && stemChunk->GetVerticalEvent() == event && r->flags == 0)
                    return r;
                if (!stem && noteChunk != nullptr && noteChunk->GetStemChunk()->GetVerticalEvent() == event &&
                    (r->flags == HitArea::kAccidental) == accidental)
                    return r;
            }
            return nullptr;
        };
        const TChunkHitRect* graceHead = box(grace, false, false);
        const TChunkHitRect* graceSharp = box(grace, false, true);
        const TChunkHitRect* graceStem = box(grace, true, false);
        const TChunkHitRect* noteSharp = box(note, false, true);
        ASSERT_TRUE(graceHead && graceSharp && graceStem && noteSharp);
        // The small head is drawn right-aligned at the stem, three quarters of a space wide.
        EXPECT_LE(graceHead->left, graceStem->value - kSpace * 7 / 10);
        EXPECT_LT(graceSharp->right, graceHead->left);
        EXPECT_LT(graceStem->value, noteSharp->left);
    }
}

TEST_F(ColumnSpacing, AClefChangeGetsRoomAndStandsTwoUnitsBeforeTheNextEvent) {
    const std::vector<CVerticalEventChunk*> events = Quarters(0, {1000, 9000, 17000, 25000});
    auto* clef = new CClefChunk(m_build.NextId());
    clef->SetKind(CClefChunk::kBass);
    clef->SetPosition(13000);
    M(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(clef));
    Relayout();
    const int32_t unit = M(0)->GetStartOffsetFraction();
    EXPECT_EQ(clef->GetPosition(), events[2]->GetPosition() - 2 * unit);
    const std::vector<int32_t> places = Positions(events);
    // The clef's three units widen the gap in front of the event after it.
    EXPECT_NEAR((places[2] - places[1]) - (places[1] - places[0]), 3 * unit, 1);
    // Spacing again changes nothing.
    Relayout();
    EXPECT_EQ(Positions(events), places);
    EXPECT_EQ(clef->GetPosition(), events[2]->GetPosition() - 2 * unit);
}

TEST_F(ColumnSpacing, MarksFollowTheirEventsAndAnchorsAndTextsStay) {
    const std::vector<CVerticalEventChunk*> events = Quarters(0, {1000, 9000, 17000, 25000});
    CUndoTransaction direct(&m_score.doc, nullptr, &m_score.doc.GetIdCounter());
    direct.Begin(0);
    auto* dynamics = new CDynaSymbolChunk(m_build.NextId(), 3);
    dynamics->SetPosition(13000);
    M(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(dynamics));
    CTextChunk* text = CTextChunk::InsertText(&direct, M(0), 5000);
    CSlurChunkData::CreateSlur(&direct, M(0), 4000, M(0), 21000);
    CTupletChunkData::CreateTuplet(&direct, M(0), 3000, M(0), 22000);
    direct.Commit();
    ASSERT_NE(text, nullptr);
    std::vector<std::pair<CMeasureChunk*, int32_t>> fixed;
    for (CMeasureChunk* chunk : M(0)->GetChunks()) {
        if (dynamic_cast<CLongChunkEnd*>(chunk) != nullptr || chunk == text)
            fixed.emplace_back(chunk, chunk->GetPosition());
    }
    ASSERT_EQ(fixed.size(), 5u);

    Relayout();
    for (const auto& [chunk, place] : fixed) EXPECT_EQ(chunk->GetPosition(), place) << chunk->GetTag();
    // Halfway between the second and third events before, halfway between them after.
    EXPECT_NEAR(dynamics->GetPosition(), (events[1]->GetPosition() + events[2]->GetPosition()) / 2, 1);
    EXPECT_NE(dynamics->GetPosition(), 13000);
}

TEST_F(ColumnSpacing, UndoAndRedoRestoreEveryPlaceAndWidth) {
    SetStartMargin(1100);
    Quarters(0, {1000, 9000, 17000, 25000});
    m_build.Event(M(1), 3000, {{0, 3, {Step(3)}, CNoteChunk::kSharp}});
    m_build.Event(M(1), 15000, {{0, 3, {Step(3)}}});
    const qvtest::Bytes before = qvtest::Snapshot(*m_score.manager);

    CUndoTransaction& t = m_score.Transaction();
    t.Begin(kStepInsertNote);
    Column()->RelayoutFrom(&t);
    t.Commit();
    const qvtest::Bytes after = qvtest::Snapshot(*m_score.manager);
    ASSERT_NE(after, before);
    ASSERT_GT(Column()->GetNominalWidth(), kWidth);

    ASSERT_TRUE(m_score.doc.GetHistory().Undo());
    EXPECT_EQ(qvtest::Snapshot(*m_score.manager), before);
    EXPECT_EQ(Column()->GetNominalWidth(), kWidth);
    ASSERT_TRUE(m_score.doc.GetHistory().Redo());
    EXPECT_EQ(qvtest::Snapshot(*m_score.manager), after);
}

TEST(ColumnSpacer, AColumnWithoutDurationIsLeftAlone) {
    // No time signature and no rhythm: the column has no length to share out.
    qvtest::TColumnScore bare(1, 1);
    auto* dynamics = new CDynaSymbolChunk(static_cast<uint32_t>(bare.doc.GetIdCounter().Next()), 3);
    dynamics->SetPosition(5000);
    bare.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(dynamics));
    CColumnSpacer spacer(*bare.Column(0), nullptr, true, 0, 0);
    EXPECT_FALSE(spacer.Run());
    EXPECT_EQ(bare.Column(0)->GetNominalWidth(), kWidth);
    EXPECT_EQ(dynamics->GetPosition(), 5000);
}

// A symbol at 0 when the first event also stood at 0 has no span to share: it stays at the start.
TEST_F(ColumnSpacing, ASymbolOnAnEventAtTheStartStaysAtTheStart) {
    CVerticalEventChunk* first = m_build.Event(M(0), 0, {kQuarter});
    for (int32_t place : {9000, 17000, 25000}) m_build.Event(M(0), place, {kQuarter});
    CColumnSpacer spacer(*Column(), nullptr, true, 0, 1);
    spacer.Collect();
    ASSERT_TRUE(spacer.Distribute());
    ASSERT_GT(spacer.GetEntries().front().x, 0);
    EXPECT_EQ(spacer.MapPosition(0, 0), 0);
    // A staff without events keeps the measure's proportions.
    EXPECT_EQ(spacer.MapPosition(1, 8192), 8192);
    (void)first;
}

// An event that never accepts its place and keeps asking to move on.
class CRestlessEvent : public CVerticalEventChunk {
public:
    using CVerticalEventChunk::CVerticalEventChunk;
    bool CanMoveTo(int32_t, int32_t* suggestion) override {
        ++asked;
        if (suggestion != nullptr) *suggestion = GetPosition() + (asked % 2 == 0 ? 1 : -1);
        return false;
    }
    int asked = 0;
};

TEST_F(ColumnSpacing, AnEventThatNeverSettlesDoesNotHoldTheSpacer) {
    Quarters(0, {1000, 9000, 17000});
    auto* restless = new CRestlessEvent(m_build.NextId());
    restless->SetPosition(25000);
    restless->AddVoice(m_build.MakeVoice(kQuarter));
    M(0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(restless));
    Relayout();
    EXPECT_GT(restless->asked, 1);
    EXPECT_LE(restless->asked, CColumnSpacer::PassLimit(*M(0)) + 1);
}

}  // namespace

namespace {

TEST(SpacingServices, VoicesAreStackedByTheLayoutTheScoreHolds) {
    // A down stem at step 4 and an up stem a second above it.
    const std::vector<TVoicePlan> voices = {{0, 4, {Step(4)}, 0, true}, {1, 4, {Step(5)}}};
    CSpacingServices services;
    qvtest::TColumnScore score(1, 1);
    qvtest::CEventBuilder build(score);
    CVerticalEventChunk* before = build.Event(score.Measure(0, 0), 1000, voices);
    EXPECT_EQ(before->GetVoiceSlot(1)->GetXOffset(), 0);

    // Attaching the layout stacks the columns built without it; later columns are stacked as built.
    score.doc.GetScore()->AttachLayout(&services);
    EXPECT_EQ(before->GetVoiceSlot(1)->GetXOffset(), 4);
    CVerticalEventChunk* after = build.Event(score.Measure(0, 0), 9000, voices);
    EXPECT_EQ(after->GetVoiceSlot(1)->GetXOffset(), 4);

    // Another score built meanwhile without a layout is left alone.
    qvtest::TColumnScore other(1, 1);
    qvtest::CEventBuilder otherBuild(other);
    EXPECT_EQ(otherBuild.Event(other.Measure(0, 0), 1000, voices)->GetVoiceSlot(1)->GetXOffset(), 0);
    score.doc.GetScore()->AttachLayout(nullptr);
}

}  // namespace
