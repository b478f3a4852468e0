// Page images on a real X server (ctest runs the RealWindow tests under Xvfb): the program
// opens a page drawn by tools/omrpages in an image window, zooms it with the keypad, opens a
// two-page PDF through its import into a TIFF beside it, turns its pages from the View menu, and
// refuses a damaged image file with a message and no window. What the screen shows is measured;
// the screens are written to the build folder to be looked at.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "image/DibImage.h"
#include "image/ImageFiles.h"
#include "image/PdfImport.h"
#include "score/containers/Score.h"
#include "platform/qt/WinApp.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/support/TestPaths.h"
#include "tools/omreval/NoteEval.h"

// A namespace of its own: the tests of this folder compile in unity batches.
namespace qvimagewindow {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qvtest::FocusWindow;
using qvtest::Titles;

// Image windows are slow to show on a loaded machine: the waits are longer than elsewhere, and so is
// the pause after each key.
constexpr std::chrono::seconds kWindowWait = 60s;

void Keys(const char* keys) { qvtest::Keys(keys, 400ms); }

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = kWindowWait) {
    return qvtest::WaitFor(condition, limit);
}

bool WaitForTitle(const std::string& text) { return qvtest::WaitForTitle(text, kWindowWait); }

// A PDF of two A6 pages: a black square on the left half of the first, on the right half of the
// second.
void WriteTwoPagePdf(const std::string& path) {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A6));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(20, 100, 100, 100, Qt::black);
    writer.newPage();
    painter.fillRect(170, 100, 100, 100, Qt::black);
}

// The screen as the user sees it: the image window's page against the grey of the workspace.
struct TScreen {
    QImage image;
    // The workspace's colour, right of a page narrower than the window.
    QRgb workspace = 0;

    bool IsWorkspace(int x, int y) const {
        const QColor c(image.pixel(x, y));
        const QColor w(workspace);
        return std::abs(c.red() - w.red()) + std::abs(c.green() - w.green()) + std::abs(c.blue() - w.blue()) < 12;
    }
    // The last pixel of the row left of the scroll bar that is not workspace: the page's right edge.
    int PageRight(int y) const {
        for (int x = image.width() - 40; x > 0; --x)
            if (!IsWorkspace(x, y)) return x;
        return -1;
    }
    // Dark pixels in the rectangle.
    int Dark(int left, int top, int right, int bottom) const {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) count += qGray(image.pixel(x, y)) < 80;
        return count;
    }
};

class RealWindowImage : public qvtest::RealWindowTest {
protected:
    RealWindowImage() : TRealWindowTest("image", "image-windows") {}

    void SetUp() override {
        TRealWindowTest::SetUp();
        fs::create_directories(m_dir / "pages");
    }
    void TearDown() override {
        StopProgram();
        TRealWindowTest::TearDown();
    }
    void Start(const std::string& file) { ASSERT_TRUE(StartProgram({QString::fromStdString(file)})); }
    // The task window that a start shows is closed; the main window takes the keys.
    void ToMainWindow() {
        if (WaitFor([]() { return !Titles("Task Window").empty(); }, 10s)) {
            FocusWindow(QStringLiteral("Task Window"));
            Keys("Escape");
        }
        FocusWindow(QStringLiteral("^Quavertine - "));
    }
    // The screen, once the program has painted.
    TScreen Grab(const char* name) {
        std::this_thread::sleep_for(800ms);
        TScreen screen;
        screen.image = Screen(name).convertToFormat(QImage::Format_RGB32);
        return screen;
    }
};

