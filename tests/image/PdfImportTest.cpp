#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include <thread>

#include "image/DibRotate.h"
#include "image/Gear.h"
#include "image/ImageFiles.h"
#include "image/PageSkew.h"
#include "image/PdfImport.h"
#include "image/TiffFile.h"
#include "tests/image/ImageTestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kDocs = "/usr/share/doc/lilypond/html/Documentation/";
const std::string kEssay = kDocs + "essay.pdf";
const std::string kTwoPageScore = kDocs + "ly-examples/bach-bwv610.pdf";

#define QV_REQUIRE_FILE(path)                                                                          \
    do {                                                                                               \
        if (!fs::exists(path))                                                                         \
            GTEST_SKIP() << path << " is missing: install lilypond-doc-pdf (scripts/install-deps.sh)"; \
    } while (0)

// A PDF written by hand: one page per content stream, each of the given size in points.
std::string HandMadePdf(const std::vector<std::pair<double, double>>& sizes, const std::string& content) {
    std::vector<std::string> objects;
    std::string kids;
    const size_t pages = sizes.size();
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    for (size_t i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (size_t i = 0; i < pages; ++i) {
        std::ostringstream page;
        page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << sizes[i].first << " " << sizes[i].second
             << "] /Contents 3 0 R >>";
        objects.push_back(page.str());
        objects.push_back("null");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void WriteText(const std::string& path, const std::string& text) {
    qvtest::WriteBytes(path, qvtest::Bytes(text.begin(), text.end()));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PdfImportTest, PagesBeyondTheBoundsAreRefusedBeforeAnyIsRendered) {
    // Eight pages of 3,000 points (each 212 million pixels at 350 dpi), and 46 A2 pages (47
    // million each, 2.2 billion in all), which took minutes to render.
    qvtest::TTempFolder folder("pdf-bounds");
    struct TCase {
        const char* what;
        std::vector<std::pair<double, double>> sizes;
        int first, last;
        const char* message;
    };
    const TCase cases[] = {
        {"large pages", std::vector<std::pair<double, double>>(8, {3000, 3000}), 1, 0,
         "PDF: Page 1 of 14583 x 14583 pixels at 350 dpi is empty or larger than 67108864 pixels"},
        {"many pages", std::vector<std::pair<double, double>>(46, {1190.55, 1683.78}), 1, 0,
         "more than the 2147483648 pixels of a file"},
        {"empty page", {{595, 842}, {0, 842}}, 1, 2, "PDF: Page 2 of 0 x 4093 pixels"},
    };
    for (const TCase& c : cases) {
        WriteText(folder.File("in.pdf"), HandMadePdf(c.sizes, "0 0 m 10 10 l S"));
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_EQ(ConvertPdfToTiff(folder.File("in.pdf"), folder.File("out.tif"), c.first, c.last), -1) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.what;
        EXPECT_LT(SecondsSince(start), 5.0) << c.what;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.pdf"});
    }
    // A range of the many A2 pages within the bound is taken.
    WriteText(folder.File("in.pdf"), HandMadePdf({{1190.55, 1683.78}, {100, 100}}, "0 0 m 10 10 l S"));
    EXPECT_EQ(ConvertPdfToTiff(folder.File("in.pdf"), folder.File("out.tif"), 2, 2), 0);
    int count = 0;
    EXPECT_EQ(CountImageFilePages(folder.File("out.tif"), &count), 0);
    EXPECT_EQ(count, 1);
}

TEST(PdfImportTest, APageThatRendersTooLongOrTooLargeIsStopped) {
    // A PDF of 524 bytes: an image mask of a row of 10^9 pixels drawn on a small page took 28 s
    // and 2 GB inside the renderer.
    qvtest::TTempFolder folder("pdf-limits");
    const std::string mask = std::string("q 200 0 0 200 0 0 cm BI /W 1000000000 /H 1 /IM true /BPC 1 ID ") + '\0' + " EI Q";
    WriteText(folder.File("mask.pdf"), HandMadePdf({{200, 200}}, mask));
    TPdfRenderLimits limits;
    limits.secondsPerPage = 1.0;
    limits.memoryBytes = uint64_t(200) << 20;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConvertPdfToTiff(folder.File("mask.pdf"), folder.File("out.tif"), 1, 0, limits), -1);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("PDF: Rendering of page 1 took"), std::string::npos) << messages;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"mask.pdf"});

    // The caller's cancel request stops the rendering as well.
    WriteText(folder.File("plain.pdf"), HandMadePdf(std::vector<std::pair<double, double>>(4, {595, 842}), "0 0 m 300 300 l S"));
    limits = {};
    int asked = 0;
    limits.cancelled = [&asked] { return ++asked > 0; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConvertPdfToTiff(folder.File("plain.pdf"), folder.File("out.tif"), 1, 0, limits), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cancelled"), std::string::npos);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"mask.pdf", "plain.pdf"}));
    // Without it the same file converts.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ConvertPdfToTiff(folder.File("plain.pdf"), folder.File("out.tif")), 0);
    int count = 0;
    EXPECT_EQ(CountImageFilePages(folder.File("out.tif"), &count), 0);
    EXPECT_EQ(count, 4);
}

