/*
 * Checks the undo history as a list of finished steps with a cursor on the last step still in
 * effect. Steps are applied to a small cell model first and pushed afterwards; Undo and Redo then
 * move the cursor and change the model. The tests compare the cell value, the cursor and the
 * counts on both sides of it. The last two tests add a document host and follow its modified flag
 * around the saved place.
 */
#include "edit/UndoHistory.h"

#include <gtest/gtest.h>

#include "edit/MultiOperation.h"
#include "edit/UndoHost.h"
#include "platform/core/StringTable.h"
#include "tests/edit/TestCellAtom.h"

namespace {

// A history over one cell; each pushed step sets the cell to a new value.
class UndoHistoryTest : public ::testing::Test {
protected:
    // The order matters: the atom captures the old value when it is built, is then applied, and
    // only then goes into the history, because Push does not apply it. The history owns the step,
    // so the returned pointer serves for comparison only while the step is in the list.
    COperation* PushSet(int value, int32_t nameId = 44000) {
        auto step = std::make_unique<CMultiOperation>(nameId);
        auto atom = CTestCellAtom::Set(model, 1, value);
        atom->Apply();
        step->Add(std::move(atom));
        COperation* raw = step.get();
        history.Push(std::move(step));
        return raw;
    }

    // Declared before the history so that it is destroyed after it; the stored atoms hold a
    // pointer to this model.
    TCellModel model{{{1, 0}}, {}};
    CUndoHistory history;
};

TEST_F(UndoHistoryTest, EmptyHistoryHasNothingToDo) {
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.Undo());
    EXPECT_FALSE(history.Redo());
    EXPECT_EQ(history.GetCurrent(), nullptr);
    EXPECT_EQ(history.CountRedoable(), 0);
}

TEST_F(UndoHistoryTest, UndoThenRedoRestoresModelAndCursor) {
    PushSet(1);
    COperation* second = PushSet(2);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(model.cells[1], 1);
    EXPECT_EQ(history.CountUndoable(), 1);
    EXPECT_EQ(history.CountRedoable(), 1);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(model.cells[1], 2);
    // Redo returns to the very same step object, so undoing keeps the step in the list and only
    // moves the cursor.
    EXPECT_EQ(history.GetCurrent(), second);
    EXPECT_FALSE(history.CanRedo());
}

