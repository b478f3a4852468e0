// The image document's editing commands: the one undo step, invert, rotations and deskew, Convert
// To B/W, the tool, pen and width commands, lifting and cropping.
#include <gtest/gtest.h>

#include <memory>

#include "image/DibThreshold.h"
#include "image/views/ImageDialogs.h"
#include "image/views/ImageDoc.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/WinApp.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/views/ImageViewsTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::PixelBytes;

// Runs CImageDoc's editing commands by id and compares the page's pixels and size, the tool and
// the undo state before and after. OnCmdMsg with a null pointer carries a command out, while a
// CCmdUI asks whether it is enabled or checked; Run, Enabled and Checked wrap these uses. Commands
// that open a dialog need a handler registered with TModalAnswers first. m_document is constructed
// before SetUp runs, and the tests add their pages after it.
class ImageEditTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }

    // A failed ASSERT returns from this helper and not from the test that called it.
    void Add(std::unique_ptr<TDibImage> page) { ASSERT_TRUE(m_document.AddPage(page)); }
    bool Run(int command) { return m_document.OnCmdMsg(command, nullptr); }
    bool Enabled(int command) {
        CCmdUI ui(command);
        m_document.OnCmdMsg(command, &ui);
        return ui.IsEnabled();
    }
    bool Checked(int command) {
        CCmdUI ui(command);
        m_document.OnCmdMsg(command, &ui);
        return ui.IsChecked();
    }
    const TDibImage* Page() const { return m_document.GetCurrentPage(); }

    CImageDoc m_document;
};

// A 1-bit page with one black pixel near its top left corner.
std::unique_ptr<TDibImage> MarkedBilevel() {
    return qvtest::Picture({"........", ".#......", "........", "........", "........", "........"});
}

// A grey page, white with one black pixel at the same place.
std::unique_ptr<TDibImage> MarkedGrey() {
    return qvtest::GreyImage(8, 6, [](int x, int y) { return x == 1 && y == 1 ? 0 : 255; });
}

// Where the darkest pixel of a page is.
std::pair<int, int> DarkPixel(const TDibImage* page) {
    std::pair<int, int> best{-1, -1};
    int darkest = 256;
    for (int y = 0; y < GetDibHeight(page); ++y)
        for (int x = 0; x < GetDibWidth(page); ++x) {
            // Brings both page kinds to one scale: a set bit is black and counts as 0, a clear one
            // as 255, while a grey byte is used as it is.
            const int value = GetDibPixelType(page) == kDibBilevel ? (qvtest::Bit(page, x, y) ? 0 : 255) : GetDibRow(page, y)[x];
            // The strict comparison keeps the first of equally dark pixels in row order. Starting
            // from 256, even an all-white page gives (0, 0); (-1, -1) is left for a page without
            // pixels.
            if (value < darkest) {
                darkest = value;
                best = {x, y};
            }
        }
    return best;
}

TEST_F(ImageEditTest, OneUndoStepThatRedoGivesBack) {
    Add(qvtest::NoisePicture(40, 30, 7));
    const Bytes original = PixelBytes(Page());
    EXPECT_FALSE(Enabled(CImageDoc::kCmdUndo));
    ASSERT_TRUE(Run(CImageDoc::kCmdInvert));
    const Bytes inverted = PixelBytes(Page());
    EXPECT_NE(inverted, original);
    EXPECT_TRUE(m_document.IsModified());
    ASSERT_TRUE(Run(CImageDoc::kCmdRotateRight));
    const Bytes rotated = PixelBytes(Page());

    // Two edits, two undos: only the second is taken back, and the second undo is refused.
    Run(CImageDoc::kCmdUndo);
    EXPECT_EQ(PixelBytes(Page()), inverted);
    EXPECT_FALSE(Enabled(CImageDoc::kCmdUndo));
    EXPECT_TRUE(Enabled(CImageDoc::kCmdRedo));
    Run(CImageDoc::kCmdUndo);
    EXPECT_EQ(PixelBytes(Page()), inverted);
    Run(CImageDoc::kCmdRedo);
    EXPECT_EQ(PixelBytes(Page()), rotated);
    EXPECT_FALSE(Enabled(CImageDoc::kCmdRedo));

    // A new edit after an undo leaves nothing to redo.
    Run(CImageDoc::kCmdUndo);
    // The undo left the inverted page, so inverting again gives the original pixels. The redo that
    // would have brought back the rotation is dropped.
    Run(CImageDoc::kCmdInvert);
    EXPECT_FALSE(Enabled(CImageDoc::kCmdRedo));
    EXPECT_EQ(PixelBytes(Page()), original);
}