// Events handled while a page renders may ask for another conversion on the same thread: it is
// refused at once instead of waiting on the conversion that waits on it, which then goes on.
TEST(PdfImportTest, AConversionAskedFromInsideAConversionIsRefused) {
    qvtest::TTempFolder folder("pdf-reentry");
    WriteText(folder.File("plain.pdf"), HandMadePdf(std::vector<std::pair<double, double>>(2, {595, 842}), "0 0 m 300 300 l S"));
    TPdfRenderLimits limits;
    std::vector<int> nested;
    limits.cancelled = [&] {
        if (nested.empty()) {
            nested.push_back(CountPdfPages(folder.File("plain.pdf")));
            nested.push_back(ConvertPdfToTiff(folder.File("plain.pdf"), folder.File("other.tif")));
        }
        return false;
    };
    EXPECT_EQ(ConvertPdfToTiff(folder.File("plain.pdf"), folder.File("out.tif"), 1, 0, limits), 0);
    EXPECT_EQ(nested, (std::vector<int>{-1, -1}));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.tif", "plain.pdf"}));
    // Once it has ended, the lock is free again.
    EXPECT_EQ(CountPdfPages(folder.File("plain.pdf")), 2);
}

// A renderer that stalls (a lock another thread held when it was forked never opens) takes no
// processor time: the clock stops it all the same, and no TIFF is left.
TEST(PdfImportTest, ARendererThatStallsIsStoppedByTheClock) {
    qvtest::TTempFolder folder("pdf-stall");
    WriteText(folder.File("plain.pdf"), HandMadePdf(std::vector<std::pair<double, double>>(2, {595, 842}), "0 0 m 300 300 l S"));
    TPdfRenderLimits limits;
    limits.waitSecondsPerPage = 1.0;
    bool stalled = false;
    // The renderer is this thread's only child: it is stopped as it starts.
    limits.cancelled = [&stalled] {
        if (!stalled) {
            std::ifstream children("/proc/thread-self/children");
            int pid = 0;
            if (children >> pid && pid > 0) stalled = kill(pid, SIGSTOP) == 0;
        }
        return false;
    };
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConvertPdfToTiff(folder.File("plain.pdf"), folder.File("out.tif"), 1, 0, limits), -1);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(stalled);
    EXPECT_NE(messages.find("waited longer than a page may wait"), std::string::npos) << messages;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"plain.pdf"});
}