TEST_F(RealWindowImage, AGeneratedPageOpensAndZoomsWithTheKeypad) {
    QV_REQUIRE_X_SERVER();
    ASSERT_EQ(QProcess::execute(QString::fromUtf8(qvtest::kOmrPages),
                                {QString::fromStdString((m_dir / "pages").string()), QStringLiteral("grand"),
                                 QStringLiteral("300")}),
              0);
    const fs::path page = m_dir / "pages" / "grand_300.tif";
    ASSERT_TRUE(fs::exists(page));
    Start(page.string());
    ASSERT_TRUE(WaitForTitle("[grand_300.tif]")) << "no image window";
    ToMainWindow();
    // 2550 pixels wide at 33%: 841 on the screen, against the workspace at the right.
    TScreen third = Grab("page-33.png");
    ASSERT_FALSE(third.image.isNull());
    third.workspace = third.image.pixel(third.image.width() - 60, 500);
    const int right33 = third.PageRight(500);
    ASSERT_GT(right33, 841);
    EXPECT_GT(third.Dark(right33 - 841, 150, right33, 900), 1000) << "the staves are drawn";
    Keys("KP_Subtract");
    TScreen quarter = Grab("page-25.png");
    quarter.workspace = third.workspace;
    EXPECT_NEAR(right33 - quarter.PageRight(500), 841 - 637, 3);
    Keys("KP_Add KP_Add KP_Add");
    // At 100% the page is wider than the window: no workspace beside it.
    TScreen full = Grab("page-100.png");
    full.workspace = third.workspace;
    EXPECT_EQ(full.PageRight(500), full.image.width() - 40);
    EXPECT_TRUE(m_program.state() == QProcess::Running);
}

// Notes of the page's truth that the recognizer reads right from the page file; 0 when it refuses
// the page.
int NotesRightOnPage(const fs::path& page, const fs::path& truthPath) {
    const fs::path score = fs::path(page.string() + ".enf");
    fs::remove(score);
    if (QProcess::execute(QString::fromUtf8(qvtest::kOmrRead),
                          {QString::fromStdString(page.string()), QString::fromStdString(score.string())}) != 0)
        return 0;
    CScore recognized;
    omreval::TEvalPage truth;
    std::string error;
    if (!omreval::ReadScoreFile(score.string(), recognized, error) || !omreval::ReadTruth(truthPath.string(), truth, error))
        return 0;
    return omreval::Compare(truth, omreval::NotesOfScore(recognized)).right;
}

