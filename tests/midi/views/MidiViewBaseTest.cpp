/*
 * Runs CMidiViewBase through a small concrete subclass, over a fake document and a fake host, to
 * check layout, coordinate conversion, snapping, mouse handling and the response to update hints.
 * The subclass supplies only the row geometry and the event bars, while the fake host records
 * content size, scroll, cursor and messages for the tests to read back. Expected pixels follow
 * from the zoom, which a test sets itself or leaves at its starting 0.175 by 0.25, and from a
 * header 50 pixels wide and a ruler 20 pixels high. Mouse tests call the handlers directly, in the
 * order a real gesture would.
 */
#include <gtest/gtest.h>

#include <memory>

#include "midi/views/MidiViewBase.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

// Two rows, one per track after the fixed one, each event a bar of its duration.
class TTwoRowView : public CMidiViewBase {
public:
    using CMidiViewBase::CMidiViewBase;
    // Without a part there are no rows, so GetRowMeasure has nothing to be asked for.
    int GetRowEnd() const override { return GetPart() != nullptr ? 2 : 0; }
    int GetLabelHeight() const override { return 128; }
    int GetRowHeight(int) const override { return 256; }
    // Slot 0 belongs to the fixed track, so row 0 reads slot 1 and row 1 reads slot 2.
    const CMidiMeasure* GetRowMeasure(const CMidiSystem* system, int row) const override {
        return system->GetMeasureSlot(row + 1);
    }
    // Bars are added in coordinates local to the measure's rectangle: a note at tick 120 of the
    // measure starting at 480 is added at 120, and its bounds then read 600.
    void BuildMeasureRects(CMidiMeasureRect& rect, const CMidiMeasure& measure, int) override {
        // Zero when the rectangle starts with its measure; otherwise the number of ticks of the
        // measure that lie left of the rectangle.
        const int offset = rect.GetRect().left - measure.GetSystem()->GetStartTick();
        for (int i = 0; i < measure.GetEventCount(); ++i) {
            auto* note = dynamic_cast<CMidiNote*>(measure.GetEvent(i));
            if (note == nullptr) continue;
            const int t = note->GetOriginalTime() - offset;
            // Only the start decides: a note starting exactly at the right edge is left out, while
            // one starting inside keeps its full duration even if that passes the edge.
            if (t < 0 || t >= rect.GetRect().Width()) continue;
            rect.Add(std::make_unique<CMidiRect>(TRect{t, 64, t + note->GetOriginalDuration(), 192}, note));
        }
    }
};

// A part of two rows and four measures of 480 ticks. The first note covers ticks 600 to 840 in row
// 0, the second 960 to 1440 in row 1.
class MidiViewBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        part = qvtest::MakePlainPart(doc.root, 2, 4);
        first = qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(1), 120, 240, 60);
        second = qvtest::AddNote(part->GetSystem(2)->GetMeasureSlot(2), 0, 480, 64);
        // The notes are already in place here, so the layout made by the initial update has bars
        // for them.
        view = std::make_unique<TTwoRowView>(host, &doc.root);
        view->OnInitialUpdate();
    }
    // The view is declared last and so destroyed first, while the document and host it was given
    // still exist.
    qvtest::TFakeDocument doc;
    qvtest::TFakeMidiViewHost host;
    CMidiPart* part = nullptr;
    CMidiNote* first = nullptr;
    CMidiNote* second = nullptr;
    std::unique_ptr<TTwoRowView> view;
};

TEST_F(MidiViewBaseTest, MarginsAndZoomsStayInTheirBounds) {
    view->SetRulerHeight(3);
    view->SetHeaderWidth(3);
    EXPECT_EQ(view->GetRulerHeight(), 5);
    EXPECT_EQ(view->GetHeaderWidth(), 5);
    for (int i = 0; i < 20; ++i) view->ZoomIn();
    EXPECT_DOUBLE_EQ(view->GetHorzZoom(), 400.0);
    EXPECT_DOUBLE_EQ(view->GetVertZoom(), 100.0);
    // Zooming out starts from the upper limits, a factor of 40000 above the lower one horizontally
    // and 1000 vertically, hence more steps than on the way in.
    for (int i = 0; i < 40; ++i) view->ZoomOut();
    EXPECT_DOUBLE_EQ(view->GetHorzZoom(), 0.01);
    EXPECT_DOUBLE_EQ(view->GetVertZoom(), 0.1);
}

