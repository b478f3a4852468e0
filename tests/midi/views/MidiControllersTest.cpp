/*
 * Tests the controller lanes of the MIDI view, which show and edit velocity, tempo or one
 * controller of a track below a ruler. The static scale and lane-number functions are checked
 * alone; the rest runs on a fixture with a small document, a fake host window and a real lane
 * view. Mouse calls go in at client points computed from ticks and values, and the results are
 * read from the model, the carried values, the recorded drawing calls and the undo history. One
 * gesture is expected to leave at most one undo step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/views/MidiControllers.h"
#include "platform/gdi/RecordingDC.h"
#include "score/ops/StepNames.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

// These are MIDI controller numbers, not lane indices: velocity and tempo come first, so a
// controller's lane is its number plus one.
constexpr int kVolume = 7;
constexpr int kPan = 10;

// Builds a part of four measures, 480 ticks each, with track 1 shown in the view. At that height a
// value v is drawn at 127 - v, which is why the tests write heights in that form.
class MidiControllersTest : public ::testing::Test {
protected:
    // The order matters: the client height needs the ruler height of the finished view, and the
    // update comes last so that the lane is built from the part and the window size set before it.
    void SetUp() override {
        part = qvtest::MakePlainPart(doc.root, 2, 4);
        track = part->GetTrack(1);
        lanes = std::make_unique<CMidiControllers>(host, &doc.root);
        host.view = lanes.get();
        lanes->OnInitialUpdate();
        // The lane exactly 128 pixels high: one value unit a pixel.
        host.client = {0, 0, 700, lanes->GetRulerHeight() + CMidiControllers::kLaneUnits};
        lanes->SetPart(part);
        lanes->OnUpdate(qvmidiview::kUpdateAll, nullptr);
    }
    // Both indices count from zero; track 0 is the conductor track, which receives the tempo
    // events.
    CMidiMeasure* Measure(int system, int track) const { return part->GetSystem(system)->GetMeasureSlot(track); }
    // The client point of an absolute tick at a value-space height.
    TPoint At(int tick, int y) const { return lanes->TickToClient(tick, y); }
    // Plays a whole drag in the order a window would deliver it. Tests of a plain click make the
    // same calls without the mouse move.
    void Stroke(TPoint from, TPoint to) {
        lanes->OnSetCursor(from.x, from.y);
        lanes->OnLButtonDown(from.x, from.y);
        lanes->TrackMouse(1, to.x, to.y);
        lanes->OnLButtonUp(to.x, to.y);
    }
    // The labels of the lane's scale, right-aligned in the header column.
    std::vector<std::string> ScaleLabels(const CRecordingDC& dc) const {
        std::vector<std::string> texts;
        // The first argument is the x position; text drawn at another x is not a scale label.
        for (const TDcCall& call : dc.CallsNamed("TextOut"))
            if (call.args[0] == lanes->GetHeaderWidth() - 5) texts.push_back(call.text);
        return texts;
    }

    qvtest::TUndoDocument doc;
    qvtest::TFakeMidiViewHost host;
    CMidiPart* part = nullptr;
    CMidiTrack* track = nullptr;
    // Declared last, so the view is destroyed before the host and the document it was given.
    std::unique_ptr<CMidiControllers> lanes;
};

TEST(MidiControllersScale, LabelsStandAtLeastFifteenPixelsApart) {
    struct TCase {
        int min, max, height, step;
    } const cases[] = {
        {0, 128, 40, 50},     // ceiling of 128 / 40 x 15 = 48
        {20, 300, 400, 20},   // 10.5 -> 11
        {0, 128, 1920, 1},
        {0, 128, 10, 100},    // nothing is wide enough: 100
        {0, 128, 0, 100},
    };
    // The step is the first round number not below (max - min) / height × 15, so 48 becomes 50 and
    // 11 becomes 20. A height of zero gives the largest step, 100.
    for (const TCase& c : cases)
        EXPECT_EQ(CMidiControllers::ScaleStep(c.min, c.max, c.height), c.step) << c.min << ".." << c.max << " over " << c.height;
}

TEST(MidiControllersScale, TempoValueSpaceRunsFrom300AtTheTopTo20AtTheBottom) {
    EXPECT_EQ(CMidiControllers::TempoToY(20), 127);
    EXPECT_EQ(CMidiControllers::TempoToY(300), 0);
    // The 280 tempos spread over 127 units: 120 lies 180 / 280 × 127 = 81.6 below the top and is
    // placed at 82. In the other direction height 64 is 158.9, cut to 158, so a round trip need
    // not return the same tempo.
    EXPECT_EQ(CMidiControllers::TempoToY(120), 82);
    EXPECT_EQ(CMidiControllers::YToTempo(64), 158);
    EXPECT_EQ(CMidiControllers::YToTempo(127), 20);
}

TEST(MidiControllersScale, TheChooserOffersVelocityTempoAndControllersOneTo127) {
    EXPECT_EQ(CMidiControllers::kLaneCount, 129);
    EXPECT_EQ(CMidiControllers::LaneData(0), 255);
    EXPECT_EQ(CMidiControllers::LaneName(0), "VELOCITY");
    // Velocity and tempo use 255 and 254, outside the controller range of 0 to 127, so one number
    // tells the lane kinds apart. Controller 0 has no lane: index 1 is tempo and index 2 is
    // controller 1.
    EXPECT_EQ(CMidiControllers::LaneData(1), 254);
    EXPECT_EQ(CMidiControllers::LaneName(1), "TEMPO");
    EXPECT_EQ(CMidiControllers::LaneData(kVolume + 1), kVolume);
    EXPECT_EQ(CMidiControllers::LaneName(kVolume + 1), "  7 - Volume");
    EXPECT_EQ(CMidiControllers::LaneName(65), " 64 - Damper pedal");
    EXPECT_EQ(CMidiControllers::LaneName(128), "127 - Poly Mode On");
}

TEST_F(MidiControllersTest, TheLaneFillsTheWindowAndFollowsTheTrackOfThePart) {
    EXPECT_EQ(lanes->GetTrack(), track);
    EXPECT_EQ(host.title, track->GetDisplayName(false));
    EXPECT_DOUBLE_EQ(lanes->GetVertZoom(), 1.0);
    host.client.bottom = lanes->GetRulerHeight() + 256;
    // A new client size takes effect through this call: 256 pixels for 128 units give a zoom of 2.
    lanes->UpdateExtent();
    EXPECT_DOUBLE_EQ(lanes->GetVertZoom(), 2.0);
    EXPECT_EQ(host.contentHeight, 256);
}

TEST_F(MidiControllersTest, TheTempoLaneWithoutEventsIsAnOrangeLineAt120OnAScaleFrom20To300) {
    lanes->SetLane(CMidiControllers::kLaneTempo);
    // One carried value per measure; 120 stands in when no tempo event has come before.
    EXPECT_EQ(lanes->GetCarries(), (std::vector<int>{120, 120, 120, 120}));
    CRecordingDC dc(host.client);
    lanes->OnDraw(dc);
    // 128 pixels for 280 beats: labels 50 apart.
    EXPECT_EQ(ScaleLabels(dc), (std::vector<std::string>{"50", "100", "150", "200", "250"}));
    const int level = lanes->GetRulerHeight() + CMidiControllers::TempoToY(120);
    // One thick line per measure is expected; the second argument of LineTo is the height it ends
    // at.
    int orangeAtLevel = 0;
    for (const TDcCall& call : dc.CallsNamed("LineTo"))
        orangeAtLevel += call.pen.colour == CMidiControllers::kLevelColour && call.pen.width == 3 && call.args[1] == level;
    EXPECT_EQ(orangeAtLevel, 4);
}

TEST_F(MidiControllersTest, ControllerStepsCarryTheirLastValueIntoTheFollowingMeasures) {
    // Values are stored in 14 bits with the coarse value in the upper seven, hence the shift. The
    // pan event between the two volume events must not show up in the volume lane.
    qvtest::AddControl(Measure(1, 1), 0, kVolume, 100 << 7);
    qvtest::AddControl(Measure(1, 1), 240, kVolume, 50 << 7);
    qvtest::AddControl(Measure(1, 1), 120, kPan, 10 << 7);
    lanes->SetLane(kVolume + 1);
    // The first measure has no volume event and shows the starting level of 85; from the second
    // on, the last value, 50, is carried.
    EXPECT_EQ(lanes->GetCarries(), (std::vector<int>{85, 50, 50, 50}));
    const auto& elements = lanes->GetRows()[0][1]->GetRects();
    ASSERT_EQ(elements.size(), 2u);
    // Each step runs from the event before to this one, at the level before it.
    EXPECT_EQ(elements[0]->GetRect(), (TRect{0, 127 - 85, 0, 127 - 85}));
    // The last event at 240 closes a step at level 100, the value set at tick 0; its own 50
    // appears only in the carried value.
    EXPECT_EQ(elements[1]->GetRect(), (TRect{0, 127 - 100, 240, 127 - 100}));
}

TEST_F(MidiControllersTest, AClickInTheTempoLaneSetsATempoAtTheClickedTickAsOneStep) {
    lanes->SetLane(CMidiControllers::kLaneTempo);
    const std::string before = qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root));
    // Tick 120 of the second measure; height 64 reads as tempo 158.
    const TPoint at = At(480 + 120, 64);
    lanes->OnSetCursor(at.x, at.y);
    lanes->OnLButtonDown(at.x, at.y);
    lanes->OnLButtonUp(at.x, at.y);
    const CMidiMeasure* conductor = Measure(1, 0);
    ASSERT_EQ(conductor->GetEventCount(), 1);
    const auto* tempo = dynamic_cast<const CMidiTempo*>(conductor->GetEvent(0));
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->GetOriginalTime(), 120);
    // The event stores microseconds per quarter note, so 158 becomes 379746 after integer
    // division.
    EXPECT_EQ(tempo->GetTempo(), 60000000 / 158);
    EXPECT_EQ(lanes->GetCarries(), (std::vector<int>{120, 158, 158, 158}));
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), kStepEditTempo);
    ASSERT_TRUE(doc.history.Undo());
    // End-of-track events are left out of both descriptions, so only the other content has to
    // match after the undo.
    EXPECT_EQ(qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)), before);
}

TEST_F(MidiControllersTest, DrawingACoarseControllerStoresFourteenBitsAndLeavesOtherControllers) {
    struct TCase {
        const char* name;
        bool existing;
    } const cases[] = {{"a new control change", false}, {"the one at the tick changed", true}};
    for (const TCase& c : cases) {
        CMidiMeasure* measure = Measure(2, 1);
        // Pan sits on the very tick that is clicked, so an edit that matched by time alone would
        // change it.
        const CMidiControlEvent* pan = qvtest::AddControl(measure, 120, kPan, 30 << 7);
        if (c.existing) qvtest::AddControl(measure, 120, kVolume, 10 << 7, nullptr, doc.NextObjectId());
        lanes->SetLane(kVolume + 1);
        const TPoint at = At(960 + 120, 127 - 100);
        lanes->OnSetCursor(at.x, at.y);
        lanes->OnLButtonDown(at.x, at.y);
        lanes->OnLButtonUp(at.x, at.y);
        std::vector<const CMidiControlEvent*> volumes;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const auto* control = dynamic_cast<const CMidiControlEvent*>(measure->GetEvent(i));
            if (control != nullptr && control->GetController() == kVolume) volumes.push_back(control);
        }
        // Exactly one volume event in both cases: an existing one is changed, not joined by a
        // second at the same tick.
        ASSERT_EQ(volumes.size(), 1u) << c.name;
        // The click at value 100 is stored as 100 << 7 = 12800.
        EXPECT_EQ(volumes[0]->GetValue(), 12800) << c.name;
        EXPECT_EQ(volumes[0]->GetOriginalTime(), 120) << c.name;
        EXPECT_EQ(pan->GetValue(), 30 << 7) << c.name;
        ASSERT_EQ(doc.history.CountUndoable(), 1) << c.name;
        EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), kStepChangeControllerValue);
        doc.history.Undo();
        // The history and the measure are emptied so that the next case starts clean and again
        // counts a single step.
        doc.history.Clear();
        while (measure->GetEventCount() > 0) measure->RemoveEvent(measure->GetEvent(0));
    }
}

TEST_F(MidiControllersTest, AVelocityStrokeSetsTheBarsUnderItAlongTheLineAndUndoesWhole) {
    // No lane is chosen here: the view starts in the velocity lane.
    std::vector<CMidiNote*> notes;
    for (const int tick : {0, 120, 240, 360}) {
        notes.push_back(qvtest::AddNote(Measure(1, 1), tick, 60, 60, nullptr, doc.NextObjectId()));
        notes.back()->SetVelocities(64, 64, false);
    }
    // The notes went straight into the model, so the view has to be told before it can be drawn
    // on.
    lanes->OnUpdate(qvmidiview::kUpdateAll, nullptr);
    // From velocity 100 over the first note to 40 over the fourth (past it at 780).
    Stroke(At(480, 127 - 100), At(780, 127 - 40));
    std::vector<int> velocities;
    for (const CMidiNote* note : notes) velocities.push_back(note->GetOriginalVelocity());
    // The line falls 60 over 300 ticks. The notes at 480, 600 and 720 get 100, 76 and 52; the one
    // at 840 lies beyond the end of the stroke at 780 and keeps 64.
    EXPECT_EQ(velocities, (std::vector<int>{100, 76, 52, 64}));
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), kStepChangeNoteVelocity);
    doc.history.Undo();
    for (const CMidiNote* note : notes) EXPECT_EQ(note->GetOriginalVelocity(), 64);
}

TEST_F(MidiControllersTest, PerformedValuesAndAWindowClosedInADragLeaveNoEditOpen) {
    lanes->SetLane(kVolume + 1);
    // Performed values are for viewing only: the whole stroke passes without an event or an undo
    // step.
    lanes->SetValueMode(qvmidiview::kPerformedValues);
    Stroke(At(600, 20), At(700, 20));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_EQ(Measure(1, 1)->GetEventCount(), 0);

    lanes->SetValueMode(qvmidiview::kWrittenValues);
    const TPoint at = At(600, 20);
    lanes->OnSetCursor(at.x, at.y);
    lanes->OnLButtonDown(at.x, at.y);
    // The button press alone opens the transaction, so a drag cut short has to close it.
    EXPECT_TRUE(doc.transaction.IsOpen());
    lanes->AbandonDrag();
    EXPECT_FALSE(doc.transaction.IsOpen());
    EXPECT_FALSE(lanes->IsDragging());
    // Abandoning the drag does not roll it back: what the press changed stays as one undoable
    // step.
    EXPECT_EQ(doc.history.CountUndoable(), 1);
}

}  // namespace
