/*
 * Checks how TIFF pages become DIB records and how such records are written as TIFF files. Most
 * reading cases build a file in memory with TTiffFixture, pass its bytes through OpenTiffMemory
 * and a page reader, and compare pixels, pixel type, resolution or status with values worked out
 * by hand. Writing cases save into a temporary folder and look at the result through libtiff
 * directly, through the project's own reader, or both, so that a mistake shared by writer and
 * reader can still show. Clock and software name are set apart from the image, so they have to be
 * in place before the save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "image/DibThreshold.h"
#include "image/ImageFiles.h"
#include "image/ThresholdAsker.h"
#include "image/TiffFile.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TTiffFixture;

// Returns null both when the file cannot be opened and when its page cannot be read. The two
// differ in `status`, which is written only once a read was tried. The opened file ends with this
// call, so callers may pass the temporary that Build() returns.
std::unique_ptr<TDibImage> ReadFirstPage(const Bytes& bytes, int* status = nullptr) {
    auto file = OpenTiffMemory(bytes.data(), bytes.size());
    // Leaves `status` as the caller set it. Callers start it at 0 and expect -4 or -1, so a file
    // that did not even open fails their check instead of passing for a refused page.
    if (!file) return nullptr;
    auto page = NewDibImage();
    const int code = ReadTiffPage(file.get(), page.get());
    if (status) *status = code;
    return code == 0 ? std::move(page) : nullptr;
}

// A 4 × 2 page whose top row has pixels 0 and 3 black and bottom row pixel 1.
const std::vector<std::string> kPicture = {"#..#", ".#.."};

TEST(TiffFileTest, BlackIsZeroAndWhiteIsZeroGiveIdenticalRecords) {
    TTiffFixture whiteIsZero, blackIsZero;
    // With white as zero a set bit is black: 0x90 is 1001 0000, pixels 0 and 3, and 0x40 is 0100
    // 0000, pixel 1. The low four bits lie past the four pixels.
    whiteIsZero.AddPage(4, 2, 1, 0, {0x90, 0x40});
    // The complements of 0x90 and 0x40, so the same picture with black as zero. Their spare low
    // bits are ones in the file and have to be zero in the record, which the padding check below
    // looks at.
    blackIsZero.AddPage(4, 2, 1, 1, {0x6F, 0xBF});
    auto a = ReadFirstPage(whiteIsZero.Build());
    auto b = ReadFirstPage(blackIsZero.Build());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(qvtest::Rows(a.get()), kPicture);
    // Equal pixels are not enough here: the records must agree byte for byte, so code that works
    // on a record need not know which way round the file stored it.
    EXPECT_EQ(qvtest::PixelBytes(a.get()), qvtest::PixelBytes(b.get()));
    EXPECT_TRUE(qvtest::PaddingIs(b.get(), 0));
}

TEST(TiffFileTest, OrientationFourFlipsTheRowsAndOthersReadAsOne) {
    struct TCase {
        uint32_t orientation;
        std::vector<std::string> rows;
    };
    const TCase cases[] = {{1, kPicture}, {3, kPicture}, {4, {".#..", "#..#"}}};
    for (const TCase& c : cases) {
        TTiffFixture fixture;
        // Tag 274 is Orientation. Value 4 stores the bottom row first, so the file's first row
        // 0x90 becomes the lower one. Value 3 means a half turn in the standard, yet the page is
        // expected unturned, as for 1.
        TTiffFixture::Short(fixture.AddPage(4, 2, 1, 0, {0x90, 0x40}), 274, c.orientation);
        auto page = ReadFirstPage(fixture.Build());
        ASSERT_TRUE(page);
        EXPECT_EQ(qvtest::Rows(page.get()), c.rows) << c.orientation;
    }
}

// Resolutions end up as whole dots per inch. Per centimetre they are multiplied by 2.54: 11811/100
// is 118.11, which gives 299.9994 and so 300. Fractions go to the nearest number, 199.9 to 200 and
// 200.5 to 201. A missing or zero resolution gives 200 on both axes.
TEST(TiffFileTest, ResolutionByUnit) {
    struct TCase {
        const char* what;
        uint32_t width;
        int unit;  // 0: no tag
        uint32_t xNumerator, xDenominator, yNumerator, yDenominator;  // 0 denominators: no tag
        int xDpi, yDpi;
    };
    // Unit 1 makes the two numbers a mere ratio, so the expected values keep that ratio: 5 to 5
    // gives 600 and 600, 10 to 5 gives 1200 and 600. A zero on one axis leaves no ratio, and both
    // axes fall back to 200.
    const TCase cases[] = {
        {"inch", 8, 2, 300, 1, 600, 1, 300, 600},
        {"centimetre", 8, 3, 11811, 100, 11811, 100, 300, 300},
        {"centimetre, 78.74 per cm", 8, 3, 7874, 100, 7874, 100, 200, 200},
        {"inch, fraction rounds to nearest", 8, 2, 1999, 10, 2005, 10, 200, 201},
        {"no resolution", 8, 0, 0, 0, 0, 0, 200, 200},
        {"no unit tag: inch", 8, 0, 150, 1, 150, 1, 150, 150},
        {"no absolute unit", 2400, 1, 5, 1, 5, 1, 600, 600},
        {"no absolute unit, wider than high", 2400, 1, 10, 1, 5, 1, 1200, 600},
        {"no absolute unit, zero y", 2400, 1, 5, 1, 0, 1, 200, 200},
        {"zero", 8, 2, 0, 1, 0, 1, 200, 200},
    };
    for (const TCase& c : cases) {
        TTiffFixture fixture;
        // One row of 1-bit pixels rounded up to whole bytes: 1 byte for a width of 8, 300 for
        // 2400.
        TTiffFixture::TPage& page = fixture.AddPage(c.width, 1, 1, 0, Bytes((c.width + 7) / 8, 0));
        // Tags 296, 282 and 283 are ResolutionUnit, XResolution and YResolution. Leaving one out
        // differs from writing a zero, hence the separate cases for a missing tag and for a zero
        // value.
        if (c.unit) TTiffFixture::Short(page, 296, uint32_t(c.unit));
        if (c.xDenominator) TTiffFixture::Rational(page, 282, c.xNumerator, c.xDenominator);
        if (c.yDenominator) TTiffFixture::Rational(page, 283, c.yNumerator, c.yDenominator);
        auto image = ReadFirstPage(fixture.Build());
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(GetDibXDpi(image.get()), c.xDpi) << c.what;
        EXPECT_EQ(GetDibYDpi(image.get()), c.yDpi) << c.what;
    }
}

// Of the depths tried here, 2, 4 and 16 bits per sample and five samples of 8 bits all give -4. In
// a file of several pages one such page is enough to lose them all, so a caller gets no list with
// a page silently missing.
TEST(TiffFileTest, PagesOfOtherDepthsAreRefusedAndTakeTheWholeFileWithThem) {
    struct TCase {
        uint16_t bits;
        uint16_t samples;
        int status;
    };
    const TCase cases[] = {{4, 1, -4}, {16, 1, -4}, {8, 5, -4}, {2, 1, -4}};
    for (const TCase& c : cases) {
        TTiffFixture fixture;
        // Sixteen bytes are more than the largest case needs, two pixels of five 8-bit samples
        // being 10, so a refusal cannot come from a lack of data.
        fixture.AddPage(2, 1, c.bits, 1, Bytes(16, 0), c.samples);
        int status = 0;
        EXPECT_EQ(ReadFirstPage(fixture.Build(), &status), nullptr);
        EXPECT_EQ(status, c.status) << c.bits << " " << c.samples;
    }
    // The first page is readable by itself; the second, at 4 bits per sample, makes ReadTiffPages
    // give null for both.
    TTiffFixture twoPages;
    twoPages.AddPage(4, 2, 1, 0, {0x90, 0x40});
    twoPages.AddPage(2, 1, 4, 1, {0x12});
    const Bytes bytes = twoPages.Build();
    auto file = OpenTiffMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadTiffPages(file.get()), nullptr);
}

TEST(TiffFileTest, EightBitSamplesGiveGreyAndColourPages) {
    struct TCase {
        uint16_t samples;
        int type;
    };
    // The number of 8-bit samples picks the record's pixel type. Two samples give kDib16, which
    // here holds two separate bytes per pixel.
    for (const TCase& c : {TCase{1, kDibGrey}, TCase{2, kDib16}, TCase{3, kDibRgb24}, TCase{4, kDibRgb32}}) {
        TTiffFixture fixture;
        Bytes row;
        // Every byte of the row differs, for three samples 10, 20, 30, 40, 50, 60, so a swap of
        // red and blue or a shifted pixel would show in the comparison.
        for (int i = 0; i < 2 * c.samples; ++i) row.push_back(uint8_t(10 * (i + 1)));
        fixture.AddPage(2, 1, 8, c.samples == 1 ? 1 : 2, row, c.samples);
        auto page = ReadFirstPage(fixture.Build());
        ASSERT_TRUE(page) << c.samples;
        EXPECT_EQ(GetDibPixelType(page.get()), c.type);
        // The file's bytes, in the file's sample order.
        EXPECT_EQ(Bytes(GetDibRow(page.get(), 0), GetDibRow(page.get(), 0) + row.size()), row);
    }
}

// A colour map of 2^bits entries, all white but `entry`, which has the given colour; 16-bit
// values, or 8-bit ones as some writers store them.
std::vector<uint16_t> ColourMap(int bits, int entry, uint16_t red, uint16_t green, uint16_t blue, bool eightBit = false) {
    const size_t n = size_t(1) << bits;
    // An 8-bit map stays within 255 throughout, white included. A single larger value would make
    // it look like a 16-bit map.
    const uint16_t white = eightBit ? 255 : 65535;
    // The map is three planes one after the other, all reds, then all greens, then all blues. For
    // 8 bits and entry 7 the colour therefore sits at 7, 263 and 519.
    std::vector<uint16_t> map(3 * n, white);
    map[size_t(entry)] = red;
    map[n + size_t(entry)] = green;
    map[2 * n + size_t(entry)] = blue;
    return map;
}

TEST(TiffFileTest, EightBitPagesReadAsThePhotometricTagSays) {
    // Pixel 0 is 75 % white and pixel 1 black, however the file codes them.
    struct TCase {
        const char* what;
        uint16_t photometric;
        Bytes row;
        std::vector<uint16_t> map;
    };
    // Each row comes to 191 and 0. White as zero gives 255 - 64 = 191 and 255 - 255 = 0. In the
    // 16-bit palette the high bytes 0xBF, 0xC0 and 0xBE are 191, 192 and 190, with a mean of 191.
    const TCase cases[] = {
        {"black is zero", PHOTOMETRIC_MINISBLACK, {191, 0}, {}},
        {"white is zero", PHOTOMETRIC_MINISWHITE, {64, 255}, {}},
        // Index 7 is a grey of 191 (16-bit values), index 0 is black; the rest white.
        {"palette", PHOTOMETRIC_PALETTE, {7, 0}, [] {
             auto map = ColourMap(8, 7, 0xBFBF, 0xC0C0, 0xBEBE);
             // Index 0 in each of the three planes, which makes the entry black.
             map[0] = map[256] = map[512] = 0;
             return map;
         }()},
        // A grey mean of (200 + 191 + 182) / 3 from 8-bit values.
        {"palette of 8-bit values", PHOTOMETRIC_PALETTE, {9, 0}, [] {
             auto map = ColourMap(8, 9, 200, 191, 182, true);
             // Black is zero on either scale, but 200, 191 and 182 are not: read as 16-bit values
             // their high bytes would be 0, and pixel 0 would come out black as well.
             map[0] = map[256] = map[512] = 0;
             return map;
         }()},
    };
    for (const TCase& c : cases) {
        TTiffFixture fixture;
        TTiffFixture::TPage& page = fixture.AddPage(2, 1, 8, c.photometric, c.row);
        if (!c.map.empty()) TTiffFixture::Shorts(page, TIFFTAG_COLORMAP, c.map);
        auto image = ReadFirstPage(fixture.Build());
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(GetDibPixelType(image.get()), kDibGrey) << c.what;
        EXPECT_EQ(GetDibRow(image.get(), 0)[0], 191) << c.what;
        EXPECT_EQ(GetDibRow(image.get(), 0)[1], 0) << c.what;
    }
    // Grey with a second sample: the grey sample follows the tag, the other stays.
    TTiffFixture withAlpha;
    // Only the grey sample is turned round, 255 - 64 = 191. The second sample is not a brightness,
    // so turning it too would give 55 instead of 200.
    withAlpha.AddPage(1, 1, 8, PHOTOMETRIC_MINISWHITE, {64, 200}, 2);
    auto image = ReadFirstPage(withAlpha.Build());
    ASSERT_TRUE(image);
    EXPECT_EQ(GetDibRow(image.get(), 0)[0], 191);
    EXPECT_EQ(GetDibRow(image.get(), 0)[1], 200);
}

// Guards the order of the steps: the grey values must follow the photometric tag before the
// threshold is applied. Raw min-is-white bytes have paper at 64 and stroke at 255, which would
// swap black and white; raw palette indices 1 and 0 are both nearly black.
TEST(TiffFileTest, APageOfWhiteIsZeroGreyStaysMostlyWhiteWhenMadeBilevel) {
    // 75 % white paper with a black stroke down column 2, as a min-is-white page codes it.
    for (uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_PALETTE}) {
        TTiffFixture fixture;
        Bytes strip;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                strip.push_back(photometric == PHOTOMETRIC_PALETTE ? uint8_t(x == 2 ? 0 : 1) : uint8_t(x == 2 ? 255 : 64));
        TTiffFixture::TPage& page = fixture.AddPage(8, 8, 8, photometric, strip);
        if (photometric == PHOTOMETRIC_PALETTE) {
            // Index 1 is the paper, a grey of 191, and index 0 the stroke, set to black in all
            // three planes below.
            auto map = ColourMap(8, 1, 0xBFBF, 0xBFBF, 0xBFBF);
            map[0] = map[256] = map[512] = 0;
            TTiffFixture::Shorts(page, TIFFTAG_COLORMAP, map);
        }
        const Bytes bytes = fixture.Build();
        auto file = OpenTiffMemory(bytes.data(), bytes.size());
        ASSERT_TRUE(file);
        // Without an asker the threshold is found automatically, and the page must still keep its
        // single black column.
        auto list = ReadTiffPagesBilevel(file.get(), nullptr);
        ASSERT_TRUE(list);
        const std::vector<std::string> rows(8, "..#.....");
        EXPECT_EQ(qvtest::Rows(GetDibImageListPage(list.get(), 0)), rows) << photometric;
    }
}

// On a 1-bit palette page the bit alone does not say what is black; the two colours have to be
// compared. Neither map pairs pure black with pure white, so a reader that only looked for 0 or
// 0xFFFF in every plane would fail.
TEST(TiffFileTest, OneBitPalettePagesTakeTheDarkerColourAsBlack) {
    struct TCase {
        const char* what;
        std::vector<uint16_t> map;  // entries 0 and 1 of each colour
        Bytes strip;
    };
    // In the first case entry 1 is dark and 0x90 marks pixels 0 and 3 with ones. In the second
    // entry 0 is dark, so the strip holds the complement and the zeros of 0x6F mark the same
    // pixels.
    const TCase cases[] = {
        {"entry 1 dark", {0xFFFF, 0x1000, 0xFFFF, 0x1000, 0xFFFF, 0x1000}, {0x90, 0x40}},
        {"entry 0 dark", {0x0000, 0xE000, 0x2000, 0xF000, 0x0000, 0xFFFF}, {0x6F, 0xBF}},
    };
    for (const TCase& c : cases) {
        TTiffFixture fixture;
        TTiffFixture::Shorts(fixture.AddPage(4, 2, 1, PHOTOMETRIC_PALETTE, c.strip), TIFFTAG_COLORMAP, c.map);
        auto page = ReadFirstPage(fixture.Build());
        ASSERT_TRUE(page) << c.what;
        EXPECT_EQ(qvtest::Rows(page.get()), kPicture) << c.what;
        EXPECT_TRUE(qvtest::PaddingIs(page.get(), 0)) << c.what;
    }
    // A 1-bit palette page without its colour map is refused.
    TTiffFixture noMap;
    noMap.AddPage(4, 2, 1, PHOTOMETRIC_PALETTE, {0x90, 0x40});
    EXPECT_EQ(ReadFirstPage(noMap.Build()), nullptr);
}

TEST(TiffFileTest, PagesReadAsTheyAreAreBoundedByTheBytesOfTheirRecords) {
    // Nine grey LZW pages of 8,000 x 8,000 pixels: 576 million pixels, within the bound of a file,
    // but 576 MB as they are. Measured from their tags, the pages are refused before any is
    // decoded (their strips are no code streams).
    TTiffFixture fixture;
    for (int i = 0; i < 9; ++i)
        TTiffFixture::Short(fixture.AddPage(8000, 8000, 8, PHOTOMETRIC_MINISBLACK, Bytes(9000, 0x80)), 259, 5);
    const Bytes bytes = fixture.Build();
    auto file = OpenTiffMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(file);
    int pages = 0;
    uint64_t pixels = 0, recordBytes = 0;
    EXPECT_EQ(MeasureTiffFile(file.get(), &pages, &pixels, &recordBytes), 0);
    EXPECT_EQ(pages, 9);
    EXPECT_EQ(pixels, 9u * 8000 * 8000);
    // At 8 bits per pixel and with no padding at this width, the records take as many bytes as
    // there are pixels. The total of 576,000,000 exceeds the limit of 536,870,912, while eight
    // such pages, 512,000,000, would stay below it.
    EXPECT_EQ(recordBytes, 9u * 8000 * 8000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadTiffPages(file.get()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LoadTiff: Pages of more than 536870912 bytes in all in one file"),
              std::string::npos);
}

// A record's block may come from the heap with old contents in it, and a row's pixels need not
// fill the stride. The bytes between must be zero, or equal pages would differ when their records
// are compared or written.
TEST(TiffFileTest, RowBytesPastThePixelsAreZeroWhateverTheBlockHeld) {
    struct TCase {
        uint32_t width;
        uint16_t bits, samples;
        int type;
        Bytes row;  // one row of the file
    };
    const TCase cases[] = {
        {3, 8, 1, kDibGrey, {7, 8, 9}},
        {1, 8, 2, kDib16, {7, 8}},
        {1, 8, 3, kDibRgb24, {7, 8, 9}},
        {11, 1, 3, kDibBilevel, {0x8C, 0x40, 0x00, 0x8E, 0x7F}},
    };
    for (const TCase& c : cases) {
        TTiffFixture fixture;
        Bytes strip = c.row;
        // The same row twice, so that the padding between two rows is checked and not just the end
        // of the block.
        strip.insert(strip.end(), c.row.begin(), c.row.end());
        fixture.AddPage(c.width, 2, c.bits, c.type == kDibBilevel ? 0 : (c.samples == 1 ? 1 : 2), strip, c.samples);
        const Bytes bytes = fixture.Build();
        auto file = OpenTiffMemory(bytes.data(), bytes.size());
        ASSERT_TRUE(file);
        // Comes after the file is opened and right before the read, so that the record's
        // allocation has a chance to get this used block. ReadFirstPage would not do, as it opens
        // the file and reads in one go.
        qvtest::FreeDirtyRecord(2, int32_t(c.width), c.type);
        TDibImage page;
        ASSERT_EQ(ReadTiffPage(file.get(), &page), 0) << c.type;
        ASSERT_EQ(GetDibPixelType(&page), c.type);
        // Sample 0 of the 1-bit pixels 0, 3, 8 and 10; the 8-bit samples as in the file.
        Bytes expected = c.type == kDibBilevel ? Bytes{0x90, 0xA0} : c.row;
        // Filling up to the stride with zeros makes the padding part of the comparison.
        expected.resize(size_t(GetDibStride(&page)), 0);
        for (int32_t y = 0; y < 2; ++y)
            EXPECT_EQ(Bytes(GetDibRow(&page, y), GetDibRow(&page, y) + GetDibStride(&page)), expected) << c.type;
    }
}

TEST(TiffFileTest, OneBitPagesOfSeveralSamplesReadTheirFirstSample) {
    // Three samples per pixel, four pixels: sample 0 of pixels 0 and 2 (bits 0 and 6) set, and
    // samples 1 and 2 of pixel 1 (bits 4 and 5).
    TTiffFixture fixture;
    // The value is 0x8E, 1000 1110. Pixel 2 has bits 6 to 8 and so runs over into the second byte,
    // which a reader taking samples byte by byte has to handle.
    fixture.AddPage(4, 1, 1, 0, {0x80 | 0x0C | 0x02, 0x00}, 3);
    auto page = ReadFirstPage(fixture.Build());
    ASSERT_TRUE(page);
    EXPECT_EQ(qvtest::Rows(page.get()), (std::vector<std::string>{"#.#."}));
}

// Eleven pixels make one group of eight, which fills 2, 3 or 4 whole bytes depending on the
// samples, and a rest of three that ends inside a byte. Both paths have to give the same picture.
TEST(TiffFileTest, OneBitSamplesArePickedWholeBytesAtATime) {
    // Eleven pixels, black 0, 3, 8 and 10: pixel c's samples are the bits from c × samples on; the
    // other samples of pixels 1 and 9 and the row's last bits (padding) are set.
    struct TCase {
        uint16_t samples;
        Bytes row;
    };
    // For two samples, 0x92 is 10 01 00 10: pixel 0 black, pixel 1 with only its other sample set,
    // pixel 2 clear, pixel 3 black. In 0x9B the last two bits are padding, and neither they nor
    // the 01 of pixel 9 may show.
    const TCase cases[] = {
        {2, {0x92, 0x00, 0x9B}},
        {3, {0x8C, 0x40, 0x00, 0x8E, 0x7F}},
        {4, {0x87, 0x08, 0x00, 0x00, 0x87, 0x8F}},
    };
    for (const TCase& c : cases) {
        TTiffFixture fixture;
        fixture.AddPage(11, 1, 1, 0, c.row, c.samples);
        auto page = ReadFirstPage(fixture.Build());
        ASSERT_TRUE(page) << c.samples;
        EXPECT_EQ(qvtest::Rows(page.get()), (std::vector<std::string>{"#..#....#.#"})) << c.samples;
        EXPECT_TRUE(qvtest::PaddingIs(page.get(), 0)) << c.samples;
    }
}

// Compares the size a page claims with what its strip bytes could hold at best, so that a tiny
// file cannot demand a huge record. For Group 4 the best is one bit per row: four bytes are 32
// bits, enough for 32 rows and too few for 33.
TEST(TiffFileTest, APageLargerThanItsStripsHoldIsRefusedBeforeItIsRead) {
    struct TCase {
        const char* what;
        uint16_t compression;
        uint32_t width, height;
        uint16_t samples;
        Bytes strip;
        uint32_t byteCount;  // 0: the strip's
        bool refused;
    };
    const TCase cases[] = {
        {"uncompressed, whole", 1, 8, 3, 1, {0, 0, 0}, 0, false},
        // A short count of a single strip is taken up to the rows (libtiff's estimate); bytes past
        // the end of the file do not count.
        {"uncompressed, a count past the end of the file", 1, 8, 1000, 1, {0}, 1000, true},
        // A white row like the one before it takes one bit in two dimensions.
        {"Group 4, 32 rows in four bytes", 4, 16, 32, 3, {0xFF, 0xFF, 0xFF, 0xFF}, 0, false},
        {"Group 4, 33 rows in four bytes", 4, 16, 33, 3, {0xFF, 0xFF, 0xFF, 0xFF}, 0, true},
        {"Group 4, 65000 rows in four bytes", 4, 4609, 65000, 3, {0xFF, 0xFF, 0xFF, 0xFF}, 0, true},
    };
    for (const TCase& c : cases) {
        TTiffFixture fixture;
        TTiffFixture::TPage& page = fixture.AddPage(c.width, c.height, 1, 0, c.strip, c.samples);
        TTiffFixture::Short(page, 259, c.compression);
        // Tag 279 is StripByteCounts. The claimed 1000 bytes would be just enough for 1000 rows of
        // one byte, but the strip has a single byte.
        if (c.byteCount) TTiffFixture::Short(page, 279, c.byteCount);
        int status = 0;
        testing::internal::CaptureStderr();
        auto read = ReadFirstPage(fixture.Build(), &status);
        // Taken before the branches: ASSERT_TRUE leaves the function, and a capture still open
        // then would clash with the next one, as gtest allows one at a time.
        const std::string messages = testing::internal::GetCapturedStderr();
        if (c.refused) {
            // -4 is a refusal, whereas a strip that fails while being decoded gives -1. The code
            // thus shows that the size check came first.
            EXPECT_EQ(status, -4) << c.what;
            EXPECT_NE(messages.find("LoadTiff: Page of " + std::to_string(c.width) + " x " +
                                    std::to_string(c.height) + " pixels larger than its strips hold"),
                      std::string::npos)
                << c.what << ": " << messages;
        } else {
            ASSERT_TRUE(read) << c.what << ": " << messages;
            // Each set bit in the Group 4 strip codes a row equal to the one above, and the row
            // before the first counts as white, so the page is white throughout.
            EXPECT_EQ(qvtest::Rows(read.get()), std::vector<std::string>(c.height, std::string(c.width, '.')))
                << c.what;
        }
    }
}

// The counterpart of the size check: this page is accepted by its tags and fails while decoding,
// with -1 instead of -4. LZW codes start at nine bits, so the first one here is 511, which a fresh
// table does not define.
TEST(TiffFileTest, ARowThatCannotBeDecodedFailsThePage) {
    TTiffFixture fixture;
    TTiffFixture::TPage& page = fixture.AddPage(64, 8, 1, 0, Bytes(3, 0xFF));
    TTiffFixture::Short(page, 259, 5);  // LZW, with bytes that are not a code stream
    int status = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadFirstPage(fixture.Build(), &status), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
}

// Built from local time, so the formatted text is the same in whatever time zone the test runs.
std::time_t FixedClock() {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 7;
    local.tm_sec = 3;
    // Lets mktime work out whether summer time applies; a fixed value could move the hour.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Reads through libtiff and not through the code under test. A file that does not open and a tag
// that is absent both give an empty string.
std::string TextTag(const std::string& path, uint32_t tag) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    char* text = nullptr;
    // The text belongs to the open TIFF handle, so it is copied before TIFFClose frees it.
    std::string out = tiff && TIFFGetField(tiff, tag, &text) ? text : "";
    if (tiff) TIFFClose(tiff);
    return out;
}

TEST(TiffFileTest, WrittenPagesCarryTheirTagsAndTheClockTime) {
    qvtest::TTempFolder folder("tiff-tags");
    SetTiffClock(FixedClock);
    EXPECT_EQ(FormatTiffDateTime(), "2026:01:05 09:07:03");
    auto picture = qvtest::Picture(kPicture);
    SetDibXDpi(picture.get(), 300);
    SetDibYDpi(picture.get(), 600);
    SetTiffSoftware("QV-TEST");
    const std::string path = folder.File("page.tif");
    ASSERT_EQ(SaveTiffImage(path, picture.get(), kTiffNone), 0);
    // Back to the default clock before the file is examined. The tag must still show the fixed
    // time, since it was stored by the save.
    SetTiffClock(nullptr);
    EXPECT_EQ(TextTag(path, TIFFTAG_DATETIME), "2026:01:05 09:07:03");
    EXPECT_EQ(TextTag(path, TIFFTAG_SOFTWARE), "QV-TEST");
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tiff);
    // Starts at 9 because PHOTOMETRIC_MINISWHITE is 0: with a start of 0 a missing tag would pass.
    uint16_t photometric = 9, bits = 0;
    float x = 0, y = 0;
    uint32_t rowsPerStrip = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFClose(tiff);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 600.0f);
    // As many rows as the picture has, so the page is one strip and its two bytes can be searched
    // for in a row below.
    EXPECT_EQ(rowsPerStrip, 2u);
    // The raw strip: 1 stays black.
    const Bytes bytes = qvtest::ReadBytes(path);
    const Bytes strip = {0x90, 0x40};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), strip.begin(), strip.end()), bytes.end());
    // Longer names are cut to 256 characters.
    SetTiffSoftware(std::string(300, 'x'));
    EXPECT_EQ(GetTiffSoftware().size(), 256u);
}

// The vertical value is twice the horizontal one, so mixed-up axes would show. Whole numbers of
// this size are exact in a float, which is why the tags can be compared for equality.
TEST(TiffFileTest, ResolutionsRoundTripExactlyInInches) {
    qvtest::TTempFolder folder("tiff-dpi");
    for (int dpi : {72, 96, 150, 200, 300, 400, 600}) {
        auto picture = qvtest::Picture(kPicture);
        SetDibXDpi(picture.get(), dpi);
        SetDibYDpi(picture.get(), 2 * dpi);
        const std::string path = folder.File("page.tif");
        ASSERT_EQ(SaveTiffImage(path, picture.get(), kTiffNone), 0);
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tiff);
        uint16_t unit = 0;
        float x = 0, y = 0;
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit), 1);
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
        TIFFClose(tiff);
        EXPECT_EQ(unit, RESUNIT_INCH);
        EXPECT_EQ(x, float(dpi));
        EXPECT_EQ(y, float(2 * dpi));
        // The second look goes through the project's reader, whose rounding must give back the
        // same whole numbers.
        auto file = OpenTiffFile(path);
        ASSERT_TRUE(file);
        TDibImage back;
        ASSERT_EQ(ReadTiffPage(file.get(), &back), 0);
        EXPECT_EQ(GetDibXDpi(&back), dpi);
        EXPECT_EQ(GetDibYDpi(&back), 2 * dpi);
    }
}

TEST(TiffFileTest, EveryCompressionReadsBackEqual) {
    qvtest::TTempFolder folder("tiff-compressions");
    // 77 pixels end inside a byte, so the codecs also meet a row with spare bits.
    auto bilevel = qvtest::NoisePicture(77, 31, 5);
    auto grey = qvtest::GreyImage(37, 11, [](int x, int y) { return (x * 7 + y * 13) % 256; });
    struct TCase {
        const TDibImage* image;
        uint16_t compression;
    };
    // Group 4 codes 1-bit pixels, so it is tried on the bilevel picture and not on the grey one.
    const TCase cases[] = {{bilevel.get(), kTiffNone},   {bilevel.get(), kTiffGroup4},  {bilevel.get(), kTiffLzw},
                           {bilevel.get(), kTiffPackBits}, {grey.get(), kTiffNone}, {grey.get(), kTiffLzw},
                           {grey.get(), kTiffPackBits}};
    for (const TCase& c : cases) {
        const std::string path = folder.File("page.tif");
        ASSERT_EQ(SaveTiffImage(path, c.image, c.compression), 0);
        auto file = OpenTiffFile(path);
        ASSERT_TRUE(file);
        uint16_t compression = 0;
        EXPECT_EQ(GetTiffCompression(file.get(), &compression), 1);
        EXPECT_EQ(compression, c.compression);
        TDibImage back;
        ASSERT_EQ(ReadTiffPage(file.get(), &back), 0) << c.compression;
        EXPECT_EQ(qvtest::PixelBytes(&back), qvtest::PixelBytes(c.image)) << c.compression;
        // 0 means there is no further page: a save leaves a file of exactly one.
        EXPECT_EQ(NextTIFFImage(file.get()), 0);
    }
}

TEST(TiffFileTest, OnlyBilevelAndGreyRecordsAreWritten) {
    qvtest::TTempFolder folder("tiff-refused");
    TDibImage colour;
    InitDibImage(&colour, 2, 2, kDibRgb24);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveTiffImage(folder.File("colour.tif"), &colour, kTiffNone), -4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "**** CompressTIFF: Ne gere pas ce type d'image.\n");
    // The same colour image, yet -5 and not -4: a file that cannot be created is reported before
    // the image type is looked at.
    EXPECT_EQ(SaveTiffImage(folder.File("missing/x.tif"), &colour, kTiffNone), -5);
    auto writing = CreateTiffFile(folder.File("w.tif"));
    testing::internal::CaptureStderr();
    // Moving on to the next page needs a file opened for reading. One being written gives -4 and a
    // message.
    EXPECT_EQ(NextTIFFImage(writing.get()), -4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "**** NextTIFFImage: fichier TIFF pas en lecture.\n");
}

TEST(TiffFileTest, LibtiffErrorsReachTheStandardErrorStreamAndWarningsDoNot) {
    qvtest::TTempFolder folder("tiff-errors");
    // A TIFF begins with II or MM for its byte order, so XY makes libtiff reject the header.
    qvtest::WriteBytes(folder.File("bad.tif"), {'X', 'Y', 1, 2, 3, 4, 5, 6});
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenTiffFile(folder.File("bad.tif")), nullptr);
    const std::string error = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match at the start only, so this checks that the message begins
    // with the prefix.
    EXPECT_EQ(error.rfind("**** ", 0), 0u) << error;
    EXPECT_NE(error.find("Not a TIFF"), std::string::npos) << error;
}

// Stands in for the dialog: gives the same answer each time and keeps the proposals, so a test can
// see how often it was asked and with what.
class CFixedAsker : public IThresholdAsker {
public:
    explicit CFixedAsker(int answer) : m_answer(answer) {}
    int AskThreshold(int proposal) override {
        proposals.push_back(proposal);
        return m_answer;
    }
    std::vector<int> proposals;

private:
    int m_answer;
};

TEST(TiffFileTest, BilevelReadingThresholdsEveryGreyOrColourPage) {
    // Grey 40 and 200 (automatic threshold 60), then the same as RGB, then a 1-bit page.
    TTiffFixture fixture;
    // Values below the threshold turn black. With 60 that is 40 but not 200, giving two black and
    // two white pixels.
    fixture.AddPage(4, 1, 8, 1, {40, 40, 200, 200});
    fixture.AddPage(2, 1, 8, 2, {40, 40, 40, 200, 200, 200}, 3);
    fixture.AddPage(4, 2, 1, 0, {0x90, 0x40});
    const Bytes bytes = fixture.Build();
    {
        auto file = OpenTiffMemory(bytes.data(), bytes.size());
        auto list = ReadTiffPagesBilevel(file.get(), nullptr);
        ASSERT_TRUE(list);
        ASSERT_EQ(GetDibImageListCount(list.get()), 3);
        EXPECT_EQ(qvtest::Rows(GetDibImageListPage(list.get(), 0)), (std::vector<std::string>{"##.."}));
        EXPECT_EQ(qvtest::Rows(GetDibImageListPage(list.get(), 1)), (std::vector<std::string>{"#."}));
        EXPECT_EQ(qvtest::Rows(GetDibImageListPage(list.get(), 2)), kPicture);
    }
    auto file = OpenTiffMemory(bytes.data(), bytes.size());
    // 220 lies above both greys, so using the answer instead of the proposal blackens the whole
    // first page.
    CFixedAsker asker(220);
    auto list = ReadTiffPagesBilevel(file.get(), &asker);
    ASSERT_TRUE(list);
    // Two questions for three pages: the 1-bit page needs no threshold. The RGB page has equal
    // samples, so it turns into the same greys and the same proposal.
    EXPECT_EQ(asker.proposals, (std::vector<int>{60, 60}));
    EXPECT_EQ(qvtest::Rows(GetDibImageListPage(list.get(), 0)), (std::vector<std::string>{"####"}));
}

}  // namespace
