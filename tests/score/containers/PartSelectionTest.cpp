// Part-wide commands over the preselection (beams, vertical alignment, stems, articulations,
// voices) and the column and staff forms the score's commands use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/containers/ChunkCollector.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/RecordingLayout.h"
#include "fixtures/score/TestDocument.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

// Selects the list that FillUndoRedoList fills for LastStep, where the newest step comes first.
constexpr int32_t kSelectionUndoList = 57643;
// AddStem gives this value to every head, so stems in these tests differ only by place, voice and
// duration.
constexpr int32_t kSelectionMiddleLine = 0x88004;
constexpr int32_t kSelectionEighth = 5;
constexpr int32_t kSelectionQuarter = 4;

using TGroups = std::vector<std::vector<int>>;

// A part of two staves and two columns with the stems the test adds.
struct TSelectionScore {
    // The direct transaction is built without an undo history. Setup edits made through it add no
    // steps, so a test can expect a step count of 1 after its command.
    TSelectionScore() : model(2, 2), direct(&model.doc, nullptr, &model.doc.GetIdCounter()) {}

    // A stem with one head in the voice of the event at the position of the measure (one event a
    // position); answers its index in the fixture's list.
    int AddStem(int column, int staff, int32_t position, int32_t voice, int32_t code) {
        CMeasure* measure = model.Measure(column, staff);
        CVerticalEventChunk* event = EventAt(measure, position);
        // An event already at this position is used again. Two stems at 1000 in voices 0 and 1
        // therefore share one event, which the alignment and swap tests need.
        if (event == nullptr) event = CVerticalEventChunk::InsertInMeasure(&direct, measure, position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, voice, code));
        CNoteChunk::InsertOnStem(&direct, stem, kSelectionMiddleLine);
        stems.push_back(stem);
        return static_cast<int>(stems.size()) - 1;
    }
    // Finds the vertical event at exactly this position, skipping chunks of other kinds, and
    // answers null if there is none.
    static CVerticalEventChunk* EventAt(CMeasure* measure, int32_t position) {
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            if (chunk->GetTag() == CVerticalEventChunk::kTag && chunk->GetPosition() == position)
                return static_cast<CVerticalEventChunk*>(chunk);
        }
        return nullptr;
    }
    void Beam(const std::vector<int>& members) {
        std::vector<CDurationChunk*> chunks;
        for (int i : members) chunks.push_back(stems[size_t(i)]);
        // The beam is made in the measure of the first member, so the list must not be empty and
        // its stems should belong to that measure.
        chunks.front()->GetMeasure()->CreateBeam(&direct, chunks);
    }
    // The beams of a staff as the fixture's stem indexes, sorted.
    TGroups Beams(int staff) const {
        TGroups groups;
        for (const auto& data : model.Staff(staff)->GetLongChunks()) {
            // A staff's long chunks may be of other kinds as well, so anything that is not a beam
            // is passed over.
            auto* beam = dynamic_cast<const CBeamChunkData*>(data.get());
            if (beam == nullptr) continue;
            std::vector<int> members;
            for (const CDurationChunk* stem : beam->GetStems()) {
                // Stems are found by comparing pointers. One that the test did not add would get
                // the index stems.size(), which no expected group contains.
                members.push_back(static_cast<int>(std::find(stems.begin(), stems.end(), stem) - stems.begin()));
            }
            std::sort(members.begin(), members.end());
            groups.push_back(members);
        }
        // Members and groups are both sorted, so the comparison does not depend on the order in
        // which the beams were made or stored.
        std::sort(groups.begin(), groups.end());
        return groups;
    }
    std::string LastStep() {
        std::vector<std::string> names;
        model.doc.GetHistory().FillUndoRedoList(names, kSelectionUndoList);
        return names.empty() ? std::string() : names.front();
    }
    int StepCount() { return model.doc.GetHistory().CountUndoable(); }
    CPart& Part() { return *model.part; }
    // The model's own transaction, for the commands under test: their steps reach the history,
    // unlike edits made through direct.
    CUndoTransaction& T() { return model.Transaction(); }
    bool Undo() { return model.doc.GetHistory().Undo(); }
    bool Redo() { return model.doc.GetHistory().Redo(); }

    // The model has to be declared before direct, because members are constructed in this order
    // and direct takes pointers into the model's document.
    qvtest::TColumnScore model;
    CUndoTransaction direct;
    std::vector<CStemChunk*> stems;
};

