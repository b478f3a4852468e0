// The image view's pointer tools: the tracker's zones and drags, the selection lifted, moved,
// copied, committed and dropped, lines and strokes drawn into the page, the deskew line, and the
// selection commands.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "image/views/ImageDoc.h"
#include "image/views/ImageTracker.h"
#include "image/views/ImageView.h"
#include "platform/qt/WinApp.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using qvtest::Bit;

TEST(ImageTracker, ZonesOfARectangle) {
    TImageTracker tracker;
    EXPECT_EQ(tracker.HitTest(5, 5), TImageTracker::kNone);  // empty
    tracker.SetRect(100, 100, 200, 160);
    const struct {
        int x, y, hit;
    } cases[] = {
        {90, 90, TImageTracker::kNone},    {150, 130, TImageTracker::kMove},  {100, 130, TImageTracker::kLeft},
        {200, 130, TImageTracker::kRight}, {150, 100, TImageTracker::kTop},   {150, 158, TImageTracker::kBottom},
        {98, 98, TImageTracker::kTopLeft}, {202, 162, TImageTracker::kBottomRight}, {201, 99, TImageTracker::kTopRight},
        {99, 161, TImageTracker::kBottomLeft}, {204, 130, TImageTracker::kNone}, {150, 164, TImageTracker::kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(tracker.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(ImageTracker, DragsMoveResizeAndNormalise) {
    TImageTracker tracker;
    EXPECT_EQ(tracker.BeginDrag(50, 40, TImageTracker::kNone, 9), TImageTracker::kBottomRight);
    tracker.DragTo(20, 10);  // up and to the left of the start
    EXPECT_EQ(tracker.HitTest(0, 0), TImageTracker::kBottomRight);  // during a drag: its mode
    EXPECT_TRUE(tracker.EndDrag(true));
    EXPECT_EQ((std::array<int, 4>{tracker.left, tracker.top, tracker.right, tracker.bottom}), (std::array<int, 4>{20, 10, 50, 40}));
    tracker.BeginDrag(30, 20, TImageTracker::kMove, 0);
    tracker.DragTo(35, 27);
    tracker.EndDrag(true);
    EXPECT_EQ((std::array<int, 4>{tracker.left, tracker.top, tracker.right, tracker.bottom}), (std::array<int, 4>{25, 17, 55, 47}));
    // A line keeps its direction without normalising; a rectangle without area collapses.
    tracker.BeginDrag(80, 80, TImageTracker::kNone, 0);
    tracker.DragTo(10, 90);
    EXPECT_TRUE(tracker.EndDrag(false));
    EXPECT_EQ(tracker.left, 80);
    EXPECT_EQ(tracker.right, 10);
    tracker.BeginDrag(5, 5, TImageTracker::kNone, 0);
    tracker.DragTo(30, 5);
    EXPECT_FALSE(tracker.EndDrag(true));
    EXPECT_EQ((std::array<int, 4>{tracker.left, tracker.top, tracker.right, tracker.bottom}), (std::array<int, 4>{5, 5, 5, 5}));
}

class ImageToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // A 200 × 150 white page with a black 20 × 20 square at (40, 30); shown at 100 %.
        std::unique_ptr<TDibImage> page = qvtest::Picture(std::vector<std::string>(150, std::string(200, '.')));
        for (int y = 30; y < 50; ++y)
            for (int x = 40; x < 60; ++x) qvtest::SetBit(page.get(), x, y, true);
        ASSERT_TRUE(m_document.AddPage(page));
        m_view = new CImageView;
        m_view->resize(400, 300);
        m_view->AttachDocument(&m_document);
        m_view->show();
        m_view->OnInitialUpdate();
        m_view->SetZoomIndex(9);
        ASSERT_EQ(m_view->GetZoomPercent(), 100);
    }
    void TearDown() override {
        m_document.RemoveView(m_view);
        m_view->DetachDocument();
        delete m_view;
    }
    void Drag(Qt::MouseButton button, QPoint from, QPoint to) {
        m_view->OnPointerPress(button, from);
        m_view->OnPointerMove((from + to) / 2, button);
        m_view->OnPointerMove(to, button);
        m_view->OnPointerRelease(button, to);
    }
    void Click(QPoint at) { Drag(Qt::LeftButton, at, at); }
    bool Black(int x, int y) const { return Bit(m_document.GetCurrentPage(), x, y); }
    void UseTool(int tool) { m_document.OnCmdMsg(CImageDoc::kCmdToolBase + tool, nullptr); }

    CImageDoc m_document;
    CImageView* m_view = nullptr;
};

// A left drag moves the selection and leaves white where it was; a click outside draws it in.
TEST_F(ImageToolsTest, MovingASelectionLeavesAHoleAndAClickOutsideDrawsItIn) {
    UseTool(CImageDoc::kToolSelection);
    Drag(Qt::LeftButton, {35, 25}, {65, 55});
    EXPECT_EQ(m_view->GetTracker().right, 65);
    Drag(Qt::LeftButton, {50, 40}, {150, 40});
    ASSERT_NE(m_document.GetFloatingImage(), nullptr);
    EXPECT_FALSE(Black(45, 35));  // the hole
    EXPECT_FALSE(Black(145, 35));  // still floating
    Click({10, 140});
    EXPECT_EQ(m_document.GetFloatingImage(), nullptr);
    EXPECT_TRUE(Black(145, 35));
    EXPECT_TRUE(Black(155, 45));
    EXPECT_FALSE(Black(45, 35));
}

// A right drag moves a copy; Escape drops a floating selection without drawing it.
TEST_F(ImageToolsTest, ARightDragCopiesAndEscapeDropsTheCopy) {
    UseTool(CImageDoc::kToolSelection);
    Drag(Qt::LeftButton, {35, 25}, {65, 55});
    Drag(Qt::RightButton, {50, 40}, {150, 40});
    ASSERT_NE(m_document.GetFloatingImage(), nullptr);
    EXPECT_TRUE(Black(45, 35));  // the original stays
    m_view->OnCmdMsg(CImageView::kCmdCancel, nullptr);
    EXPECT_EQ(m_document.GetFloatingImage(), nullptr);
    EXPECT_FALSE(Black(145, 35));
    EXPECT_TRUE(Black(45, 35));
}

TEST_F(ImageToolsTest, LinesAndStrokesAreDrawnInThePenColourAndUndone) {
    UseTool(CImageDoc::kToolLine);
    Drag(Qt::LeftButton, {150, 120}, {100, 100});  // right to left, upwards
    EXPECT_TRUE(Black(125, 110));
    EXPECT_TRUE(m_document.HasUndo());
    m_document.OnCmdMsg(CImageDoc::kCmdLineWidthBase + 4, nullptr);  // 5 pixels
    m_document.OnCmdMsg(CImageDoc::kCmdPenWhite, nullptr);
    UseTool(CImageDoc::kToolBrush);
    m_view->OnPointerPress(Qt::LeftButton, {30, 40});
    for (int x = 32; x <= 70; x += 2) m_view->OnPointerMove({x, 40}, Qt::LeftButton);
    m_view->OnPointerRelease(Qt::LeftButton, {70, 40});
    EXPECT_FALSE(Black(50, 40));  // the white stroke across the square
    EXPECT_TRUE(Black(50, 31));
    m_document.OnCmdMsg(CImageDoc::kCmdUndo, nullptr);
    EXPECT_TRUE(Black(50, 40));
}

TEST_F(ImageToolsTest, TheDeskewLineTurnsThePageAndCropAndDeleteActOnTheSelection) {
    UseTool(CImageDoc::kToolDeskew);
    Drag(Qt::LeftButton, {10, 100}, {190, 100});  // level: nothing
    EXPECT_FALSE(m_document.HasUndo());
    Drag(Qt::LeftButton, {10, 100}, {190, 110});
    EXPECT_TRUE(m_document.HasUndo());
    EXPECT_EQ(m_document.GetTool(), CImageDoc::kToolDeskew);
    m_document.OnCmdMsg(CImageDoc::kCmdUndo, nullptr);

    m_view->OnCmdMsg(CImageView::kCmdSelectAll, nullptr);
    EXPECT_EQ(m_document.GetTool(), CImageDoc::kToolSelection);
    m_view->OnCmdMsg(CImageView::kCmdDelete, nullptr);
    EXPECT_FALSE(Black(45, 35));
    m_document.OnCmdMsg(CImageDoc::kCmdUndo, nullptr);
    EXPECT_TRUE(Black(45, 35));

    Drag(Qt::LeftButton, {30, 20}, {70, 60});
    CCmdUI ui(CImageView::kCmdCrop);
    m_view->OnCmdMsg(CImageView::kCmdCrop, &ui);
    EXPECT_TRUE(ui.IsEnabled());
    m_view->OnCmdMsg(CImageView::kCmdCrop, nullptr);
    EXPECT_EQ(GetDibWidth(m_document.GetCurrentPage()), 40);
    EXPECT_EQ(GetDibHeight(m_document.GetCurrentPage()), 40);
    EXPECT_TRUE(Black(10, 10));  // (40, 30) of the old page
}

TEST_F(ImageToolsTest, TheZoomToolZoomsAboutTheClickWithinItsLimits) {
    UseTool(CImageDoc::kToolZoom);
    Click({100, 75});
    EXPECT_EQ(m_view->GetZoomPercent(), 200);
    m_view->OnPointerPress(Qt::RightButton, {50, 50});
    m_view->OnPointerRelease(Qt::RightButton, {50, 50});
    EXPECT_EQ(m_view->GetZoomPercent(), 100);
    m_view->SetZoomIndex(1);  // 10 %
    m_view->OnPointerPress(Qt::RightButton, {5, 5});
    EXPECT_EQ(m_view->GetZoomPercent(), 10);
}

}  // namespace
