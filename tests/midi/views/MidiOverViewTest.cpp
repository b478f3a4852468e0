/*
 * Drives the overview of a part's tracks through a fake host with mouse calls, and checks the
 * notes, the track selection and the undo history. The fixture builds a two-track part, connects
 * view and host, and sends a full update before a test looks up note rectangles. A drag runs in a
 * fixed order: set the cursor, press, track, release. The cursor call finds the grabbed edge and
 * the press starts the matching operation. A finished edit is one undo step, and comparing
 * descriptions of the document shows what an undo restores.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiMeasure.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiOverView.h"
#include "score/ops/StepNames.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

class MidiOverViewTest : public ::testing::Test {
protected:
    // Measures are 480 ticks long, so the note at tick 120 of system 1 starts at 600 and ends at
    // 840. The host gets its size and its view pointer before the view's first callback.
    void SetUp() override {
        part = qvtest::MakePlainPart(doc.root, 2, 4);
        // Track 1 between 60 and 64, track 2 without notes.
        note = qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(1), 120, 240, 62, nullptr, doc.NextObjectId());
        qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(1), 0, 60, 60, nullptr, doc.NextObjectId());
        qvtest::AddNote(part->GetSystem(2)->GetMeasureSlot(1), 0, 60, 64, nullptr, doc.NextObjectId());
        host.client = {0, 0, 700, 500};
        view = std::make_unique<CMidiOverView>(host, &doc.root);
        host.view = view.get();
        view->OnInitialUpdate();
        view->SetPart(part);
        view->OnUpdate(qvmidiview::kUpdateAll, nullptr);
    }
    // The client point of an absolute tick on a pitch's line of a row.
    TPoint At(int tick, int pitch, int row) const {
        return {view->TickToClient(tick, 0).x, view->YOfPitch(pitch, row)};
    }
    void Drag(TPoint from, TPoint to) {
        view->OnSetCursor(from.x, from.y);
        view->OnLButtonDown(from.x, from.y);
        view->TrackMouse(1, to.x, to.y);
        view->OnLButtonUp(to.x, to.y);
    }

    qvtest::TUndoDocument doc;
    qvtest::TFakeMidiViewHost host;
    CMidiPart* part = nullptr;
    CMidiNote* note = nullptr;
    // Declared last so that it is destroyed first, while the host and the document it was given
    // still exist.
    std::unique_ptr<CMidiOverView> view;
};

TEST(MidiOverViewScale, RowsShowWholeOctavesAroundTheirTracksPitches) {
    struct TCase {
        int lowest, highest, low, high;
        double scale;
    } const cases[] = {
        {60, 64, 58, 74, 16.0},    // span 16: 16 units a semitone
        {-1, -1, -2, 14, 16.0},    // no notes
        {36, 84, 34, 98, 4.0},     // span 64
    };
    // For 60 to 64 the range starts two below the lowest pitch, at 58; a row of 256 units over a
    // span of 16 gives 16 units a semitone. For 36 to 84 the span is 64, hence 4 units. A row
    // without notes still gets a usable span of 16.
    for (const TCase& c : cases) {
        const CMidiOverView::TPitchScale scale = CMidiOverView::ScaleOf(c.lowest, c.highest);
        EXPECT_EQ(scale.low, c.low) << c.lowest;
        EXPECT_EQ(scale.high, c.high) << c.lowest;
        EXPECT_DOUBLE_EQ(scale.scale, c.scale) << c.lowest;
    }
    // Two semitones about the pitch line; a bar too thin grows 3 units each way inside the row.
    const CMidiOverView::TPitchScale wide = CMidiOverView::ScaleOf(60, 64);
    // Pitch 62 is 4 semitones above 58, so its line lies 64 units above the row's bottom, at 192.
    // One semitone of 16 units either way gives 176 to 208.
    EXPECT_EQ(CMidiOverView::NoteBar(10, 20, 62, wide), (TRect{10, 256 - 80, 30, 256 - 48}));
    const CMidiOverView::TPitchScale narrow = CMidiOverView::ScaleOf(0, 127);
    // The widened bar ends exactly at 256, the row's bottom, and does not reach into the next row.
    EXPECT_EQ(CMidiOverView::NoteBar(0, 5, 0, narrow), (TRect{0, 246, 5, 256}));
}

TEST_F(MidiOverViewTest, AFormatOneFileHidesTrackZeroUntilAskedAndAFormatZeroFileShowsIt) {
    EXPECT_EQ(view->GetFirstRow(), 1);
    // The end is exclusive: rows 1 and 2 are shown.
    EXPECT_EQ(view->GetRowEnd(), 3);
    EXPECT_TRUE(view->CanToggleTrack0());
    EXPECT_EQ(view->GetRowScale(1).low, 58);
    EXPECT_EQ(view->GetRowScale(2).low, -2);
    view->ToggleTrack0();
    EXPECT_EQ(view->GetFirstRow(), 0);

    qvtest::TUndoDocument single;
    single.root.SetSmfFormat(0);
    // With no further tracks asked for, the part has track 0 alone, and hiding it would leave no
    // row to show.
    CMidiPart* only = qvtest::MakePlainPart(single.root, 0, 2);
    qvtest::TFakeMidiViewHost otherHost;
    CMidiOverView format0(otherHost, &single.root);
    otherHost.view = &format0;
    format0.SetPart(only);
    EXPECT_TRUE(format0.IsTrack0Shown());
    EXPECT_FALSE(format0.CanToggleTrack0());
}

TEST_F(MidiOverViewTest, TopAndBottomEdgesMoveTheNoteAndNearnessToALineDecidesItsPitch) {
    const CMidiRect* rect = view->GetEventRect(note);
    ASSERT_NE(rect, nullptr);
    const TRect bar = view->ModelRectToClient(rect->GetBounds());
    // Grab the bar's top edge: a move, not a velocity change.
    const TPoint grab{(bar.left + bar.right) / 2, bar.top};
    view->OnSetCursor(grab.x, grab.y);
    EXPECT_EQ(view->GetEdgeCode(), CMidiViewBase::kEdgeMove);
    const int lineStep = view->YOfPitch(62, 1) - view->YOfPitch(63, 1);
    ASSERT_GE(lineStep, 3);
    view->OnLButtonDown(grab.x, grab.y);
    EXPECT_EQ(view->GetOperation(), qvmidiedit::kMoveNote);
    // Just below its own line the pitch stays, though the row's scale there reads the one below.
    const int line62 = view->YOfPitch(62, 1);
    view->TrackMouse(1, grab.x, line62 + 1);
    // PitchAtY reads the row's scale and gives 61 here, while the drag goes by the nearest line
    // and keeps 62.
    EXPECT_EQ(view->PitchAtY(view->ClientToModel(grab.x, line62 + 1).y, 1), 61);
    EXPECT_EQ(note->GetPitch(), 62);
    view->TrackMouse(1, grab.x, view->YOfPitch(64, 1));
    EXPECT_EQ(note->GetPitch(), 64);
    view->OnLButtonUp(grab.x, view->YOfPitch(64, 1));
    // The unchanged velocity shows that the top edge did not act as a velocity handle.
    EXPECT_EQ(note->GetOriginalVelocity(), 64);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kMoveNote);
    doc.history.Undo();
    EXPECT_EQ(note->GetPitch(), 62);
}

TEST_F(MidiOverViewTest, AHeaderClickSelectsItsTrackAndADoubleClickNamesItForThePianoRoll) {
    CMidiTrack* second = part->GetTrack(2);
    // Track 0 is hidden, so a point 100 units into the second visible row belongs to track 2.
    const TPoint header{5, view->TickToClient(0, CMidiOverView::kRowUnits + 100).y};
    EXPECT_EQ(view->HeaderTrackAt(header.x, header.y), second);
    view->OnLButtonDown(header.x, header.y);
    view->OnLButtonUp(header.x, header.y);
    EXPECT_TRUE(second->IsSelected());
    EXPECT_FALSE(part->GetTrack(1)->IsSelected());
    EXPECT_EQ(view->GetTrackToDelete(), second);
    // The double click also takes back the selection that the single click made.
    EXPECT_EQ(view->OnLButtonDblClk(header.x, header.y), second);
    EXPECT_FALSE(second->IsSelected());
    // Below the last track nothing is named.
    EXPECT_EQ(view->HeaderTrackAt(5, 499), nullptr);
}

TEST_F(MidiOverViewTest, DeleteAndSnapOverThePartAreOneStepEachAndNothingSelectedIsNoStep) {
    EXPECT_FALSE(DeletePartSelection(part, host));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    const std::string before = qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root));
    view->SelectAll();
    ASSERT_TRUE(SnapPartSelection(part, 240, host));
    // 600 lies halfway between the grid points 480 and 720 and goes to the earlier one. The other
    // two notes, at 480 and 960, are on the grid already.
    EXPECT_EQ(note->GetAbsoluteTime(), 480);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kSnapNotes);
    ASSERT_TRUE(DeletePartSelection(part, host));
    ASSERT_EQ(doc.history.CountUndoable(), 2);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kCut);
    EXPECT_EQ(part->GetSystem(1)->GetMeasureSlot(1)->GetEventCount(), 0);
    // The steps come off in reverse order: the deletion first, then the snap.
    doc.history.Undo();
    doc.history.Undo();
    EXPECT_EQ(qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)), before);
}

// An undo or another window deletes the dragged note while the button is held: the drag lets go of
// it, so moving on touches nothing and the release closes an empty step.
TEST_F(MidiOverViewTest, ADragLetsGoOfItsNoteWhenTheNoteGoes) {
    const CMidiRect* rect = view->GetEventRect(note);
    ASSERT_NE(rect, nullptr);
    const TRect bar = view->ModelRectToClient(rect->GetBounds());
    const TPoint grab{(bar.left + bar.right) / 2, view->YOfPitch(62, 1)};
    view->OnSetCursor(grab.x, grab.y);
    view->OnLButtonDown(grab.x, grab.y);
    ASSERT_EQ(view->GetOperation(), qvmidiedit::kMoveNote);
    CMidiMeasure* measure = note->GetMeasure();
    // Measure and start are read now, because the note cannot be asked once it is deleted.
    const int start = note->GetOriginalAbsoluteTime();
    const std::string before = qvtest::DescribeMidi(doc.root);
    // Deleting straight through the measure bypasses the drag's transaction, so the release has no
    // change of its own to record.
    measure->DeleteEvent(note);
    note = nullptr;
    const std::string deleted = qvtest::DescribeMidi(doc.root);
    // Makes sure that the description notices the deletion; without that the last comparison would
    // prove nothing.
    ASSERT_NE(deleted, before);
    host.UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
    // The target lies 240 ticks later and at pitch 64, so a drag that still acted on a note would
    // change the description.
    const TPoint to{grab.x + view->TickToClient(start + 240, 0).x - view->TickToClient(start, 0).x, view->YOfPitch(64, 1)};
    view->TrackMouse(1, to.x, to.y);
    view->OnLButtonUp(to.x, to.y);
    EXPECT_EQ(view->GetOperation(), 0);
    EXPECT_FALSE(doc.transaction.IsOpen());
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_EQ(qvtest::DescribeMidi(doc.root), deleted);
}

// A tie chain ending past the largest tick: the drag's end stops there instead of wrapping below
// the start, so the start can still be dragged earlier.
TEST_F(MidiOverViewTest, TheStartOfANoteTiedPastTheLargestTickCanBeDragged) {
    // This piece lives on the stack while the note belongs to the document, so the tie has to be
    // taken off before the test returns. The note ends at 840; 2147483547 more ticks put the
    // chain's end at 2147484387, which is 740 past the largest 32-bit value.
    CMidiNote long_piece(-1);
    long_piece.SetDurations(INT32_MAX - 100, INT32_MAX - 100);
    note->SetTieNext(&long_piece);
    long_piece.SetTiePrevious(note);
    const CMidiRect* rect = view->GetEventRect(note);
    ASSERT_NE(rect, nullptr);
    const TRect bar = view->ModelRectToClient(rect->GetBounds());
    // The left edge at half height, away from the top and bottom edges, so that the press changes
    // the start and not the pitch.
    const TPoint grab{bar.left, (bar.top + bar.bottom) / 2};
    view->OnSetCursor(grab.x, grab.y);
    view->OnLButtonDown(grab.x, grab.y);
    ASSERT_EQ(view->GetOperation(), qvmidiedit::kChangeStartTime);
    const int start = note->GetOriginalAbsoluteTime();
    const TPoint earlier{view->TickToClient(start - 60, 0).x, grab.y};
    view->TrackMouse(1, earlier.x, earlier.y);
    // The long piece goes before the release: only the drag's own bounds are under test.
    note->SetTieNext(nullptr);
    long_piece.SetTiePrevious(nullptr);
    view->OnLButtonUp(earlier.x, earlier.y);
    EXPECT_EQ(note->GetOriginalAbsoluteTime(), start - 60);
}

}  // namespace
