// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "tests/app/view/ScoreViewFixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

#include <cmath>
#include <string>

#include "app/frames/MenuResource.h"
#include "tests/app/view/ViewTestSupport.h"

namespace {

using qvtest::CFixedZoomView;
using ScrollBarTest = qvtest::ProgramSandbox;
using WheelZoomTest = qvtest::ProgramSandbox;
using ZoomMarkTest = qvtest::ProgramSandbox;

// The middle of the longest run of dark pixels along the middle of a horizontal bar, as a share of
// its width: where a user sees the thumb.
double DarkRunCentre(QScrollBar& bar) {
    const QImage image = bar.grab().toImage();
    const int y = image.height() / 2;
    int lightest = 0;
    int darkest = 255;
    for (int x = 0; x < image.width(); ++x) {
        lightest = std::max(lightest, qGray(image.pixel(x, y)));
        darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    const int threshold = (lightest + darkest) / 2;
    int best = 0;
    int bestStart = 0;
    int run = 0;
    // The arrow buttons at both ends are left out.
    const int arrow = image.height();
    for (int x = arrow; x < image.width() - arrow; ++x) {
        run = qGray(image.pixel(x, y)) < threshold ? run + 1 : 0;
        if (run > best) {
            best = run;
            bestStart = x - run + 1;
        }
    }
    return (bestStart + best / 2.0) / image.width();
}

// The thumb is where the view is: at the left while the left of the document shows, at the right
// at the right end; it is drawn darker than its track, so it reads as the thumb, also when the
// document is only a little wider than the view and the track is the smaller part.
TEST_F(ScrollBarTest, TheThumbShowsWhereTheViewIs) {
    for (const int width : {480, 1600}) {
        CScrView view;
        view.resize(420, 320);
        view.SetScrollSizes(width, 200, 10, 10);
        QScrollBar& bar = *view.GetScrollBar(0);
        view.ScrollHorz(CScrView::kThumbTrack, 0);
        EXPECT_LT(DarkRunCentre(bar), 0.5) << width;
        view.ScrollHorz(CScrView::kThumbTrack, view.GetMaxScrollPos(0));
        ASSERT_GT(view.GetScrollPosition().x, 0);
        EXPECT_GT(DarkRunCentre(bar), 0.5) << width;
    }
}

// The score point under a client point, in score units.
std::pair<double, double> ScoreUnder(const CScrollZoomView& view, TPoint client) {
    const TPoint scroll = view.GetScrollPosition();
    return {(client.x - view.GetLeftRulerWidth() + scroll.x) * 100.0 / view.GetZoom(),
            (client.y - view.GetTopRulerHeight() + scroll.y) * 100.0 / view.GetZoom()};
}

// Ctrl with the wheel zooms one step in or out and keeps the point under the pointer where it
// was, to within a pixel, far from the centre too.
TEST_F(WheelZoomTest, CtrlWheelKeepsThePointUnderThePointer) {
    CFixedZoomView view(90000, 120000);
    view.SetZoom(1.0);
    view.OnUpdate(nullptr, 0, nullptr);
    view.ScrollTo(300, 400);
    const TPoint pointers[] = {{40, 40}, {380, 60}, {200, 150}};
    for (const TPoint at : pointers) {
        for (const int delta : {120, -120, 120}) {
            const double zoom = view.GetZoom();
            const auto before = ScoreUnder(view, at);
            view.OnMouseWheel(true, delta, at);
            EXPECT_NEAR(view.GetZoom(), delta > 0 ? zoom * CScrollZoomView::kZoomStep : zoom / CScrollZoomView::kZoomStep,
                        1e-9);
            const auto after = ScoreUnder(view, at);
            // A pixel at the new zoom, in score units.
            const double pixel = 100.0 / view.GetZoom();
            EXPECT_NEAR(after.first, before.first, 1.5 * pixel) << at.x << "," << at.y << " " << delta;
            EXPECT_NEAR(after.second, before.second, 1.5 * pixel) << at.x << "," << at.y << " " << delta;
        }
    }
    // At the largest zoom a further step changes nothing, not even the place.
    view.SetZoom(CScrollZoomView::kMaxZoom);
    view.OnUpdate(nullptr, 0, nullptr);
    view.ScrollTo(5000, 5000);
    const TPoint scroll = view.GetScrollPosition();
    view.OnMouseWheel(true, 120, {40, 40});
    EXPECT_EQ(view.GetScrollPosition().x, scroll.x);
    EXPECT_EQ(view.GetScrollPosition().y, scroll.y);
}

// The same on a score: the view's own zoom (which lays the score out again) keeps the note under
// the pointer in place.
class ScoreWheelZoomTest : public qvtest::ScoreViewTest {};

TEST_F(ScoreWheelZoomTest, CtrlWheelOnAScoreKeepsThePointUnderThePointer) {
    ASSERT_TRUE(Open({}, 3));
    m_view->OnZoomCommand(CScrollZoomView::kCmdZoom100);
    m_view->ScrollTo(120, 300);
    const TPoint at{520, 400};
    for (const int delta : {120, 120, -120}) {
        const auto before = ScoreUnder(*m_view, at);
        m_view->OnMouseWheel(true, delta, at);
        const auto after = ScoreUnder(*m_view, at);
        const double pixel = 100.0 / m_view->GetZoom();
        EXPECT_NEAR(after.first, before.first, 1.5 * pixel) << delta;
        EXPECT_NEAR(after.second, before.second, 1.5 * pixel) << delta;
    }
}

// The Zoom menu marks the preset that shows the zoom in force and no other; a zoom that matches
// no preset (a fit, a wheel step) marks none, so no mark of an earlier zoom is left standing.
TEST_F(ZoomMarkTest, TheMarkShowsTheZoomInForceOrNothing) {
    CFixedZoomView view(60000, 90000);
    const auto marked = [&view]() {
        std::vector<int> ids;
        for (int i = 0; i < CScrollZoomView::kPresetCount; ++i) {
            CCmdUI ui(CScrollZoomView::kCmdZoomFirst + i);
            view.OnUpdateZoomCommand(ui);
            EXPECT_TRUE(ui.HasCheck()) << ui.GetId();
            if (ui.IsChecked()) ids.push_back(ui.GetId());
        }
        return ids;
    };
    view.OnZoomCommand(CScrollZoomView::kCmdZoom100);
    EXPECT_EQ(marked(), std::vector<int>{CScrollZoomView::kCmdZoom100});
    view.OnZoomCommand(CScrollZoomView::kCmdFitWidth);
    ASSERT_NE(static_cast<int>(std::ceil(view.GetDisplayZoom())), 100);
    EXPECT_EQ(marked(), std::vector<int>{});
    view.OnZoomCommand(CScrollZoomView::kCmdZoom50);
    EXPECT_EQ(marked(), std::vector<int>{CScrollZoomView::kCmdZoom50});
    view.OnMouseWheel(true, 120, {10, 10});
    EXPECT_EQ(marked(), std::vector<int>{});
}

// Each zoom item of the menus reads as the zoom its command sets: the score's menu has the twelve
// presets from 8 % to 400 % and the two fits; 800 % and 1600 % are the image menu's only.
TEST(ZoomMenuTest, ItemsReadAsTheZoomTheirCommandsSet) {
    const auto find = [](int menu, int id) -> const TMenuItem* {
        for (const TMenuItem& item : GetMenuResource()) {
            if (item.id == id && std::find(item.menus.begin(), item.menus.end(), menu) != item.menus.end()) return &item;
        }
        return nullptr;
    };
    for (int i = 0; i < CScrollZoomView::kPresetCount; ++i) {
        const int id = CScrollZoomView::kCmdZoomFirst + i;
        const std::string text = std::to_string(CScrollZoomView::kPresets[i]) + "%";
        const TMenuItem* image = find(130, id);
        ASSERT_NE(image, nullptr) << id;
        EXPECT_EQ(image->text, text);
        const TMenuItem* score = find(129, id);
        if (CScrollZoomView::kPresets[i] > 400) {
            EXPECT_EQ(score, nullptr) << id;
        } else {
            ASSERT_NE(score, nullptr) << id;
            EXPECT_EQ(score->text, text);
        }
    }
    for (const int menu : {129, 130}) {
        ASSERT_NE(find(menu, CScrollZoomView::kCmdFitWidth), nullptr);
        EXPECT_EQ(find(menu, CScrollZoomView::kCmdFitWidth)->text, "Fit page width");
        ASSERT_NE(find(menu, CScrollZoomView::kCmdFitHeight), nullptr);
        EXPECT_EQ(find(menu, CScrollZoomView::kCmdFitHeight)->text, "Fit page height");
    }
}

}  // namespace

namespace {

// The document's size counts a quarter of the client each way, so a resize makes new scroll
// sizes at once: a view made wider than the page with a margin of the old size, then narrow
// again, scrolls again at once.
class ScoreViewResizeTest : public qvtest::ScoreViewTest {};

TEST_F(ScoreViewResizeTest, AResizeMakesNewScrollSizes) {
    ASSERT_TRUE(Open());
    m_view->OnZoomCommand(CScrollZoomView::kCmdZoom100);
    for (const int width : {640, 1180, 900, 400}) {
        m_view->setFixedSize(width, 480);
        qvtest::ProcessFor(20);
        int extentX = 0;
        int extentY = 0;
        Editor().GetDocumentExtent(extentX, extentY);
        const TRect client = m_view->GetClientRect();
        EXPECT_EQ(m_view->GetDocumentSize().cx, extentX + client.Width() / 4) << width;
        EXPECT_EQ(m_view->GetDocumentSize().cy, extentY + client.Height() / 4) << width;
        const bool wider = m_view->GetDocumentSize().cx > m_view->GetPageSize().cx;
        EXPECT_EQ(m_view->GetScrollBar(0)->isEnabled(), wider) << width;
    }
}

}  // namespace
