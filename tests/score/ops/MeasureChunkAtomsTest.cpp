/*
 * Checks undo and redo of edits to the chunks of a measure: creating, moving, deleting, renaming
 * and reordering voices. Most tests copy the measure into plain values with DescribeAtoms, make an
 * edit inside one transaction step, then walk the history back and forth and compare the copies.
 * Each step must be committed before the history is used. The test for chunks at equal positions
 * leaves the comparison to ExpectUndoRestores.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit/MultiOperation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/ops/OpVerticalEvent.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

constexpr int32_t kAtomStep = 44000;
// Duration bits of a quarter.
constexpr uint32_t kQuarterBits = 1u << 7;

// What a measure holds: per chunk its tag, id, position and, for columns, grace flag, voices and
// verses.
struct TChunkState {
    uint32_t tag = 0;
    uint32_t id = 0;
    int32_t position = 0;
    bool grace = false;
    bool hidden = false;
    // One entry per voice slot of a column, 0 where the slot is empty. For other chunks the list
    // stays empty.
    std::vector<uint32_t> voices;
    // Heads of all voices in one flat list, in slot order and then in the order of the heads on
    // the voice.
    std::vector<int32_t> pitches;
    std::vector<CLyricSyllable> verses;
    // The defaulted comparison covers each member, so a field added here takes part in the tests
    // as soon as DescribeAtoms fills it.
    bool operator==(const TChunkState&) const = default;
};

// Follows the measure's own list order, so two results differ when chunks have merely swapped
// places. The result holds ids and values, no pointers to chunks, and stays usable after the
// chunks are deleted.
std::vector<TChunkState> DescribeAtoms(const CMeasure& measure) {
    std::vector<TChunkState> states;
    for (const CMeasureChunk* chunk : measure.GetChunks()) {
        TChunkState state;
        state.tag = chunk->GetTag();
        state.id = chunk->GetId();
        state.position = chunk->GetPosition();
        state.hidden = chunk->IsHidden();
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) {
            state.grace = event->IsGrace();
            for (int32_t i = 0; i < CVerticalEventChunk::kVoices; ++i) {
                const CDurationChunk* voice = event->GetVoiceSlot(i);
                state.voices.push_back(voice ? voice->GetId() : 0);
                // For an empty slot head starts as null, so the loop ends before voice is
                // dereferenced.
                for (CNoteChunk* head = voice ? voice->GetFirstNote() : nullptr; head;
                     head = voice->GetNextNote(head)) {
                    state.pitches.push_back(head->GetPitch());
                }
            }
            state.verses = event->GetLyrics();
        }
        states.push_back(state);
    }
    return states;
}

// Gives each test a fresh score in which M(0) and M(1) are two measures of the same row.
class MeasureChunkAtoms : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{1, 2};
    CMeasure* M(int column = 0) const { return m_score.Measure(column, 0); }
    CUndoTransaction& T() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    // Runs the edit as one undo step. An ASSERT that fails inside the edit returns from the lambda
    // alone, so Commit still runs and the test goes on; results the test depends on are checked
    // again after the step.
    template <class F>
    void Step(F&& edit) {
        T().Begin(kAtomStep);
        edit(T());
        T().Commit();
    }
};

TEST_F(MeasureChunkAtoms, CreatingStemsAndRestsUndoesAndRedoesExactly) {
    const std::vector<TChunkState> empty = DescribeAtoms(*M());
    Step([&](CUndoTransaction& t) {
        ASSERT_NE(M()->CreateStemAt(&t, 0x88002, 0.0, kQuarterBits, 0), nullptr);
        // Same place and same voice as the stem before it, so both heads end up in one column.
        // With the rest at 0.25 that makes two columns, not three.
        ASSERT_NE(M()->CreateStemAt(&t, 0x88004, 0.0, kQuarterBits, 0), nullptr);
        ASSERT_NE(M()->CreateRestAt(&t, 0.25, kQuarterBits, 1), nullptr);
    });
    const std::vector<TChunkState> built = DescribeAtoms(*M());
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0].pitches, (std::vector<int32_t>{0x88002, 0x88004}));
    EXPECT_NE(built[1].voices[1], 0u);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(DescribeAtoms(*M()), empty);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(DescribeAtoms(*M()), built);
    // A second round shows that redo leaves the step in a state from which it can be undone and
    // redone again, with the same ids.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(DescribeAtoms(*M()), built);
}

// Calls the insert operation directly, without a transaction. It refuses the clef and stem tags
// and a null measure, and leaves the measure empty; a text is made under the id the caller passed.
TEST_F(MeasureChunkAtoms, OnlyTheCreatableTagsAreMade) {
    EXPECT_FALSE(COpMeasureChunkIns::Execute(M(), enf::Tag("clef"), 100, 900, 0));
    EXPECT_FALSE(COpMeasureChunkIns::Execute(M(), enf::Tag("stem"), 100, 901, 0));
    EXPECT_FALSE(COpMeasureChunkIns::Execute(nullptr, enf::Tag("vert"), 100, 902, 0));
    EXPECT_TRUE(M()->GetChunks().empty());
    EXPECT_TRUE(COpMeasureChunkIns::Execute(M(), enf::Tag("text"), 100, 903, 0));
    ASSERT_EQ(M()->GetChunks().size(), 1u);
    EXPECT_NE(dynamic_cast<CTextChunk*>(M()->FindChunkById(903)), nullptr);
}

TEST_F(MeasureChunkAtoms, MovesOfOneActionMergeAndUndoRestoresTheFirstPositionAndOrder) {
    CVerticalEventChunk* a = nullptr;
    CVerticalEventChunk* b = nullptr;
    Step([&](CUndoTransaction& t) {
        a = CVerticalEventChunk::InsertInMeasure(&t, M(), 1000);
        b = CVerticalEventChunk::InsertInMeasure(&t, M(), 2000);
    });
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<TChunkState> before = DescribeAtoms(*M());
    // Opened by hand instead of through Step, because the number of recorded operations has to be
    // read before Commit.
    T().Begin(kAtomStep);
    a->MoveTo(&T(), 1500);
    a->MoveTo(&T(), 2500);
    // The chunk goes 1000, 1500, 2500, 3000 and passes its neighbour at 2000 on the second move.
    // The three moves count as one operation, so undo must lead to 1000 and the old order, not to
    // 2500.
    a->MoveTo(&T(), 3000);
    EXPECT_EQ(T().GetCurrent()->GetCount(), 1u);
    T().Commit();
    EXPECT_EQ(M()->GetChunks().front(), b);
    EXPECT_EQ(a->GetPosition(), 3000);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(DescribeAtoms(*M()), before);
    ASSERT_TRUE(History().Redo());
    // The pointer is still good here because a move keeps the chunk object and changes only its
    // place.
    EXPECT_EQ(M()->GetChunks().back(), a);
    EXPECT_EQ(a->GetPosition(), 3000);
}

// Moving between measures hands over the same object: the id and the pointer stay, while measure
// and position change from 500 in the first to 700 in the second. One undo has to restore both.
TEST_F(MeasureChunkAtoms, AChunkMovedToAnotherMeasureComesBack) {
    CTextChunk* text = nullptr;
    Step([&](CUndoTransaction& t) { text = CTextChunk::InsertText(&t, M(0), 500); });
    ASSERT_NE(text, nullptr);
    const uint32_t id = text->GetId();
    Step([&](CUndoTransaction& t) { text->ChangeMeasure(&t, M(1), 700); });
    EXPECT_TRUE(M(0)->GetChunks().empty());
    ASSERT_EQ(M(1)->FindChunkById(id), text);
    EXPECT_EQ(text->GetMeasure(), M(1));
    EXPECT_EQ(text->GetPosition(), 700);

    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(M(1)->GetChunks().empty());
    ASSERT_EQ(M(0)->FindChunkById(id), text);
    EXPECT_EQ(text->GetPosition(), 500);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(M(1)->FindChunkById(id), text);
}

TEST(MeasureChunkOrder, ChunksOfOnePositionComeBackInTheirListOrder) {
    // Two texts at one position in the first measure, one at that position in the second; the
    // edit leaves them out of their order, undo must give back the bytes, redo those of the edit.
    using TEdit = std::function<void(CUndoTransaction&, CMeasureChunk&, CMeasureChunk&, CMeasure&)>;
    const std::vector<std::pair<const char*, TEdit>> cases = {
        {"the first moved on", [](CUndoTransaction& t, CMeasureChunk& a, CMeasureChunk&, CMeasure&) { a.MoveTo(&t, 800); }},
        {"both moved on",
         [](CUndoTransaction& t, CMeasureChunk& a, CMeasureChunk& b, CMeasure&) {
             a.MoveTo(&t, 800);
             b.MoveTo(&t, 900);
         }},
        {"both to the other measure",
         [](CUndoTransaction& t, CMeasureChunk& a, CMeasureChunk& b, CMeasure& other) {
             a.MoveToMeasure(&t, &other);
             b.MoveToMeasure(&t, &other);
         }},
        {"the first there and back",
         [](CUndoTransaction& t, CMeasureChunk& a, CMeasureChunk&, CMeasure& other) {
             // Read before the first move, since afterwards GetMeasure would give the other
             // measure.
             CMeasure* home = a.GetMeasure();
             a.MoveToMeasure(&t, &other);
             a.MoveToMeasure(&t, home);
         }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        qvtest::TColumnScore score{1, 2};
        CMeasure* home = score.Measure(0, 0);
        CMeasure* other = score.Measure(1, 0);
        CUndoTransaction& transaction = score.Transaction();
        transaction.Begin(kAtomStep);
        CTextChunk* a = CTextChunk::InsertText(&transaction, home, 500);
        CTextChunk* b = CTextChunk::InsertText(&transaction, home, 500);
        ASSERT_NE(CTextChunk::InsertText(&transaction, other, 500), nullptr);
        transaction.Commit();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Chunks inserted at an equal position keep the order of insertion. The cases rely on this
        // start, as the position alone cannot tell which of the two comes first.
        ASSERT_EQ(home->GetChunks().front(), a);
        qvtest::ExpectUndoRestores(score.doc, *score.part,
                                   [&, &run = edit](CUndoTransaction& t) { run(t, *a, *b, *other); });
    }
}

TEST_F(MeasureChunkAtoms, VerticalPositionDragsMergeAndNamesUndo) {
    CTextChunk* text = nullptr;
    Step([&](CUndoTransaction& t) { text = CTextChunk::InsertText(&t, M(), 500); });
    ASSERT_NE(text, nullptr);
    T().Begin(kAtomStep);
    text->ChangeVerticalPosition(&T(), 0x8800400);
    // The second drag joins the first within the open step, so undo goes back to the default
    // position and never stops at 0x8800400.
    text->ChangeVerticalPosition(&T(), 0x8800800);
    EXPECT_EQ(T().GetCurrent()->GetCount(), 1u);
    T().Commit();
    EXPECT_EQ(text->GetVerticalPosition(), 0x8800800);
    // A step of its own, so the first Undo clears the name and leaves the vertical position alone.
    Step([&](CUndoTransaction& t) { text->ChangeUncommonName(&t, "rit."); });
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(text->GetUncommonName(), "");
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(text->GetVerticalPosition(), CTextChunk::kDefaultVerticalPosition);
}

// Fills a column with a grace flag, a stem with a head, a rest and lyrics, then deletes it whole.
// Undo must rebuild the contents with their ids, not just an empty column at the same position.
TEST_F(MeasureChunkAtoms, DeletingAGraceColumnWithThreeVersesAndUndoingRestoresIt) {
    CVerticalEventChunk* column = nullptr;
    Step([&](CUndoTransaction& t) {
        column = CVerticalEventChunk::InsertInMeasure(&t, M(), 4000);
        ASSERT_NE(column, nullptr);
        column->SetGraceUndoable(&t, true);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, column, 1, 5));
        ASSERT_NE(stem, nullptr);
        CNoteChunk::InsertOnStem(&t, stem, 0x88003);
        ASSERT_NE(CRestChunk::InsertInVoice(&t, column, 2, 5), nullptr);
        column->SetLyricTextUndoable(&t, 0, "lo", '-');
        column->SetLyricTextUndoable(&t, 2, "_", ' ');
        column->SetLyricUndoable(&t, 3, CLyricSyllable("ve", '_', 7));
    });
    const std::vector<TChunkState> before = DescribeAtoms(*M());
    ASSERT_EQ(before.size(), 1u);
    EXPECT_TRUE(before[0].grace);
    // Verses 0, 2 and 3 were set, so the list reaches index 3 and has four entries, with verse 1
    // as a gap that must survive too.
    EXPECT_EQ(before[0].verses.size(), 4u);

    Step([&](CUndoTransaction& t) { column->Delete(&t, 0); });
    EXPECT_TRUE(M()->GetChunks().empty());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(DescribeAtoms(*M()), before);
    ASSERT_TRUE(History().Redo());
    EXPECT_TRUE(M()->GetChunks().empty());
    // Undoing a second time checks that the redone deletion kept enough to restore the column
    // again.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(DescribeAtoms(*M()), before);
}

TEST_F(MeasureChunkAtoms, ReorderingVoicesAndUndoingPutsEveryVoiceBack) {
    CVerticalEventChunk* column = nullptr;
    Step([&](CUndoTransaction& t) {
        column = CVerticalEventChunk::InsertInMeasure(&t, M(), 4000);
        // Voices 0 to 2 are filled and slot 3 stays empty, so the reorder is also tried with a
        // missing voice.
        for (int32_t voice = 0; voice < 3; ++voice) CRestChunk::InsertInVoice(&t, column, voice, 4);
    });
    ASSERT_NE(column, nullptr);
    const std::vector<TChunkState> before = DescribeAtoms(*M());
    const std::vector<uint32_t> ids = before[0].voices;
    Step([&](CUndoTransaction& t) {
        // Entry i of the order names the old slot that moves into slot i. With {2, 0, 1, 3} slot 0
        // takes the old voice 2, slot 1 the old 0, slot 2 the old 1, and slot 3 stays.
        t.Add(std::make_unique<COpVeReorderVoices>(column, COpVeReorderVoices::TOrder{2, 0, 1, 3}));
    });
    EXPECT_EQ(DescribeAtoms(*M())[0].voices, (std::vector<uint32_t>{ids[2], ids[0], ids[1], 0}));
    // A voice chunk also stores its own voice number, which has to follow it into the new slot.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(column->GetVoiceSlot(i)->GetVoice(), i);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(DescribeAtoms(*M()), before);
    // If order[i] is s, the inverse has i at s: order[0] is 2, so entry 2 is 0; order[1] is 0, so
    // entry 0 is 1; order[2] is 1, so entry 1 is 2.
    EXPECT_EQ(COpVeReorderVoices::Inverse({2, 0, 1, 3}), (COpVeReorderVoices::TOrder{1, 2, 0, 3}));
    // Slot 0 appears twice and slot 3 not at all, so this would lose a voice; it is refused.
    EXPECT_FALSE(COpVeReorderVoices::Execute(column, {0, 0, 1, 2}));
}

}  // namespace