TEST_F(MidiViewBaseTest, LayoutMakesAMeasureRectanglePerRowAndMeasure) {
    const auto& rows = view->GetRows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 4u);
    // Measure index 2 starts at 2 * 480 = 960, and row 1 starts at 256 units.
    EXPECT_EQ(rows[1][2]->GetRect(), (TRect{960, 256, 1440, 512}));
    ASSERT_NE(view->GetEventRect(first), nullptr);
    EXPECT_EQ(view->GetEventRect(first)->GetBounds(), (TRect{600, 64, 840, 192}));
    // The extent: four measures of 480 ticks, two rows of 256 units.
    EXPECT_EQ(host.contentWidth, static_cast<int>(1920 * 0.175));
    EXPECT_EQ(host.contentHeight, 128);
    EXPECT_EQ(host.title, part->GetDisplayName(false));
}

TEST_F(MidiViewBaseTest, ClientAndModelCoordinatesConvertBothWays) {
    view->SetZoom(0.5, 1.0);
    host.ScrollTo(100, 40);
    ASSERT_EQ(host.scroll, (TPoint{100, 40}));
    EXPECT_EQ(view->TickToClient(600, 300), (TPoint{300 + 50 - 100, 300 + 20 - 40}));
    // The way back undoes header, scroll and zoom: (250 - 50 + 100) / 0.5 = 600.
    EXPECT_EQ(view->ClientToModel(250, 280), (TPoint{600, 300}));
}

TEST_F(MidiViewBaseTest, SnapRoundsToTheGridOrKeepsTheNearerValue) {
    // The grids in the table rest on this: an eighth is 60 ticks, an eighth triplet 40.
    ASSERT_EQ(doc.root.GetTicksPerQuarter(), 120);
    struct TCase {
        int command, tick, keep, expected;
    } const cases[] = {
        {22401, 91, 0, 91},   // Nothing
        {22404, 91, 0, 120},  // Eighth: 91 mod 60 = 31 > 30, upward
        {22404, 90, 0, 60},   // 30 is not above half, downward
        {22404, 91, 100, 100},  // the kept value is nearer than 120
        {22406, 170, 0, 120},  // Quarter
        {22405, 59, 0, 40},   // Eighth triplet: 40 ticks
    };
    for (const TCase& c : cases) {
        doc.root.SetSnapCommand(c.command);
        EXPECT_EQ(view->Snap(c.tick, c.keep), c.expected) << c.command << " " << c.tick;
    }
}

TEST_F(MidiViewBaseTest, ClickInTheRulerMovesThePlayStartAndDeselects) {
    // Snapping is off so that tick 400 survives; a grid of eighths would make it 420.
    doc.root.SetSnapCommand(22401);
    second->Select();
    // Tick 400 lies at 50 + 70 = 120 pixels; the ruler is the top 20 pixels.
    view->OnLButtonDown(120, 10);
    view->OnLButtonUp(120, 10);
    EXPECT_EQ(doc.root.GetPlayStart(), 400);
    EXPECT_FALSE(second->IsSelected());
    // The play start is announced through one host channel and the cleared selection through the
    // other.
    EXPECT_EQ(host.notified, (std::vector<int32_t>{qvmidiview::kUpdatePlayStart}));
    EXPECT_EQ(host.updates, (std::vector<int32_t>{qvmidiview::kUpdateSelection}));
}

TEST_F(MidiViewBaseTest, RubberBandSelectsTheEventsItMeets) {
    doc.root.SetSnapCommand(22401);
    view->SetZoom(0.5, 0.5);
    // The first note: ticks 600..840 of row 0 (units 64..192) = pixels 300..420, 32..96.
    const TPoint a = view->TickToClient(700, 100);
    const TPoint b = view->TickToClient(1000, 120);
    // The press lies inside the first note, but no OnSetCursor came before it, and a band is
    // expected rather than a move of the note.
    view->OnLButtonDown(a.x, a.y);
    view->TrackMouse(0, b.x, b.y);
    view->OnLButtonUp(b.x, b.y);
    EXPECT_TRUE(first->IsSelected());
    // The band's ticks 700 to 1000 do overlap this note's, but its units 100 to 120 stay within
    // row 0.
    EXPECT_FALSE(second->IsSelected());
    // The play start ends at the selected note's start, not at the pressed tick 700.
    EXPECT_EQ(doc.root.GetPlayStart(), 600);
}

