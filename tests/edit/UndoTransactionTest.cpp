/*
 * Checks how a transaction gathers atoms into one undo step. Begin opens a level, Add applies an
 * atom at once and collects it, and the Commit that closes the outermost level pushes the step to
 * the history; Rollback reverts the collected atoms instead. Later tests cover a transaction
 * without a history, the choice between recording and direct change, and object ids. The cell
 * model's log shows which changes really ran and in what order.
 */
#include "edit/UndoTransaction.h"

#include <gtest/gtest.h>

#include "edit/MultiOperation.h"
#include "edit/ObjectIdCounter.h"
#include "edit/UndoHistory.h"
#include "tests/edit/TestCellAtom.h"

namespace {

// A recording transaction over a cell model, without a document.
class UndoTransactionTest : public ::testing::Test {
protected:
    // The atom takes the cell's present value as its old value, so it is built from the model just
    // before Add changes that cell.
    bool Set(int cell, int value, int32_t mergeKind = kMergeNone) {
        return transaction.Add(CTestCellAtom::Set(model, cell, value, mergeKind));
    }
    // Call this only when the history has a current step; the null pointer is not checked here.
    const CMultiOperation& CurrentStep() {
        return static_cast<const CMultiOperation&>(*history.GetCurrent());
    }

    // Comes before the history and the transaction, whose atoms point into it, so it outlives
    // both.
    TCellModel model{{{1, 0}, {2, 0}}, {}};
    CUndoHistory history;
    CUndoTransaction transaction{nullptr, &history, nullptr};
};

TEST_F(UndoTransactionTest, CommitPushesOneStepNamedByTheOutermostBegin) {
    transaction.Begin(44115);
    transaction.Begin(44000);
    EXPECT_TRUE(Set(1, 7));
    EXPECT_EQ(model.cells[1], 7);  // applied at once
    // The inner Commit only lowers the nesting. It returns true although nothing has reached the
    // history yet.
    EXPECT_TRUE(transaction.Commit());
    EXPECT_EQ(history.GetCurrent(), nullptr);  // still open one level
    EXPECT_TRUE(transaction.Commit());
    ASSERT_NE(history.GetCurrent(), nullptr);
    EXPECT_EQ(history.CountUndoable(), 1);
    // The name comes from the first Begin; the inner 44000 is ignored.
    EXPECT_EQ(history.GetCurrent()->GetNameStringId(), 44115);
    EXPECT_EQ(transaction.GetNesting(), 0);
    EXPECT_FALSE(transaction.IsOpen());
}

TEST_F(UndoTransactionTest, EmptyStepLeavesNoEntry) {
    transaction.Begin(44000);
    // Committing without atoms is a success, but an empty step would give the user an undo that
    // does nothing, so none is pushed.
    EXPECT_TRUE(transaction.Commit());
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

TEST_F(UndoTransactionTest, AddWithoutOpenStepFailsAndChangesNothing) {
    // With no open step Add must refuse before applying, otherwise the model would change with no
    // way to undo it.
    EXPECT_FALSE(Set(1, 7));
    EXPECT_EQ(model.cells[1], 0);
}

TEST_F(UndoTransactionTest, RefusedAtomIsNotCollected) {
    transaction.Begin(44000);
    // Built directly because Set reads the cell with operator[], which would create cell 9 and let
    // Apply succeed.
    EXPECT_FALSE(transaction.Add(std::make_unique<CTestCellAtom>(&model, 9, 0, 1, kMergeNone)));  // no cell 9
    EXPECT_TRUE(transaction.Commit());
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(UndoTransactionTest, RollbackUndoesCollectedAtomsLastFirst) {
    transaction.Begin(44000);
    transaction.Begin(44115);
    Set(1, 5);
    Set(2, 6);
    // Clears the two forward changes so that the log holds only what Rollback does: cell 2 first,
    // then cell 1.
    model.log.clear();
    transaction.Rollback();
    EXPECT_EQ(model.log, (std::vector<std::string>{"2=0", "1=0"}));
    EXPECT_EQ(model.cells, (std::map<int, int>{{1, 0}, {2, 0}}));
    // A single Rollback closes both levels, not just the inner one.
    EXPECT_EQ(transaction.GetNesting(), 0);
    EXPECT_FALSE(transaction.IsOpen());
    EXPECT_FALSE(history.CanUndo());
    // The outer Commit that no longer has a level does nothing.
    EXPECT_FALSE(transaction.Commit());
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(UndoTransactionTest, RollbackWithNothingOpenDoesNothing) {
    transaction.Rollback();
    EXPECT_EQ(transaction.GetNesting(), 0);
    EXPECT_TRUE(model.log.empty());
}

TEST_F(UndoTransactionTest, ConsecutiveValueChangesMergeWithinOneTransactionOnly) {
    transaction.Begin(44000);
    // Each change starts from the value the one before it ended on, which CanMerge requires. The
    // three fold into one atom from 0 to 2304, so a single undo later goes straight back to 0.
    Set(1, 1792, kMergeStemHeight);
    Set(1, 2048, kMergeStemHeight);
    Set(1, 2304, kMergeStemHeight);
    transaction.Commit();
    ASSERT_EQ(CurrentStep().GetCount(), 1u);

    transaction.Begin(44000);
    // This change has the same kind and also chains, from 2304 to 2560. It stays separate because
    // merging looks only at atoms of the open step.
    Set(1, 2560, kMergeStemHeight);
    transaction.Commit();
    EXPECT_EQ(history.CountUndoable(), 2);  // a second transaction does not fold into the first

    history.Undo();
    EXPECT_EQ(model.cells[1], 2304);
    history.Undo();
    EXPECT_EQ(model.cells[1], 0);
}

TEST_F(UndoTransactionTest, AtomGetsTheDocumentAsContext) {
    transaction.Begin(44000);
    auto atom = CTestCellAtom::Set(model, 1, 3);
    CTestCellAtom* raw = atom.get();
    // A non-null marker that is never dereferenced. The fixture has no document, so only a real
    // overwrite by Add can turn it into null.
    raw->context = reinterpret_cast<IAtomContext*>(&model);  // overwritten by the transaction
    transaction.Add(std::move(atom));
    EXPECT_EQ(raw->context, nullptr);
    transaction.Commit();
}

TEST(UndoTransactionNoHistoryTest, AppliesAndRecordsNothing) {
    TCellModel model{{{1, 0}}, {}};
    CUndoTransaction transaction(nullptr, nullptr, nullptr);
    // Without a history, Begin, Add and Commit still succeed and the change is made, so callers
    // need no separate path.
    EXPECT_FALSE(transaction.IsRecording());
    transaction.Begin(44000);
    EXPECT_TRUE(transaction.Add(CTestCellAtom::Set(model, 1, 4)));
    EXPECT_TRUE(transaction.Commit());
    EXPECT_EQ(model.cells[1], 4);
    EXPECT_FALSE(transaction.IsOpen());
}

// A cell atom whose static Execute makes the same change without an atom.
class CSetCellAtom : public CTestCellAtom {
public:
    // Reads the old value from the model while the atom is built, so construction has to come
    // before the change.
    CSetCellAtom(TCellModel* model, int cell, int value)
        : CTestCellAtom(model, cell, model->cells[cell], value, kMergeNone) {}
    // Takes the same arguments as the constructor, which lets RecordOrApply use one argument list
    // for either path. The "direct " prefix tells in the log which path ran.
    static bool Execute(TCellModel* model, int cell, int value) {
        model->cells[cell] = value;
        model->log.push_back("direct " + std::to_string(cell) + "=" + std::to_string(value));
        return true;
    }
};

TEST(RecordOrApplyTest, RecordsWhenTheTransactionRecordsAndElseAppliesDirectly) {
    struct Case {
        const char* name;
        bool transaction;
        bool history;
        const char* log;
        size_t collected;
    };
    const Case cases[] = {
        {"recording", true, true, "1=5", 1},
        {"not recording", true, false, "direct 1=5", 0},
        {"no transaction", false, false, "direct 1=5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCellModel model{{{1, 0}}, {}};
        CUndoHistory history;
        // This transaction exists and is open in all three cases, so its collected count can be
        // read even when RecordOrApply is given null.
        CUndoTransaction transaction(nullptr, c.history ? &history : nullptr, nullptr);
        transaction.Begin(44000);
        EXPECT_TRUE(RecordOrApply<CSetCellAtom>(c.transaction ? &transaction : nullptr, &model, 1, 5));
        EXPECT_EQ(model.cells[1], 5);
        EXPECT_EQ(model.log, std::vector<std::string>{c.log});
        // The cell ends at 5 in each case, so the log text and this count are what separate a
        // recorded change from a direct one.
        EXPECT_EQ(transaction.GetCurrent()->GetCount(), c.collected);
        transaction.Rollback();
    }
}

TEST(UndoTransactionIdTest, OwnCounterStartsAtOneAndSharedCounterAdvances) {
    CUndoTransaction own(nullptr, nullptr, nullptr);
    EXPECT_EQ(own.NextObjectId(), 1);
    EXPECT_EQ(own.NextObjectId(), 2);

    // The counter holds the last id given out: from 40 the first request yields 41. Two
    // transactions sharing it must continue one sequence, or two objects could get the same id.
    CObjectIdCounter counter(40);
    CUndoTransaction first(nullptr, nullptr, &counter);
    CUndoTransaction second(nullptr, nullptr, &counter);
    EXPECT_EQ(first.NextObjectId(), 41);
    EXPECT_EQ(second.NextObjectId(), 42);
    EXPECT_EQ(counter.Get(), 42);
}

}  // namespace
