// The image view's pointer tools: the tracker's zones and drags, the selection lifted, moved,
// copied, committed and dropped, lines and strokes drawn into the page, the deskew line, and the
// selection commands.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/views/ImageDoc.h"
#include "image/views/ImageTracker.h"
#include "image/views/ImageView.h"
#include "platform/core/Clipboard.h"
#include "platform/qt/WinApp.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/views/ImageViewsTestSupport.h"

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

// Select All takes the whole page at every zoom, whatever the zoom's rounding: Crop keeps the page
// as it is, and a selection moved away from the page's right and bottom edges carries their pixels.
TEST_F(ImageToolsTest, SelectionsReachThePagesLastColumnAndRow) {
    for (const int zoom : {9, 7, 4}) {  // 100 %, 33 %, 16 %
        m_view->SetZoomIndex(zoom);
        m_view->OnCmdMsg(CImageView::kCmdSelectAll, nullptr);
        m_view->OnCmdMsg(CImageView::kCmdCrop, nullptr);
        EXPECT_EQ(GetDibWidth(m_document.GetCurrentPage()), 200) << m_view->GetZoomPercent() << " %";
        EXPECT_EQ(GetDibHeight(m_document.GetCurrentPage()), 150) << m_view->GetZoomPercent() << " %";
        m_document.OnCmdMsg(CImageDoc::kCmdUndo, nullptr);
    }
    m_view->SetZoomIndex(9);
    qvtest::SetBit(m_document.GetCurrentPage(), 199, 100, true);
    qvtest::SetBit(m_document.GetCurrentPage(), 120, 149, true);
    UseTool(CImageDoc::kToolSelection);
    Drag(Qt::LeftButton, {100, 80}, {260, 200});  // held to the page and a pixel around it
    Drag(Qt::LeftButton, {150, 120}, {100, 70});
    Click({10, 10});
    EXPECT_FALSE(Black(199, 100));  // the hole
    EXPECT_TRUE(Black(149, 50));    // the page's last column, moved
    EXPECT_TRUE(Black(70, 99));     // and its last row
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

namespace {

// The system clipboard, held in the test.
struct TTestClipboard : IClipboard {
    std::map<std::string, std::vector<uint8_t>> entries;
    void Put(const std::string& format, const std::vector<uint8_t>& bytes, const std::string&) override {
        entries.clear();
        entries[format] = bytes;
    }
    bool Get(const std::string& format, std::vector<uint8_t>& bytes) const override {
        const auto found = entries.find(format);
        bytes = found != entries.end() ? found->second : std::vector<uint8_t>{};
        return found != entries.end();
    }
};

class ImageClipboardTest : public ImageToolsTest {
protected:
    void SetUp() override {
        ImageToolsTest::SetUp();
        m_previous = QvSetClipboard(&m_clipboard);
    }
    void TearDown() override {
        QvSetClipboard(m_previous);
        ImageToolsTest::TearDown();
    }
    TTestClipboard m_clipboard;
    IClipboard* m_previous = nullptr;
};

// Copy puts the selection on the clipboard as a BMP picture; Paste brings it back as a floating
// image at the top left of the view, drawn in by a click outside it.
TEST_F(ImageClipboardTest, CopyAndPasteAPieceOfThePage) {
    UseTool(CImageDoc::kToolSelection);
    Drag(Qt::LeftButton, {40, 30}, {60, 50});
    m_view->OnCmdMsg(CImageView::kCmdCopy, nullptr);
    ASSERT_EQ(m_clipboard.entries.count(CImageDoc::kClipboardBmp), 1u);
    EXPECT_EQ(m_clipboard.entries[CImageDoc::kClipboardBmp][0], 'B');
    EXPECT_TRUE(Black(45, 35));  // a copy leaves the page
    m_view->OnCmdMsg(CImageView::kCmdPaste, nullptr);
    const TDibImage* floating = m_document.GetFloatingImage();
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(GetDibBitCount(floating), 1);
    EXPECT_EQ(GetDibWidth(floating), 20);
    EXPECT_TRUE(Bit(floating, 5, 5));
    Click({150, 140});
    EXPECT_EQ(m_document.GetFloatingImage(), nullptr);
    EXPECT_TRUE(Black(5, 5));  // drawn at the top left of the view
    m_document.OnCmdMsg(CImageDoc::kCmdUndo, nullptr);
    EXPECT_FALSE(Black(5, 5));

    // Cut takes the piece away.
    Drag(Qt::LeftButton, {35, 25}, {65, 55});
    m_view->OnCmdMsg(CImageView::kCmdCut, nullptr);
    EXPECT_FALSE(Black(45, 35));
}

// Pictures take the page's depth; bytes that are no picture are refused with a message.
TEST_F(ImageClipboardTest, PastedPicturesTakeThePagesDepthAndOtherBytesAreRefused) {
    QImage grey(8, 4, QImage::Format_Grayscale8);
    grey.fill(40);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(grey.save(&buffer, "PNG"));
    m_clipboard.entries = {{CImageDoc::kClipboardPng, std::vector<uint8_t>(png.begin(), png.end())}};
    ASSERT_TRUE(m_document.PasteFromClipboard());
    EXPECT_EQ(GetDibBitCount(m_document.GetFloatingImage()), 1);  // on a 1-bit page: black
    EXPECT_TRUE(Bit(m_document.GetFloatingImage(), 3, 2));

    CImageDoc greyDocument;
    std::unique_ptr<TDibImage> page = qvtest::GreyImage(30, 20, [](int, int) { return 200; });
    ASSERT_TRUE(greyDocument.AddPage(page));
    ASSERT_TRUE(greyDocument.PasteFromClipboard());
    EXPECT_EQ(GetDibBitCount(greyDocument.GetFloatingImage()), 8);

    m_clipboard.entries = {{CImageDoc::kClipboardBmp, {'B', 'M', 1, 2, 3}}};
    qvtest::TCaughtMessages messages;
    m_view->OnCmdMsg(CImageView::kCmdPaste, nullptr);
    EXPECT_EQ(m_document.GetFloatingImage(), nullptr);
    EXPECT_EQ(messages.ids.size(), 1u);
}

}  // namespace