TEST_F(ImageEditTest, MovingToAnotherPageDropsTheUndoStep) {
    Add(MarkedBilevel());
    Add(MarkedBilevel());
    // The edit belongs to the first page, which stays current while pages are added. Undo acts on
    // the current page, so the step cannot follow the move to the second.
    Run(CImageDoc::kCmdInvert);
    ASSERT_TRUE(Enabled(CImageDoc::kCmdUndo));
    m_document.OnNextPage();
    EXPECT_FALSE(Enabled(CImageDoc::kCmdUndo));
}

// Left and Right turn a 1-bit and a grey page the same way: a quarter turn left takes the top
// left corner to the bottom left.
TEST_F(ImageEditTest, QuarterTurnsTurnBilevelAndGreyPagesAlike) {
    for (const bool grey : {false, true}) {
        CImageDoc document;
        std::unique_ptr<TDibImage> page = grey ? MarkedGrey() : MarkedBilevel();
        ASSERT_TRUE(document.AddPage(page));
        document.SetToolAndUpdate(CImageDoc::kToolDeskew);
        // The page is 8 × 6 with its mark at (1, 1). A left turn takes (x, y) to (y, width - 1 -
        // x), here (1, 6), and swaps the sides to 6 × 8.
        ASSERT_TRUE(document.OnCmdMsg(CImageDoc::kCmdRotateLeft, nullptr));
        EXPECT_EQ(GetDibWidth(document.GetCurrentPage()), 6) << grey;
        EXPECT_EQ(GetDibHeight(document.GetCurrentPage()), 8) << grey;
        EXPECT_EQ(DarkPixel(document.GetCurrentPage()), (std::pair<int, int>{1, 6})) << grey;
        EXPECT_EQ(document.GetTool(), CImageDoc::kToolSelection);  // Deskew gives way
        // The first right turn restores (1, 1). The second takes (x, y) to (height - 1 - y, x), so
        // 6 - 1 - 1 = 4 gives (4, 1).
        document.OnCmdMsg(CImageDoc::kCmdRotateRight, nullptr);
        document.OnCmdMsg(CImageDoc::kCmdRotateRight, nullptr);
        EXPECT_EQ(DarkPixel(document.GetCurrentPage()), (std::pair<int, int>{4, 1})) << grey;
    }
}

TEST_F(ImageEditTest, RotateAnyTakesWholeDegreesAndClipsToThePage) {
    Add(qvtest::GreyImage(60, 40, [](int x, int y) { return (x * 7 + y * 3) % 256; }));
    const Bytes original = PixelBytes(Page());
    qvtest::TModalAnswers answers;
    double angle = 0.9;
    // The handler serves both runs of the command; it reads angle by reference, so the later
    // assignment changes the reply.
    answers.Answer<CRotateDlg>([&angle](CRotateDlg& dialog) {
        dialog.SetAngle(angle);
        dialog.SetMode(CRotateDlg::kModeClip);
        return IDOK;
    });
    Run(CImageDoc::kCmdRotateAny);
    EXPECT_EQ(PixelBytes(Page()), original);  // 0.9 is 0 whole degrees
    EXPECT_FALSE(Enabled(CImageDoc::kCmdUndo));
    angle = 10;
    Run(CImageDoc::kCmdRotateAny);
    EXPECT_EQ(GetDibWidth(Page()), 60);
    EXPECT_EQ(GetDibHeight(Page()), 40);
    EXPECT_NE(PixelBytes(Page()), original);
    Run(CImageDoc::kCmdUndo);
    EXPECT_EQ(PixelBytes(Page()), original);
}

