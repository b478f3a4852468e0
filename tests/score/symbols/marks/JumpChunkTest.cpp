/*
 * Checks jump marks on barlines, such as segno, coda and fine, from insertion through undo to hit
 * testing and tool states. The undo cases change marks with the document's transaction, then
 * compare the mark's fields or a byte snapshot of the score before and after Undo and Redo. A jump
 * is looked up again by id after being re-created, because the id outlives the object. The hit box
 * and tool cases need no score and build free-standing jumps on the stack.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/MultiOperation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/ops/OpJumpSymbol.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

using qvtest::Bytes;

// One staff with three columns, so a barline can be copied to another that has no jumps yet.
class Jumps : public testing::Test {
protected:
    Jumps() : m_score(1, 3) {}

    CBarlineChunk* Barline(int column) const { return m_score.Column(column)->GetBarline(false); }
    CUndoTransaction& Transaction() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    Bytes State() const { return qvtest::Snapshot(*m_score.manager); }

    // Inserts a jump as one committed undo step. The id is taken first and handed to the op,
    // because the op builds the jump itself and the id is then the way to find it. The result
    // belongs to the barline and is null if no jump has that id.
    CJumpChunk* Insert(CBarlineChunk* barline, int32_t kind) {
        const auto id = static_cast<uint32_t>(Transaction().NextObjectId());
        Transaction().Begin(44083);
        Transaction().Add(std::make_unique<COpJumpSymbolIns>(barline, id, kind));
        Transaction().Commit();
        return barline->FindJumpById(id);
    }

    qvtest::TColumnScore m_score;
};

TEST_F(Jumps, InsertionAndDeletionOfAMovedHiddenJumpUndoExactly) {
    const Bytes empty = State();
    CJumpChunk* jump = Insert(Barline(1), CJumpChunk::kDalSegnoAlCoda);
    ASSERT_NE(jump, nullptr);
    const uint32_t id = jump->GetId();
    EXPECT_EQ(jump->GetVerticalPosition(), 0x8800E00);
    EXPECT_EQ(jump->GetXOffset(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(State(), empty);
    ASSERT_TRUE(History().Redo());
    // Undo took the first jump out, so the old pointer must not be used after Redo; the id still
    // finds the jump.
    jump = Barline(1)->FindJumpById(id);
    ASSERT_NE(jump, nullptr);

    Transaction().Begin(44000);
    jump->SetPosUndoable(&Transaction(), 0x8801000, -300);
    jump->SetHiddenUndoable(&Transaction(), true);
    Transaction().Commit();
    const Bytes moved = State();
    // Delete runs here without Begin and Commit around it, yet the single Undo below must bring
    // back exactly the moved, hidden state, and not the state before the move.
    EXPECT_TRUE(jump->Delete(&Transaction(), 0));
    EXPECT_EQ(Barline(1)->GetJumpCount(), 0);
    const Bytes deleted = State();
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(State(), moved);
    jump = Barline(1)->FindJumpById(id);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->GetKind(), CJumpChunk::kDalSegnoAlCoda);
    EXPECT_EQ(jump->GetVerticalPosition(), 0x8801000);
    EXPECT_EQ(jump->GetXOffset(), -300);
    EXPECT_TRUE(jump->IsHidden());
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(State(), deleted);
}

TEST_F(Jumps, CopyingABarlineCopiesKindsAndVisibilityButNotPlaces) {
    CJumpChunk* segno = Insert(Barline(0), CJumpChunk::kSegno);
    CJumpChunk* fine = Insert(Barline(0), CJumpChunk::kFine);
    Transaction().Begin(44000);
    segno->SetHiddenUndoable(&Transaction(), true);
    fine->SetPosUndoable(&Transaction(), 0x8801200, 400);
    Transaction().Commit();
    const Bytes before = State();
    Transaction().Begin(44093);
    // Kind and hidden flag travel with the copy, while the place starts afresh: the fine at offset
    // 400 and height 0x8801200 arrives at offset 0 and the default height.
    Barline(0)->CopyTo(Barline(2), &Transaction());
    Transaction().Commit();
    ASSERT_EQ(Barline(2)->GetJumpCount(), 2);
    EXPECT_EQ(Barline(2)->GetJump(0)->GetKind(), CJumpChunk::kSegno);
    EXPECT_TRUE(Barline(2)->GetJump(0)->IsHidden());
    EXPECT_EQ(Barline(2)->GetJump(1)->GetKind(), CJumpChunk::kFine);
    EXPECT_FALSE(Barline(2)->GetJump(1)->IsHidden());
    EXPECT_EQ(Barline(2)->GetJump(1)->GetXOffset(), 0);
    EXPECT_EQ(Barline(2)->GetJump(1)->GetVerticalPosition(), CJumpChunk::kDefaultVerticalPosition);
    EXPECT_TRUE(Barline(2)->HasJumpOfKind(CJumpChunk::kFine));
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(State(), before);
}

TEST_F(Jumps, DragsOfOneJumpFoldIntoOneAtom) {
    CJumpChunk* jump = Insert(Barline(0), CJumpChunk::kCoda);
    TLayoutRecord record;
    record.x = 1000;
    Transaction().Begin(44000);
    // The horizontal argument counts from record.x and adds to the offset, while the vertical one
    // is absolute. The two drags add 100 and 50, giving 150, and the last height wins. Both fold
    // into one atom, so one Undo goes back to the start.
    jump->MoveBy(&record, 1100, 0x8801000, &Transaction());
    jump->MoveBy(&record, 1050, 0x8801100, &Transaction());
    EXPECT_EQ(Transaction().GetCurrent()->GetCount(), 1u);
    Transaction().Commit();
    EXPECT_EQ(jump->GetXOffset(), 150);
    EXPECT_EQ(jump->GetVerticalPosition(), 0x8801100);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(jump->GetXOffset(), 0);
    EXPECT_EQ(jump->GetVerticalPosition(), CJumpChunk::kDefaultVerticalPosition);
}

TEST_F(Jumps, AtomsOfAJumpThatIsGoneFail) {
    CJumpChunk* jump = Insert(Barline(0), CJumpChunk::kCoda);
    COpHideJumpSymbol hide(jump, true);
    hide.SetScore(m_score.doc.GetScore());
    // Destroys the jump while the op that targets it still exists. Apply must then report failure
    // by returning false.
    jump->DetachFromBarline().reset();
    hide.ReleaseTargets();
    EXPECT_FALSE(hide.Apply());
}

TEST(JumpChunk, HitBoxesByKindAndLineEnd) {
    struct Case {
        int32_t kind;
        bool atStart;
        bool atEnd;
        // When false, AddJumpRecord must add no rectangle, and left and right are not compared.
        bool box;
        int32_t left;
        int32_t right;
    };
    // Barline at 1000 with an offset of 50: c = 1050, unit 100.
    const Case cases[] = {
        {1, false, false, true, 150, 1150},  {7, false, false, true, 150, 1150},  {5, false, false, true, 850, 1250},
        {11, false, true, true, 850, 1250},  {9, false, false, true, 350, 1350},  {6, false, false, true, 950, 1150},
        {10, true, true, true, 950, 1150},   {5, true, false, false, 0, 0},       {12, true, false, false, 0, 0},
        {6, true, false, true, 950, 1150},   {6, false, true, false, 0, 0},       {8, false, true, false, 0, 0},
    };
    // Around c = 1050, the box of kinds 1 and 7 reaches 9 units left and 1 right, kinds 5 and 11
    // take 2 each way, kind 9 takes 7 and 3, and kinds 6 and 10 take 1 each way. Kinds 5 and 12
    // get no box at a line start, kinds 6 and 8 none at a line end.
    CHitRectPool pool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CJumpChunk jump(1, c.kind);
        jump.SetPlace(0x8800E00, 50);
        std::vector<int32_t> rects;
        jump.AddJumpRecord(&pool, 1000, rects, 100, c.atStart, c.atEnd);
        ASSERT_EQ(rects.size(), c.box ? 1u : 0u);
        if (!c.box) continue;
        // The list holds indices into the pool, not the rectangles themselves.
        const TChunkHitRect* rect = pool.Get(rects[0]);
        EXPECT_EQ(rect->left, c.left);
        EXPECT_EQ(rect->right, c.right);
        EXPECT_EQ(rect->top, 0x8800E00 - 256);
        EXPECT_EQ(rect->bottom, 0x8800E00 + 1024);
        EXPECT_EQ(rect->value, 1050);
        // The pool is shared by the cases and outlives each jump, so the rectangle is taken out
        // before its jump leaves scope.
        jump.RemoveHitRect(rects[0], true);
    }
}

TEST(JumpChunk, ToolsAndLegacyReference) {
    CJumpChunk segno(1, CJumpChunk::kSegno);
    EXPECT_EQ(segno.GetCheckedTool(), 16467);
    // A kind without a tool of its own falls back to the segno's tool.
    EXPECT_EQ(CJumpChunk(1, 42).GetCheckedTool(), 16467);
    EXPECT_EQ(CJumpChunk(1, CJumpChunk::kDalSegno).GetCheckedTool(), 16560);
    EXPECT_TRUE(segno.IsToolEnabled(0x40, 16471, 0));
    EXPECT_TRUE(segno.IsToolEnabled(0x40, 16559, 0));
    EXPECT_FALSE(segno.IsToolEnabled(0x40, 16473, 0));
    EXPECT_FALSE(segno.IsToolEnabled(0x40, 16468, 0));
    EXPECT_TRUE(segno.IsToolEnabled(0x10010, 0, 0));
    EXPECT_FALSE(segno.IsToolEnabled(0x10, 0, 0));
    // Tool 16473, refused above under 0x40, passes with a first argument of 0 and a last argument
    // of 1.
    EXPECT_TRUE(segno.IsToolEnabled(0, 16473, 1));

    segno.SetBarlineRefId(0x77);
    EXPECT_EQ(segno.GetRefList(0), (TRefIds{0x77}));
}

}  // namespace
