// The Rotate, Thresholding and Image Info dialogs and the preview's thumbnail and content search.
#include "image/views/ImageDialogs.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QSize>

#include "image/views/ImageInfoDlg.h"
#include "image/views/PreviewWnd.h"
#include "platform/qt/WinApp.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/views/ImageViewsTestSupport.h"

namespace {

// The percentage is position × 100 / 255 with the fraction dropped: 128 gives 50.2 and shows 50%,
// 254 gives 99.6 and shows 99%. So 100% appears at the very end of the slider and not before.
TEST(ThresholdDlg, PercentFollowsTheSlider) {
    EnsureQtApplication();
    const struct {
        int position;
        const char* shown;
    } cases[] = {{0, "0%"}, {128, "50%"}, {254, "99%"}, {255, "100%"}};
    CThresholdDlg dialog;
    ASSERT_TRUE(dialog.Create(false));
    for (const auto& c : cases) {
        EXPECT_EQ(CThresholdDlg::PercentText(c.position), c.shown);
        dialog.MoveSlider(c.position);
        EXPECT_EQ(dialog.GetDlgItemText(CThresholdDlg::kPercent), c.shown);
    }
    dialog.ClickDlgButton(CThresholdDlg::kPreview);
    // The slider still stands at the last case, 255, and a click on Preview is enough for the
    // threshold to be available without OK.
    EXPECT_EQ(dialog.GetThreshold(), 255);
}

// The handlers given to TModalAnswers act in place of a user and return the button that closes the
// dialog. Both start from a proposal of 140, which shows as 54% since 54.9 is cut, and both move
// the slider to 200; the closing button decides which value comes back.
TEST(ThresholdDlg, AskThresholdGivesTheChoiceOrTheProposal) {
    EnsureQtApplication();
    qvtest::TModalAnswers answers;
    answers.Answer<CThresholdDlg>([](CThresholdDlg& dialog) {
        EXPECT_TRUE(dialog.GetDlgItem(CThresholdDlg::kAllPages)->isHidden());
        EXPECT_EQ(dialog.GetDlgItemText(CThresholdDlg::kPercent), "54%");
        dialog.MoveSlider(200);
        return IDCANCEL;
    });
    // The moved slider is dropped on Cancel and the proposal returned, so a caller gets a usable
    // threshold either way.
    EXPECT_EQ(AskThreshold(140), 140);
    qvtest::TModalAnswers ok;
    ok.Answer<CThresholdDlg>([](CThresholdDlg& dialog) {
        dialog.MoveSlider(200);
        dialog.ClickDlgButton(IDOK);
        // Answers Cancel if OK did not take over the 200. The asker would then return 140 and the
        // check below would fail.
        return dialog.GetThreshold() == 200 ? IDOK : IDCANCEL;
    });
    CThresholdDialogAsker asker;
    EXPECT_EQ(asker.AskThreshold(140), 200);
}

TEST(RotateDlg, AngleAndModeAreReadOnOkOnly) {
    EnsureQtApplication();
    CRotateDlg dialog;
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetDlgItemText(CRotateDlg::kAngle), "45");
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CRotateDlg::kExpand));
    // Not a number: the dialog keeps its values.
    dialog.SetDlgItemText(CRotateDlg::kAngle, "12,5x");
    dialog.ClickDlgButton(CRotateDlg::kClip);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetAngle(), 45.0);
    EXPECT_EQ(dialog.GetDlgItemText(CRotateDlg::kAngle), "45");
    dialog.SetDlgItemText(CRotateDlg::kAngle, "-12.5");
    // Chosen again, so that the mode checked below does not depend on what the refused OK did to
    // the buttons.
    dialog.ClickDlgButton(CRotateDlg::kClip);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetAngle(), -12.5);
    EXPECT_EQ(dialog.GetMode(), CRotateDlg::kModeClip);
}

// The path is split as plain text, without a window. The type is the extension in capitals, and a
// dot at the start of a name begins no extension, so .hidden is all title. A path without a folder
// gives an empty one.
TEST(ImageInfoDlg, FileNameTypeFolderAndPage) {
    const struct {
        const char* path;
        int page;
        const char* title;
        const char* type;
        const char* folder;
    } cases[] = {{"/Scores/Sonata.tif", 2, "Sonata", "TIF", "/Scores"},
                 {"/Scores/Sonata", 1, "Sonata", "", "/Scores"},
                 {"page.bmp", 1, "page", "BMP", ""},
                 {"/Scores/.hidden", 3, ".hidden", "", "/Scores"}};
    for (const auto& c : cases) {
        CImageInfoDlg dialog;
        dialog.SetFileAndPage(c.path, c.page);
        EXPECT_EQ(dialog.GetTitle(), c.title) << c.path;
        EXPECT_EQ(dialog.GetType(), c.type) << c.path;
        EXPECT_EQ(dialog.GetFolder(), c.folder) << c.path;
        EXPECT_EQ(dialog.GetPageNumber(), c.page);
    }
}

