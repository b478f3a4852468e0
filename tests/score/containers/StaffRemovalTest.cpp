/*
 * Covers taking a staff out of a score, emptying it in place, and the staff methods that pass a
 * setting on to its measures. Removal outside the history reports the ids of what it discards and
 * hands the staff itself back to the caller, while clearing for removal is recorded and comes back
 * with one undo. The forwarder case sets paddings, margins, staff lines and visibility on the
 * staff and reads them from the measures. The upper staff is left without notes throughout, so it
 * serves as the untouched neighbour or as the empty staff.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// Two staves through two columns; the second staff holds an event with a note in voice 1 in each
// measure, a clef at the start and a slur from the first measure to the second.
struct TRemovalScore {
    qvtest::TColumnScore score{2, 2};
    // Built without a history, so edits through it add no undo step. It takes new ids from the
    // document's counter, which is why score must be declared before it.
    CUndoTransaction direct{nullptr, nullptr, &score.doc.GetIdCounter()};
    CSlurChunkData* slur = nullptr;

    TRemovalScore() {
        for (int c = 0; c < 2; ++c) AddNote(score.Measure(c, 1));
        CClefChunk::InsertClef(&direct, score.Measure(0, 1), 0, score.doc.GetIdCounter().Next());
        slur = CSlurChunkData::CreateSlur(&direct, score.Measure(0, 1), 0x1000, score.Measure(1, 1), 0x1000);
    }

    // Works from the outside in: the event is adopted by its measure first, then gets its stem,
    // and the stem its note. The edits bypass the history, so a test can call this without
    // changing the number of undo steps.
    void AddNote(CMeasure* measure) {
        auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
        event->SetPosition(0x1000);
        measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 1, 4));
        CNoteChunk::InsertOnStem(&direct, stem, 0x88004);
    }

    CStaff* Staff(int s) const { return score.Staff(s); }
};

TEST(StaffRemoval, RemoveDiscardsMeasuresSpannersAndTheStaff) {
    TRemovalScore s;
    ASSERT_NE(s.slur, nullptr);
    CStaff* staff = s.Staff(1);
    const CMeasure* measures[] = {s.score.Measure(0, 1), s.score.Measure(1, 1)};
    const CSlurChunkData* slur = s.slur;
    // The ids are read before the objects go.
    struct TGone {
        uint32_t id;
        const char* what;
    };
    const std::vector<TGone> gone = {{staff->GetId(), "staff"},
                                     {slur->GetId(), "slur"},
                                     {measures[0]->GetId(), "first measure"},
                                     {measures[1]->GetId(), "second measure"}};
    std::vector<uint32_t> dead;
    TDeletion removed = staff->Remove(&dead);
    // The manager's hold is the caller's: the staff is out of the part and still whole.
    ASSERT_TRUE(removed.done);
    EXPECT_EQ(removed.taken.get(), staff);
    EXPECT_EQ(s.score.manager->IndexOfStaff(staff), CSystemManager::kNotFound);
    EXPECT_TRUE(staff->GetLongChunks().empty());
    // Destroys the staff, so the pointer dangles from here on. The checks below use the copied ids
    // and ask the score afresh.
    removed.taken.reset();

    ASSERT_EQ(s.score.manager->GetStaffCount(), 1);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(s.score.Column(c)->GetMeasureCount(), 1) << c;
        // The column and the remaining staff must name the same measure; a removal that updated
        // only one side would show here.
        EXPECT_EQ(s.score.Column(c)->GetMeasure(0), s.Staff(0)->GetMeasure(c)) << c;
    }
    for (const TGone& object : gone)
        EXPECT_NE(std::find(dead.begin(), dead.end(), object.id), dead.end()) << object.what;
    // Event, stem, note, clef, slur anchors and segments of both measures, the measures, the
    // slur and the staff.
    EXPECT_GT(dead.size(), 8u);
}

TEST(StaffRemoval, ClearForRemovalEmptiesAndHidesTheStaffAndItsOssiaInOneStep) {
    TRemovalScore s;
    CStaff* staff = s.Staff(1);
    CUndoTransaction& t = s.score.Transaction();
    t.Begin(44000);
    CStaff* ossia = staff->GetOrCreateOssiaAbove(&t, 0, staff);
    t.Commit();
    ASSERT_NE(ossia, nullptr);
    s.AddNote(ossia->GetMeasure(0));
    // Counted after the ossia was committed, so the clearing alone must account for the one step
    // more.
    const int32_t steps = s.score.doc.GetHistory().CountUndoable();

    t.Begin(44000);
    staff->ClearForRemoval(&t);
    t.Commit();
    EXPECT_EQ(s.score.doc.GetHistory().CountUndoable(), steps + 1);
    for (const CStaff* cleared : {staff, ossia}) {
        EXPECT_TRUE(cleared->GetLongChunks().empty());
        EXPECT_FALSE(cleared->HasVisibleMeasure());
        for (const CMeasure* measure : cleared->GetMeasures()) EXPECT_TRUE(measure->GetChunks().empty());
    }
    EXPECT_TRUE(s.Staff(0)->HasVisibleMeasure());
    // Clearing empties and hides but removes nothing: the upper staff, the lower one and its ossia
    // are all still listed.
    EXPECT_EQ(s.score.manager->GetStaffCount(), 3);

    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    EXPECT_EQ(staff->GetLongChunks().size(), 1u);
    EXPECT_TRUE(staff->HasVisibleMeasure());
    EXPECT_TRUE(staff->HasVoice(1));
    EXPECT_TRUE(ossia->HasVoice(1));
}

TEST(StaffRemoval, OnlyAStaffWithoutMusicIsRemovedIfEmpty) {
    TRemovalScore s;
    std::vector<uint32_t> dead;
    EXPECT_FALSE(s.Staff(1)->AreAllMeasuresEmpty());
    EXPECT_FALSE(s.Staff(1)->RemoveIfEmpty(&dead));
    // A refused removal must not report any ids, since nothing was discarded.
    EXPECT_TRUE(dead.empty());
    // A clef does not count as music.
    CClefChunk::InsertClef(&s.direct, s.score.Measure(0, 0), 0, s.score.doc.GetIdCounter().Next());
    EXPECT_TRUE(s.Staff(0)->RemoveIfEmpty(&dead));
    ASSERT_EQ(s.score.manager->GetStaffCount(), 1);
    // The lower staff has moved up to index 0, which its note in voice 1 confirms.
    EXPECT_TRUE(s.Staff(0)->HasVoice(1));
}

TEST(StaffForwarders, EachMeasureInTurn) {
    TRemovalScore s;
    CStaff* staff = s.Staff(1);
    CUndoTransaction& t = s.score.Transaction();

    staff->SetLeftPadding(11);
    staff->SetRightPadding(12);
    staff->SetStartMargin(13);
    for (const CMeasure* m : staff->GetMeasures()) {
        EXPECT_EQ(m->GetParam(CMeasure::kParamLeftPadding), 11);
        EXPECT_EQ(m->GetParam(CMeasure::kParamRightPadding), 12);
        EXPECT_EQ(m->GetParam(CMeasure::kParamStartMargin), 13);
    }

    // Ranges: last clamped to the last column.
    t.Begin(44000);
    // Here the value comes first and the range after it: 40 for columns 1 to 99, which ends at
    // column 1 in a score of two. In the call below the range comes first, columns 0 to 0,
    // followed by the line settings.
    staff->ChangeStartMarginRange(&t, 40, 1, 99);
    staff->ChangeLineParamsRange(&t, 0, 0, 3, 0x8002, 1);
    t.Commit();
    EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::kParamStartMargin), 13);
    EXPECT_EQ(staff->GetMeasure(1)->GetParam(CMeasure::kParamStartMargin), 40);
    EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::kParamLineCount), 3);
    EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::kParamBottomLine), 0x8002);
    EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::kParamHiddenLines), 1);
    // Outside the range, so the second measure keeps five lines.
    EXPECT_EQ(staff->GetMeasure(1)->GetParam(CMeasure::kParamLineCount), 5);

    staff->HideAllMeasures(&t);
    EXPECT_FALSE(staff->HasVisibleMeasure());
    staff->ShowMeasureRange(&t, 1, 1, false);
    EXPECT_FALSE(staff->GetMeasure(0)->IsVisible());
    EXPECT_TRUE(staff->GetMeasure(1)->IsVisible());
    // Showing the measures is a step of its own, so the undo reverts just that and leaves the
    // first measure hidden as HideAllMeasures made it.
    t.Begin(44000);
    staff->ShowAllMeasures(&t);
    t.Commit();
    EXPECT_TRUE(staff->GetMeasure(0)->IsVisible());
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    EXPECT_FALSE(staff->GetMeasure(0)->IsVisible());

    EXPECT_TRUE(staff->HasVoice(1));
    EXPECT_FALSE(staff->HasVoice(0));
    EXPECT_FALSE(s.Staff(0)->HasVoice(1));
    // A staff without notes has no durations to combine and answers 1, which leaves a common
    // multiple unchanged.
    EXPECT_EQ(s.Staff(0)->GetDurationLcm(), 1);
}

}  // namespace