// A crooked, dirty scan is mended in the image window: the Deskew tool drawn along a staff line
// levels the page, a dirty area is erased, the page is cropped and saved; the recognizer then reads
// notes from a page it refused as it was.
TEST_F(RealWindowImage, ACrookedScanMendedWithTheToolsIsRecognized) {
    QV_REQUIRE_X_SERVER();
    ASSERT_EQ(QProcess::execute(QString::fromUtf8(qvtest::kOmrPages),
                                {QString::fromStdString((m_dir / "pages").string()), QStringLiteral("beams-s7-poor"),
                                 QStringLiteral("300"), QStringLiteral("4")}),
              0);
    const fs::path page = m_dir / "pages" / "beams-s7-poor_300_r+4.0.tif";
    const fs::path truth = m_dir / "pages" / "beams-s7-poor_300_r+4.0.txt";
    ASSERT_TRUE(fs::exists(page));
    const fs::path asItWas = m_dir / "pages" / "as-it-was.tif";
    fs::copy_file(page, asItWas);
    const int before = NotesRightOnPage(asItWas, truth);
    const auto written = fs::last_write_time(page);

    Start(page.string());
    ASSERT_TRUE(WaitForTitle("[beams-s7-poor_300_r+4.0.tif]")) << "no image window";
    ToMainWindow();
    Grab("crooked.png");
    // The Deskew tool of the tool bar, and a line along the first staff, 4 degrees down to the right
    // at 33 %.
    qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("124"), QStringLiteral("84"), QStringLiteral("click"), QStringLiteral("1")});
    qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("mousedown"),
                     QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("614"),
                     QStringLiteral("mousemove"), QStringLiteral("800"), QStringLiteral("635"), QStringLiteral("mouseup"),
                     QStringLiteral("1")});
    std::this_thread::sleep_for(3s);
    const TScreen level = Grab("deskewed.png");
    // The Select tool: the speckled area under the last staff erased with Delete, then the page
    // cropped to what is in sight.
    qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("164"), QStringLiteral("84"), QStringLiteral("click"), QStringLiteral("1")});
    qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("800"), QStringLiteral("mousedown"),
                     QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("900"),
                     QStringLiteral("mousemove"), QStringLiteral("800"), QStringLiteral("980"), QStringLiteral("mouseup"),
                     QStringLiteral("1")});
    Keys("Delete");
    // The erase draws the whole page again: on a busy machine that takes longer than one grab waits.
    TScreen erased;
    const auto white = [&]() { return erased.Dark(220, 820, 780, 960) < level.Dark(220, 820, 780, 960) / 10; };
    WaitFor([&]() { return (erased = Grab("erased.png"), white()); }, 20s);
    EXPECT_TRUE(white()) << "the area is white: " << erased.Dark(220, 820, 780, 960) << " dark pixels";
    qvtest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("110"), QStringLiteral("115"), QStringLiteral("mousedown"),
                     QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("600"),
                     QStringLiteral("mousemove"), QStringLiteral("930"), QStringLiteral("995"), QStringLiteral("mouseup"),
                     QStringLiteral("1")});
    // Edit > Crop: the menu brings its commands' state up to date as it opens, while the tool bar's
    // button is enabled only at the next idle pass, which a busy machine delays past any fixed
    // pause (a click on it still grey is lost). "C" marks Copy too: its first press selects Crop,
    // Return runs it.
    Keys("alt+e c Return");
    std::this_thread::sleep_for(2s);
    Grab("cropped.png");
    Keys("ctrl+s");
    ASSERT_TRUE(WaitFor([&]() { return fs::last_write_time(page) != written; }, 30s)) << "the page was not saved";
    std::this_thread::sleep_for(1s);
    StopProgram();

    int code = 0, count = 0;
    std::unique_ptr<TDibImage> saved = OpenImageFilePageBilevel(page.string(), 1, nullptr, &code, &count);
    ASSERT_TRUE(saved) << code;
    EXPECT_LT(GetDibWidth(saved.get()), 2550) << "cropped";
    const int after = NotesRightOnPage(page, truth);
    EXPECT_GT(after, before) << "notes right before " << before << ", after " << after;
}

TEST_F(RealWindowImage, ATwoPagePdfIsImportedAndItsPagesTurned) {
    QV_REQUIRE_X_SERVER();
    const fs::path pdf = m_dir / "pages" / "two.pdf";
    WriteTwoPagePdf(pdf.string());
    Start(pdf.string());
    // The import asks the pages and the resolution: all pages at 350 dpi, as offered.
    ASSERT_TRUE(WaitForTitle("Import PDF Pages")) << "no import dialog";
    Grab("pdf-import.png");
    FocusWindow(QStringLiteral("Import PDF Pages"));
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("[two.tif]")) << "no image window for the TIFF";
    int count = 0;
    EXPECT_EQ(CountImageFilePages((m_dir / "pages" / "two.tif").string(), &count), 0);
    EXPECT_EQ(count, 2);
    ToMainWindow();
    // A6 at 350 dpi is 1447 × 2039 pixels: 477 × 672 at 33%.
    TScreen first = Grab("pdf-page-1.png");
    first.workspace = first.image.pixel(first.image.width() - 60, 500);
    const int right = first.PageRight(500);
    ASSERT_GT(right, 477);
    const int left = right - 477;
    EXPECT_GT(first.Dark(left, 100, left + 200, 800), 1000);
    EXPECT_EQ(first.Dark(left + 280, 100, right, 800), 0);
    // View > Next Page: the menu opens on "Palettes", and "N" marks the Navigator first.
    Keys("alt+v n n Return");
    TScreen second = Grab("pdf-page-2.png");
    EXPECT_EQ(second.Dark(left, 100, left + 200, 800), 0);
    EXPECT_GT(second.Dark(left + 280, 100, right, 800), 1000);
    // View > Previous Page: the first "P" after "Palettes".
    Keys("alt+v p Return");
    TScreen back = Grab("pdf-page-1-again.png");
    EXPECT_GT(back.Dark(left, 100, left + 200, 800), 1000);
}