// 11811 pixels per metre × 0.0254 is 299.9994, shown as 300 dpi. Then 2550 / 300 gives 8.5 inches;
// in millimetres 2550 / 11.811 is 215.9, shown as 216, and the resolution 11.811 is shown as 12.
TEST(ImageInfoDlg, SizesAndResolutionsInEachUnit) {
    TBitmapInfoHeader header;
    header.biWidth = 2550;
    header.biHeight = 3300;
    header.biXPelsPerMeter = 11811;
    header.biYPelsPerMeter = 11811;
    const struct {
        int unit;
        CImageInfoDlg::TValues values;
    } cases[] = {{CImageInfoDlg::kPixel, {"2550", "3300", "300", "300", "pixels", "dpi"}},
                 {CImageInfoDlg::kInch, {"8.5", "11.0", "300", "300", "inches", "dpi"}},
                 {CImageInfoDlg::kMillimetre, {"216", "279", "12", "12", "mm", "dpmm"}}};
    for (const auto& c : cases) {
        const CImageInfoDlg::TValues values = CImageInfoDlg::FormatValues(header, c.unit);
        EXPECT_EQ(values.width, c.values.width) << c.unit;
        EXPECT_EQ(values.height, c.values.height) << c.unit;
        EXPECT_EQ(values.xResolution, c.values.xResolution) << c.unit;
        EXPECT_EQ(values.yResolution, c.values.yResolution) << c.unit;
        EXPECT_EQ(values.sizeUnit, c.values.sizeUnit) << c.unit;
        EXPECT_EQ(values.resolutionUnit, c.values.resolutionUnit) << c.unit;
    }
    // A page without a resolution has no size in inches or millimetres (no division by zero).
    header.biXPelsPerMeter = header.biYPelsPerMeter = 0;
    EXPECT_EQ(CImageInfoDlg::FormatValues(header, CImageInfoDlg::kInch).width, "-");
    EXPECT_EQ(CImageInfoDlg::FormatValues(header, CImageInfoDlg::kMillimetre).height, "-");
}

TEST(ImageInfoDlg, AGreyPageShowsItsOwnBitCountAndTheUnitChosen) {
    EnsureQtApplication();
    auto page = qvtest::Picture({"#....", ".#...", "..#.."});
    SetDibXDpi(page.get(), 200);
    SetDibYDpi(page.get(), 200);
    CImageInfoDlg dialog;
    dialog.SetImage(page.get());
    // The image passed in is a bilevel picture, while the page it stands for may have been grey.
    // The count set here is the one shown.
    dialog.SetBitCount(8);
    dialog.SetFileAndPage("/pages/one.tif", 1);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetDlgItemText(CImageInfoDlg::kBits), "8");
    EXPECT_EQ(dialog.GetDlgItemText(CImageInfoDlg::kWidth), "5");
    EXPECT_EQ(dialog.GetDlgItemText(CImageInfoDlg::kXResolution), "200");
    // The unit buttons have consecutive ids, so the unit's number is added to the first. 200 dpi
    // is 7.87 per millimetre, shown as 8.
    dialog.ClickDlgButton(CImageInfoDlg::kFirstUnit + CImageInfoDlg::kMillimetre);
    EXPECT_EQ(dialog.GetDlgItemText(CImageInfoDlg::kXResolutionUnit), "dpmm");
    EXPECT_EQ(dialog.GetDlgItemText(CImageInfoDlg::kXResolution), "8");
}

// The divisor is the smallest whole number at which both sides fit after integer division. 401 / 2
// is 200 and fits, while 402 / 2 is 201 and needs 3. For 2480 × 3508 the height decides: 3508 / 14
// is 250. A page that already fits keeps 1 and is not enlarged.
TEST(PreviewWnd, ThumbnailSizes) {
    const struct {
        int w, h, cw, ch, d;
    } cases[] = {{2480, 3508, 200, 250, 14}, {100, 80, 200, 250, 1}, {3000, 100, 200, 250, 15}, {401, 10, 200, 250, 2}, {402, 10, 200, 250, 3}};
    for (const auto& c : cases) {
        const int d = CPreviewWnd::Reduction(c.w, c.h, c.cw, c.ch);
        EXPECT_EQ(d, c.d) << c.w << "x" << c.h;
        EXPECT_LE(c.w / d, c.cw);
        EXPECT_LE(c.h / d, c.ch);
    }
    EXPECT_EQ(2480 / 14, 177);
}

