/*
 * Checks how a measure arranges, joins, splits and merges its vertical event columns. A logging
 * column records the order in which the measure calls it and does the voice moves itself, so what
 * remains to be seen is the measure's own walk over its columns. The fixture builds one staff of
 * four columns; a test adds events, preselects voices or sets source rectangles, runs one measure
 * operation and then reads the log, the chunk list or the voice slots. The measure owns its
 * columns, so a pointer to a column that the operation may delete is afterwards compared by
 * address only.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/containers/System.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "score/settings/PreferenceIds.h"

namespace {

// A column that names itself in a shared log when the measure asks it to arrange its voices, and
// whose neighbour operations move whole voices so that the measure's walks can be observed.
class CLoggingEvent : public CVerticalEventChunk {
public:
    CLoggingEvent(uint32_t id, std::string name, std::vector<std::string>* log)
        : CVerticalEventChunk(id), m_name(std::move(name)), m_log(log) {}

    // Each call the measure makes must ask for spanners too, so this check covers every arranging
    // test without a line of its own there.
    void ArrangeVoices(CUndoTransaction*, bool withSpanners) override {
        EXPECT_TRUE(withSpanners);
        m_log->push_back(m_name);
    }
    bool CanMergeWith(const CVerticalEventChunk*) const override { return m_accepts; }
    bool IsMergeExcluded() const override { return m_excluded; }
    // Voices go over one by one into the target's first free slot. When FirstFreeVoice turns
    // negative the rest stay where they are and keep their preselection, which the full-column
    // test relies on for its second join. The voice number is set before the voice is attached, so
    // that it arrives under the slot that was found free.
    void MovePreselectedVoicesTo(CUndoTransaction*, CVerticalEventChunk* target) override {
        for (int i = 0; i < kVoices; ++i) {
            CDurationChunk* voice = GetVoiceSlot(i);
            if (!voice || !voice->IsPreselected() || target->FirstFreeVoice() < 0) continue;
            voice->ClearPreselected();
            voice->SetVoice(target->FirstFreeVoice());
            EXPECT_TRUE(voice->AttachVerticalEvent(target));
        }
    }
    // Each preselected voice gets a plain column of its own just after this one, at this position
    // plus 1 plus the slot: a column at 400 with slots 0 and 1 selected yields columns at 401 and
    // 402. The new column is adopted by the measure before the voice is attached to it, and the
    // voice becomes its voice 0. This column may be left empty; removing it is up to the measure.
    void SpreadPreselectedVoices(CUndoTransaction*) override {
        m_log->push_back(m_name);
        for (int i = 0; i < kVoices; ++i) {
            CDurationChunk* voice = GetVoiceSlot(i);
            if (!voice || !voice->IsPreselected()) continue;
            auto* column = new CVerticalEventChunk(GetId() * 100 + static_cast<uint32_t>(i));
            column->SetPosition(GetPosition() + 1 + i);
            GetMeasure()->AdoptChunk(std::unique_ptr<CMeasureChunk>(column));
            voice->SetVoice(0);
            EXPECT_TRUE(voice->AttachVerticalEvent(column));
        }
    }

    // The answer is the same for whichever neighbour is offered. It starts as false, so a test
    // that expects a merge must set it on the column that receives the voices.
    bool m_accepts = false;
    bool m_excluded = false;

private:
    std::string m_name;
    // Not owned: it points at the fixture's log, which all columns of a test share, so the entries
    // show the order of calls across columns and measures.
    std::vector<std::string>* m_log;
};

// One staff of four columns; columns are built directly and their voices are plain stems.
class MeasureArrange : public ::testing::Test {
protected:
    // The order of these members matters: the scope takes the address of the program object and
    // the transaction takes the addresses of the score's document and id counter, so each must be
    // declared after what it refers to.
    IPropertiesOwner m_program;
    CProgramPropertiesScope m_programScope{&m_program};
    qvtest::TColumnScore m_score{1, 4};
    CUndoTransaction m_direct{&m_score.doc, nullptr, &m_score.doc.GetIdCounter()};
    std::vector<std::string> m_log;

    CMeasure* M(int column) const { return m_score.Measure(column, 0); }
    uint32_t NextId() { return static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()); }

    // Builds a column by hand, with voices in slots 0 up to voices - 1. The measure takes
    // ownership at AdoptChunk, and the returned pointer holds only as long as the measure keeps
    // the column.
    CLoggingEvent* Event(int column, const std::string& name, int32_t position, int voices = 0,
                         bool grace = false, bool rests = false) {
        auto* event = new CLoggingEvent(NextId(), name, &m_log);
        event->SetPosition(position);
        event->SetGrace(grace);
        for (int v = 0; v < voices; ++v) {
            // The cast gives both branches of the conditional one pointer type; a CRestChunk* and
            // a CStemChunk* have no common type without it.
            CDurationChunk* voice = rests ? static_cast<CDurationChunk*>(new CRestChunk(NextId(), 4, 0))
                                          : new CStemChunk(NextId(), 4, 0);
            voice->SetVoice(v);
            EXPECT_NE(event->AddVoice(std::unique_ptr<CDurationChunk>(voice)), nullptr);
        }
        EXPECT_TRUE(M(column)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event)));
        return event;
    }
    // Rests carry their own scan rectangle.
    CLoggingEvent* Rests(const std::string& name, int32_t position, int voices) {
        return Event(1, name, position, voices, false, true);
    }
    // All voices of the column get the same horizontal span. The merge tests set the gap between
    // two columns through these edges, not through the column positions.
    void SetSource(CVerticalEventChunk* event, int32_t left, int32_t right) {
        for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) {
            if (CDurationChunk* voice = event->GetVoiceSlot(i)) {
                TMeasureExtraRecord source;
                source.page = 0;
                source.left = left;
                source.right = right;
                voice->SetSourceRect(source);
            }
        }
    }
    // The slots named must be occupied, as the result of GetVoiceSlot is used unchecked.
    void Preselect(CVerticalEventChunk* event, std::initializer_list<int> slots) {
        for (int slot : slots) event->GetVoiceSlot(slot)->SetPreselected();
    }
    // The tolerance setting is the program's.
    void SetMergeSetting(int32_t value) {
        // A reading of 0 stands both for a setting that is not there yet and for a stored 0, so
        // creation runs again on the call after a 0 was set.
        if (m_program.GetInternalInt(kSettingMergeTolerance) == 0) {
            m_program.CreateInternalSettings(false);
            m_program.AddInt(kSettingMergeTolerance, false, value);
        }
        m_program.SetInternalInt(kSettingMergeTolerance, value);
        // A failed ASSERT leaves only this helper, which must return void for that; the calling
        // test goes on.
        ASSERT_EQ(m_program.GetInternalInt(kSettingMergeTolerance), value);
    }
    // Columns 0..3 each hold non-grace and grace columns named after column and kind.
    void BuildStaff() {
        Event(0, "n0", 100);
        Event(0, "g0", 200, 0, true);
        Event(1, "n1a", 100);
        Event(1, "g1a", 200, 0, true);
        Event(1, "n1b", 300);
        Event(1, "g1b", 400, 0, true);
        Event(2, "n2", 100);
        Event(2, "g2", 200, 0, true);
        Event(3, "n3", 100);
        m_log.clear();
    }
};

using TLog = std::vector<std::string>;

TEST_F(MeasureArrange, ArrangeVisitsColumnsMeasuresAndPredecessorsInOrder) {
    BuildStaff();
    struct Case {
        bool graceOnly;
        bool thisMeasureOnly;
        TLog expected;
    };
    // The tail of the first row, traced from the last measure back: column 3's predecessor gives
    // g2, column 2's gives g1b and g1a, and column 1's gives g0. With graceOnly the walk stays in
    // the measure, whatever thisMeasureOnly says, so the last two rows are equal.
    const Case cases[] = {
        // Own non-grace columns in list order, own grace columns from the last; the following
        // measures to the end of the staff; then, from the last back, each predecessor's grace columns.
        {false, false, {"n1a", "n1b", "g1b", "g1a", "n2", "g2", "n3", "g2", "g1b", "g1a", "g0"}},
        {false, true, {"n1a", "n1b", "g1b", "g1a"}},
        {true, false, {"g1b", "g1a"}},
        {true, true, {"g1b", "g1a"}},
    };
    for (const Case& c : cases) {
        m_log.clear();
        M(1)->ArrangeVoices(&m_direct, c.graceOnly, c.thisMeasureOnly);
        EXPECT_EQ(m_log, c.expected) << c.graceOnly << " " << c.thisMeasureOnly;
    }
    m_log.clear();
    // Rearranging asks the same columns in the same order as ArrangeVoices does with
    // thisMeasureOnly set and graceOnly clear.
    M(1)->RearrangeVoices(&m_direct);
    EXPECT_EQ(m_log, (TLog{"n1a", "n1b", "g1b", "g1a"}));
    m_log.clear();
    // No measure follows the last one, so only its own column and the grace column of its
    // predecessor are asked.
    M(3)->ArrangeVoices(&m_direct, false, false);
    EXPECT_EQ(m_log, (TLog{"n3", "g2"}));
}

TEST_F(MeasureArrange, ArrangeRecomputesVoiceTimes) {
    CLoggingEvent* first = Event(1, "a", 100, 1);
    CLoggingEvent* second = Event(1, "b", 200, 1);
    // A wrong time is planted first, so that the value below can only come from the arranging. The
    // stem before it has code 4, a quarter, which lasts 0xA800.
    second->SetStartTime(0);
    M(1)->ArrangeVoices(&m_direct, false, true);
    EXPECT_EQ(first->GetTime(), 0);
    EXPECT_EQ(second->GetTime(), 0xA800);
}

TEST_F(MeasureArrange, NothingIsArrangedOnATablatureStaff) {
    BuildStaff();
    ASSERT_NE(M(1)->ChangeStartClefKind(&m_direct, CClefChunk::kTablature), nullptr);
    ASSERT_TRUE(M(1)->IsTablatureMeasure());
    // Without the tablature clef this call would go on to columns 2 and 3 and back to column 0;
    // the empty log shows that none of them is asked either.
    M(1)->ArrangeVoices(&m_direct, false, false);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(MeasureArrange, JoinTakesPreselectedVoicesOfTheFollowingColumns) {
    CLoggingEvent* a = Event(1, "a", 100, 1);
    CLoggingEvent* b = Event(1, "b", 200, 1);
    CLoggingEvent* c = Event(1, "c", 300, 2);
    CLoggingEvent* d = Event(1, "d", 400, 1);
    CLoggingEvent* e = Event(1, "e", 500, 1);
    Preselect(a, {0});
    Preselect(b, {0});
    Preselect(c, {1});  // c keeps its unselected voice
    Preselect(e, {0});  // d between has none: e stays
    // The walk starts at a, takes b's only voice and the selected one of c's two, and ends at d,
    // which has nothing selected. Column a thus holds 1 + 1 + 1 = 3 voices, and b, left empty, is
    // deleted.
    M(1)->JoinPreselectedVerticalEvents(&m_direct);

    const CMeasure::TChunks& chunks = M(1)->GetChunks();
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), b), 0);
    EXPECT_EQ(M(1)->CountVerticalEvents(), 4);  // a, c, d, e
    int inA = 0;
    for (int i = 0; i < CVerticalEventChunk::kVoices; ++i) inA += a->GetVoiceSlot(i) ? 1 : 0;
    EXPECT_EQ(inA, 3);
    EXPECT_TRUE(c->IsOccupied());
    EXPECT_TRUE(d->IsOccupied());
    EXPECT_NE(e->GetVoiceSlot(0), nullptr);
}

TEST_F(MeasureArrange, JoinLeavesAFullColumnAndTheStandInColumnsAlone) {
    CLoggingEvent* full = Event(1, "full", 100, 4);
    CLoggingEvent* next = Event(1, "next", 200, 1);
    Preselect(full, {0});
    Preselect(next, {0});
    // With four voices the first column has no free slot, so the voice of the next column stays
    // there, still preselected.
    M(1)->JoinPreselectedVerticalEvents(&m_direct);
    EXPECT_NE(next->GetVoiceSlot(0), nullptr);

    // Plain columns hand their preselected voices over: both join the column before them, which
    // kept its preselected voice when the full column refused it.
    auto* plainA = new CVerticalEventChunk(NextId());
    auto* plainB = new CVerticalEventChunk(NextId());
    plainA->SetPosition(300);
    plainB->SetPosition(400);
    for (CVerticalEventChunk* plain : {plainA, plainB}) {
        auto* stem = new CStemChunk(NextId(), 4, 0);
        stem->SetVoice(0);
        ASSERT_TRUE((plain->AddVoice(std::unique_ptr<CDurationChunk>(stem)) != nullptr));
        stem->SetPreselected();
        ASSERT_TRUE(M(1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(plain)));
    }
    M(1)->JoinPreselectedVerticalEvents(&m_direct);
    EXPECT_EQ(M(1)->CountVerticalEvents(), 2);
    // Its own voice plus one from each plain column. Both plain columns are empty after that and
    // go, which leaves the two logging columns.
    EXPECT_EQ(next->CountVoices(), 3);
}

TEST_F(MeasureArrange, SplitAsksColumnsWithPreselectedVoicesAmongOthers) {
    CLoggingEvent* single = Event(1, "single", 100, 1);
    CLoggingEvent* unselected = Event(1, "unselected", 200, 2);
    CLoggingEvent* part = Event(1, "part", 300, 2);
    CLoggingEvent* all = Event(1, "all", 400, 2);
    Preselect(single, {0});
    Preselect(part, {1});
    Preselect(all, {0, 1});
    // A single voice has nothing to be split from, so its column is not asked although the voice
    // is selected. One voice leaves the column at 300 for 302, and two leave the column at 400 for
    // 401 and 402.
    M(1)->SplitPreselectedVerticalEvents(&m_direct);

    EXPECT_EQ(m_log, (TLog{"part", "all"}));
    const CMeasure::TChunks& chunks = M(1)->GetChunks();
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), all), 0);  // left empty: deleted
    EXPECT_TRUE(part->IsOccupied());
    EXPECT_TRUE(single->IsOccupied());
    EXPECT_TRUE(unselected->IsOccupied());
    EXPECT_EQ(M(1)->CountVerticalEvents(), 3 + 3);  // single, unselected, part and three new columns
}

TEST(MeasureMergeTolerance, ShareOfTheNoteheadWidthRounded) {
    struct Case {
        double width;
        int32_t setting;
        int32_t tolerance;
    };
    // Settings 1 to 4 stand for an eighth, a quarter, a half and three quarters of the width, 0
    // for none, and any other value, negative ones included, for the whole width. Halves round up:
    // 100 / 8 = 12.5 gives 13 and 45 / 2 = 22.5 gives 23.
    const Case cases[] = {{100, 0, 0},   {100, 1, 13},   {100, 2, 25}, {100, 3, 50}, {100, 4, 75},
                          {100, 5, 100}, {100, -1, 100}, {45, 1, 6},   {45, 2, 11},  {45, 3, 23},
                          {45, 4, 34},   {45, 9, 45},    {0, 4, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CMeasure::MergeTolerance(c.width, c.setting), c.tolerance) << c.width << " " << c.setting;
    }
}

TEST_F(MeasureArrange, MergeJoinsColumnsWithinTheSettingsTolerance) {
    // Without recognised heads the notehead width is the start margin.
    const int32_t width = M(1)->GetParam(CMeasure::kParamStartMargin);
    ASSERT_EQ(width, 609);
    struct Case {
        int32_t setting;
        int32_t gap;
        bool merged;
    };
    // Each pair of rows brackets one tolerance of the width 609: 609 / 8 = 76.125 gives 76, 609 /
    // 4 = 152.25 gives 152, 609 / 2 = 304.5 gives 305 and three quarters, 456.75, give 457. A gap
    // equal to the tolerance still merges and one more does not; with setting 0 only columns that
    // touch merge.
    const Case cases[] = {{0, 1, false},  {0, 0, true},    {1, 76, true},  {1, 77, false},
                          {2, 152, true}, {2, 153, false}, {3, 305, true}, {3, 306, false},
                          {4, 457, true}, {4, 458, false}, {7, 609, true}, {7, 610, false}};
    for (const Case& c : cases) {
        // Columns of the previous case must go first, or they would take part in this merge.
        M(1)->ClearChunks(&m_direct, false);
        SetMergeSetting(c.setting);
        CLoggingEvent* first = Rests("first", 100, 1);
        CLoggingEvent* second = Rests("second", 200, 1);
        first->m_accepts = true;
        SetSource(first, 1000, 1040);
        // The gap runs from the right edge of the first column, 1040, to the left edge of the
        // second. The column positions stay at 100 and 200 in all cases, so they cannot decide the
        // outcome.
        SetSource(second, 1040 + c.gap, 1080 + c.gap);
        // Fetched before the merge, because a merged second column is deleted while its voice
        // lives on in the first.
        CDurationChunk* moved = second->GetVoiceSlot(0);
        M(1)->MergeCloseVerticalEvents(&m_direct);

        const CMeasure::TChunks& chunks = M(1)->GetChunks();
        EXPECT_EQ(std::count(chunks.begin(), chunks.end(), second), c.merged ? 0 : 1)
            << c.setting << " " << c.gap;
        EXPECT_EQ(moved->GetVerticalEvent(), c.merged ? first : second) << c.setting << " " << c.gap;
        if (c.merged) {
            EXPECT_EQ(first->GetVoiceSlot(1), moved);
            EXPECT_EQ(moved->GetHomeVoice(), 1);
        }
    }
}

TEST_F(MeasureArrange, MergeNeedsAcceptanceAndFiveLinesAndRemovesEmptyColumns) {
    SetMergeSetting(7);
    CLoggingEvent* first = Rests("first", 100, 1);
    CLoggingEvent* refused = Rests("refused", 200, 1);
    Event(1, "empty", 300);
    SetSource(first, 1000, 1040);
    SetSource(refused, 1040, 1080);
    // The two rest columns touch, so the gap allows a merge; it is the first column's refusal that
    // keeps them apart. The column without voices is removed even though nothing merges.
    M(1)->MergeCloseVerticalEvents(&m_direct);
    EXPECT_EQ(M(1)->CountVerticalEvents(), 2);  // the empty one is gone
    EXPECT_TRUE(refused->IsOccupied());

    first->m_accepts = true;
    // Now that the column accepts, the line count alone decides: nothing merges on six lines, and
    // the same call merges on five.
    M(1)->SetLineCount(6);
    M(1)->MergeCloseVerticalEvents(&m_direct);
    EXPECT_TRUE(refused->IsOccupied());
    M(1)->SetLineCount(5);
    M(1)->MergeCloseVerticalEvents(&m_direct);
    EXPECT_EQ(M(1)->CountVerticalEvents(), 1);
}

TEST_F(MeasureArrange, MergeStartsAtTheFirstColumnThatTakesPartAndPassesOverGraceColumns) {
    SetMergeSetting(7);
    CLoggingEvent* excluded = Rests("excluded", 100, 1);
    CLoggingEvent* first = Rests("first", 200, 1);
    CLoggingEvent* grace = Event(1, "grace", 250, 1, true, true);
    CLoggingEvent* second = Rests("second", 300, 1);
    CLoggingEvent* third = Rests("third", 400, 1);
    excluded->m_excluded = true;
    // This column accepts and touches its neighbour, so being excluded is the only thing that
    // keeps it from taking voices.
    excluded->m_accepts = true;
    first->m_accepts = true;
    SetSource(excluded, 900, 1000);
    SetSource(first, 1000, 1040);
    SetSource(grace, 1040, 1050);
    SetSource(second, 1040, 1080);
    SetSource(third, 1080, 1120);
    // The grace column lies between the first and second columns but does not end the run: the
    // voices of the second and third both reach the first, and only the grace column keeps its
    // own.
    M(1)->MergeCloseVerticalEvents(&m_direct);

    EXPECT_EQ(excluded->GetVoiceSlot(0)->GetVerticalEvent(), excluded);
    EXPECT_TRUE(grace->IsOccupied());
    // Voices joining the same column are numbered on: 1, 2.
    ASSERT_NE(first->GetVoiceSlot(1), nullptr);
    ASSERT_NE(first->GetVoiceSlot(2), nullptr);
    EXPECT_EQ(first->GetVoiceSlot(1)->GetHomeVoice(), 1);
    EXPECT_EQ(first->GetVoiceSlot(2)->GetHomeVoice(), 2);
    EXPECT_EQ(M(1)->CountVerticalEvents(), 3);  // excluded, first, grace
}

}  // namespace