TEST_F(MidiViewBaseTest, HoverFindsTheEventAndItsEdge) {
    view->SetZoom(1.0, 0.5);
    const TPoint body = view->TickToClient(700, 128);
    view->OnSetCursor(body.x, body.y);
    ASSERT_NE(view->GetHotRect(), nullptr);
    EXPECT_EQ(view->GetHotRect()->GetEvent(), first);
    EXPECT_EQ(view->GetEdgeCode(), 15);
    EXPECT_EQ(host.cursor, EMidiCursor::kSizeAll);
    // The last tick inside the note, whose range ends before 840.
    const TPoint right = view->TickToClient(839, 128);
    view->OnSetCursor(right.x, right.y);
    EXPECT_EQ(view->GetEdgeCode(), 4);
    EXPECT_EQ(host.cursor, EMidiCursor::kSizeWE);
    // Moving within the same note does not count it a second time.
    EXPECT_EQ(view->GetHotRect()->GetHoverCount(), 1);
    // At this zoom the note's bar spans client y 52 to 116, so 300 is well off it.
    view->OnSetCursor(body.x, 300);
    EXPECT_EQ(view->GetHotRect(), nullptr);
    EXPECT_EQ(view->GetEventRect(first)->GetHoverCount(), 0);
    // Leaving the window darkens the lit note.
    view->OnSetCursor(body.x, body.y);
    ASSERT_EQ(view->GetEventRect(first)->GetHoverCount(), 1);
    view->OnMouseLeave();
    EXPECT_EQ(view->GetHotRect(), nullptr);
    EXPECT_EQ(view->GetEventRect(first)->GetHoverCount(), 0);
}

