/*
 * Checks how an operation made of atoms folds, applies and inverts them, with integer cells of a
 * test model as targets. Atoms come about in two ways: Set takes the old value from the model, so
 * each atom has to be applied before the next is made, while direct construction states both
 * values and can give pairs that do not chain. Describe turns the atoms into text for comparison,
 * and the model's log shows the writes in order.
 */
#include "edit/MultiOperation.h"

#include <gtest/gtest.h>

#include "tests/edit/TestCellAtom.h"

namespace {

// Each atom as "cell:old>new".
std::vector<std::string> Describe(const CMultiOperation& op) {
    std::vector<std::string> out;
    for (const auto& atom : op.GetAtoms()) {
        // The cast is unchecked, so the operation passed in may hold only CTestCellAtom objects.
        auto& cell = static_cast<const CTestCellAtom&>(*atom);
        out.push_back(std::to_string(cell.Cell()) + ":" + std::to_string(cell.Old()) + ">" +
                      std::to_string(cell.New()));
    }
    return out;
}

struct TAddCase {
    const char* name;
    // Successive changes (cell, new value), each applied to the model and added.
    std::vector<std::pair<int, int>> changes;
    // One kind for all changes of a case; mixed kinds have their own test below.
    int32_t mergeKind;
    std::vector<std::string> expected;
};

class MultiOperationAddTest : public ::testing::TestWithParam<TAddCase> {};

TEST_P(MultiOperationAddTest, FoldsChainingChangesOfOneTarget) {
    const TAddCase& c = GetParam();
    TCellModel model{{{1, 1792}, {2, 10}}, {}};
    CMultiOperation op("drag");
    for (auto [cell, value] : c.changes) {
        auto atom = CTestCellAtom::Set(model, cell, value, c.mergeKind);
        // Applied before the next pass so that the changes chain: once 1792>2048 is in the model,
        // the next atom starts from 2048.
        ASSERT_TRUE(atom->Apply());
        op.Add(std::move(atom));
    }
    EXPECT_EQ(Describe(op), c.expected);
}

// The interleaved case needs folding to look past the latest atom: the change to 2304 joins the
// first atom although cell 2 was changed in between. The folded atoms stay in the order in which
// their targets first appeared.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiOperationAddTest,
    ::testing::Values(
        TAddCase{"ChainMerges", {{1, 2048}, {1, 2304}}, kMergeStemHeight, {"1:1792>2304"}},
        TAddCase{"KindZeroNeverMerges", {{1, 2048}, {1, 2304}}, kMergeNone, {"1:1792>2048", "1:2048>2304"}},
        TAddCase{
            "IdenticalKindZeroAppended", {{1, 1792}, {1, 1792}}, kMergeNone, {"1:1792>1792", "1:1792>1792"}},
        TAddCase{"InterleavedTargetsFoldPerTarget",
                 {{1, 2048}, {2, 20}, {1, 2304}, {2, 30}},
                 kMergeStemHeight,
                 {"1:1792>2304", "2:10>30"}},
        TAddCase{"ThreeStepChain", {{1, 1}, {1, 2}, {1, 3}}, kMergeNoteParam, {"1:1792>3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultiOperationTest, ValuesThatDoNotChainStayTwoAtoms) {
    TCellModel model{{{1, 5}}, {}};
    CMultiOperation op("edit");
    op.Add(std::make_unique<CTestCellAtom>(&model, 1, 5, 6, kMergeStemHeight));
    op.Add(std::make_unique<CTestCellAtom>(&model, 1, 7, 8, kMergeStemHeight));  // old 7 is not 6
    EXPECT_EQ(Describe(op), (std::vector<std::string>{"1:5>6", "1:7>8"}));
}

TEST(MultiOperationTest, DifferentMergeKindsOnOneTargetDoNotMerge) {
    TCellModel model{{{1, 5}}, {}};
    CMultiOperation op("edit");
    op.Add(std::make_unique<CTestCellAtom>(&model, 1, 5, 6, kMergeStemHeight));
    // The values do chain here, 6 to 6, so the differing kinds alone keep the atoms apart.
    op.Add(std::make_unique<CTestCellAtom>(&model, 1, 6, 7, kMergeNoteParam));
    EXPECT_EQ(op.GetCount(), 2u);
}

TEST(MultiOperationTest, MergedInverseRestoresFirstOldValue) {
    TCellModel model{{{1, 1792}}, {}};
    CMultiOperation op(44000);
    for (int value : {2048, 2304}) {
        auto atom = CTestCellAtom::Set(model, 1, value, kMergeStemHeight);
        atom->Apply();
        op.Add(std::move(atom));
    }
    auto inverse = op.MakeInverse();
    EXPECT_TRUE(inverse->Apply());
    // The two changes fold to 1792>2304, so the inverse has to reach 1792 and not the intermediate
    // 2048.
    EXPECT_EQ(model.cells[1], 1792);
    EXPECT_EQ(model.log.back(), "1=1792");
}

TEST(MultiOperationTest, AddReleasesTargetsOfAddedAndMergingAtoms) {
    TCellModel model{{{1, 0}}, {}};
    CMultiOperation op("edit");
    auto first = CTestCellAtom::Set(model, 1, 1, kMergeStemHeight);
    // The raw pointer stays usable after the move because the operation keeps this atom and folds
    // the second one into it.
    CTestCellAtom* held = first.get();
    op.Add(std::move(first));
    EXPECT_EQ(held->releases, 1);
    op.Add(std::make_unique<CTestCellAtom>(&model, 1, 1, 2, kMergeStemHeight));
    // One release when the atom was added, one more when 1>2 folded into it.
    EXPECT_EQ(held->releases, 2);
}

TEST(MultiOperationTest, InverseAppliesInverseAtomsLastFirst) {
    TCellModel model{{{1, 0}, {2, 0}, {3, 0}}, {}};
    CMultiOperation op("abc");
    for (int cell : {1, 2, 3}) {
        auto atom = CTestCellAtom::Set(model, cell, cell * 10);
        atom->Apply();
        op.Add(std::move(atom));
    }
    // Drops the entries of the three forward writes, so that the log holds the inverse alone.
    model.log.clear();
    auto inverse = op.MakeInverse();
    EXPECT_EQ(inverse->GetNameText(), "abc - inverted");
    EXPECT_EQ(inverse->GetNameStringId(), 0);
    inverse->Apply();
    EXPECT_EQ(model.log, (std::vector<std::string>{"3=0", "2=0", "1=0"}));
    EXPECT_EQ(op.GetCount(), 3u);  // the original keeps its atoms and order
}

TEST(MultiOperationTest, EmptyAppliesAndInvertsToEmpty) {
    CMultiOperation op(44115);
    EXPECT_TRUE(op.Apply());
    auto inverse = op.MakeInverse();
    // The inverse's name is the name text plus a suffix; an operation made from a number has no
    // text, so the suffix stands alone.
    EXPECT_EQ(inverse->GetNameText(), " - inverted");
    EXPECT_TRUE(static_cast<CMultiOperation&>(*inverse).IsEmpty());
    EXPECT_TRUE(inverse->Apply());
}

TEST(MultiOperationTest, ApplySkipsAtomWhoseTargetIsGone) {
    TCellModel model{{{1, 0}, {2, 0}, {3, 0}}, {}};
    CMultiOperation op("abc");
    for (int cell : {1, 2, 3}) op.Add(std::make_unique<CTestCellAtom>(&model, cell, 0, cell, kMergeNone));
    // Takes the target away from the middle atom; the atoms around it still run and Apply still
    // reports success.
    model.cells.erase(2);
    EXPECT_TRUE(op.Apply());
    EXPECT_EQ(model.log, (std::vector<std::string>{"1=1", "3=3"}));
}

TEST(MultiOperationTest, OperationsNeverMergeByDefault) {
    CMultiOperation a("a");
    CMultiOperation b("b");
    EXPECT_EQ(a.GetMergeKind(), kMergeNone);
    EXPECT_FALSE(a.CanMerge(b));
    // Called although CanMerge has refused, so Merge has to turn the pair down by itself.
    EXPECT_FALSE(a.Merge(b));
}

}  // namespace
