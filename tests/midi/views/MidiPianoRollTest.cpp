/*
 * Tests the piano roll from mouse input to the edited model. The fixture shows track 1 of a
 * four-measure part through a fake host, with a zoom and scroll that keep its note in view, and
 * helpers turn ticks and pitches into client points. Left drags move a note, one of its ends or
 * its velocity, right drags draw a new note, and clicks on the keyboard sound a pitch. A note drag
 * opens a transaction at the press and closes it at the release, so a finished edit is one undo
 * step. One test calls ApplyNoteEdit without a view.
 */
#include <gtest/gtest.h>

#include <memory>

#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

class MidiPianoRollTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.root.SetSnapCommand(22401);
        part = qvtest::MakePlainPart(doc.root, 2, 4);
        track = part->GetTrack(1);
        // System 1 starts at tick 480, so this note covers 600 to 840, the numbers on which the
        // drag tests build.
        note = qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(1), 120, 240, 60, nullptr, doc.NextObjectId());
        note->SetVelocities(127, 127, false);
        host.client = {0, 0, 700, 500};
        roll = std::make_unique<CMidiPianoRoll>(host, &doc.root);
        host.view = roll.get();
        roll->OnInitialUpdate();
        // The zoom comes before the scroll, because the scroll position is in pixels at that zoom:
        // 55 rows of 256 units at a tenth of a pixel each are 1408 pixels. A row is then 25.6
        // pixels high and a tick half a pixel wide.
        roll->SetZoom(0.5, 0.1);
        // Pitch 72 at the top.
        host.ScrollTo(0, (127 - 72) * CMidiPianoRoll::kRowUnits / 10);
    }
    // The client point of a tick and a pitch row's centre.
    TPoint At(int tick, int pitch) const {
        // Rows run downwards from pitch 127, so pitch 60 starts at 67 x 256 = 17152 and its centre
        // is at 17280.
        return roll->TickToClient(tick, (127 - pitch) * CMidiPianoRoll::kRowUnits + CMidiPianoRoll::kRowUnits / 2);
    }
    // The cursor call has to come before the press, as it finds out which part of a note lies
    // under the mouse.
    void Drag(TPoint from, TPoint to) {
        roll->OnSetCursor(from.x, from.y);
        roll->OnLButtonDown(from.x, from.y);
        roll->TrackMouse(1, to.x, to.y);
        roll->OnLButtonUp(to.x, to.y);
    }
    qvtest::TUndoDocument doc;
    qvtest::TFakeMidiViewHost host;
    CMidiPart* part = nullptr;
    CMidiTrack* track = nullptr;
    CMidiNote* note = nullptr;
    // Last member, so it is destroyed before the host and the document that it was given.
    std::unique_ptr<CMidiPianoRoll> roll;
};

TEST(MidiPianoRollGeometry, NoteBarsAreCentredOnTheirRowAndThickAsTheyAreLoud) {
    struct TCase {
        int pitch, velocity;
        TRect rect;
    } const cases[] = {
        {127, 127, {10, 0, 30, 256}},          // fills its row
        {0, 127, {10, 32512, 30, 32768}},      // the lowest row
        {60, 0, {10, 17280 - 3, 30, 17280 + 3}},  // never thinner than 2 x 3 units
        {60, 64, {10, 17280 - 64, 30, 17280 + 64}},
    };
    // A bar grows from the row's centre: velocity 127 reaches 128 units either way and fills the
    // row, velocity 64 reaches 64, and velocity 0 keeps 3 so that the note can still be seen and
    // grabbed.
    for (const TCase& c : cases) EXPECT_EQ(CMidiPianoRoll::NoteRect(10, 20, c.pitch, c.velocity), c.rect) << c.pitch;
}