// File > Print in the image window prints every page, each filling the paper as far as it can:
// printed to a PDF file and read back, the first sheet is inked on its left and the second on its
// right, as the pages are.
TEST_F(RealWindowImage, TheImageWindowPrintsEveryPage) {
    QV_REQUIRE_X_SERVER();
    const fs::path pdf = m_dir / "pages" / "two.pdf";
    WriteTwoPagePdf(pdf.string());
    Start(pdf.string());
    ASSERT_TRUE(WaitForTitle("Import PDF Pages")) << "no import dialog";
    FocusWindow(QStringLiteral("Import PDF Pages"));
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("[two.tif]")) << "no image window for the TIFF";
    ToMainWindow();
    Keys("ctrl+p");
    ASSERT_TRUE(WaitForTitle("Print")) << "no print dialog";
    Screen("print-dialog.png");
    FocusWindow(QStringLiteral("^Print$"));
    // The print dialog's printer is a PDF file in the home folder.
    Keys("Return");
    const fs::path printed = m_dir / "home" / "print.pdf";
    ASSERT_TRUE(WaitFor([&]() { return CountPdfPages(printed.string()) == 2; }, 60s)) << "nothing printed";
    const fs::path back = m_dir / "printed.tif";
    TPdfRenderLimits limits;
    limits.dpi = 72;
    ASSERT_EQ(ConvertPdfToTiff(printed.string(), back.string(), 1, 0, limits), 0);
    for (int page = 1; page <= 2; ++page) {
        int code = 0, count = 0;
        std::unique_ptr<TDibImage> sheet = OpenImageFilePageBilevel(back.string(), page, nullptr, &code, &count);
        ASSERT_NE(sheet, nullptr);
        // Pixels unlike the paper's corner: the ink of each half.
        const int width = GetDibWidth(sheet.get()), height = GetDibHeight(sheet.get());
        auto bit = [&](int x, int y) { return (GetDibRow(sheet.get(), y)[x >> 3] >> (7 - (x & 7))) & 1; };
        const int paper = bit(0, 0);
        int left = 0, right = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (bit(x, y) != paper) (x < width / 2 ? left : right) += 1;
        if (page == 1) {
            EXPECT_GT(left, 5000) << "the first page's square";
            EXPECT_LT(right, left / 20);
        } else {
            EXPECT_GT(right, 5000) << "the second page's square";
            EXPECT_LT(left, right / 20);
        }
    }
}

TEST_F(RealWindowImage, ADamagedImageFileSaysSoAndOpensNoWindow) {
    QV_REQUIRE_X_SERVER();
    const fs::path damaged = m_dir / "pages" / "damaged.tif";
    const char bytes[] = {'I', 'I', 42, 0, char(0xF0), char(0xFF), 0, 0, 1, 2, 3};
    std::ofstream(damaged, std::ios::binary).write(bytes, sizeof bytes);
    Start(damaged.string());
    // The message box carries the program's name alone.
    ASSERT_TRUE(WaitFor([]() {
        for (const std::string& title : {Titles("Quavertine")})
            if (QString::fromStdString(title).split('\n').contains(QStringLiteral("Quavertine"))) return true;
        return false;
    })) << "no message";
    Grab("damaged.png");
    EXPECT_EQ(Titles("damaged.tif"), "");
    EXPECT_TRUE(m_program.state() == QProcess::Running);
}

}  // namespace
}  // namespace qvimagewindow
