// The image view: zoom levels and their commands, the page drawn at the zoom with thin lines kept,
// and the keys.
#include "image/views/ImageView.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPageSize>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSizeF>

#include <filesystem>

#include "image/ImageFiles.h"
#include "image/PdfImport.h"
#include "image/views/ImageDoc.h"
#include "image/views/PageRender.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WinApp.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// The pixel of an n-pixel drawing of a 100-pixel page line whose block holds page pixel s.
int DrawnAt(int s, int n) {
    int t = 0;
    while ((t + 1) * 100 / n <= s) ++t;
    return t;
}

TEST(PageRender, ReducedPagesKeepTheirThinLines) {
    // One-pixel lines, black on white: a row, a column, and a lone dot.
    std::vector<std::string> rows(100, std::string(100, '.'));
    rows[37] = std::string(100, '#');
    for (auto& row : rows) row[61] = '#';
    rows[90][5] = '#';
    auto page = qvtest::Picture(rows);
    for (const int size : {8, 12, 33, 50}) {
        const QImage image = RenderPageScaled(page.get(), size, size);
        ASSERT_EQ(image.size(), QSize(size, size));
        int black = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) black += qGray(image.pixel(x, y)) == 0;
        // The row and the column at every size, the dot once: no more.
        EXPECT_EQ(black, 2 * size - 1 + 1) << size;
        EXPECT_EQ(qGray(image.pixel(DrawnAt(5, size), DrawnAt(90, size))), 0) << size;
    }
    // Enlarged, each page pixel is a block.
    const QImage large = RenderPageScaled(page.get(), 200, 200);
    EXPECT_EQ(qGray(large.pixel(122, 10)), 0);
    EXPECT_EQ(qGray(large.pixel(124, 10)), 255);
    // Grey pages take the darkest pixel of a block.
    auto grey = qvtest::GreyImage(4, 4, [](int x, int y) { return x == 3 && y == 0 ? 10 : 200; });
    const QImage half = RenderPageScaled(grey.get(), 2, 2);
    EXPECT_EQ(qGray(half.pixel(1, 0)), 10);
    EXPECT_EQ(qGray(half.pixel(0, 1)), 200);
    EXPECT_TRUE(RenderPageScaled(nullptr, 10, 10).isNull());
}

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        std::unique_ptr<TDibImage> page = qvtest::NoisePicture(1000, 1500, 7);
        ASSERT_TRUE(m_document.AddPage(page));
        m_view = new CImageView;
        m_view->resize(400, 300);
        m_view->AttachDocument(&m_document);
        m_view->show();
        m_view->OnInitialUpdate();
    }
    void TearDown() override {
        m_document.RemoveView(m_view);
        m_view->DetachDocument();
        delete m_view;
    }
    bool Checked(int id) {
        CCmdUI ui(id);
        m_view->OnCmdMsg(id, &ui);
        return ui.IsChecked();
    }
    CImageDoc m_document;
    CImageView* m_view = nullptr;
};

TEST_F(ImageViewTest, ZoomCommandsSetTheLevelAndTheOthersAreDisabled) {
    EXPECT_EQ(m_view->GetZoomPercent(), 33);
    EXPECT_EQ(m_view->GetPageImage().size(), QSize(330, 495));
    EXPECT_TRUE(Checked(CImageView::kCmdZoomFirst + CImageView::kDefaultZoomIndex));
    const struct {
        int index;
        int percent;
        QSize size;
    } cases[] = {{0, 8, {80, 120}}, {9, 100, {1000, 1500}}, {11, 400, {4000, 6000}}, {6, 25, {250, 375}}};
    for (const auto& c : cases) {
        m_view->OnCmdMsg(CImageView::kCmdZoomFirst + c.index, nullptr);
        EXPECT_EQ(m_view->GetZoomPercent(), c.percent);
        EXPECT_EQ(m_view->GetZoomedImageRect(), QRect(QPoint(0, 0), c.size));
        EXPECT_EQ(m_view->GetPageImage().size(), c.size);
        for (int i = 0; i < CImageView::kZoomCount; ++i) EXPECT_EQ(Checked(CImageView::kCmdZoomFirst + i), i == c.index);
    }
    for (int id = CImageView::kCmdZoomOtherFirst; id <= CImageView::kCmdZoomOtherLast; ++id) {
        CCmdUI ui(id);
        EXPECT_TRUE(m_view->OnCmdMsg(id, &ui));
        EXPECT_FALSE(ui.IsEnabled()) << id;
    }
}

