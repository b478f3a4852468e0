/*
 * Runs edits on measures, columns and staves through an undo transaction and checks that undo
 * gives back the former score and redo repeats the edit. An edit is written as a lambda that takes
 * the transaction, and CheckUndoRedo passes it with the document and part to the shared oracle.
 * The tests that look at the score afterwards expect the edit to be undone by then. Objects that
 * were deleted are fetched again by column and staff index, not through the old pointers. The last
 * test applies an atom directly, with no transaction, to see it fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit/MultiOperation.h"
#include "score/ops/OpMeasure.h"
#include "score/ops/OpStaff.h"
#include "score/ops/OpSystem.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/containers/Measure.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

class OpMeasureTest : public ::testing::Test {
protected:
    // Runs one action as one undo step through the undo oracle.
    void CheckUndoRedo(const std::function<void(CUndoTransaction&)>& action, const char* what) {
        // Failures are reported from inside the oracle, so the label is what tells which of
        // several actions went wrong.
        SCOPED_TRACE(what);
        qvtest::ExpectUndoRestores(score.doc, *score.part, action);
    }

    // Two staves and three columns. Measure(column, staff) takes the column first, so Measure(2,
    // 1) is the last column on the second staff.
    qvtest::TColumnScore score{2, 3};
};

TEST_F(OpMeasureTest, ValueAtomsUndoAndRedo) {
    TMeasureExtraRecord rect;
    rect.page = 3;
    rect.left = 40;
    rect.bottom = 90;
    CMeasure* measure = score.Measure(1, 0);
    CSystem* column = score.Column(1);
    CStaff* staff = score.Staff(1);
    // The lambdas share the measure, column and staff pointers taken above, so an action added
    // here must leave those three objects alive for the entries after it.
    const std::vector<std::pair<const char*, std::function<void(CUndoTransaction&)>>> actions = {
        {"param", [&](CUndoTransaction& t) { measure->ChangeParam(&t, CMeasure::kParamRightPadding, 99); }},
        {"margins", [&](CUndoTransaction& t) { measure->SetMargins(&t, 1, 2, 3); }},
        {"hide", [&](CUndoTransaction& t) { measure->Hide(&t, false); }},
        {"repeat last", [&](CUndoTransaction& t) { measure->MakeRepeatLast(&t, true); }},
        {"recognition", [&](CUndoTransaction& t) { measure->SetRecogRect(&t, rect); }},
        {"column param", [&](CUndoTransaction& t) { column->ChangeParam(&t, 0, -2); }},
        {"metric length",
         [&](CUndoTransaction& t) { column->ChangeParam(&t, CSystem::kParamMetricLength, 0); }},
        {"resize", [&](CUndoTransaction& t) { column->Resize(&t, 500); }},
        {"multi rest",
         [&](CUndoTransaction& t) { t.Add(std::make_unique<COpSystemSetMultiRest>(column, 4)); }},
        {"scale", [&](CUndoTransaction& t) { column->ScaleByPercent(&t, 50); }},
        {"bracketing",
         [&](CUndoTransaction& t) { t.Add(std::make_unique<COpStaffBracketing>(staff, 0x100)); }},
        {"name",
         [&](CUndoTransaction& t) { t.Add(std::make_unique<COpStaffNameAbbr>(staff, "Flute", "Fl.")); }},
        {"template", [&](CUndoTransaction& t) { t.Add(std::make_unique<COpStaffTemplate>(staff, 12)); }},
        {"drum set",
         [&](CUndoTransaction& t) {
             // The key is assigned in a local copy of the maps, so the staff gets the change
             // through the atom, which can then undo it.
             TDrumKitMaps kits = staff->GetDrumKits();
             kits.AssignKey(2, 10, 77);
             t.Add(std::make_unique<COpStaffDrumSet>(staff, kits));
         }},
        {"voice program",
         [&](CUndoTransaction& t) { t.Add(std::make_unique<COpStaffVoiceInstr>(staff, 2, 40)); }},
    };
    for (const auto& [what, action] : actions) CheckUndoRedo(action, what);
}

TEST_F(OpMeasureTest, ResizesOfOneColumnFoldIntoOneAtom) {
    CSystem* column = score.Column(0);
    CUndoTransaction& transaction = score.Transaction();
    transaction.Begin(44000);
    // Three widths in one step must leave one atom that joins the first old value to the last new
    // one.
    for (int32_t width : {11000, 12000, 13000}) column->Resize(&transaction, width);
    ASSERT_NE(transaction.GetCurrent(), nullptr);
    // The count is read before Commit, while the step is still the transaction's current one.
    EXPECT_EQ(transaction.GetCurrent()->GetCount(), 1u);
    transaction.Commit();
    EXPECT_EQ(column->GetNominalWidth(), 13000);
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    // 10668 is the width before the step. Undo to 11000 or 12000 would mean that the merged atom
    // took its old value from a later resize.
    EXPECT_EQ(column->GetNominalWidth(), 10668);
}

TEST_F(OpMeasureTest, DeletedMeasureComesBackUnderItsId) {
    CMeasure* measure = score.Measure(1, 1);
    // Set directly, without a transaction, so that the value belongs to the state undo has to give
    // back and marks the measure as the deleted one.
    measure->SetParam(CMeasure::kParamLeftPadding, 1234);
    CheckUndoRedo([&](CUndoTransaction& t) { measure->Delete(&t); }, "measure delete");
    CMeasure* back = score.Measure(1, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetParam(CMeasure::kParamLeftPadding), 1234);
    // The link is checked from both ends: the measure names its staff, and the staff finds the
    // measure at column index 1.
    EXPECT_EQ(back->GetStaff(), score.Staff(1));
    EXPECT_EQ(score.Staff(1)->GetMeasure(1), back);
}

TEST_F(OpMeasureTest, InsertedColumnAndItsMeasuresUndoAndRedo) {
    for (bool atStart : {false, true}) {
        // With three columns, 0 inserts before the first, 1 between two and 3 after the last.
        // Index 3 stays the end in later passes because each insertion has been undone.
        for (int32_t index : {0, 1, 3}) {
            const std::string what = "insert at " + std::to_string(index) + (atStart ? " start" : " end");
            CheckUndoRedo(
                [&](CUndoTransaction& t) {
                    // Both ids are drawn in statements of their own, which fixes their order, and
                    // are handed to the atom as values for it to create with.
                    const uint32_t columnId = static_cast<uint32_t>(t.NextObjectId());
                    const uint32_t barlineId = static_cast<uint32_t>(t.NextObjectId());
                    t.Add(std::make_unique<COpSystemIns>(score.part, columnId, barlineId, index, atStart));
                    // Add carries out the atom at once, so the new column can already be found and
                    // passed to the measure atoms below.
                    CSystem* column = score.manager->FindSystemById(columnId);
                    // A failed ASSERT leaves only this lambda; the oracle and the loops carry on.
                    ASSERT_NE(column, nullptr);
                    for (int32_t s = 0; s < score.manager->GetStaffCount(); ++s) {
                        t.Add(std::make_unique<COpMeasureCreate>(score.Staff(s), column,
                                                                 static_cast<uint32_t>(t.NextObjectId())));
                    }
                    EXPECT_EQ(column->GetIndex(), index);
                    EXPECT_NE(column->GetMeasure(1), nullptr);
                },
                what.c_str());
        }
    }
}

TEST_F(OpMeasureTest, DeletedColumnComesBackWithItsBarlines) {
    for (int32_t index : {0, 1, 2}) {
        // Fetched anew in each pass, since the column at this index was deleted and restored if an
        // earlier pass dealt with it.
        CSystem* column = score.Column(index);
        score.Measure(index, 0)->SetParam(CMeasure::kParamStartMargin, 777);
        column->SetParam(1, 55);
        const std::string what = "delete column " + std::to_string(index);
        CheckUndoRedo([&](CUndoTransaction& t) { column->Delete(&t); }, what.c_str());
        EXPECT_EQ(score.Measure(index, 0)->GetParam(CMeasure::kParamStartMargin), 777);
        EXPECT_EQ(score.Column(index)->GetParam(1), 55);
    }
}

TEST_F(OpMeasureTest, SwappingMeasuresIsItsOwnInverse) {
    CMeasure* a = score.Measure(0, 0);
    CMeasure* b = score.Measure(2, 1);
    CheckUndoRedo(
        [&](CUndoTransaction& t) {
            // The atom names two places, not two measures, so applying it again to the same places
            // puts the measures back.
            t.Add(std::make_unique<COpSwapMeasures>(score.Staff(0), score.Column(0), score.Staff(1),
                                                    score.Column(2)));
        },
        "swap");
    // Pointers are compared on purpose: a swap moves the existing measures and must not rebuild
    // them.
    EXPECT_EQ(score.Measure(0, 0), a);
    EXPECT_EQ(score.Measure(2, 1), b);
    EXPECT_EQ(a->GetStaff(), score.Staff(0));
}

TEST_F(OpMeasureTest, DeletedStaffComesBackAtItsIndex) {
    score.Staff(0)->SetOssiaPosition(1);
    // The staff's measures go first through their own atoms, as the staff's deletion does.
    CheckUndoRedo(
        [&](CUndoTransaction& t) {
            // Only measures are deleted here, so the column count stays the same while the loop
            // runs.
            for (int32_t c = 0; c < score.manager->GetSystemCount(); ++c) score.Measure(c, 0)->Delete(&t);
            t.Add(std::make_unique<COpStaffDel>(score.Staff(0)));
        },
        "staff delete");
    // The ossia position set at the start marks the staff, so this shows both that it returned and
    // that it stands at index 0 again.
    EXPECT_EQ(score.Staff(0)->GetOssiaPosition(), 1);
    EXPECT_EQ(score.manager->GetStaffCount(), 2);
}

TEST_F(OpMeasureTest, AtomWhoseTargetIsGoneFailsWithoutChange) {
    CMeasure* measure = score.Measure(0, 0);
    auto atom = std::make_unique<COpMeasureParam>(measure, CMeasure::kParamLeftPadding, 5);
    atom->SetScore(score.doc.GetScore());
    atom->ReleaseTargets();
    // Detach hands over ownership and reset destroys the measure, so the atom has nothing left to
    // find and must report failure.
    measure->Detach(nullptr).reset();
    EXPECT_FALSE(atom->Apply());
}

}  // namespace