TEST_F(MidiPianoRollTest, ShowsTheNotesOfTrackOneOnTheKeyboard) {
    EXPECT_EQ(roll->GetTrack(), track);
    EXPECT_EQ(host.title, track->GetDisplayName(false));
    ASSERT_EQ(roll->GetRows().size(), 1u);
    // The four entries match the part's four measures, although just one of them holds a note.
    EXPECT_EQ(roll->GetRows()[0].size(), 4u);
    const CMidiRect* rect = roll->GetEventRect(note);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetBounds(), (TRect{600, 17152, 840, 17408}));
    CRecordingDC dc({0, 0, 700, 500});
    roll->OnDraw(dc);
    // The C rows of the keyboard name their pitch.
    bool namedMiddleC = false;
    for (const TDcCall& call : dc.CallsNamed("TextOut")) namedMiddleC |= call.text == "C-5";
    EXPECT_TRUE(namedMiddleC);
}

TEST_F(MidiPianoRollTest, AnEmptyTrackOpensOnPitches48To72) {
    roll->SetTrack(part->GetTrack(2));
    const int dataHeight = 500 - roll->GetRulerHeight();
    // Pitches 48 to 72 are 25 rows; half a row of margin above and below makes 26, and these fill
    // the height that the ruler leaves.
    EXPECT_DOUBLE_EQ(roll->GetVertZoom(), static_cast<double>(dataHeight) / (26 * 256));
    // The half row of margin lies above pitch 72, so the top of the window is at 54.5 rows, or
    // 13952 units, before the zoom is applied.
    EXPECT_EQ(host.scroll.y, static_cast<int>((127 - 72 - 0.5) * 256 * roll->GetVertZoom()));
}

TEST_F(MidiPianoRollTest, MovingANoteIsOneUndoStep) {
    doc.root.SetSnapCommand(22404);  // eighths: 60 ticks
    const std::string before = qvtest::DescribeMidi(doc.root);
    // The mouse travels 118 ticks, which would put the start at 718; the 60-tick grid makes it
    // 720. The distance counts, not the place in the bar where it was grabbed.
    Drag(At(700, 60), At(700 + 118, 62));
    EXPECT_EQ(note->GetPitch(), 62);
    EXPECT_EQ(note->GetAbsoluteTime(), 720);
    EXPECT_EQ(note->GetTiedDuration(1), 240);
    EXPECT_EQ(roll->GetOperation(), 0);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kMoveNote);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(qvtest::DescribeMidi(doc.root), before);
    // The move sounded the new pitch.
    EXPECT_EQ(host.auditioned, (std::vector<int>{62}));
}

TEST_F(MidiPianoRollTest, EdgeDragsChangeStartOrEndAndKeepTheLastValidValue) {
    struct TCase {
        int grabTick, dropTick, start, duration;
    } const cases[] = {
        {600, 540, 540, 300},  // the left edge earlier: the end stays
        {839, 960, 600, 360},  // the right edge later
        {839, 500, 600, 240},  // the end dragged before the start keeps the last valid end
        {600, 900, 600, 240},  // the start dragged past the end keeps the last valid start
    };
    // The note runs from 600 to 840. Grabbing at 600 takes the left edge, and 839 is just inside
    // the right one. An end dropped at 500 would lie before the start, so the duration stays 240.
    for (const TCase& c : cases) {
        const std::string before = qvtest::DescribeMidi(doc.root);
        Drag(At(c.grabTick, 60), At(c.dropTick, 60));
        EXPECT_EQ(note->GetAbsoluteTime(), c.start) << c.grabTick << "->" << c.dropTick;
        EXPECT_EQ(note->GetTiedDuration(1), c.duration) << c.grabTick << "->" << c.dropTick;
        // A case with a rejected value may leave no step, so undo is called only if there is one.
        if (doc.history.CanUndo()) doc.history.Undo();
        // The view has to take in the restored note before the next case presses on its edges.
        roll->OnMidiUpdate(nullptr, qvmidiview::kUpdateAll, nullptr);
        EXPECT_EQ(qvtest::DescribeMidi(doc.root), before);
        doc.history.Clear();
    }
}