// The renderer does not outlive the caller: a caller that ends while a page is rendering (a crash,
// a kill) takes the renderer with it instead of leaving it to run on.
TEST(PdfImportTest, TheRendererEndsWithItsCaller) {
    qvtest::TTempFolder folder("pdf-orphan");
    // A page that renders for many seconds: an image mask of a row of 10^9 pixels.
    const std::string mask = std::string("q 200 0 0 200 0 0 cm BI /W 1000000000 /H 1 /IM true /BPC 1 ID ") + '\0' + " EI Q";
    WriteText(folder.File("mask.pdf"), HandMadePdf({{200, 200}}, mask));
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        // The caller tells the renderer's id, and ends.
        TPdfRenderLimits limits;
        limits.cancelled = [&told] {
            std::ifstream children("/proc/thread-self/children");
            int pid = 0;
            if (children >> pid && pid > 0) {
                (void)!write(told[1], &pid, sizeof pid);
                _exit(0);
            }
            return false;
        };
        ConvertPdfToTiff(folder.File("mask.pdf"), folder.File("out.tif"), 1, 0, limits);
        _exit(1);
    }
    close(told[1]);
    int renderer = 0;
    const bool read = ::read(told[0], &renderer, sizeof renderer) == sizeof renderer;
    close(told[0]);
    int status = 0;
    waitpid(caller, &status, 0);
    ASSERT_TRUE(read && renderer > 0);
    // Gone, or a zombie waiting for its new parent, within a few seconds.
    const auto gone = [renderer] {
        std::ifstream stat("/proc/" + std::to_string(renderer) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        return close == std::string::npos || text.compare(close, 3, ") Z") == 0 || text.compare(close, 3, ") X") == 0;
    };
    const auto start = std::chrono::steady_clock::now();
    while (!gone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool ended = gone();
    if (!ended) kill(renderer, SIGKILL);
    EXPECT_TRUE(ended);
}

TEST(PdfImportTest, EveryPageBecomesAGreyLzwPageAt350Dpi) {
    QV_REQUIRE_FILE(kTwoPageScore);
    qvtest::TTempFolder folder("pdf-pages");
    const std::string target = folder.File("bwv610.tif");
    ASSERT_EQ(ConvertPdfToTiff(kTwoPageScore, target), 0);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"bwv610.tif"});
    TIFF* tiff = TIFFOpen(target.c_str(), "r");
    ASSERT_TRUE(tiff);
    int pages = 0;
    do {
        ++pages;
        uint32_t width = 0, height = 0;
        uint16_t bits = 0, compression = 0, photometric = 9;
        float x = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
        // An A4 page: 595.28 × 841.89 points.
        EXPECT_NEAR(width, 595.28 / 72 * 350, 1.0);
        EXPECT_NEAR(height, 841.89 / 72 * 350, 1.0);
        EXPECT_EQ(bits, 8);
        EXPECT_EQ(compression, COMPRESSION_LZW);
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
        EXPECT_EQ(x, 350.0f);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    EXPECT_EQ(pages, 2);
    // Pages read back as grey pages with ink on white paper.
    int count = 0;
    EXPECT_EQ(CountImageFilePages(target, &count), 0);
    EXPECT_EQ(count, 2);
    auto list = OpenImageFile(target, nullptr);
    ASSERT_TRUE(list);
    const TDibImage* first = GetDibImageListPage(list.get(), 0);
    EXPECT_EQ(GetDibPixelType(first), kDibGrey);
    EXPECT_EQ(GetDibRow(first, 5)[5], 255);
    EXPECT_EQ(GetDibXDpi(first), 350);
    // A page range converts those pages only.
    ASSERT_EQ(ConvertPdfToTiff(kTwoPageScore, folder.File("second.tif"), 2, 2), 0);
    auto second = OpenImageFile(folder.File("second.tif"), nullptr);
    ASSERT_TRUE(second);
    ASSERT_EQ(GetDibImageListCount(second.get()), 1);
    EXPECT_TRUE(qvtest::PixelBytes(GetDibImageListPage(second.get(), 0)) ==
                qvtest::PixelBytes(GetDibImageListPage(list.get(), 1)));
}

TEST(PdfImportTest, PagesRenderAtTheResolutionAskedAndAreCounted) {
    qvtest::TTempFolder folder("pdf-dpi");
    const std::string pdf = folder.File("two.pdf");
    WriteText(pdf, HandMadePdf({{144, 72}, {72, 144}}, "0 0 36 36 re f"));
    EXPECT_EQ(CountPdfPages(pdf), 2);
    EXPECT_EQ(CountPdfPages(folder.File("none.pdf")), -1);
    const std::string tiff = folder.File("two.tif");
    const struct {
        int dpi;
        int result;
        int width;
    } cases[] = {{150, 0, 300}, {kMinPdfDpi, 0, 144}, {kMinPdfDpi - 1, -1, 0}, {kMaxPdfDpi + 1, -1, 0}};
    for (const auto& c : cases) {
        fs::remove(tiff);
        TPdfRenderLimits limits;
        limits.dpi = c.dpi;
        ASSERT_EQ(ConvertPdfToTiff(pdf, tiff, 1, 0, limits), c.result) << c.dpi;
        if (c.result != 0) {
            EXPECT_FALSE(fs::exists(tiff));
            continue;
        }
        auto list = OpenImageFile(tiff, nullptr);
        ASSERT_TRUE(list);
        ASSERT_EQ(GetDibImageListCount(list.get()), 2);
        EXPECT_EQ(GetDibWidth(GetDibImageListPage(list.get(), 0)), c.width);
        EXPECT_EQ(GetDibHeight(GetDibImageListPage(list.get(), 1)), c.width);
        EXPECT_EQ(GetDibXDpi(GetDibImageListPage(list.get(), 0)), c.dpi);
    }
}