class PartSelectionTest : public ::testing::Test, protected TSelectionScore {};

// Stems 0..3: eighths of voice 0 at four events of staff 0; 4: a quarter; 5, 6: eighths of voice 1
// at the first two events; 7, 8: grace eighths of voice 0.
TEST_F(PartSelectionTest, BeamNotesBeamsTheSelectionOrTakesAWholeBeamAway) {
    struct TCase {
        const char* name;
        TGroups before;
        std::vector<int> selected;
        TGroups after;
    };
    // If the selection lies within a single beam, its stems leave that beam: all four of {0, 1, 2,
    // 3} dissolve it, while 2 and 3 alone leave {0, 1} and form no beam of their own. Once an
    // unbeamed stem is selected too, the selected stems are beamed anew, one beam for each voice,
    // with grace stems kept apart. Quarters are left out, and a beam reduced to one stem
    // disappears.
    const TCase cases[] = {
        {"three eighths", {}, {0, 1, 2}, {{0, 1, 2}}},
        {"a quarter is left out", {}, {0, 1, 4}, {{0, 1}}},
        {"a beam per voice", {}, {0, 1, 5, 6}, {{0, 1}, {5, 6}}},
        {"one stem makes no beam", {}, {2}, {}},
        {"a whole beam goes", {{0, 1, 2, 3}}, {0, 1, 2, 3}, {}},
        {"part of one beam leaves it", {{0, 1, 2, 3}}, {2, 3}, {{0, 1}}},
        {"a beamed and an unbeamed stem", {{0, 1, 2}}, {2, 3}, {{0, 1}, {2, 3}}},
        {"the beam left with one stem dissolves", {{0, 1}}, {1, 2, 3}, {{1, 2, 3}}},
        {"grace stems apart", {}, {2, 3, 7, 8}, {{2, 3}, {7, 8}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a score of its own, so beams, preselection and undo steps of one case
        // cannot reach the next.
        TSelectionScore p;
        for (int32_t position : {1000, 5000, 9000, 13000}) p.AddStem(0, 0, position, 0, kSelectionEighth);
        p.AddStem(0, 0, 17000, 0, kSelectionQuarter);
        // These two are voice 1 at positions that already hold stems 0 and 1, so they join those
        // events and become indexes 5 and 6.
        p.AddStem(0, 0, 1000, 1, kSelectionEighth);
        p.AddStem(0, 0, 5000, 1, kSelectionEighth);
        // The grace stems lie after the last eighth at 13000 and before the quarter at 17000. The
        // flag is set on the whole event, so each needs a position of its own.
        for (int32_t position : {15000, 16000}) {
            p.AddStem(0, 0, position, 0, kSelectionEighth);
            TSelectionScore::EventAt(p.model.Measure(0, 0), position)->SetGrace(true);
        }
        // An unselected beam of the other staff stays.
        const int a = p.AddStem(0, 1, 1000, 0, kSelectionEighth);
        const int b = p.AddStem(0, 1, 5000, 0, kSelectionEighth);
        p.Beam({a, b});
        for (const auto& group : c.before) p.Beam(group);
        ASSERT_EQ(p.Beams(0), c.before);
        for (int i : c.selected) p.stems[size_t(i)]->SetPreselected();

        // The whole selection is handled in one step, even if one beam is dissolved and another
        // made, so a single undo has to restore the beams from before.
        p.Part().BeamSelection(&p.T());
        EXPECT_EQ(p.StepCount(), 1);
        EXPECT_EQ(p.LastStep(), "Beam notes");
        EXPECT_EQ(p.Beams(0), c.after);
        EXPECT_EQ(p.Beams(1), (TGroups{{a, b}}));
        // The command drops the preselection when it is done, on stems it left unbeamed as well.
        for (const CStemChunk* stem : p.stems) EXPECT_FALSE(stem->IsPreselected());
        ASSERT_TRUE(p.Undo());
        EXPECT_EQ(p.Beams(0), c.before);
        ASSERT_TRUE(p.Redo());
        EXPECT_EQ(p.Beams(0), c.after);
    }
}


// The voices each event of a measure holds, event by event.
std::vector<int> VoicesPerEvent(const CMeasure* measure) {
    // The counts follow the order of the measure's chunks. The result {2, 1} means a first event
    // with two voices and a second with one.
    std::vector<int> counts;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        if (chunk->GetTag() == CVerticalEventChunk::kTag)
            counts.push_back(static_cast<const CVerticalEventChunk*>(chunk)->CountVoices());
    }
    return counts;
}

// One event with preselected voices spreads them; several are joined, and an event of two
// preselected voices elsewhere then stays whole.
TEST_F(PartSelectionTest, VerticalAlignmentSpreadsOneEventAndJoinsSeveral) {
    // Stems 0 and 1 share the event at 1000, stem 2 has one to itself, and stems 3 and 4 stand in
    // separate events of another column and staff.
    AddStem(0, 0, 1000, 0, kSelectionEighth);
    AddStem(0, 0, 1000, 1, kSelectionEighth);
    AddStem(0, 0, 9000, 0, kSelectionEighth);
    AddStem(1, 1, 1000, 0, kSelectionEighth);
    AddStem(1, 1, 5000, 0, kSelectionEighth);
    model.part->AlignSelectionVertically(&T());
    // An empty selection must not leave an empty step in the history.
    EXPECT_EQ(StepCount(), 0);  // nothing preselected

    stems[0]->SetPreselected();
    stems[1]->SetPreselected();
    model.part->AlignSelectionVertically(&T());
    EXPECT_EQ(LastStep(), "Vertical alignment");
    // The event with two voices becomes two events with one each, and the untouched event at 9000
    // is the third.
    EXPECT_EQ(VoicesPerEvent(model.Measure(0, 0)), (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(stems[0]->IsPreselected());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(VoicesPerEvent(model.Measure(0, 0)), (std::vector<int>{2, 1}));

    // The command has cleared the preselection, so both stems are marked again. With stems 3 and 4
    // the selection now covers three events, which switches the command from spreading to joining.
    stems[0]->SetPreselected();
    stems[1]->SetPreselected();
    stems[3]->SetPreselected();
    stems[4]->SetPreselected();
    model.part->AlignSelectionVertically(&T());
    // Stems 0 and 1 already share an event and must not be spread this time, while stems 3 and 4
    // end up in one event with two voices.
    EXPECT_EQ(VoicesPerEvent(model.Measure(0, 0)), (std::vector<int>{2, 1}));
    EXPECT_EQ(VoicesPerEvent(model.Measure(1, 1)), (std::vector<int>{2}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(VoicesPerEvent(model.Measure(1, 1)), (std::vector<int>{1, 1}));
}

// Each command reaches the preselected stems of every staff and only those, as one named step.
TEST_F(PartSelectionTest, StemCommandsChangeThePreselectedStemsInOneNamedStep) {
    struct TCase {
        const char* step;
        void (CPart::*command)(CUndoTransaction*);
        // The value the command changes on a stem.
        int32_t (*value)(const CStemChunk*);
    };
    // Each row pairs a command with a lambda that reads the one value it changes, so a single loop
    // body can test all three. The step text is also the name expected in the history.
    const TCase cases[] = {
        {"Swap stems", &CPart::SwapSelectedStems, [](const CStemChunk* s) { return int32_t(s->GetHomeVoice()); }},
        {"Half-beam direction", &CPart::ChangeHalfBeamDirection,
         [](const CStemChunk* s) { return s->GetPartialBeamSide(); }},
        {"Delete selected articulations", &CPart::DeleteSelectedArticulations,
         [](const CStemChunk* s) -> int32_t { return s->GetArticulations().Get(CArticulationSet::kStaccato); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.step);
        TSelectionScore p;
        // Both selected events hold voices 0 and 1, so that swapping has two stems to exchange.
        // They lie in different columns and staves to show that the command covers the whole part.
        const int upper = p.AddStem(0, 0, 1000, 0, kSelectionEighth);
        const int lower = p.AddStem(0, 0, 1000, 1, kSelectionEighth);
        const int other = p.AddStem(1, 1, 1000, 0, kSelectionEighth);
        const int other2 = p.AddStem(1, 1, 1000, 1, kSelectionEighth);
        const int alone = p.AddStem(1, 1, 5000, 0, kSelectionEighth);
        // Every stem gets the mark, including the unselected one, so that deleting articulations
        // has something to remove and something it must leave.
        CArticulationSet marks;
        marks.SetMark(1, true);
        for (CStemChunk* stem : p.stems) stem->SetArticulations(marks);
        for (int i : {upper, lower, other, other2}) p.stems[size_t(i)]->SetPreselected();
        std::vector<int32_t> before;
        for (const CStemChunk* stem : p.stems) before.push_back(c.value(stem));

        (p.Part().*c.command)(&p.T());
        EXPECT_EQ(p.StepCount(), 1);
        EXPECT_EQ(p.LastStep(), c.step);
        std::vector<int32_t> after;
        for (const CStemChunk* stem : p.stems) after.push_back(c.value(stem));
        // A pair counts as changed if either of its stems differs, so the table need not say which
        // of the two a command alters.
        auto changed = [&](int a, int b) {
            return after[size_t(a)] != before[size_t(a)] || after[size_t(b)] != before[size_t(b)];
        };
        EXPECT_TRUE(changed(upper, lower));
        EXPECT_TRUE(changed(other, other2));
        // This stem has the same mark and duration as the others but was not preselected, so its
        // value must stay the same.
        EXPECT_EQ(after[size_t(alone)], before[size_t(alone)]);
        EXPECT_FALSE(p.stems[size_t(upper)]->IsPreselected());
        ASSERT_TRUE(p.Undo());
        std::vector<int32_t> undone;
        for (const CStemChunk* stem : p.stems) undone.push_back(c.value(stem));
        EXPECT_EQ(undone, before);
    }
}

TEST_F(PartSelectionTest, VoicesOfTheTableAreHiddenAndThePartLaidOut) {
    const int kept = AddStem(0, 0, 1000, 0, kSelectionEighth);
    const int hidden = AddStem(1, 0, 1000, 1, kSelectionEighth);
    const int third = AddStem(0, 1, 1000, 2, kSelectionEighth);
    CPart::TVoiceTable usage;
    // The table is deliberately filled with a stray value in a row beyond the part's two staves.
    // GetVoiceUsageTable has to clear the whole table, not just set the entries it finds.
    usage[5][3] = 7;
    model.part->GetVoiceUsageTable(usage);
    CPart::TVoiceTable expected{};
    // Rows are staves and columns are voices. Staff 0 shows voices 0 and 1 although they occur in
    // different columns of the score, so use is gathered over the whole part.
    expected[0] = {1, 1, 0, 0};
    expected[1] = {0, 0, 1, 0};
    EXPECT_EQ(usage, expected);

    qvtest::CRecordingLayout layout;
    model.doc.GetScore()->AttachLayout(&layout);
    CPart::TVoiceTable shown{};
    // Everything starts as shown and only voice 1 of staff 0 is switched off. That matches the
    // stem in column 1 and neither of the other two.
    for (auto& row : shown) row.fill(1);
    shown[0][1] = 0;
    model.part->HideVoices(&T(), shown, true);
    // The layout is a local object, so it is detached before it goes out of scope. The undo below
    // therefore runs without it.
    model.doc.GetScore()->AttachLayout(nullptr);
    EXPECT_EQ(LastStep(), "System manager changes");
    EXPECT_TRUE(stems[size_t(hidden)]->IsHidden());
    EXPECT_FALSE(stems[size_t(kept)]->IsHidden());
    EXPECT_FALSE(stems[size_t(third)]->IsHidden());
    ASSERT_FALSE(layout.parts.empty());
    EXPECT_EQ(layout.parts.back().target, model.part);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(stems[size_t(hidden)]->IsHidden());
}

// The columns drop their absent chunks first, so that a beam left with one stem goes with them.
TEST_F(PartSelectionTest, AbsentChunksGoBeforeTheBeamsTheyLeaveUnusable) {
    const int heard = AddStem(0, 1, 1000, 0, kSelectionEighth);
    // This event gets a stem but no head, which makes it absent for the command. The stem is added
    // to the list by hand because AddStem would have given it a head.
    CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(&direct, model.Measure(0, 1), 5000);
    stems.push_back(
        static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, kSelectionEighth)));  // no head
    const int bare = static_cast<int>(stems.size()) - 1;
    Beam({heard, bare});
    const int a = AddStem(0, 0, 1000, 0, kSelectionEighth);
    const int b = AddStem(0, 0, 5000, 0, kSelectionEighth);
    // A beam with two complete stems on the other staff, to show that only beams that lost a
    // member are taken away.
    Beam({a, b});
    ASSERT_EQ(Beams(1), (TGroups{{heard, bare}}));

    // The order inside matters. While the bare stem is still there the beam has two members and
    // looks usable; only after its removal is there one stem left and the beam has to go. Checking
    // the beams first would leave a beam of one stem behind.
    model.part->DeleteAbsentChunks(&direct);
    EXPECT_EQ(VoicesPerEvent(model.Measure(0, 1)), (std::vector<int>{1}));
    EXPECT_TRUE(model.Staff(1)->GetLongChunks().empty());
    // Beams only compares the listed pointers and does not follow them, so the entry of the
    // removed stem does no harm here.
    EXPECT_EQ(Beams(0), (TGroups{{a, b}}));
}

// The part answers true when any staff lost a mark; the marks go in one step.
TEST_F(PartSelectionTest, HiddenTempoMarksOfAnyStaffGoInOneStep) {
    auto* mark = new CTempoMarkChunk(model.doc.GetIdCounter().Next());
    mark->SetPosition(0x2000);
    // The measure takes ownership through the unique_ptr; the plain pointer is kept only to go on
    // setting up the mark.
    model.Measure(1, 1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark));
    mark->SetTempo(4, 0, 100, false);
    auto marks = [&]() { return model.Measure(1, 1)->HasChunkWithTag(CTempoMarkChunk::kTag); };
    // The mark is in the last staff, and the first has none. The answer must therefore combine all
    // staves instead of coming from just one of them.
    EXPECT_TRUE(model.part->RemoveEmptyTempoMarks(&T()));
    EXPECT_EQ(LastStep(), "Remove tempo mark");
    EXPECT_FALSE(marks());
    // With the mark gone nothing is left to remove, and the answer turns false.
    EXPECT_FALSE(model.part->RemoveEmptyTempoMarks(&T()));
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(marks());
}

// ---- Column and staff forms of the score's commands

TEST(PartFamilyTest, ColumnRangesTakeMinusOneForTheEnds) {
    qvtest::TColumnScore model(2, 4);
    struct TCase {
        int32_t staff, first, last;
        std::vector<std::pair<int, int>> measures;  // (column, staff)
    };
    // For the staff, -1 means all staves; for first and last it means the first and the last
    // column. A last column past the end is cut to the end, so 3..9 gives column 3 alone, and a
    // range that runs backwards gives nothing.
    const TCase cases[] = {
        {-1, -1, -1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}},
        {1, -1, -1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {0, 2, -1, {{2, 0}, {3, 0}}},
        {-1, -1, 0, {{0, 0}, {0, 1}}},
        {1, 3, 9, {{3, 1}}},
        {0, 3, 2, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.staff << " " << c.first << ".." << c.last);
        std::vector<CMeasure*> expected;
        // The expected list goes column by column and, within a column, from the top staff down.
        // The comparison includes this order.
        for (const auto& [column, staff] : c.measures) expected.push_back(model.Measure(column, staff));
        std::vector<CMeasure*> found;
        model.part->CollectMeasures(found, c.staff, c.first, c.last);
        EXPECT_EQ(found, expected);
    }
}

TEST(PartFamilyTest, PreselectedColumnsAreLaidOutAndTextsRestyled) {
    qvtest::TColumnScore model(2, 3);
    CUndoTransaction direct(nullptr, nullptr, &model.doc.GetIdCounter());
    qvtest::CRecordingLayout layout;
    model.doc.GetScore()->AttachLayout(&layout);
    // With nothing flagged both commands answer false.
    EXPECT_FALSE(model.part->RelayoutPreselectedColumns(&direct));
    EXPECT_FALSE(model.part->NormalizePreselectedMeasures(&direct));
    model.Measure(1, 1)->SetFlagA();
    // The flag on one measure selects its whole column. The next command still answers true, so
    // laying out the column must not clear the flag.
    EXPECT_TRUE(model.part->RelayoutPreselectedColumns(&direct));
    EXPECT_TRUE(model.part->NormalizePreselectedMeasures(&direct));
    // The layout was declared after the model and is destroyed first, so the score must let go of
    // it before the test ends.
    model.doc.GetScore()->AttachLayout(nullptr);
    // Both commands together must ask for just one column to be spaced.
    ASSERT_EQ(layout.spaced.size(), 1u);
    EXPECT_EQ(layout.spaced[0].target, model.Column(1));

    CTextChunk* styled = CTextChunk::InsertText(&direct, model.Measure(0, 0), 300);
    CTextChunk* chosen = CTextChunk::InsertText(&direct, model.Measure(2, 1), 300);
    // No text is preselected yet, so this call must change neither of them.
    model.part->SetSelectedTextStyle(&direct, 3);
    EXPECT_EQ(chosen->GetText().GetStyle(), 0);
    chosen->SetPreselected();
    model.part->SetSelectedTextStyle(&direct, 3);
    EXPECT_EQ(chosen->GetText().GetStyle(), 3);
    EXPECT_EQ(styled->GetText().GetStyle(), 0);
    // Texts that have style 3 go back to style 0, whether or not the style came from a selection.
    model.part->ResetTextStyle(&direct, 3);
    EXPECT_EQ(chosen->GetText().GetStyle(), 0);
}

TEST(PartFamilyTest, TextsAndLyricsOfEveryColumnAreMeasured) {
    class CLengthMeasurer : public ITextBlockMeasurer {
    public:
        // The width depends on the number of lines and the height is fixed at 480, a value the
        // checks can recognise. Counting the calls shows whether a text was measured more than
        // once.
        TTextExtent Measure(const CTextData& block, const CETextStyleMgr&) override {
            ++calls;
            return {int32_t(block.GetLines().size()) * 1000, 480};
        }
        int calls = 0;
    } measurer;
    qvtest::TColumnScore model(2, 3);
    CUndoTransaction direct(nullptr, nullptr, &model.doc.GetIdCounter());
    CTextChunk* first = CTextChunk::InsertText(&direct, model.Measure(0, 0), 300);
    CTextChunk* last = CTextChunk::InsertText(&direct, model.Measure(2, 1), 300);
    // A width of -1 is that of a text not measured yet, so the sizes checked below have to come
    // from PrepareTextMetrics.
    ASSERT_EQ(last->GetWidth(), -1);
    model.part->PrepareTextMetrics(measurer);
    // One call for each text, with the two placed in the first and last column and on different
    // staves so that the whole part has to be covered.
    EXPECT_EQ(measurer.calls, 2);
    EXPECT_EQ(first->GetHeight(), 480);
    EXPECT_EQ(last->GetHeight(), 480);
}

}  // namespace