TEST_F(MidiPianoRollTest, ADragThatEndsWhereItStartedSelectsTheNote) {
    Drag(At(700, 60), At(700, 60));
    EXPECT_EQ(note->GetAbsoluteTime(), 600);
    EXPECT_TRUE(note->IsSelected());
    // The play start goes to the note's own start at 600, not to the clicked tick 700.
    EXPECT_EQ(doc.root.GetPlayStart(), 600);
    EXPECT_EQ(doc.history.CountUndoable(), 0);
}

TEST_F(MidiPianoRollTest, VelocityDragStopsAt0And127) {
    note->SetVelocities(100, 100, true);
    // The bar's height depends on the velocity, so the view must be updated before its top edge is
    // looked up.
    roll->OnUpdate(qvmidiview::kUpdateAll, nullptr);
    // The top edge of a velocity-100 bar: 201 units high, centred on the row.
    const CMidiRect* rect = roll->GetEventRect(note);
    const TRect bounds = roll->ModelRectToClient(rect->GetBounds());
    // 20 pixels in from the left keeps the point clear of the edge that would change the start.
    const TPoint top{bounds.left + 20, bounds.top};
    roll->OnSetCursor(top.x, top.y);
    ASSERT_EQ(roll->GetEdgeCode(), CMidiViewBase::kEdgeTop);
    roll->OnLButtonDown(top.x, top.y);
    // One pixel counts as 10, so 5 pixels up would make 150, which is held at 127.
    roll->TrackMouse(1, top.x, top.y - 5);  // +50
    EXPECT_EQ(note->GetOriginalVelocity(), 127);
    roll->TrackMouse(1, top.x, top.y - 2);  // still past the point where the clamping began
    EXPECT_EQ(note->GetOriginalVelocity(), 127);
    // Once the value has been held at 127, that counts as the velocity at the grab point: one
    // pixel below it gives 127 - 10 = 117, not 100 - 10 = 90.
    roll->TrackMouse(1, top.x, top.y + 1);  // back past it: 10 less
    EXPECT_EQ(note->GetOriginalVelocity(), 117);
    roll->TrackMouse(1, top.x, top.y + 40);
    EXPECT_EQ(note->GetOriginalVelocity(), 0);
    roll->OnLButtonUp(top.x, top.y + 40);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kChangeVelocity);
    EXPECT_TRUE(note->IsSelected());
    // One undo goes back to 100 and skips the values passed on the way, since the whole drag is a
    // single step.
    doc.history.Undo();
    EXPECT_EQ(note->GetOriginalVelocity(), 100);
}

TEST_F(MidiPianoRollTest, DrawingANoteEitherWayGivesTheSameNote) {
    // Both directions must give a note from 700 to 940, so the smaller tick is the start wherever
    // the press was. Each pass undoes its note and clears the history, which lets the next one
    // count from zero.
    for (bool leftToRight : {true, false}) {
        const TPoint a = At(leftToRight ? 700 : 940, 64);
        const TPoint b = At(leftToRight ? 940 : 700, 64);
        roll->OnSetCursor(a.x, a.y);
        roll->OnRButtonDown(a.x, a.y);
        roll->TrackMouse(2, b.x, b.y);
        roll->OnRButtonUp(b.x, b.y);
        ASSERT_EQ(doc.history.CountUndoable(), 1);
        EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kAddNote);
        const CMidiMeasure* measure = part->GetSystem(1)->GetMeasureSlot(1);
        // FindNote takes a tick within the measure: 700 - 480 = 220.
        auto* drawn = dynamic_cast<CMidiNote*>(measure->FindNote(220, 64));
        ASSERT_NE(drawn, nullptr) << leftToRight;
        EXPECT_EQ(drawn->GetTiedDuration(1), 240);
        EXPECT_EQ(drawn->GetOriginalVelocity(), CMidiPianoRoll::kDrawnVelocity);
        EXPECT_TRUE(drawn->IsSelected());
        doc.history.Undo();
        doc.history.Clear();
        roll->OnMidiUpdate(nullptr, qvmidiview::kUpdateAll, nullptr);
        EXPECT_EQ(measure->FindNote(220, 64), nullptr);
    }
}