TEST_F(ImageViewTest, KeypadKeysZoomWithinTheLevelsAndArrowsScroll) {
    const auto press = [this](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(m_view, &event);
    };
    m_view->SetZoomIndex(CImageView::kZoomCount - 1);
    press(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(m_view->GetZoomPercent(), 400);
    press(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(m_view->GetZoomPercent(), 200);
    // The main keyboard's minus is not the zoom key.
    press(Qt::Key_Minus, Qt::NoModifier);
    EXPECT_EQ(m_view->GetZoomPercent(), 200);
    m_view->SetZoomIndex(0);
    press(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(m_view->GetZoomPercent(), 8);
    m_view->SetZoomIndex(9);
    QScrollBar* vertical = m_view->GetScrollArea()->verticalScrollBar();
    press(Qt::Key_Down, Qt::NoModifier);
    const int line = vertical->value();
    EXPECT_GT(line, 0);
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(vertical->value(), line + vertical->pageStep());
    m_view->CenterOnPoint(500, 750);
    const QSize client = m_view->GetScrollArea()->viewport()->size();
    EXPECT_EQ(m_view->GetScrollPosition(), QPoint(500 - client.width() / 2, 750 - client.height() / 2));
}

TEST_F(ImageViewTest, PageMovesRedrawEveryView) {
    std::unique_ptr<TDibImage> wide = qvtest::NoisePicture(600, 200, 3);
    ASSERT_TRUE(m_document.AddPage(wide));
    m_view->SetZoomIndex(9);
    m_document.OnNextPage();
    EXPECT_EQ(m_view->GetPageImage().size(), QSize(600, 200));
    m_document.OnPreviousPage();
    EXPECT_EQ(m_view->GetPageImage().size(), QSize(1000, 1500));
}

// A page printed fills the printable rectangle as far as its proportions let it, centred.
TEST(ImageViewPrint, APageIsPrintedAsLargeAsItFitsAndCentred) {
    const struct {
        const char* name;
        QSize page;
        QRect printable;
        QRect placed;
    } cases[] = {
        {"landscape on portrait fills the width", {3300, 2550}, {0, 0, 850, 1100}, {0, 222, 850, 656}},
        {"portrait on portrait, narrower", {1000, 2000}, {0, 0, 850, 1100}, {150, 0, 550, 1100}},
        {"the same proportions", {1700, 2200}, {10, 20, 850, 1100}, {10, 20, 850, 1100}},
        {"no page", {0, 0}, {0, 0, 850, 1100}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CImageView::FitPageRect(c.page, c.printable), c.placed) << c.name;
}

// Save as PDF writes the pages in order, each on a sheet of its own size: read back, the first page
// is black at its top left and the second at its bottom right.
TEST(ImageViewPrint, SaveAsPdfPutsEveryPageOnItsOwnSheet) {
    EnsureQtApplication();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv_image_view_pdf";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    CImageDoc document;
    for (int page = 0; page < 2; ++page) {
        std::vector<std::string> rows(40, std::string(40, '.'));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) rows[size_t(page == 0 ? y : y + 20)][size_t(page == 0 ? x : x + 20)] = '#';
        std::unique_ptr<TDibImage> picture = qvtest::Picture(rows);
        SetDibXDpi(picture.get(), 20);
        SetDibYDpi(picture.get(), 20);
        ASSERT_TRUE(document.AddPage(picture));
    }
    auto* view = new CImageView;
    view->AttachDocument(&document);
    view->OnInitialUpdate();
    const std::string pdf = (dir / "pages.pdf").string();
    std::vector<TFileDialogRequest> asked;
    SetFileDialogHook([&](TFileDialogRequest& request) {
        asked.push_back(request);
        request.chosen = {pdf};
        return true;
    });
    view->OnCmdMsg(CImageView::kCmdSaveAsPdf, nullptr);
    SetFileDialogHook({});
    document.RemoveView(view);
    view->DetachDocument();
    delete view;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);

    const std::string tiff = (dir / "pages.tif").string();
    TPdfRenderLimits limits;
    limits.dpi = 72;
    ASSERT_EQ(ConvertPdfToTiff(pdf, tiff, 1, 0, limits), 0);
    std::unique_ptr<TDibImage> pages[2];
    for (int page = 0; page < 2; ++page) {
        int code = 0, count = 0;
        pages[page] = OpenImageFilePageBilevel(tiff, page + 1, nullptr, &code, &count);
        ASSERT_NE(pages[page], nullptr);
        EXPECT_EQ(count, 2);
        // Two inches at 72 dpi.
        EXPECT_EQ(GetDibWidth(pages[page].get()), 144);
        EXPECT_EQ(GetDibHeight(pages[page].get()), 144);
    }
    const bool ink = qvtest::Bit(pages[0].get(), 30, 30);
    EXPECT_NE(qvtest::Bit(pages[0].get(), 110, 110), ink);
    EXPECT_NE(qvtest::Bit(pages[1].get(), 30, 30), ink);
    EXPECT_EQ(qvtest::Bit(pages[1].get(), 110, 110), ink);
    std::filesystem::remove_all(dir);
}

// A page's sheet follows its resolution tag, within the 200 inches a PDF sheet may have: a tag
// too small for that takes the page at 300 dpi, and a page too large even then goes on Letter.
TEST(ImageViewPrint, ASheetNeverExceedsWhatAPdfHolds) {
    EnsureQtApplication();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv_image_view_sheet";
    std::filesystem::create_directories(dir);
    const struct {
        int width, height, dpi;
        QSizeF inches;
    } cases[] = {
        {600, 300, 200, {3, 1.5}},    // as tagged
        {600, 300, 1, {2, 1}},        // 600 inches at its tag
        {1200, 60, 6, {200, 10}},     // 200 inches wide: still as tagged
        {61000, 30, 1, {8.5, 11}},    // too wide at 300 dpi as well
    };
    for (const auto& c : cases) {
        CImageDoc document;
        std::unique_ptr<TDibImage> picture = qvtest::Picture(std::vector<std::string>(size_t(c.height), std::string(size_t(c.width), '.')));
        SetDibXDpi(picture.get(), c.dpi);
        SetDibYDpi(picture.get(), c.dpi);
        ASSERT_TRUE(document.AddPage(picture));
        auto* view = new CImageView;
        view->AttachDocument(&document);
        QPdfWriter writer(QString::fromStdString((dir / "sheet.pdf").string()));
        EXPECT_TRUE(view->PrintPages(writer, 1, 1, true)) << c.width << " at " << c.dpi;
        const QSizeF sheet = writer.pageLayout().pageSize().size(QPageSize::Inch);
        EXPECT_NEAR(sheet.width(), c.inches.width(), 0.02) << c.width << " at " << c.dpi;
        EXPECT_NEAR(sheet.height(), c.inches.height(), 0.02) << c.width << " at " << c.dpi;
        document.RemoveView(view);
        view->DetachDocument();
        delete view;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