TEST(PreviewWnd, ThumbnailShadesByInk) {
    // Library pages: 1 is ink. Blocks of 2 × 2: full, half, none.
    auto page = qvtest::Picture({"###...", "##.#..", "......", "......"});
    // Six by four pixels at a divisor of 2 give three by two. The second block holds one ink pixel
    // in each of its rows, two out of four.
    const QImage thumbnail = CPreviewWnd::BuildThumbnail(page.get(), 2, 1);
    ASSERT_EQ(thumbnail.size(), QSize(3, 2));
    EXPECT_EQ(qGray(thumbnail.pixel(0, 0)), 0);
    // Half the bits: l = 127 of L = 255, so 255 - int((1 - (1 - 127/255)^2) × 255).
    EXPECT_EQ(qGray(thumbnail.pixel(1, 0)), 65);
    EXPECT_EQ(qGray(thumbnail.pixel(2, 0)), 255);
    auto white = qvtest::Picture({"....", "...."});
    const QImage blank = CPreviewWnd::BuildThumbnail(white.get(), 1, 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(qGray(blank.pixel(x, 1)), 255);
}

// The rectangle is coarser than the ink, which covers columns 16 to 38 and rows 10 to 29. The
// expected right edge, 32, is where the byte with columns 32 to 39 starts, and rows 16 to 23 are
// the one band of eight, counted from row 0, that lies wholly inside the ink.
TEST(PreviewWnd, ContentIsFoundOnlyWhereInkAndPaperMeet) {
    // Normalised pages: 1 is paper.
    std::vector<std::string> rows(40, std::string(64, '#'));
    for (int y = 10; y < 30; ++y)
        for (int x = 16; x < 40; x += 2) rows[size_t(y)][size_t(x)] = '.';
    auto page = qvtest::Picture(rows);
    QRect rect(QPoint(0, 0), QPoint(63, 39));
    EXPECT_TRUE(CPreviewWnd::FindContentRect(rect, page.get()));
    EXPECT_EQ(rect.left(), 16);
    EXPECT_EQ(rect.right(), 32);
    EXPECT_EQ(rect.top(), 16);
    EXPECT_EQ(rect.bottom(), 23);
    // All paper, all ink, or content of fewer than seven rows: nothing.
    std::vector<std::string> thin(40, std::string(64, '#'));
    for (int y = 10; y < 16; ++y) thin[size_t(y)][20] = '.';
    for (const auto& picture : {std::vector<std::string>(40, std::string(64, '#')),
                                std::vector<std::string>(40, std::string(64, '.')), thin}) {
        auto one = qvtest::Picture(picture);
        QRect unchanged(QPoint(0, 0), QPoint(63, 39));
        EXPECT_FALSE(CPreviewWnd::FindContentRect(unchanged, one.get()));
        // When nothing is found the caller's rectangle keeps its value.
        EXPECT_EQ(unchanged, QRect(QPoint(0, 0), QPoint(63, 39)));
    }
}

TEST(PreviewWnd, AMissingFileOrPageShowsNothing) {
    EnsureQtApplication();
    CPreviewWnd preview;
    // The divisor depends on the window's size, so the size is set before anything is shown.
    preview.resize(200, 250);
    EXPECT_EQ(preview.ShowImageFile("", 1), 0);
    EXPECT_EQ(preview.ShowImageFile("/nonexistent/page.tif", 1), 0);
    EXPECT_TRUE(preview.GetThumbnail().isNull());
    QRect content;
    // Failed loads leave the window without a thumbnail, and asking for its content then gives
    // false.
    EXPECT_FALSE(preview.GetContentRect(&content));
    auto page = qvtest::Picture({"#...", ".#..", "..#.", "...#"});
    // The same window still works after the failures. Four by four pixels fit as they are, so the
    // divisor is 1 and the thumbnail has the page's size.
    EXPECT_EQ(preview.ShowImage(page.get()), 1);
    EXPECT_EQ(preview.GetThumbnail().size(), QSize(4, 4));
    EXPECT_EQ(preview.GetReduction(), 1);
}

}  // namespace