TEST_F(MidiPianoRollTest, DrawingANoteOverABarlineTiesItAcrossAndUndoesWhole) {
    const std::string before = qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root));
    // At half a pixel a tick, 1800 lies 900 pixels from the start, outside a window 700 wide;
    // scrolling by 600 brings that down to 300.
    host.ScrollTo(600, host.scroll.y);
    const TPoint a = At(1800, 50);
    const TPoint b = At(2100, 50);  // past the end of the part: a system is added
    roll->OnRButtonDown(a.x, a.y);
    roll->TrackMouse(2, b.x, b.y);
    roll->OnRButtonUp(b.x, b.y);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_GE(part->GetSystemCount(), 5);
    auto* drawn = dynamic_cast<CMidiNote*>(part->GetSystem(3)->GetMeasureSlot(1)->FindNote(360, 50));
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn->GetTieNext(), nullptr);
    // The first piece has 120 ticks, from 1800 to the barline at 1920, and 180 go into the added
    // measure; the tied duration counts both.
    EXPECT_EQ(drawn->GetTiedDuration(1), 300);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)), before);
}

TEST_F(MidiPianoRollTest, ARightQuarterClickOnABlackKeySoundsTheWhiteKeyByHalf) {
    // Pitch 61 (C#): the upper half sounds 62, the lower half 60; the left part sounds 61.
    const TPoint row = At(0, 61);
    // 5 pixels in from the keyboard's right edge lies in its right quarter, and the offsets of 5
    // up or down stay inside a row 25.6 pixels high.
    const int x = roll->GetHeaderWidth() - 5;
    struct TCase {
        int x, dy, pitch;
    } const cases[] = {{x, -5, 62}, {x, 5, 60}, {10, 0, 61}};
    for (const TCase& c : cases) {
        host.auditioned.clear();
        roll->OnSetCursor(c.x, row.y + c.dy);
        roll->OnLButtonDown(c.x, row.y + c.dy);
        roll->OnLButtonUp(c.x, row.y + c.dy);
        // The exact list shows that one click gives one sound and that the release adds none.
        EXPECT_EQ(host.auditioned, (std::vector<int>{c.pitch})) << c.x << " " << c.dy;
    }
}

TEST(MidiNoteEdit, ApplyNoteEditMovesStartEndOrBoth) {
    struct TCase {
        int operation, value, start, duration;
    } const cases[] = {
        {qvmidiedit::kChangeStartTime, 60, 60, 300},
        {qvmidiedit::kChangeDuration, 600, 120, 480},
        {qvmidiedit::kMoveNote, 1000, 1000, 240},
    };
    // The value is a new start, a new end or a new position, depending on the operation. For the
    // note from 120 to 360, a start of 60 gives 360 - 60 = 300, and an end of 600 gives 600 - 120
    // = 480, across the barline at 480.
    for (const TCase& c : cases) {
        qvtest::TFakeDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
        CMidiNote* note = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 120, 240, 60, nullptr, doc.NextObjectId());
        // The oracle's run leaves the note where it was, as the check after it shows, so the edit
        // is applied once more below to look at its result.
        qvtest::ExpectUndoOracle(doc.root, &doc.idCounter, [&](CUndoTransaction& transaction) {
            EXPECT_TRUE(ApplyNoteEdit(transaction, note, c.operation, c.value, 1));
        });
        EXPECT_EQ(note->GetAbsoluteTime(), 120);
        // Declared before the transaction that is given its address, so it outlives it.
        CUndoHistory history;
        CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
        transaction.Begin(0);
        ApplyNoteEdit(transaction, note, c.operation, c.value, 1);
        transaction.Commit();
        CMidiNote* first = nullptr;
        // The edited note may start in another measure, so the systems are searched with the tick
        // made relative to each one's start: 1000 is tick 40 of the system that starts at 960.
        for (int s = 0; s < part->GetSystemCount() && first == nullptr; ++s)
            if (auto* found = part->GetSystem(s)->GetMeasureSlot(1)->FindNote(c.start - part->GetSystem(s)->GetStartTick(), 60))
                first = dynamic_cast<CMidiNote*>(found);
        ASSERT_NE(first, nullptr) << c.operation;
        EXPECT_EQ(first->GetTiedDuration(1), c.duration) << c.operation;
    }
}

}  // namespace

