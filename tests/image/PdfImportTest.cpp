#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