TEST_F(UndoHistoryTest, UndoAllThenRedoFromNoneAppliesFirst) {
    COperation* first = PushSet(1);
    PushSet(2);
    EXPECT_TRUE(history.Undo());
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(model.cells[1], 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
    EXPECT_EQ(history.CountRedoable(), 2);
    // A null current step means the cursor stands before the first step. That is not an empty
    // list: both steps can still be redone, and the next Redo starts with the first.
    EXPECT_EQ(history.GetCurrent(), nullptr);
    EXPECT_FALSE(history.Undo());

    EXPECT_TRUE(history.Redo());
    EXPECT_EQ(model.cells[1], 1);
    EXPECT_EQ(history.GetCurrent(), first);
}

TEST_F(UndoHistoryTest, PushAfterUndoDropsTheUndoneStep) {
    COperation* a = PushSet(1);
    PushSet(2);
    history.Undo();
    // Built while the cell holds 1, so the new step runs from 1 to 3. The list is now a and c,
    // with the step to 2 gone, and undoing c brings back 1.
    COperation* c = PushSet(3);
    EXPECT_EQ(history.GetCurrent(), c);
    EXPECT_EQ(history.CountUndoable(), 2);
    EXPECT_EQ(history.CountRedoable(), 0);
    EXPECT_FALSE(history.CanRedo());
    history.Undo();
    EXPECT_EQ(history.GetCurrent(), a);
    EXPECT_EQ(model.cells[1], 1);
}

TEST_F(UndoHistoryTest, DropRedoTailWithNoneCurrentEmptiesTheList) {
    PushSet(1);
    history.Undo();
    // With no current step the whole list lies behind the cursor, so dropping the tail removes
    // everything.
    history.DropRedoTail();
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(UndoHistoryTest, UndoOfStepWithVanishedTargetStillCounts) {
    PushSet(1);
    // Without the cell the inverse atom's Apply returns false. Undo must still report success and
    // move the cursor, or the history would be stuck on this step.
    model.cells.erase(1);
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(history.GetCurrent(), nullptr);
}

TEST_F(UndoHistoryTest, StoredStepIsNotChangedByUndoAndRedo) {
    PushSet(5);
    // The reference stays valid through the loop because undoing and redoing do not remove the
    // step. The stored atom must still read 0 to 5 after three rounds, with old and new never
    // swapped in place.
    auto& step = static_cast<CMultiOperation&>(*history.GetCurrent());
    for (int i = 0; i < 3; ++i) {
        history.Undo();
        history.Redo();
    }
    ASSERT_EQ(step.GetCount(), 1u);
    auto& atom = static_cast<const CTestCellAtom&>(*step.GetAtoms().front());
    EXPECT_EQ(atom.Old(), 0);
    EXPECT_EQ(atom.New(), 5);
    EXPECT_EQ(model.cells[1], 5);
}

TEST_F(UndoHistoryTest, UndoAndRedoListsNameNearestStepFirst) {
    PushSet(1, 44000);
    PushSet(2, 44115);
    PushSet(3, 44000);
    history.Undo();
    const std::string hide = QvLoadString(44000);
    const std::string visibility = QvLoadString(44115);
    // The order checks below mean something only if the two names differ.
    ASSERT_NE(hide, visibility);

    // The leftover entry shows that the list is cleared before it is filled. With the cursor on
    // the second step, undo lists the second and then the first, and redo lists the third.
    std::vector<std::string> list{"stale"};
    history.FillUndoRedoList(list, kCommandEditUndo);
    EXPECT_EQ(list, (std::vector<std::string>{visibility, hide}));
    history.FillUndoRedoList(list, kCommandEditRedo);
    EXPECT_EQ(list, (std::vector<std::string>{hide}));
    // An id that is neither the undo nor the redo command leaves the list empty.
    history.FillUndoRedoList(list, 57600);
    EXPECT_TRUE(list.empty());
}

TEST_F(UndoHistoryTest, UndoListStopsAtThousandEntriesNewestFirst) {
    // Only the last of the 1200 steps has the other name, so finding it in front proves newest
    // first. The cap of 1000 limits the list, not the history itself.
    for (int i = 0; i < 1200; ++i) PushSet(i, i == 1199 ? 44115 : 44000);
    std::vector<std::string> list;
    history.FillUndoRedoList(list, kCommandEditUndo);
    ASSERT_EQ(list.size(), 1000u);
    EXPECT_EQ(list.front(), QvLoadString(44115));
    EXPECT_EQ(list.back(), QvLoadString(44000));
    EXPECT_EQ(history.CountUndoable(), 1200);
}


// A document that keeps only its modified flag.
class TFlagHost : public IUndoHost {
public:
    void SetModifiedFlag(bool value) override { modified = value; }
    void OnUndoableEdit() override { modified = true; }
    bool modified = false;
};

TEST_F(UndoHistoryTest, UndoAndRedoBackToTheSavedPlaceLeaveTheDocumentUnmodified) {
    TFlagHost host;
    history.SetDocument(&host);
    PushSet(1);
    history.MarkSaved();
    // Cleared by hand so that the next check sees only what the second push does.
    host.modified = false;
    PushSet(2);
    EXPECT_TRUE(host.modified);
    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(host.modified);
    // One step below the saved place also counts as modified; the distance matters in both
    // directions.
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(host.modified);
    ASSERT_TRUE(history.Redo());
    EXPECT_FALSE(host.modified);
    // A new step from the saved place keeps it; undoing that step comes back to it.
    PushSet(3);
    ASSERT_TRUE(history.Undo());
    EXPECT_FALSE(host.modified);
}

TEST_F(UndoHistoryTest, TheSavedPlaceIsLostWithTheStepsDroppedOrAChangeOutsideThem) {
    TFlagHost host;
    history.SetDocument(&host);
    PushSet(1);
    PushSet(2);
    history.MarkSaved();
    // Undo below the saved place and push: the saved step is dropped from the list.
    ASSERT_TRUE(history.Undo());
    // The saved place was the step to 2, which this push drops. The redo further down reaches the
    // same depth in the list, but at another step, so depth alone must not count as saved.
    PushSet(5);
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(host.modified);
    EXPECT_FALSE(history.IsAtSaved());
    ASSERT_TRUE(history.Redo());
    EXPECT_TRUE(host.modified);
    // Saved again, then changed outside the steps: coming back is no longer the saved file.
    history.MarkSaved();
    PushSet(6);
    // The following Undo lands exactly where MarkSaved was called, yet the document stays modified
    // because the saved place has been given up.
    history.ForgetSaved();
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(host.modified);
}

}  // namespace
