/*
 * Checks edits to the column and staff structure of a part: joining two columns by removing the
 * barline between them, splitting a column, stacking one column onto another and reordering
 * staves. A test builds a small score through TColumns, runs the edit in the document's own
 * transaction and compares ids, positions and widths. Edits run through ExpectUndo end up undone,
 * so those tests call Redo before they look at the result; edits between Begin and Commit can be
 * looked at straight away. Where an edit must be refused, CanUndo shows that no step was recorded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "edit/UndoHistory.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/SpannerTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::kMiddleLine;
using qvtest::TColumnScore;

// The width the columns start with; the widths expected after a join or a split are worked out
// from it.
constexpr int32_t kStructureWidth = CSystem::kDefaultWidth;

// A score of the staves and columns whose changes go through the document's recording transaction;
// events are put in directly.
struct TColumns {
    // Declared before direct, whose constructor takes the address of the id counter in score.doc.
    TColumnScore score;
    CUndoTransaction direct;

    TColumns(int staves, int columns) : score(staves, columns), direct(nullptr, nullptr, &score.doc.GetIdCounter()) {}

    CVerticalEventChunk* Event(int column, int staff, int32_t position) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(column, staff), position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 5));
        CNoteChunk::InsertOnStem(&direct, stem, kMiddleLine);
        return event;
    }
    // Lists the vertical events alone, in the order the measure holds them, so comparing the
    // result checks order as well as places.
    std::vector<int32_t> Positions(int column, int staff) const {
        std::vector<int32_t> positions;
        for (const CMeasureChunk* chunk : score.Measure(column, staff)->GetChunks()) {
            if (chunk->GetTag() == CVerticalEventChunk::kTag) positions.push_back(chunk->GetPosition());
        }
        return positions;
    }
    // Runs the edit and checks that undo restores the part. The score is left in the undone state,
    // with the edit ready for Redo.
    void ExpectUndo(const std::function<void(CUndoTransaction&)>& edit) {
        qvtest::ExpectUndoRestores(score.doc, *score.part, edit);
    }
    // The measure ids of a column, top to bottom.
    std::vector<uint32_t> MeasureIds(int column) const {
        std::vector<uint32_t> ids;
        for (const CMeasure* measure : score.Column(column)->GetMeasures()) ids.push_back(measure->GetId());
        return ids;
    }
};

// ---------------------------------------------------------------------------------------------
// Removing a barline

TEST(RemoveBarline, JoinsTheTwoColumnsIntoOneAsWideAsBoth) {
    // The third column is there so that the joined column still has a right neighbour, whose left
    // barline is compared at the end.
    TColumns c(2, 3);
    for (int staff = 0; staff < 2; ++staff) {
        c.Event(0, staff, 0x4000);
        c.Event(1, staff, 0x4000);
    }
    // GetBarline(true) gives a column's left barline and GetBarline(false) its right one.
    // Neighbours share one object, so this is also the right barline of column 0.
    CBarlineChunk* between = c.score.Column(1)->GetBarline(true);
    // Kind, repeat count and endings are set before the edit, so undo has to bring the barline
    // back with all three and not just with its id.
    between->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kDouble);
    between->SetParam(CBarlineChunk::kParamRepeatCount, 3);
    between->SetEndings(2);
    // Ids are noted rather than pointers, because after the undo the column and its barline are
    // fetched anew and matched by id.
    const uint32_t barlineId = between->GetId();
    const uint32_t rightId = c.score.Column(1)->GetId();
    const std::vector<uint32_t> rightMeasures = c.MeasureIds(1);

    c.ExpectUndo([&](CUndoTransaction& t) { EXPECT_TRUE(between->RemoveBarline(&t, false)); });
    // The oracle leaves the step undone: the second column is back under its ids.
    ASSERT_EQ(c.score.manager->GetSystemCount(), 3);
    CSystem* right = c.score.Column(1);
    EXPECT_EQ(right->GetId(), rightId);
    EXPECT_EQ(c.MeasureIds(1), rightMeasures);
    ASSERT_EQ(right->GetBarline(true)->GetId(), barlineId);
    EXPECT_EQ(right->GetBarline(true)->GetKind(), CBarlineChunk::kDouble);
    EXPECT_EQ(right->GetBarline(true)->GetRepeatCount(), 3);
    EXPECT_EQ(right->GetBarline(true)->GetEndings(), 2);
    EXPECT_EQ(c.score.Column(0)->GetBarline(false), right->GetBarline(true));

    // From here on the joined state is checked: columns 0 and 1 are one, and the former column 2
    // has index 1.
    ASSERT_TRUE(c.score.doc.GetHistory().Redo());
    ASSERT_EQ(c.score.manager->GetSystemCount(), 2);
    EXPECT_EQ(c.score.Column(0)->GetNominalWidth(), 2 * kStructureWidth);
    // Both measures' events, each half in its own half of the joined measure.
    for (int staff = 0; staff < 2; ++staff) {
        // Both columns were equally wide, so each place is halved and the right ones move on by
        // half a measure: 0x4000 / 2 = 0x2000 on the left, 0x4000 + 0x4000 / 2 = 0x6000 on the
        // right.
        EXPECT_EQ(c.Positions(0, staff), (std::vector<int32_t>{0x2000, 0x6000}));
    }
    // The left column survives the join and the right one is gone, id included. The survivor's
    // right barline must now be the object its new neighbour has on the left.
    EXPECT_EQ(c.score.manager->FindSystemById(rightId), nullptr);
    EXPECT_EQ(c.score.Column(0)->GetBarline(false), c.score.Column(1)->GetBarline(true));
}

// A barline can go only if it has a column on both sides. The left one of the first column and the
// right one of the last have just one, so both calls return false and the commit leaves no undo
// step.
TEST(RemoveBarline, RefusesAtTheEndsOfThePart) {
    TColumns c(1, 2);
    CUndoTransaction& t = c.score.Transaction();
    t.Begin(44000);
    EXPECT_FALSE(c.score.Column(0)->GetBarline(true)->RemoveBarline(&t, false));
    EXPECT_FALSE(c.score.Column(1)->GetBarline(false)->RemoveBarline(&t, false));
    t.Commit();
    EXPECT_EQ(c.score.manager->GetSystemCount(), 2);
    EXPECT_FALSE(c.score.doc.GetHistory().CanUndo());
}

// The counts are 0 and 8. With both measures empty the joined column takes the larger, 8; a single
// event in column 0 means the result is no longer a rest, and the count becomes 0.
TEST(JoinColumns, AnEmptyJoinKeepsTheLargerMultiRest) {
    for (bool withEvent : {false, true}) {
        SCOPED_TRACE(withEvent);
        TColumns c(1, 2);
        c.score.Column(1)->SetMultiRestCount(8);
        if (withEvent) c.Event(0, 0, 0);
        CUndoTransaction& t = c.score.Transaction();
        t.Begin(44000);
        c.score.Column(0)->JoinWith(c.score.Column(1), &t, true);
        t.Commit();
        EXPECT_EQ(c.score.Column(0)->GetMultiRestCount(), withEvent ? 0 : 8);
    }
}

// ---------------------------------------------------------------------------------------------
// Splitting

TEST(SplitColumn, GivesTheNewColumnTheRestOfTheLaidOutWidth) {
    // The two events lie on different sides of the cut at 3000: the one on staff 0 stays in the
    // left column, the one on staff 1 moves to the new right column.
    TColumns c(2, 2);
    c.Event(0, 0, 0x1000);
    c.Event(0, 1, 0x6000);
    // Two parameters with different fates: the new column takes over parameter 3, while parameter
    // 4 stays behind with the left one.
    c.score.Column(0)->SetParam(3, 77);
    c.score.Column(0)->SetParam(4, 5);
    uint32_t made = 0;
    c.ExpectUndo([&](CUndoTransaction& t) {
        CSystem* column = c.score.Column(0)->SplitAt(3000, &t);
        ASSERT_NE(column, nullptr);
        // Kept for the check after Redo, which must bring the new column back under the id it got
        // when it was first made.
        made = column->GetId();
    });
    ASSERT_TRUE(c.score.doc.GetHistory().Redo());
    ASSERT_EQ(c.score.manager->GetSystemCount(), 3);
    CSystem* left = c.score.Column(0);
    CSystem* right = c.score.Column(1);
    EXPECT_EQ(right->GetId(), made);
    EXPECT_EQ(left->GetNominalWidth(), 3000);
    // Together the two parts are as wide as the column was: 3000 + (kStructureWidth - 3000).
    EXPECT_EQ(right->GetNominalWidth(), kStructureWidth - 3000);
    EXPECT_EQ(c.Positions(0, 0).size(), 1u);
    EXPECT_TRUE(c.Positions(1, 0).empty());
    EXPECT_TRUE(c.Positions(0, 1).empty());
    EXPECT_EQ(c.Positions(1, 1).size(), 1u);
    EXPECT_EQ(right->GetParam(3), 77);
    EXPECT_EQ(right->GetParam(4), 0);  // not copied
}

// Both halves of a measure that sounds shifted sound so; undo takes the new column away, redo
// brings it back shifted.
TEST(SplitColumn, BothHalvesKeepTheTranspositionShift) {
    TColumns c(2, 2);
    c.Event(0, 0, 0x1000);
    // Only staff 0 of the column to be split gets a shift, so the zeros expected below show that
    // it spreads neither to staff 1 nor to the next column.
    c.score.Column(0)->GetMeasure(0)->SetTranspositionShift(-3);
    c.ExpectUndo([&](CUndoTransaction& t) { ASSERT_NE(c.score.Column(0)->SplitAt(3000, &t), nullptr); });
    ASSERT_TRUE(c.score.doc.GetHistory().Redo());
    ASSERT_EQ(c.score.manager->GetSystemCount(), 3);
    EXPECT_EQ(c.score.Column(0)->GetMeasure(0)->GetTranspositionShift(), -3);
    EXPECT_EQ(c.score.Column(1)->GetMeasure(0)->GetTranspositionShift(), -3);
    EXPECT_EQ(c.score.Column(1)->GetMeasure(1)->GetTranspositionShift(), 0);
    // This is the former column 1, pushed to index 2 by the new column.
    EXPECT_EQ(c.score.Column(2)->GetMeasure(0)->GetTranspositionShift(), 0);
}

// The count goes whole to the wider part and the other gets 0. A cut at 2000 leaves the right part
// wider, so 6 moves there; one unit past the middle the left part is wider and keeps it.
TEST(SplitColumn, AMultiRestMovesRightOnlyWhenSplitLeftOfTheMiddle) {
    struct Case {
        int32_t x;
        int32_t left;
        int32_t right;
    };
    for (const Case& k : {Case{2000, 0, 6}, Case{kStructureWidth / 2 + 1, 6, 0}}) {
        SCOPED_TRACE(k.x);
        TColumns c(1, 1);
        c.score.Column(0)->SetMultiRestCount(6);
        CUndoTransaction& t = c.score.Transaction();
        t.Begin(44000);
        ASSERT_NE(c.score.Column(0)->SplitAt(k.x, &t), nullptr);
        t.Commit();
        EXPECT_EQ(c.score.Column(0)->GetMultiRestCount(), k.left);
        EXPECT_EQ(c.score.Column(1)->GetMultiRestCount(), k.right);
    }
}

TEST(SplitColumn, APlaceOutsideTheColumnChangesNothing) {
    TColumns c(1, 1);
    CUndoTransaction& t = c.score.Transaction();
    // 0 and kStructureWidth are the column's own edges, where one part would have no width; they
    // are refused like places beyond them.
    for (int32_t x : {0, -5, kStructureWidth, kStructureWidth + 1}) {
        t.Begin(44000);
        EXPECT_EQ(c.score.Column(0)->SplitAt(x, &t), nullptr) << x;
        t.Commit();
    }
    EXPECT_EQ(c.score.manager->GetSystemCount(), 1);
    EXPECT_FALSE(c.score.doc.GetHistory().CanUndo());
}

// ---------------------------------------------------------------------------------------------
// Stacking

TEST(StackColumns, OntoAFullColumnAppendsAStaffWithTheSourceTemplateAndBracketing) {
    // Column 0 shows staff 0 only, column 1 both staves.
    TColumns c(2, 2);
    // With both staves of column 1 in use, no hidden measure can make room for the one coming from
    // column 0, so the part has to grow by a staff.
    c.score.Measure(0, 1)->SetVisible(false);
    // The appended staff must take these values from staff 0, where the moved measure comes from.
    c.score.Staff(0)->SetInstrumentIndex(40);
    c.score.Staff(0)->SetBracketing(0x301);
    c.Event(0, 0, 0x1000);
    const uint32_t moved = c.score.Measure(0, 0)->GetId();
    c.ExpectUndo([&](CUndoTransaction& t) { EXPECT_TRUE(c.score.Column(1)->StackOntoFrom(c.score.Column(0), &t)); });
    ASSERT_TRUE(c.score.doc.GetHistory().Redo());
    // Column 0 has been emptied and removed, so the receiving column now has index 0.
    ASSERT_EQ(c.score.manager->GetSystemCount(), 1);
    ASSERT_EQ(c.score.manager->GetStaffCount(), 3);
    CStaff* made = c.score.Staff(2);
    EXPECT_EQ(made->GetInstrumentIndex(), 40);
    EXPECT_EQ(made->GetBracketing(), 0x301u);
    // The same id shows that the measure itself was moved and not copied; its staff link must
    // follow it to the new staff.
    EXPECT_EQ(c.score.Measure(0, 2)->GetId(), moved);
    EXPECT_EQ(c.score.Measure(0, 2)->GetStaff(), made);
    EXPECT_EQ(c.Positions(0, 2).size(), 1u);
}

TEST(StackColumns, UsesTheFirstHiddenStaffAfterTheLastVisibleOne) {
    // Both columns show staff 0 only.
    TColumns c(3, 2);
    for (int column = 0; column < 2; ++column) {
        c.score.Measure(column, 1)->SetVisible(false);
        c.score.Measure(column, 2)->SetVisible(false);
    }
    const uint32_t moved = c.score.Measure(0, 0)->GetId();
    const uint32_t kept = c.score.Measure(1, 0)->GetId();
    CUndoTransaction& t = c.score.Transaction();
    t.Begin(44000);
    // Here the call is made on the column that moves; column 1 receives it and keeps its own
    // measure on staff 0.
    EXPECT_TRUE(c.score.Column(0)->StackOnto(c.score.Column(1), &t));
    t.Commit();
    ASSERT_EQ(c.score.manager->GetSystemCount(), 1);
    EXPECT_EQ(c.score.manager->GetStaffCount(), 3);
    EXPECT_EQ(c.score.Measure(0, 0)->GetId(), kept);
    EXPECT_EQ(c.score.Measure(0, 1)->GetId(), moved);
    EXPECT_TRUE(c.score.Measure(0, 1)->IsVisible());
    // Staff 2 was hidden as well and stays so: the moved measure takes the nearest hidden place,
    // staff 1, and no staff is added.
    EXPECT_FALSE(c.score.Measure(0, 2)->IsVisible());
}

// ---------------------------------------------------------------------------------------------
// Reordering

// The measure ids of the regular staves of a column, and which of them are visible.
std::vector<uint32_t> Ids(const TColumns& c, int column) { return c.MeasureIds(column); }

// The n-th target is the new staff of the n-th visible measure. A hidden measure whose place is
// taken goes to the place left free at the start of the chain. In the first case 0 goes to 1, 1
// goes to 3, and the hidden one from 3 goes to 0, while 2 stays, which gives {3, 0, 2, 1}.
TEST(ReorderStaves, MovesVisibleMeasuresAlongChainsThatEndAtHiddenOnes) {
    struct Case {
        const char* name;
        int staves;
        std::vector<bool> visible;
        std::vector<int32_t> targets;
        std::vector<int> from;  // for each staff, the staff whose measure it holds afterwards
    };
    const Case cases[] = {
        {"two of four to 1 and 3", 4, {true, true, false, false}, {1, 3}, {3, 0, 2, 1}},
        {"three of five to 1, 2 and 4", 5, {true, true, true, false, false}, {1, 2, 4}, {4, 0, 1, 3, 2}},
        {"one moving down past hidden", 3, {true, false, false}, {2}, {2, 1, 0}},
        {"none moving", 2, {true, true}, {0, 1}, {0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TColumns c(k.staves, 2);
        for (int s = 0; s < k.staves; ++s) {
            c.score.Measure(0, s)->SetVisible(k.visible[s]);
            // The next column gets the same pattern, because kReorderFollowing applies the same
            // moves to it.
            c.score.Measure(1, s)->SetVisible(k.visible[s]);
        }
        const std::vector<uint32_t> before0 = Ids(c, 0);
        const std::vector<uint32_t> before1 = Ids(c, 1);
        CUndoTransaction& t = c.score.Transaction();
        t.Begin(44000);
        c.score.Column(0)->ReorderStaves(k.targets.data(), static_cast<int32_t>(k.targets.size()), &t,
                                          CSystem::kReorderFollowing);
        t.Commit();
        for (int s = 0; s < k.staves; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(Ids(c, 0)[s], before0[k.from[s]]);
            EXPECT_EQ(Ids(c, 1)[s], before1[k.from[s]]);
            // Moving a measure must also renew its link to the staff, or it would still name the
            // old one.
            EXPECT_EQ(c.score.Measure(0, s)->GetStaff(), c.score.Staff(s));
        }
        // When no measure moves there may be no step to take back, so undo is checked only if one
        // was recorded.
        if (c.score.doc.GetHistory().CanUndo()) {
            ASSERT_TRUE(c.score.doc.GetHistory().Undo());
            EXPECT_EQ(Ids(c, 0), before0);
            EXPECT_EQ(Ids(c, 1), before1);
        }
    }
}

TEST(ReorderStaves, WithoutTheFollowingModeOnlyThisColumnMoves) {
    TColumns c(2, 2);
    c.score.Measure(0, 1)->SetVisible(false);
    c.score.Measure(1, 1)->SetVisible(false);
    const std::vector<uint32_t> before1 = Ids(c, 1);
    const int32_t targets[] = {1};
    // Mode 0 leaves out the following columns. The visible measure on staff 0 and the hidden one
    // on staff 1 trade places, so visibility travels with the measure.
    c.ExpectUndo([&](CUndoTransaction& t) { c.score.Column(0)->ReorderStaves(targets, 1, &t, 0); });
    ASSERT_TRUE(c.score.doc.GetHistory().Redo());
    EXPECT_FALSE(c.score.Measure(0, 0)->IsVisible());
    EXPECT_TRUE(c.score.Measure(0, 1)->IsVisible());
    EXPECT_EQ(Ids(c, 1), before1);
}

// A list needs one target for each visible measure, strictly rising and within the staves, here 0
// to 3. One bad entry rejects the whole list: {1, 4} does not move the first measure either.
TEST(ReorderStaves, AListThatDoesNotFitChangesNothing) {
    struct Case {
        const char* name;
        std::vector<int32_t> targets;
    };
    // Staves 0 and 1 of four visible.
    const Case cases[] = {
        {"too few", {1}},
        {"too many", {1, 2, 3}},
        {"out of range", {1, 4}},
        {"negative", {-1, 2}},
        {"not increasing", {3, 1}},
        {"repeated", {2, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TColumns c(4, 1);
        c.score.Measure(0, 2)->SetVisible(false);
        c.score.Measure(0, 3)->SetVisible(false);
        const std::vector<uint32_t> before = Ids(c, 0);
        CUndoTransaction& t = c.score.Transaction();
        t.Begin(44000);
        c.score.Column(0)->ReorderStaves(k.targets.data(), static_cast<int32_t>(k.targets.size()), &t, 0);
        t.Commit();
        EXPECT_EQ(Ids(c, 0), before);
        EXPECT_FALSE(c.score.doc.GetHistory().CanUndo());
    }
}

TEST(ReorderStaves, OssiaMeasuresFollowTheirStaves) {
    TColumns c(2, 1);
    c.score.Measure(0, 1)->SetVisible(false);
    CUndoTransaction& t = c.score.Transaction();
    t.Begin(44000);
    CStaff* ossia = c.score.Staff(0)->GetOrCreateOssiaBelow(&t, 0, nullptr);
    t.Commit();
    ASSERT_NE(ossia, nullptr);
    ASSERT_EQ(c.score.manager->GetStaffCount(), 3);
    // The id is noted so that the check at the end can tell the moved ossia measure from a newly
    // made one.
    const uint32_t ossiaMeasure = ossia->GetMeasure(0)->GetId();
    // The target counts regular staves only, so 1 means the second regular staff although the
    // ossia lies between the two.
    const int32_t targets[] = {1};
    t.Begin(44000);
    c.score.Column(0)->ReorderStaves(targets, 1, &t, 0);
    t.Commit();
    // Staff 1 is now the last staff; it got an ossia below, which holds the moved ossia measure.
    ASSERT_EQ(c.score.manager->GetStaffCount(), 4);
    const CStaff* regular = c.score.manager->GetRegularStaff(1);
    ASSERT_EQ(regular->CountOssiaBelow(), 1);
    EXPECT_EQ(regular->GetOssiaBelow(0)->GetMeasure(0)->GetId(), ossiaMeasure);
}

}  // namespace