TEST(PdfImportTest, AMissingOrUnreadablePdfFailsAndLeavesNoFile) {
    qvtest::TTempFolder folder("pdf-fail");
    qvtest::WriteBytes(folder.File("text.pdf"), {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x', 'y', 'z'});
    for (const std::string& source : {folder.File("missing.pdf"), folder.File("text.pdf")}) {
        const std::string target = folder.File("out.tif");
        testing::internal::CaptureStderr();
        EXPECT_EQ(ConvertPdfToTiff(source, target), -1) << source;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"text.pdf"});
    }
    // A target folder that does not exist.
    QV_REQUIRE_FILE(kTwoPageScore);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConvertPdfToTiff(kTwoPageScore, folder.File("no/out.tif")), -1);
    testing::internal::GetCapturedStderr();
    // Page ranges that hold no page of the file.
    for (const auto& [first, last] : {std::pair{0, 1}, std::pair{3, 0}, std::pair{2, 1}, std::pair{1, 3}}) {
        EXPECT_EQ(ConvertPdfToTiff(kTwoPageScore, folder.File("out.tif"), first, last), -1) << first << "-" << last;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"text.pdf"});
    }
    // A write that fails half way leaves nothing either.
    testing::internal::CaptureStderr();
    {
        qvtest::TFileSizeLimit limit(64 * 1024);
        EXPECT_EQ(ConvertPdfToTiff(kTwoPageScore, folder.File("out.tif")), -1);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"text.pdf"});
}

// Page 4 of the essay holds a scanned page of a cello suite. Measured by hand on the page rendered
// at 350 dpi: the top line of the second staff lies at row 1273.5 at x = 500 and at row 1259 at
// x = 2000, so the staves rise by 14.5 rows over 1500 columns (+0.55 degrees); its five lines are
// at rows 1273.5, 1293.5, 1314, 1334.5 and 1354: 20 rows apart.
TEST(PdfImportTest, TheEssayScanGivesItsSkewAndLineSpacing) {
    QV_REQUIRE_FILE(kEssay);
    qvtest::TTempFolder folder("pdf-essay");
    const std::string target = folder.File("essay.tif");
    ASSERT_EQ(ConvertPdfToTiff(kEssay, target, 4, 4), 0);
    CGear gear;
    ASSERT_EQ(gear.LoadImage(target, 1, nullptr), 0);
    EXPECT_TRUE(gear.IsBilevel());
    int spacing = 0;
    const double skew = EstimatePageSkew(gear.GetHandle(), 1, &spacing, 350);
    EXPECT_NEAR(skew, 0.55, 0.3);
    EXPECT_NEAR(spacing, 20, 1);
}

// The scan itself, as poppler's pdfimages takes it out of the PDF.
TEST(PdfImportTest, TheEssayScanSurvivesQuarterTurnsAndEveryTiffForm) {
    QV_REQUIRE_FILE(kEssay);
    if (std::system("command -v pdfimages > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfimages is missing: install poppler-utils (scripts/install-deps.sh)";
    qvtest::TTempFolder folder("pdf-scan");
    const std::string command = "pdfimages -f 4 -l 4 -tiff '" + kEssay + "' '" + folder.File("scan") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto list = OpenImageFile(folder.File("scan-000.tif"), nullptr);
    ASSERT_TRUE(list);
    const TDibImage* scan = GetDibImageListPage(list.get(), 0);
    ASSERT_EQ(GetDibBitCount(scan), 1);
    EXPECT_EQ(GetDibWidth(scan), 4450);
    EXPECT_EQ(GetDibHeight(scan), 5948);
    const qvtest::Bytes original = qvtest::PixelBytes(scan);

    TDibImage turned;
    ASSERT_EQ(CopyDibImage(&turned, scan), 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(RotateDibImage(&turned, 90), 0);
    EXPECT_TRUE(qvtest::PixelBytes(&turned) == original);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(RotateDibImage(&turned, -90), 0);
    EXPECT_TRUE(qvtest::PixelBytes(&turned) == original);

    for (int code : {1, 4, 5, 32773}) {
        const std::string path = folder.File("form.tif");
        ASSERT_EQ(SaveDibImageList(path, list.get(), code), 0);
        auto back = OpenImageFile(path, nullptr);
        ASSERT_TRUE(back) << code;
        EXPECT_TRUE(qvtest::PixelBytes(GetDibImageListPage(back.get(), 0)) == original) << code;
    }
}

}  // namespace
