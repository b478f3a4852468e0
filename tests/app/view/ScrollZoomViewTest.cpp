#include <gtest/gtest.h>

#include <cmath>

#include "app/view/SelectionSet.h"
#include "tests/app/view/ViewTestSupport.h"

namespace {

using qvtest::CFixedZoomView;
using ScrollViewTest = qvtest::ProgramSandbox;
using ZoomViewTest = qvtest::ProgramSandbox;

constexpr unsigned Vertical(unsigned code) { return (code << 8) | 0xFFu; }

// A document far taller than 16-bit scroll positions scrolls with a scale: bar positions stay in
// range and one line or page moves scale × line or page size pixels.
TEST_F(ScrollViewTest, ATallDocumentScrollsWithAScale) {
    CScrView view;
    view.resize(400, 420);
    const TRect client = view.GetClientRect();
    view.SetScrollSizes(300, 40000, 10, 10);
    const int range = 40000 - client.Height();
    EXPECT_EQ(view.GetScale(1), range / 32760 + 1);
    EXPECT_EQ(view.GetScale(1), 2);
    EXPECT_EQ(view.GetBarMaximum(1), range / 2);
    // A document narrower than the client does not scroll that way.
    EXPECT_EQ(view.GetBarMaximum(0), 0);
    EXPECT_FALSE(view.OnScroll(0xFF00u | CScrView::kLineDown, 0, true));
    EXPECT_TRUE(view.OnScroll(Vertical(CScrView::kLineDown), 0, true));
    EXPECT_EQ(view.GetScrollPosition().y, 20);
    EXPECT_TRUE(view.OnScroll(Vertical(CScrView::kPageDown), 0, true));
    EXPECT_EQ(view.GetScrollPosition().y, 20 + 2 * view.GetPageSize().cy);
}

// Each scroll code moves from the current position and stops at both ends.
TEST_F(ScrollViewTest, ScrollCodesMoveAndStopAtTheEnds) {
    CScrView view;
    view.resize(400, 420);
    view.SetScrollSizes(300, 5000, 10, 36);
    const int page = view.GetPageSize().cy;
    const int bottom = view.GetMaxScrollPos(1);
    struct TCase {
        unsigned code;
        int position;
        int start;
        int expected;
    };
    const TCase cases[] = {
        {CScrView::kLineDown, 0, 100, 136},
        {CScrView::kLineUp, 0, 100, 64},
        {CScrView::kLineUp, 0, 20, 0},
        {CScrView::kPageDown, 0, 100, 100 + page},
        {CScrView::kPageUp, 0, 100, 0},
        {CScrView::kThumbTrack, 777, 100, 777},
        {CScrView::kTop, 0, 900, 0},
        {CScrView::kBottom, 0, 0, bottom},
        {CScrView::kThumbPosition, 500, 300, 300},
    };
    for (const TCase& c : cases) {
        view.ScrollVert(CScrView::kThumbTrack, c.start);
        ASSERT_EQ(view.GetScrollPosition().y, std::min(c.start, bottom));
        view.OnScroll(Vertical(c.code), c.position, true);
        EXPECT_EQ(view.GetScrollPosition().y, c.expected) << "code " << c.code;
    }
}

// A resize keeps the scroll position in pixels while it is still within range.
TEST_F(ScrollViewTest, AResizeKeepsThePosition) {
    CScrView view;
    view.resize(400, 420);
    view.SetScrollSizes(3000, 5000, 10, 10);
    view.ScrollTo(700, 1200);
    view.resize(500, 300);
    EXPECT_EQ(view.GetScrollPosition().x, 700);
    EXPECT_EQ(view.GetScrollPosition().y, 1200);
}

// The wheel scrolls one line per message whatever its delta; with Ctrl it zooms one step.
TEST_F(ZoomViewTest, TheWheelScrollsOneLineOrZoomsOneStep) {
    CFixedZoomView view(30000, 90000);
    view.SetZoom(1.0);
    view.OnUpdate(nullptr, 0, nullptr);
    for (const int delta : {120, 960}) {
        view.ScrollVert(CScrView::kThumbTrack, 200);
        view.OnMouseWheel(false, -delta);
        EXPECT_EQ(view.GetScrollPosition().y, 236);
        view.OnMouseWheel(false, delta);
        EXPECT_EQ(view.GetScrollPosition().y, 200);
    }
    view.OnMouseWheel(true, 1);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0 * CScrollZoomView::kZoomStep);
    view.OnMouseWheel(true, -960);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
}

// The zoom stays within its limits.
TEST_F(ZoomViewTest, TheZoomIsClamped) {
    CFixedZoomView view(30000, 90000);
    const std::pair<double, double> cases[] = {
        {20, 14.11111111111111}, {0.1, 0.2160763888888889}, {2.5, 2.5}};
    for (const auto& [asked, stored] : cases) {
        view.SetZoom(asked);
        EXPECT_DOUBLE_EQ(view.GetZoom(), stored);
    }
}