namespace {

// Another window takes the dragged note's track (or its part) while the button is held: the drag
// lets go of the note, so moving on changes nothing, and the release closes the drag's step.
TEST_F(MidiPianoRollTest, ADragLetsGoOfItsNoteWhenItsTrackOrPartGoes) {
    for (const int32_t code : {CMidiHint::kTrackRemoving, CMidiHint::kPartRemoving}) {
        // The hint of the first case made the view show another track.
        roll->SetTrack(track);
        roll->OnMidiUpdate(nullptr, qvmidiview::kUpdateAll, nullptr);
        const std::string before = qvtest::DescribeMidi(doc.root);
        const TPoint from = At(700, 60);
        roll->OnSetCursor(from.x, from.y);
        roll->OnLButtonDown(from.x, from.y);
        ASSERT_NE(roll->GetOperation(), 0);
        ASSERT_TRUE(doc.transaction.IsOpen());
        // Track and part are different types, so the cast to their common base gives the
        // conditional expression one type.
        CMidiObject* going = code == CMidiHint::kTrackRemoving ? static_cast<CMidiObject*>(track) : part;
        const CMidiHint hint(code, going);
        // Only the hint is sent and nothing is really removed, so the note can still be read below
        // and the description must stay the same.
        roll->OnMidiUpdate(nullptr, code, &hint);
        // Pitch 64 is four rows up, so a drag that still held the note would change its pitch.
        roll->TrackMouse(1, At(700, 64).x, At(700, 64).y);
        EXPECT_EQ(note->GetPitch(), 60) << code;
        roll->OnLButtonUp(At(700, 64).x, At(700, 64).y);
        EXPECT_EQ(roll->GetOperation(), 0);
        EXPECT_FALSE(doc.transaction.IsOpen());
        EXPECT_EQ(doc.history.CountUndoable(), 0);
        EXPECT_EQ(qvtest::DescribeMidi(doc.root), before);
    }
}

}  // namespace

namespace {

// With the shuttle on, the left button in the data area scrubs: it starts at the tick under the
// mouse, follows the mouse and ends at the release, leaving the play start and the selection as
// they were; with it off the same click moves the play start.
TEST_F(MidiPianoRollTest, WithTheShuttleOnTheLeftButtonScrubsUnderTheMouse) {
    const int playStart = doc.root.GetPlayStart();
    // No note lies at tick 240 or 480 on pitch 70, so the press lands on empty space in the data
    // area.
    const TPoint from = At(240, 70);
    const TPoint to = At(480, 70);
    host.shuttleOn = true;
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    EXPECT_TRUE(roll->IsTracking());
    roll->TrackMouse(1, to.x, to.y);
    roll->OnLButtonUp(to.x, to.y);
    // The ticks are those under the mouse, and the list also fixes the order: one start, one move,
    // one end.
    EXPECT_EQ(host.scrubs, (std::vector<std::string>{"start 240", "to 480", "end"}));
    EXPECT_FALSE(roll->IsTracking());
    EXPECT_EQ(doc.root.GetPlayStart(), playStart);

    host.shuttleOn = false;
    // Emptied so that the check below sees only what the click with the shuttle off does.
    host.scrubs.clear();
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    roll->OnLButtonUp(from.x, from.y);
    EXPECT_TRUE(host.scrubs.empty());
    EXPECT_EQ(doc.root.GetPlayStart(), 240);
}

}  // namespace