TEST_F(ImageEditTest, DeskewTurnsAlongTheDrawnLineAndIgnoresALevelOne) {
    Add(qvtest::NoisePicture(80, 60, 3));
    const Bytes original = PixelBytes(Page());
    // A level line and an upright one both ask for no turn, and false says that nothing was done.
    EXPECT_FALSE(m_document.DeskewByLine(10, 20, 70, 20));
    EXPECT_FALSE(m_document.DeskewByLine(10, 5, 10, 50));
    EXPECT_EQ(PixelBytes(Page()), original);
    // Four rows down over sixty columns is a slope of about 3.8 degrees, enough to turn the page.
    EXPECT_TRUE(m_document.DeskewByLine(10, 20, 70, 24));
    EXPECT_EQ(GetDibWidth(Page()), 80);  // turned within its own size
    EXPECT_NE(PixelBytes(Page()), original);
    Run(CImageDoc::kCmdUndo);
    EXPECT_EQ(PixelBytes(Page()), original);
}

TEST_F(ImageEditTest, ConvertToBlackAndWhiteWithPreviewAndAllPages) {
    // Column x has the value x * 16, from 0 to 240, so a threshold of 128 falls between columns 7
    // (112) and 8 (128).
    for (int i = 0; i < 2; ++i) Add(qvtest::GreyImage(16, 8, [](int x, int) { return x * 16; }));
    Add(MarkedBilevel());
    EXPECT_TRUE(Enabled(CImageDoc::kCmdConvertToBW));
    const Bytes second = PixelBytes(m_document.GetPage(1));
    qvtest::TModalAnswers answers;
    int shown = 0;
    std::vector<int> pageTypeAtEachAsk;
    // Called each time the dialog opens, so shown tells the two apart: the first reply asks for a
    // preview, the second ticks all pages and accepts.
    answers.Answer<CThresholdDlg>([&](CThresholdDlg& dialog) {
        pageTypeAtEachAsk.push_back(GetDibPixelType(m_document.GetCurrentPage()));
        dialog.MoveSlider(128);
        if (shown++ == 0) {
            dialog.ClickDlgButton(CThresholdDlg::kPreview);
            return CThresholdDlg::kPreview;
        }
        dialog.CheckDlgButton(CThresholdDlg::kAllPages, true);
        dialog.ClickDlgButton(IDOK);
        return IDOK;
    });
    Run(CImageDoc::kCmdConvertToBW);
    // The preview showed the converted page, then the dialog was asked again.
    EXPECT_EQ(pageTypeAtEachAsk, (std::vector<int>{kDibGrey, kDibBilevel}));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(GetDibPixelType(m_document.GetPage(p)), kDibBilevel) << p;
    // Pixels darker than 128 are black: the left half.
    EXPECT_TRUE(qvtest::Bit(m_document.GetPage(0), 7, 3));
    EXPECT_FALSE(qvtest::Bit(m_document.GetPage(0), 8, 3));
    EXPECT_FALSE(Enabled(CImageDoc::kCmdConvertToBW));
    // Undo takes back only the page that was current.
    Run(CImageDoc::kCmdUndo);
    EXPECT_EQ(GetDibPixelType(m_document.GetPage(0)), kDibGrey);
    EXPECT_EQ(GetDibPixelType(m_document.GetPage(1)), kDibBilevel);
    EXPECT_NE(PixelBytes(m_document.GetPage(1)), second);
}

TEST_F(ImageEditTest, CancelAfterAPreviewShowsThePageAsItWas) {
    Add(qvtest::GreyImage(16, 8, [](int x, int) { return x * 16; }));
    const Bytes original = PixelBytes(Page());
    qvtest::TModalAnswers answers;
    int shown = 0;
    // Preview on the first opening, Cancel on the second. The preview must leave neither a changed
    // page nor the modified flag.
    answers.Answer<CThresholdDlg>([&](CThresholdDlg&) { return shown++ == 0 ? CThresholdDlg::kPreview : IDCANCEL; });
    Run(CImageDoc::kCmdConvertToBW);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(GetDibPixelType(Page()), kDibGrey);
    EXPECT_EQ(PixelBytes(Page()), original);
    EXPECT_FALSE(m_document.IsModified());
}