TEST_F(MidiViewBaseTest, RulerNumbersMeasuresPastTheEndOfThePart) {
    host.client = {0, 0, 50 + 800, 400};
    view->SetZoom(0.25, 0.5);  // a measure is 120 pixels: four measures, then cells up to 800
    CRecordingDC dc;
    view->OnDraw(dc);
    std::vector<std::string> numbers;
    for (const TDcCall& call : dc.CallsNamed("TextOut")) numbers.push_back(call.text);
    // The four measures take 480 of the 800 pixels; cells 5 and 6 follow whole, and cell 7 starts
    // at 720 and is cut off.
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(MidiViewBaseTest, PartRemovalSwitchesToAnotherPartOrClosesTheFrame) {
    CMidiPart* other = qvtest::MakePlainPart(doc.root, 1, 1);
    const CMidiPartRemoveHint forOther(CMidiHint::kPartRemoving, other, other->GetId());
    view->OnUpdate(CMidiHint::kPartRemoving, &forOther);
    EXPECT_EQ(view->GetPart(), part);
    const CMidiPartRemoveHint forShown(CMidiHint::kPartRemoving, part, part->GetId());
    view->OnUpdate(CMidiHint::kPartRemoving, &forShown);
    EXPECT_EQ(view->GetPart(), other);
    EXPECT_FALSE(host.closed);
    // The hints alone leave the root unchanged, so the first part has to be really removed before
    // the last hint can find no other part to show.
    auto removed = doc.root.RemovePart(part, false);
    const CMidiPartRemoveHint last(CMidiHint::kPartRemoving, other, other->GetId());
    view->OnUpdate(CMidiHint::kPartRemoving, &last);
    EXPECT_TRUE(host.closed);
    EXPECT_EQ(view->GetPart(), nullptr);
}

TEST_F(MidiViewBaseTest, DraggingARowBorderRescalesTheRows) {
    view->SetZoom(1.0, 0.5);
    // The bottom of row 0 is at 20 + 128 pixels in the header column.
    view->OnSetCursor(10, 148);
    ASSERT_EQ(view->GetRowLineIndex(), 1);
    view->OnLButtonDown(10, 148);
    view->OnLButtonUp(10, 148 + 64);
    // Row 0 grows by 128 units to 384: the zoom grows by half.
    EXPECT_DOUBLE_EQ(view->GetVertZoom(), 0.75);
    view->OnSetCursor(50, 19);
    EXPECT_EQ(view->GetRowLineIndex(), 0);
    view->OnLButtonDown(50, 19);
    view->OnLButtonUp(50, 29);
    // The distance dragged is added, 20 + 10 = 30; the height is not taken from the release point,
    // 29.
    EXPECT_EQ(view->GetRulerHeight(), 30);
}

TEST_F(MidiViewBaseTest, ZoomModeClicksZoomAndADraggedRectangleFillsTheView) {
    host.zoomMode = true;
    view->SetZoom(1.0, 0.5);
    // Converted before the click, because zooming and scrolling change what this pixel stands for.
    const TPoint model = view->ClientToModel(305, 104);
    // A click, or a drag of 5 pixels or less, zooms in by 1.5 about the point.
    view->OnLButtonDown(300, 100);
    view->TrackMouse(1, 305, 104);
    view->OnLButtonUp(305, 104);
    EXPECT_DOUBLE_EQ(view->GetHorzZoom(), 1.5);
    EXPECT_DOUBLE_EQ(view->GetVertZoom(), 0.75);
    EXPECT_EQ(host.notified, std::vector<int32_t>{});  // the play start stays
    // The point clicked comes to the data area's middle.
    const TRect data = view->GetDataArea();
    // The tolerance of 2 pixels leaves room for rounding to whole ticks and pixels.
    EXPECT_NEAR(view->TickToClient(model.x, 0).x, (data.left + data.right) / 2, 2);
    // A right click zooms out again.
    view->OnRButtonUp(300, 100);
    EXPECT_DOUBLE_EQ(view->GetHorzZoom(), 1.0);
    // A click in the ruler leaves the vertical zoom.
    view->OnLButtonDown(300, 10);
    view->OnLButtonUp(300, 10);
    EXPECT_DOUBLE_EQ(view->GetHorzZoom(), 1.5);
    EXPECT_DOUBLE_EQ(view->GetVertZoom(), 0.5);
    // A rectangle: its 480 ticks fill the 550 pixels of the data area.
    view->SetZoom(0.5, 0.5);
    const TPoint a = view->TickToClient(480, 0);
    const TPoint b = view->TickToClient(960, 128);
    view->OnLButtonDown(a.x, a.y);
    view->TrackMouse(1, b.x, b.y);
    view->OnLButtonUp(b.x, b.y);
    EXPECT_NEAR(view->GetHorzZoom(), 550.0 / 480, 0.01);
    // Likewise the rectangle's 128 units fill the data area's 380 pixels of height.
    EXPECT_NEAR(view->GetVertZoom(), 380.0 / 128, 0.05);
}

TEST_F(MidiViewBaseTest, PlayHintsLightTheNoteAndFollowThePosition) {
    const CPlayHighlight on(first, nullptr, true);
    view->OnUpdate(CPlayHighlight::kCode, &on);
    EXPECT_EQ(view->GetEventRect(first)->GetHoverCount(), 1);
    const CPlayHighlight off(first, nullptr, false);
    view->OnUpdate(CPlayHighlight::kCode, &off);
    EXPECT_EQ(view->GetEventRect(first)->GetHoverCount(), 0);
    // A running position beyond the window pages on: the tick stands at the data area's left edge.
    view->SetZoom(1.0, 0.5);
    const CPlayTimeHint running(&doc.root, {1000}, 1000, true, false, true);
    view->OnUpdate(CPlayTimeHint::kCode, &running);
    EXPECT_EQ(view->GetPlayCursorTick(), 1000);
    // With a horizontal zoom of 1.0, scroll pixels equal ticks.
    EXPECT_EQ(host.scroll.x, 1000);
    // A synchronising view elsewhere scrolls this one to its tick, for this part only.
    const CSynchronizeHint other(part->GetPartIndex() + 1, 200);
    view->OnUpdate(qvmidiview::kUpdateSynchronize, &other);
    EXPECT_EQ(host.scroll.x, 1000);
    const CSynchronizeHint sync(part->GetPartIndex(), 200);
    view->OnUpdate(qvmidiview::kUpdateSynchronize, &sync);
    EXPECT_EQ(host.scroll.x, 200);
    // Playback ended: the cursor goes.
    view->OnUpdate(qvmidiview::kUpdatePlaybackEnded, nullptr);
    // -1 means that no play cursor is shown.
    EXPECT_EQ(view->GetPlayCursorTick(), -1);
}

}  // namespace
