/*
 * Checks CGear, which holds one page and loads, zooms, rotates, paints and saves it. A page comes
 * in through LoadImage, which counts pages from 1, or through CopyFrom, and most later calls
 * return -1 while there is none. Zooms below 100 keep a reduced copy beside the page, and Paint
 * draws from that copy or stretches the page itself. TIFF files are written into temporary
 * folders, some of them damaged or oversized on purpose, and CRecordingDC notes the GDI calls so
 * their arguments can be compared.
 */
#include <gtest/gtest.h>

#include <climits>

#include "image/DibThreshold.h"
#include "image/Gear.h"
#include "image/ImageFiles.h"
#include "image/TiffFile.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/image/ImageTestSupport.h"

namespace {

int TiffPages(const std::string& path, uint16_t* compression = nullptr) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return 0;
    // Read before the loop moves on, so this is the compression of the first page, whatever the
    // later pages use.
    if (compression) TIFFGetField(tiff, TIFFTAG_COMPRESSION, compression);
    int pages = 0;
    // TIFFOpen in read mode has already loaded the first directory, so the count starts with it
    // and TIFFReadDirectory looks for the next.
    do {
        ++pages;
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

void SavePages(const std::string& path, std::vector<std::unique_ptr<TDibImage>> pages, int code) {
    auto list = NewDibImageList();
    // The list takes each page's block, so the records in the vector are empty after this loop.
    for (auto& page : pages) PutInShell(list.get(), page.get());
    // A failing ASSERT returns from this helper alone; the test that called it goes on.
    ASSERT_EQ(SaveDibImageList(path, list.get(), code), 0);
}

TEST(GearTest, LoadingReportsMissingFilesPagesAndImages) {
    qvtest::TTempFolder folder("gear-load");
    std::vector<std::unique_ptr<TDibImage>> pages;
    pages.push_back(qvtest::NoisePicture(40, 30, 1, 10));
    pages.push_back(qvtest::NoisePicture(50, 20, 2, 10));
    SavePages(folder.File("two.tif"), std::move(pages), 4);
    qvtest::WriteBytes(folder.File("text.tif"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});

    CGear gear;
    // Page 2 is the second one saved, the 50 x 20 picture, because pages are counted from 1.
    EXPECT_EQ(gear.LoadImage(folder.File("two.tif"), 2, nullptr), 0);
    EXPECT_TRUE(gear.GetImage());
    int32_t width = 0, height = 0;
    int bits = 0;
    EXPECT_EQ(gear.GetSize(&width, &height, &bits), 0);
    EXPECT_EQ((std::vector<int>{width, height, bits}), (std::vector<int>{50, 20, 1}));
    EXPECT_EQ(gear.GetImageRect(), (TRect{0, 0, 50, 20}));

    struct TCase {
        std::string path;
        int page;
        int status;
    };
    const TCase cases[] = {
        {folder.File("two.tif"), 3, -2006},
        {folder.File("two.tif"), 0, -2006},
        {folder.File("missing.tif"), 1, -1},
        {"", 1, -1},
        {folder.File("text.tif"), 1, -2010},
    };
    for (const TCase& c : cases) {
        CGear other;
        // Each case starts with a page already loaded, so that the last check can tell whether the
        // failed load kept it.
        other.LoadImage(folder.File("two.tif"), 1, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(other.LoadImage(c.path, c.page, nullptr), c.status) << c.path << " " << c.page;
        testing::internal::GetCapturedStderr();
        // The gear remembers the result of its last load, and GetStatus returns the same code as
        // the call.
        EXPECT_EQ(other.GetStatus(), c.status);
        // Only a file that can be opened takes the old image away.
        EXPECT_EQ(other.GetImage() == nullptr, c.status != -1) << c.path;
    }
}

// A page of Group 4 rows that are all white: each row the one before it, one bit.
qvtest::TTiffFixture::TPage& AddWhiteGroupFourPage(qvtest::TTiffFixture& fixture, uint32_t side) {
    // In Group 4 a row equal to the one above takes a single 1 bit, and the first row is compared
    // with an imaginary white one. A white page therefore needs one bit per row: 30,000 rows fit
    // in 3,750 bytes of 0xFF.
    qvtest::TTiffFixture::TPage& page = fixture.AddPage(side, side, 1, 0, qvtest::Bytes((side + 7) / 8, 0xFF));
    // Tag 259 is the TIFF compression tag and 4 is Group 4. Without it the bytes would not be read
    // as one code per row.
    qvtest::TTiffFixture::Short(page, 259, 4);
    return page;
}

TEST(GearTest, APageIsReadAloneWithoutTheOthersOfItsFile) {
    // The third page cannot be decoded: the first two still load, as they would from files of
    // their own, and the file counts three pages.
    qvtest::TTempFolder folder("gear-alone");
    qvtest::TTiffFixture fixture;
    // The widths 4 and 8 tell the two good pages apart after loading.
    fixture.AddPage(4, 2, 1, 0, {0x90, 0x40});
    fixture.AddPage(8, 1, 1, 0, {0x0F});
    // Compression 5 is LZW, and three bytes of 0xFF are no valid LZW data for a page of 64 x 8.
    qvtest::TTiffFixture::Short(fixture.AddPage(64, 8, 1, 0, qvtest::Bytes(3, 0xFF)), 259, 5);
    qvtest::WriteBytes(folder.File("three.tif"), fixture.Build());
    CGear gear;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gear.LoadImage(folder.File("three.tif"), 2, nullptr), 0);
    EXPECT_EQ(GetDibWidth(gear.GetImage()), 8);
    EXPECT_EQ(gear.LoadImage(folder.File("three.tif"), 1, nullptr), 0);
    EXPECT_EQ(GetDibWidth(gear.GetImage()), 4);
    // Page 3 exists but cannot be decoded, which gives -2010. Page 4 is past the end, which gives
    // -2006.
    EXPECT_EQ(gear.LoadImage(folder.File("three.tif"), 3, nullptr), -2010);
    EXPECT_EQ(gear.LoadImage(folder.File("three.tif"), 4, nullptr), -2006);
    testing::internal::GetCapturedStderr();
    int count = 0;
    // Counting succeeds although page 3 is damaged, so it must not depend on decoding the pages.
    EXPECT_EQ(CountImageFilePages(folder.File("three.tif"), &count), 0);
    EXPECT_EQ(count, 3);
}

TEST(GearTest, AFileOfMorePixelsThanAllowedIsRefusedBeforeAnyPageIsDecoded) {
    // Three white pages of 30,000 x 30,000 pixels (112 MB each once decoded) in 11 KB: more than
    // 2^31 pixels in all. Every reader refuses the file from its tags, with a message.
    qvtest::TTempFolder folder("gear-pixels");
    qvtest::TTiffFixture fixture;
    // Each page has 900,000,000 pixels, so three make 2,700,000,000, above the limit of
    // 2,147,483,648. One page alone would pass: the sum over the whole file decides, even when
    // only page 1 is asked for.
    for (int i = 0; i < 3; ++i) AddWhiteGroupFourPage(fixture, 30000);
    qvtest::WriteBytes(folder.File("large.tif"), fixture.Build());
    const std::string message = "LoadTiff: Pages of more than 2147483648 pixels in all in one file";
    CGear gear;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gear.LoadImage(folder.File("large.tif"), 1, nullptr), -2010);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(message), std::string::npos);
    EXPECT_EQ(gear.GetImage(), nullptr);
    // Count starts at 7 so that the check below can see it set to 0 by the failed call.
    int fileCode = 0, count = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenImageFile(folder.File("large.tif"), &fileCode), nullptr);
    EXPECT_EQ(OpenImageFileBilevel(folder.File("large.tif"), nullptr, &fileCode), nullptr);
    EXPECT_EQ(CountImageFilePages(folder.File("large.tif"), &count), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(message), std::string::npos);
    EXPECT_EQ(count, 0);

    // Two such pages stay within the bound: a small page after them loads alone.
    qvtest::TTiffFixture two;
    // Two large pages make 1,800,000,000 pixels, and the small third page adds 8, which is still
    // below the limit.
    for (int i = 0; i < 2; ++i) AddWhiteGroupFourPage(two, 30000);
    two.AddPage(8, 1, 1, 0, {0x0F});
    qvtest::WriteBytes(folder.File("two.tif"), two.Build());
    EXPECT_EQ(CountImageFilePages(folder.File("two.tif"), &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(gear.LoadImage(folder.File("two.tif"), 3, nullptr), 0);
    EXPECT_EQ(GetDibWidth(gear.GetImage()), 8);
}

TEST(GearTest, AGreyPageIsThresholdedAndNormalised) {
    qvtest::TTempFolder folder("gear-grey");
    // Dark text on light paper: 10 % of the pixels dark.
    auto grey = qvtest::GreyImage(20, 10, [](int x, int) { return x < 2 ? 30 : 220; });
    ASSERT_EQ(SaveTiffImage(folder.File("grey.tif"), grey.get(), kTiffLzw), 0);
    CGear gear;
    ASSERT_EQ(gear.LoadImage(folder.File("grey.tif"), 1, nullptr), 0);
    EXPECT_TRUE(gear.IsBilevel());
    EXPECT_GE(GetSetBitFraction(gear.GetImage()), 0.5);
    // The ink is the minority value 0.
    EXPECT_FALSE(qvtest::Bit(gear.GetImage(), 0, 0));
    EXPECT_TRUE(qvtest::Bit(gear.GetImage(), 10, 0));
}

TEST(GearTest, ZoomMakesAReducedCopyBelowOneHundred) {
    CGear gear;
    // The page is 2000 high and 1000 wide, so at zoom 50 the display is 500 wide and 1000 high.
    TDibSlot page = CreateBlankDibImage(2000, 1000);
    ASSERT_EQ(gear.CopyFrom(&page), 0);
    gear.UpdateRects();
    EXPECT_EQ(gear.SetZoom(50), 0);
    EXPECT_EQ(gear.GetDisplayRect(), (TRect{0, 0, 500, 1000}));
    ASSERT_TRUE(gear.GetZoomedCopy());
    EXPECT_EQ(GetDibWidth(gear.GetZoomedCopy()), 500);
    EXPECT_EQ(GetDibHeight(gear.GetZoomedCopy()), 1000);
    EXPECT_EQ(GetDibBitCount(gear.GetZoomedCopy()), 1);
    const TDibImage* copy = gear.GetZoomedCopy();
    EXPECT_EQ(gear.SetZoom(50), 0);
    // Setting the same zoom again keeps the existing copy, at the same address, instead of
    // building it anew.
    EXPECT_EQ(gear.GetZoomedCopy(), copy);
    EXPECT_EQ(gear.SetZoom(100), 0);
    // At 100 the page itself is shown, so the copy is dropped. A pointer taken from GetZoomedCopy
    // must not be used after the zoom has changed.
    EXPECT_EQ(gear.GetZoomedCopy(), nullptr);
    EXPECT_EQ(gear.GetDisplayRect(), (TRect{0, 0, 1000, 2000}));
    CGear empty;
    EXPECT_EQ(empty.SetZoom(50), -1);
}

TEST(GearTest, FitToWindowCentresThePageAcrossTheSpareRoom) {
    struct TCase {
        int32_t w, h;
        TRect client;
        TRect display;
        int zoom;
    };
    // In the first case the height is the tighter side: 400 / 3000 is 0.133, so the page becomes
    // 266 wide, from 66 to 332, and the zoom is 13. The 134 spare columns are shared between the
    // left and right sides.
    const TCase cases[] = {
        {2000, 3000, {0, 0, 400, 400}, {66, 0, 332, 400}, 13},
        {3000, 2000, {0, 0, 400, 400}, {0, 66, 400, 332}, 13},
        // m = 0.1668: the thousandths digit 6 adds one.
        {3000, 3000, {0, 0, 500, 600}, {0, 50, 500, 550}, 17},
    };
    for (const TCase& c : cases) {
        CGear gear;
        // The height goes first here, while the cases list the width first.
        TDibSlot page = CreateBlankDibImage(c.h, c.w);
        gear.CopyFrom(&page);
        TRect out;
        int zoom = 0;
        ASSERT_EQ(gear.FitToWindow(c.client, &out, &zoom), 0);
        EXPECT_EQ(out, c.display) << c.w << "x" << c.h;
        EXPECT_EQ(zoom, c.zoom) << c.w << "x" << c.h;
        EXPECT_EQ(gear.GetZoom(), c.zoom);
        ASSERT_TRUE(gear.GetZoomedCopy());
        // The copy is as wide as the display rectangle, so it can be drawn without stretching.
        EXPECT_EQ(GetDibWidth(gear.GetZoomedCopy()), c.display.Width());
    }
    CGear gear;
    EXPECT_EQ(gear.FitToWindow({0, 0, 400, 400}, nullptr, nullptr), -1);
    TDibSlot page = CreateBlankDibImage(10, 10);
    gear.CopyFrom(&page);
    // A client area without width leaves no scale to work out, so the call fails.
    EXPECT_EQ(gear.FitToWindow({0, 0, 0, 400}, nullptr, nullptr), -1);
}

TEST(GearTest, SavingWritesBlackAsOneAndAppendsToATiff) {
    qvtest::TTempFolder folder("gear-save");
    // The gear below gets a second picture built from the same arguments, which has the same
    // pixels. This one stays untouched as the reference for what the files must contain.
    auto original = qvtest::NoisePicture(30, 12, 5, 20);
    std::vector<std::unique_ptr<TDibImage>> pages;
    pages.push_back(qvtest::NoisePicture(16, 16, 6));
    pages.push_back(qvtest::NoisePicture(16, 16, 7));
    SavePages(folder.File("two.tif"), std::move(pages), 1);

    CGear gear;
    TDibSlot slot = qvtest::NoisePicture(30, 12, 5, 20);
    gear.CopyFrom(&slot);
    // Normalising can flip the pixels, yet the file has to store black as 1. SaveImage must
    // therefore undo the flip for the file without changing the page held in memory.
    gear.Normalize();
    const qvtest::Bytes held = qvtest::PixelBytes(gear.GetImage());
    struct TCase {
        std::string file;
        int code;
        int append;
        int pages;
        uint16_t compression;
    };
    // Appending to a file that does not exist yet creates it with one page, while two.tif grows
    // from 2 to 3. For that file TiffPages reads the compression from an old page, so the expected
    // 32773 also covers a page that was there before.
    const TCase cases[] = {
        {"new-g4.tif", 4, 1, 1, 4},
        {"new-none.tif", 40, 1, 1, 1},
        {"new-code1.tif", 1, 0, 1, 4},
        {"two.tif", 32773, 1, 3, 32773},
    };
    for (const TCase& c : cases) {
        const std::string path = folder.File(c.file);
        EXPECT_EQ(gear.SaveImage(path, c.code, c.append), 0) << c.file;
        uint16_t compression = 0;
        EXPECT_EQ(TiffPages(path, &compression), c.pages) << c.file;
        EXPECT_EQ(compression, c.compression) << c.file;
        // The gear keeps its page as it was.
        EXPECT_EQ(qvtest::PixelBytes(gear.GetImage()), held);
        int fileCode = 0;
        auto back = OpenImageFile(path, &fileCode);
        ASSERT_TRUE(back);
        // The new page is the last one. List positions count from 0, unlike the page numbers of
        // LoadImage, hence the minus 1.
        EXPECT_EQ(qvtest::Rows(GetDibImageListPage(back.get(), c.pages - 1)), qvtest::Rows(original.get())) << c.file;
    }
    CGear empty;
    EXPECT_EQ(empty.SaveImage(folder.File("x.tif"), 4, 0), -1);
}

TEST(GearTest, RotationKeepsThePageColours) {
    CGear gear;
    TDibSlot slot = qvtest::Picture({"####", "#.##"});
    gear.CopyFrom(&slot);
    TRgbQuad* colours = GetDibColors(const_cast<TDibImage*>(gear.GetImage()));
    // The fields of TRgbQuad run blue, green, red, so 200 is green here and the 90 below is red.
    colours[0] = {10, 200, 30, 0};
    colours[1] = {0, 0, 90, 0};
    ASSERT_EQ(gear.Rotate(90, 1), 0);
    EXPECT_EQ(GetDibWidth(gear.GetImage()), 2);
    EXPECT_EQ(GetDibColors(gear.GetImage())[0].rgbGreen, 200);
    EXPECT_EQ(GetDibColors(gear.GetImage())[1].rgbRed, 90);
    EXPECT_EQ(gear.GetImageRect(), (TRect{0, 0, 2, 4}));
    // A turn of 3 degrees has to carry the table over as well as the quarter turn does.
    ASSERT_EQ(gear.Rotate(3, 0), 0);
    EXPECT_EQ(GetDibColors(gear.GetImage())[0].rgbGreen, 200);
    CGear empty;
    EXPECT_EQ(empty.Rotate(90, 1), -1);
}

TEST(GearTest, AFailedSaveReportsFailureAndKeepsTheFile) {
    qvtest::TTempFolder folder("gear-save-fails");
    std::vector<std::unique_ptr<TDibImage>> pages;
    pages.push_back(qvtest::NoisePicture(16, 16, 6));
    pages.push_back(qvtest::NoisePicture(16, 16, 7));
    const std::string path = folder.File("two.tif");
    SavePages(path, std::move(pages), 1);
    const qvtest::Bytes old = qvtest::ReadBytes(path);
    CGear gear;
    // 2000 x 400 pixels are 100,000 bytes of raw bits, and noise at 50 % hardly compresses, so the
    // page cannot fit within the 16,384 bytes allowed below.
    TDibSlot slot = qvtest::NoisePicture(2000, 400, 5, 50);
    gear.CopyFrom(&slot);
    for (int append : {0, 1}) {
        int status = 0;
        testing::internal::CaptureStderr();
        {
            // The limit lasts only until the end of this block, so the checks that follow are made
            // with it lifted.
            qvtest::TFileSizeLimit limit(16 * 1024);
            status = gear.SaveImage(path, 1, append);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, -1) << append;
        EXPECT_EQ(gear.GetStatus(), -1) << append;
        EXPECT_EQ(qvtest::ReadBytes(path), old) << append;
        // No temporary or half-written file may stay in the folder after the failure.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"two.tif"}) << append;
    }
}

TEST(GearTest, SmallStateOperations) {
    CGear gear;
    EXPECT_EQ(gear.SetColors(0, -1, -1), -1);
    EXPECT_EQ(gear.GetRasterOperation(), kSrcCopy);
    TRect rect;
    EXPECT_EQ(gear.GetRect(&rect), -1);
    TDibSlot slot = CreateBlankDibImage(50, 200);
    gear.CopyFrom(&slot);
    // The same call failed before there was a page. Mode 0 sets white and black and does not take
    // over the -1 values, while mode 2 below uses the colour it is given.
    EXPECT_EQ(gear.SetColors(0, -1, -1), 0);
    EXPECT_EQ(gear.GetFirstColour(), 0xFFFFFF);
    EXPECT_EQ(gear.GetSecondColour(), 0);
    EXPECT_EQ(gear.SetColors(2, 0x123456, 0xABCDEF), 0);
    EXPECT_EQ(gear.GetSecondColour(), 0xABCDEF);
    const TRect display{10, 20, 110, 45};
    EXPECT_EQ(gear.SetDisplayRect(&display, 5, 6), 0);
    // The zoom comes from the width of the rectangle: 100 of the page's 200 pixels is 50 %. The
    // offsets 5 and 6 move the rectangle and leave its size alone.
    EXPECT_EQ(gear.GetZoom(), 50);
    EXPECT_EQ(gear.GetRect(&rect), 0);
    EXPECT_EQ(rect, (TRect{15, 26, 115, 51}));
    const TRect empty{10, 10, 10, 20};
    EXPECT_EQ(gear.SetDisplayRect(&empty, 0, 0), -1);
    EXPECT_EQ(gear.SetDisplayRect(nullptr, 0, 0), -1);
    int32_t size[2] = {};
    EXPECT_EQ(gear.GetImageInfo(size), 1);
    EXPECT_EQ(size[0], 200);
    EXPECT_EQ(size[1], 50);

    CGear copy;
    EXPECT_EQ(copy.CopyGear(gear), 0);
    EXPECT_EQ(copy.GetZoom(), 50);
    // rect was read before the two refused SetDisplayRect calls, so this also shows that they left
    // the rectangle as it was.
    EXPECT_EQ(copy.GetDisplayRect(), rect);
    // CopyGear makes its own copy of the page, so the two gears do not share pixels.
    EXPECT_NE(copy.GetImage(), gear.GetImage());
    EXPECT_EQ(copy.CopyFrom(nullptr), -1);

    EXPECT_EQ(BoolFromInt(-7), 1);
    EXPECT_EQ(BoolFromInt(0), 0);
    TRect moved{1, 2, 3, 4};
    OffsetRectBy(moved, 10, 20);
    EXPECT_EQ(moved, (TRect{11, 22, 13, 24}));

    RequestedScanFrame()[0] = 5.0;
    CGear another;
    // Constructing a CGear has an effect outside the object: it resets the shared scan frame to
    // -1. Values requested earlier are lost when another gear is created.
    EXPECT_EQ(RequestedScanFrame()[0].load(), -1.0);
    EXPECT_EQ(gear.FreeImages(), 0);
    EXPECT_EQ(gear.GetImage(), nullptr);
}

TEST(GearTest, PaintingChoosesTheZoomedCopyOrStretchesThePage) {
    CGear gear;
    TDibSlot slot = qvtest::NoisePicture(300, 200, 3);
    gear.CopyFrom(&slot);
    gear.UpdateRects();
    CRecordingDC dc({0, 0, 120, 90});
    EXPECT_EQ(gear.Paint(dc, 100, false), 0);
    auto stretch = dc.CallsNamed("StretchDIBits");
    ASSERT_EQ(stretch.size(), 1u);
    // Destination, source from the lower left, the page's header, the raster operation.
    EXPECT_EQ(stretch[0].args, (std::vector<int64_t>{0, 0, 120, 90, 0, 110, 120, 90, 300, 200, 1, 0, kSrcCopy}));

    gear.SetZoom(33);
    dc.ClearCalls();
    dc.SetViewportOrg({-10, -5});
    EXPECT_EQ(gear.Paint(dc, -1, false), 0);
    auto set = dc.CallsNamed("SetDIBitsToDevice");
    ASSERT_EQ(set.size(), 1u);
    // The clip box in logical units is (10, 5) to (130, 95); the zoomed copy is 99 × 66.
    EXPECT_EQ(set[0].args, (std::vector<int64_t>{10, 5, 120, 90, 10, -29, 0, 66, 99, 66, 1, 0}));
    dc.ClearCalls();
    EXPECT_EQ(gear.Paint(dc, -1, true), 0);
    set = dc.CallsNamed("SetDIBitsToDevice");
    ASSERT_EQ(set.size(), 1u);
    // Pulled back inside the copy: x = 99 - 120 and y = 66 - 90, both below 0, become 0.
    EXPECT_EQ(set[0].args[4], 0);
    EXPECT_EQ(set[0].args[5], 0);

    CGear empty;
    EXPECT_EQ(empty.Paint(dc, 100, false), -1);
}

TEST(GearTest, PaintingAPageShownAtNoSizeDrawsNothing) {
    CGear gear;
    TDibSlot slot = qvtest::NoisePicture(1, 3000, 3);
    gear.CopyFrom(&slot);
    TRect out;
    // The scale is 400 / 3000 = 0.133, so a page one pixel wide shrinks to width 0. Fitting still
    // succeeds, and Paint has to return before it draws or divides by that width.
    ASSERT_EQ(gear.FitToWindow({0, 0, 400, 400}, &out, nullptr), 0);
    EXPECT_EQ(out.Width(), 0);
    CRecordingDC dc({0, 0, 400, 400});
    EXPECT_EQ(gear.Paint(dc, -1, false), 0);
    EXPECT_EQ(gear.Paint(dc, 0, false), 0);
    EXPECT_TRUE(dc.CallsNamed("StretchDIBits").empty());
    EXPECT_TRUE(dc.CallsNamed("SetDIBitsToDevice").empty());
}

TEST(GearTest, FarOffsetsAreHeldAtTheCoordinateRange) {
    CGear gear;
    TDibSlot slot = qvtest::NoisePicture(100, 50, 3);
    gear.CopyFrom(&slot);
    const TRect display{INT32_MAX - 100, INT32_MAX - 50, INT32_MAX, INT32_MAX};
    ASSERT_EQ(gear.SetDisplayRect(&display, 1000, 1000), 0);
    // Adding 1000 would pass INT32_MAX on every side, so all four stop there and the rectangle
    // ends up empty.
    EXPECT_EQ(gear.GetDisplayRect(), (TRect{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}));
    const TRect wide{INT32_MIN, 0, INT32_MAX, 50};
    ASSERT_EQ(gear.SetDisplayRect(&wide, 0, 0), 0);
    // The width is 4,294,967,295, which a 32-bit subtraction would turn into -1. On a page 100
    // pixels wide the zoom would be just as large, so it is held at INT_MAX.
    EXPECT_EQ(gear.GetZoom(), INT_MAX);
    CRecordingDC dc({0, 0, 120, 90});
    EXPECT_EQ(gear.Paint(dc, 100, false), 0);
    const auto stretch = dc.CallsNamed("StretchDIBits");
    ASSERT_EQ(stretch.size(), 1u);
    EXPECT_EQ(stretch[0].args[0], INT32_MIN);
}

// A page loaded from a file shows dark ink on white paper, at full size and in its zoomed copy.
TEST(GearTest, ALoadedPagePaintsDarkInkOnWhitePaper) {
    qvtest::TTempFolder folder("gear-paint-colours");
    auto page = qvtest::Picture({"#.......", "........", "........", "........"});
    const TDibImage* records[] = {page.get()};
    ASSERT_EQ(SaveDibImages(folder.File("page.tif"), records, 1, 4), 0);
    CGear gear;
    ASSERT_EQ(gear.LoadImage(folder.File("page.tif"), 1, nullptr), 0);
    for (int zoom : {100, 50}) {
        // Has to come before the image is picked, because it builds or drops the zoomed copy.
        gear.SetZoom(zoom);
        CRecordingDC dc({0, 0, 8, 4});
        ASSERT_EQ(gear.Paint(dc, -1, false), 0);
        // Follows the choice Paint makes, the copy below 100 and the page otherwise, so the
        // colours checked belong to the image on show.
        const TDibImage* shown = zoom < 100 ? gear.GetZoomedCopy() : gear.GetImage();
        const TRgbQuad* table = GetDibColors(shown);
        // The colour each pixel is painted in: the entry its bit picks.
        auto colourAt = [&](int32_t x, int32_t y) { return table[qvtest::Bit(shown, x, y)].rgbGreen; };
        // At zoom 50 the single ink pixel must survive the reduction to 4 x 2. Looking it up
        // through the table checks bits and colours together, since normalised ink is 0 and entry
        // 0 then has to be black.
        EXPECT_EQ(colourAt(0, 0), 0) << zoom;
        EXPECT_EQ(colourAt(GetDibWidth(shown) - 1, GetDibHeight(shown) - 1), 255) << zoom;
    }
}

}  // namespace