// Four steps in double the zoom and keep the point at the client centre where it was.
TEST_F(ZoomViewTest, FourStepsDoubleTheZoomAboutTheCentre) {
    CFixedZoomView view(60000, 90000);
    view.SetZoom(1.0);
    view.OnUpdate(nullptr, 0, nullptr);
    view.ScrollTo(150, 300);
    const TPoint before = view.GetClientCentre(false);
    for (int i = 0; i < 4; ++i) view.ZoomIn();
    EXPECT_NEAR(view.GetZoom(), 2.0, 1e-12);
    // Within the truncation of four steps: under three pixels at the first zoom.
    const TPoint after = view.GetClientCentre(false);
    EXPECT_NEAR(after.x, before.x, 300);
    EXPECT_NEAR(after.y, before.y, 300);
    for (int i = 0; i < 4; ++i) view.ZoomOut();
    EXPECT_NEAR(view.GetZoom(), 1.0, 1e-12);
}

// The presets divide the percentage by the screen factor: 4.3 inches of calibration make about
// 90.09, and "100%" a zoom of about 1.11. Centimetres use 72 / 2.54; other units have no factor and
// every preset clamps to the largest zoom.
TEST_F(ZoomViewTest, PresetsFollowTheScreenFactor) {
    CFixedZoomView view(60000, 90000);
    EXPECT_NEAR(CScrollZoomView::GetScreenZoomFactor(), 4.3 * 0.291 * 72, 1e-9);
    EXPECT_NEAR(CScrollZoomView::GetScreenZoomFactor(), 90.09, 0.01);
    view.OnZoomCommand(CScrollZoomView::kCmdZoom100);
    EXPECT_NEAR(view.GetZoom(), 1.11, 0.005);
    EXPECT_EQ(static_cast<int>(std::ceil(view.GetDisplayZoom())), 100);
    view.OnZoomCommand(CScrollZoomView::kCmdZoom50);
    EXPECT_EQ(static_cast<int>(std::ceil(view.GetDisplayZoom())), 50);

    SetPageUnits(1);
    EXPECT_NEAR(CScrollZoomView::GetScreenZoomFactor(), 4.3 * 72 / 2.54, 1e-9);
    SetPageUnits(2);
    EXPECT_EQ(CScrollZoomView::GetScreenZoomFactor(), 0.0);
    view.OnZoomCommand(CScrollZoomView::kCmdZoom50);
    EXPECT_DOUBLE_EQ(view.GetZoom(), CScrollZoomView::kMaxZoom);
}

// The preset that shows is marked; presets outside the zoom limits are disabled; fitting is always
// offered.
TEST_F(ZoomViewTest, PresetCommandsAreMarkedAndEnabledByTheLimits) {
    CFixedZoomView view(60000, 90000);
    view.OnZoomCommand(CScrollZoomView::kCmdZoom100);
    struct TCase {
        int id;
        bool enabled;
        bool checked;
    };
    // k × 0.216 is about 19.5 and k × 14.1 about 1271.
    const TCase cases[] = {
        {40270, false, false},  // 8 %
        {40274, false, false},  // 16 %
        {40275, true, false},   // 20 %
        {40279, true, true},    // 100 %
        {40282, true, false},   // 800 %
        {40283, false, false},  // 1600 %
        {40284, true, false},   // fit width
        {40285, true, false},   // fit height
    };
    for (const TCase& c : cases) {
        CCmdUI ui(c.id);
        view.OnUpdateZoomCommand(ui);
        EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.id;
        EXPECT_EQ(ui.IsChecked(), c.checked) << c.id;
    }
}

// A zoom rectangle of at most 40 pixels each way zooms in by the square root of 2 about its centre;
// a larger one fits the smaller of its two scales into the view.
TEST_F(ZoomViewTest, ZoomToARectangle) {
    CFixedZoomView view(60000, 90000);
    view.SetZoom(1.0);
    view.OnUpdate(nullptr, 0, nullptr);
    CSelectionRect small;
    small.Start(TViewPoint::FromPixels(100, 100, 1.0));
    small.MoveTo(TViewPoint::FromPixels(140, 140, 1.0));
    view.ZoomToRect(small, 0);
    EXPECT_NEAR(view.GetZoom(), std::sqrt(2.0), 1e-12);

    view.SetZoom(1.0);
    CSelectionRect large;
    large.Start(TViewPoint::FromPixels(0, 0, 1.0));
    large.MoveTo(TViewPoint::FromPixels(200, 50, 1.0));
    view.ZoomToRect(large, 0);
    const TRect client = view.GetClientRect();
    const double width = client.Width() - view.GetLeftRulerWidth();
    const double height = client.Height() - view.GetTopRulerHeight();
    EXPECT_NEAR(view.GetZoom(), std::min(100.0 * height / 5000, 100.0 * width / 20000), 1e-9);
}

}  // namespace