TEST_F(ImageEditTest, ToolsPenWidthAndModeCommands) {
    Add(MarkedBilevel());
    // Each row selects a tool, runs a command and names the tool expected afterwards. Zoom gives
    // way to the brush and deskew to the selection, while the line tool stays.
    const struct {
        int tool;
        int command;
        int toolAfter;
    } fallbacks[] = {
        {CImageDoc::kToolZoom, CImageDoc::kCmdPenWhite, CImageDoc::kToolBrush},
        {CImageDoc::kToolDeskew, CImageDoc::kCmdPenToggle, CImageDoc::kToolSelection},
        {CImageDoc::kToolDeskew, CImageDoc::kCmdLineWidthBase + 10, CImageDoc::kToolSelection},
        {CImageDoc::kToolLine, CImageDoc::kCmdPenBlack, CImageDoc::kToolLine},
    };
    for (const auto& f : fallbacks) {
        // Tool commands are numbered from kCmdToolBase by the tool's own value, so the two sets
        // must keep the same order.
        Run(CImageDoc::kCmdToolBase + f.tool);
        EXPECT_TRUE(Checked(CImageDoc::kCmdToolBase + f.tool));
        Run(f.command);
        EXPECT_EQ(m_document.GetTool(), f.toolAfter) << f.command;
    }
    // Width and pen are left by the rows above: offset 10 from kCmdLineWidthBase selects a width
    // of 50, and the last pen command was black.
    EXPECT_EQ(m_document.GetLineWidth(), 50);
    EXPECT_EQ(m_document.GetPenColor(), CImageDoc::kPenBlack);
    Run(CImageDoc::kCmdPenToggle);
    EXPECT_EQ(m_document.GetPenColor(), CImageDoc::kPenWhite);
    EXPECT_TRUE(Checked(CImageDoc::kCmdPenToggle));
    Run(CImageDoc::kCmdSelectionTransparent);
    EXPECT_EQ(m_document.GetSelectionRop(), CImageDoc::kTransparent);
    EXPECT_TRUE(Enabled(CImageDoc::kCmdSelectionOpaque));

    CImageDoc grey;
    std::unique_ptr<TDibImage> page = MarkedGrey();
    ASSERT_TRUE(grey.AddPage(page));
    CCmdUI ui(CImageDoc::kCmdSelectionTransparent);
    grey.OnCmdMsg(CImageDoc::kCmdSelectionTransparent, &ui);
    EXPECT_FALSE(ui.IsEnabled());
}

TEST_F(ImageEditTest, LiftingAndCropping) {
    Add(qvtest::NoisePicture(40, 30, 11));
    // A lift of the whole page takes it all, its last column and row too; a larger one is held to it.
    ASSERT_TRUE(m_document.LiftSelection(0, 0, 40, 30));
    ASSERT_NE(m_document.GetFloatingImage(), nullptr);
    EXPECT_EQ(qvtest::Rows(m_document.GetFloatingImage()), qvtest::Rows(Page()));
    // No drop is needed between lifts; the rectangle is cut to columns 0 to 40 and rows 0 to 30.
    ASSERT_TRUE(m_document.LiftSelection(-5, -5, 60, 50));
    EXPECT_EQ(GetDibWidth(m_document.GetFloatingImage()), 40);
    EXPECT_EQ(GetDibHeight(m_document.GetFloatingImage()), 30);
    EXPECT_FALSE(Enabled(CImageDoc::kCmdInvert));
    // Returns true when something was floating, so the second call returns false.
    EXPECT_TRUE(m_document.DropFloating());
    EXPECT_FALSE(m_document.DropFloating());

    const std::vector<std::string> before = qvtest::Rows(Page());
    // Left and right are equal, so the rectangle has no width and is refused.
    EXPECT_FALSE(m_document.CropToRect(5, 5, 5, 20, true));
    // Right and bottom are exclusive: 25 - 5 = 20 columns and 14 - 4 = 10 rows. The new first row
    // is therefore 20 characters from column 5 of the old row 4.
    ASSERT_TRUE(m_document.CropToRect(5, 4, 25, 14, true));
    EXPECT_EQ(GetDibWidth(Page()), 20);
    EXPECT_EQ(GetDibHeight(Page()), 10);
    EXPECT_EQ(qvtest::Rows(Page())[0], before[4].substr(5, 20));
    Run(CImageDoc::kCmdUndo);
    EXPECT_EQ(qvtest::Rows(Page()), before);
    // A crop to the whole page keeps it whole.
    ASSERT_TRUE(m_document.CropToRect(0, 0, 40, 30, true));
    EXPECT_EQ(qvtest::Rows(Page()), before);
}

}  // namespace
