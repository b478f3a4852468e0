/*
 * Checks the way from grey or colour pages to 1-bit pages, and the helpers around it: inverting,
 * cutting, filling, reducing and scaling. Two bit arrangements run through the tests. Binarizing
 * gives 1 bits for ink, while the conversions working on a slot give 1 bits for paper with a
 * matching colour table, so a check has to know which one it is reading. Uneven light is tested
 * with a computed photo whose ink is known for each pixel. The last test runs the operations that
 * make 1-bit pages in the first arrangement and looks at their padding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "image/DibRotate.h"
#include "image/DibThreshold.h"
#include "image/TiffFile.h"
#include "tests/image/ImageTestSupport.h"

namespace {

TEST(ThresholdTest, AutomaticThresholdFollowsTheBestTwoLevelFit) {
    struct TCase {
        const char* what;
        std::function<int(int, int)> value;
        int expected;
    };
    // The expected values are the darker level plus 20: 40 gives 60 and 10 gives 30, while 240
    // would give 260 and stops at 254. A uniform image has no two levels to split, and 20 is left.
    const TCase cases[] = {
        {"half 40, half 200", [](int x, int) { return x < 8 ? 40 : 200; }, 60},
        {"uniform", [](int, int) { return 123; }, 20},
        {"best split at 240", [](int x, int) { return x < 8 ? 240 : 255; }, 254},
        {"a dark quarter", [](int x, int) { return x < 4 ? 10 : 250; }, 30},
    };
    for (const TCase& c : cases) {
        auto image = qvtest::GreyImage(16, 3, c.value);
        EXPECT_EQ(ComputeAutoThreshold(image.get()), c.expected) << c.what;
    }
}

TEST(ThresholdTest, BinarizingMakesBytesBelowTheThresholdBlack) {
    // Wide enough for whole blocks of 16 and a tail.
    auto grey = qvtest::GreyImage(37, 2, [](int x, int y) { return y == 0 ? 100 + x : (x % 2 ? 127 : 128); });
    SetDibXDpi(grey.get(), 300);
    TDibImage bilevel;
    ASSERT_EQ(BinarizeDib(&bilevel, grey.get(), 128), 0);
    EXPECT_EQ(GetDibXDpi(&bilevel), 300);
    std::string top, bottom;
    for (int x = 0; x < 37; ++x) {
        top += qvtest::Bit(&bilevel, x, 0) ? '#' : '.';
        bottom += qvtest::Bit(&bilevel, x, 1) ? '#' : '.';
    }
    // 100 + x stays below 128 up to x = 27, so 28 pixels are black. In the bottom row 127 is black
    // and 128 white: a byte equal to the threshold counts as paper.
    EXPECT_EQ(top, std::string(28, '#') + std::string(9, '.'));
    EXPECT_EQ(bottom, ".#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.");
    // Only the low 8 bits of the threshold count.
    ASSERT_EQ(BinarizeDib(&bilevel, grey.get(), 256 + 128), 0);
    EXPECT_TRUE(qvtest::Bit(&bilevel, 1, 1));
    EXPECT_FALSE(qvtest::Bit(&bilevel, 0, 1));
}

TEST(ThresholdTest, GreyConversions) {
    TDibImage rgb, rgb32, sixteen;
    InitDibImage(&rgb, 1, 2, kDibRgb24);
    InitDibImage(&rgb32, 1, 1, kDibRgb32);
    InitDibImage(&sixteen, 1, 1, kDib16);
    SetDibYDpi(&rgb, 600);
    // The grey is the mean of three bytes, cut to a whole number: (10 + 20 + 31) / 3 = 20 and (255
    // + 255 + 254) / 3 = 254. Rounding would give 255 for the second.
    const uint8_t pixels[] = {10, 20, 31, 255, 255, 254};
    std::memcpy(GetDibRow(&rgb, 0), pixels, 6);
    // The fourth byte, 255, must not enter the mean, which stays 20.
    std::memcpy(GetDibRow(&rgb32, 0), pixels, 4);
    // The 16-bit pixel holds the bytes 20 and 31 in memory order; the expected grey is the first
    // of them.
    std::memcpy(GetDibRow(&sixteen, 0), pixels + 1, 2);
    TDibImage grey;
    ASSERT_EQ(ConvertRgb24ToGrey(&grey, &rgb), 0);
    EXPECT_EQ(GetDibRow(&grey, 0)[0], 20);
    EXPECT_EQ(GetDibRow(&grey, 0)[1], 254);
    EXPECT_EQ(GetDibYDpi(&grey), 600);
    EXPECT_EQ(GetDibPixelType(&grey), kDibGrey);
    ASSERT_EQ(ConvertRgb32ToGrey(&grey, &rgb32), 0);
    EXPECT_EQ(GetDibRow(&grey, 0)[0], 20);
    ASSERT_EQ(Convert16ToGrey(&grey, &sixteen), 0);
    EXPECT_EQ(GetDibRow(&grey, 0)[0], 20);
    auto owned = NewDibImage();
    // The conversion is handed its source by move, so it gets a heap copy while rgb stays on the
    // stack.
    CopyDibImage(owned.get(), &rgb);
    auto converted = ConvertDibToGrey(std::move(owned));
    ASSERT_TRUE(converted);
    EXPECT_EQ(GetDibRow(converted.get(), 0)[1], 254);
}

TEST(ThresholdTest, BilevelConversionInPlace) {
    // 90 % white: the bottom row is dark.
    auto grey = qvtest::GreyImage(10, 10, [](int, int y) { return y == 9 ? 5 : 250; });
    TDibSlot slot = std::move(grey);
    ASSERT_EQ(ConvertDibToBilevel(&slot, 128), 0);
    EXPECT_EQ(GetDibBitCount(slot.get()), 1);
    // For 10 columns the fraction looks at the first 8 of a row: 9 light rows of 8 bits out of 10
    // rows of 8 is 72 / 80.
    EXPECT_NEAR(GetSetBitFraction(slot.get()), 0.9, 1e-9);
    // The set bits are the paper: entry 1 white, entry 0 black.
    const TRgbQuad* table = GetDibColors(slot.get());
    EXPECT_EQ((std::vector<int>{table[0].rgbRed, table[0].rgbGreen, table[0].rgbBlue}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ((std::vector<int>{table[1].rgbRed, table[1].rgbGreen, table[1].rgbBlue}), (std::vector<int>{255, 255, 255}));

    // A 1-bit page is left as it is, even with ink as the majority.
    TDibSlot page = qvtest::Picture({"###.", "###."});
    ASSERT_EQ(ConvertDibToBilevel(&page, 128), 0);
    EXPECT_EQ(qvtest::Rows(page.get()), (std::vector<std::string>{"###.", "###."}));

    // An 8-bit page with its own palette is refused and unchanged.
    auto palette = qvtest::GreyImage(4, 4, [](int, int) { return 9; });
    // One changed entry is enough for the palette to differ from the plain grey ramp.
    GetDibColors(palette.get())[3].rgbRed = 0;
    EXPECT_EQ(MakeDibBilevel(palette.get(), 128), -1);
    EXPECT_EQ(GetDibBitCount(palette.get()), 8);
    TDibImage colour;
    InitDibImage(&colour, 2, 2, kDibRgb24);
    // Unlike the page with its own palette, a 24-bit page is accepted and becomes 1-bit in place.
    EXPECT_EQ(MakeDibBilevel(&colour, 128), 0);
    EXPECT_EQ(GetDibBitCount(&colour), 1);
    EXPECT_EQ(MakeDibBilevel(nullptr, 128), -1);
    EXPECT_EQ(ConvertDibToBilevel(nullptr, 128), -1);
}

// A photo's page: the paper's light falls from 235 on the left to 105 on the right, darker than the
// ink's 40 on the bright side would need; its ink keeps 15 % of the light. Strokes 3 pixels wide
// every 40 columns, a line across and a beam-like block at the dark end.
bool PhotoInk(int x, int y) {
    return (x % 40 >= 20 && x % 40 < 23 && y >= 20 && y < 130) || (y >= 70 && y < 73) ||
           (x >= 540 && x < 580 && y >= 30 && y < 45);
}
int PhotoGrey(int x, int y) {
    // The paper falls to 105 at x = 599. The ink goes from 0.15 × 235 + 4 = 39 on the left to 19
    // on the right. A fixed threshold of 128 would blacken the paper from column 494 on, so the
    // light has to be evened out first.
    const double paper = 235 - 130.0 * x / 599;
    return int(PhotoInk(x, y) ? 0.15 * paper + 4 : paper);
}

// Counts the pixels whose ink state differs from PhotoInk. inkBit is the bit value that stands for
// ink: true for pages as the TIFF reader gives them, false for normalised pages. The count is
// returned as text so that a failed comparison prints it.
std::string InkMismatches(const TDibImage* bilevel, bool inkBit) {
    int wrong = 0;
    for (int y = 0; y < GetDibHeight(bilevel); ++y)
        for (int x = 0; x < GetDibWidth(bilevel); ++x) wrong += (qvtest::Bit(bilevel, x, y) == inkBit) != PhotoInk(x, y);
    return std::to_string(wrong) + " pixels wrong";
}

TEST(ThresholdTest, AnUnevenlyLitPageIsThresholdedByItsOwnLight) {
    auto grey = qvtest::GreyImage(600, 150, PhotoGrey);
    SetDibXDpi(grey.get(), 300);
    SetDibYDpi(grey.get(), 300);
    // Read from a file as recognition reads it; its dots per inch give the size of the light's blocks.
    qvtest::TTempFolder folder("threshold-light");
    ASSERT_EQ(SaveTiffImage(folder.File("photo.tif"), grey.get(), kTiffLzw), 0);
    auto file = OpenTiffFile(folder.File("photo.tif"));
    auto pages = ReadTiffPagesBilevel(file.get(), nullptr);
    // The page list is read after the file is closed, so it must not depend on the open file.
    CloseTiffFile(file);
    ASSERT_TRUE(pages);
    EXPECT_EQ(InkMismatches(GetDibImageListPage(pages.get(), 0), true), "0 pixels wrong");

    // The same grey in colour, converted in place: the ink is black (0 bits once normalised).
    TDibSlot colour = NewDibImage();
    InitDibImage(colour.get(), 150, 600, kDibRgb24);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 600; ++x) std::memset(GetDibRow(colour.get(), y) + 3 * x, PhotoGrey(x, y), 3);
    ASSERT_EQ(ConvertPageToBilevel(&colour), 0);
    EXPECT_EQ(InkMismatches(colour.get(), false), "0 pixels wrong");
}

TEST(ThresholdTest, AnEvenlyLitPageKeepsItsGreyLevels) {
    struct TCase {
        const char* what;
        std::function<int(int, int)> value;
    };
    // Cases that must pass through untouched: flat paper at 200, paper falling just from 230 to
    // 207 across the page, and a checkerboard where half the pixels are ink and no area of plain
    // paper exists.
    const TCase cases[] = {
        {"even grey paper", [](int x, int y) { return (x % 30 < 3 || y % 40 < 2) ? 30 : 200; }},
        {"light falling off by a tenth", [](int x, int) { return (x % 30 < 3) ? 25 : 230 - 23 * x / 399; }},
        {"ink everywhere", [](int x, int y) { return (x + y) % 2 ? 10 : 240; }},
    };
    for (const TCase& c : cases) {
        auto image = qvtest::GreyImage(400, 120, c.value);
        // EvenDibLight works in place, so the bytes are saved before the call; returning 0 goes
        // with leaving them as they were.
        const std::vector<uint8_t> before = qvtest::PixelBytes(image.get());
        EXPECT_EQ(EvenDibLight(image.get()), 0) << c.what;
        EXPECT_TRUE(qvtest::PixelBytes(image.get()) == before) << c.what;
    }
    // A page that already has 1 bit per pixel comes back with its bits unchanged.
    TDibSlot page = qvtest::Picture({"#..#"});
    EXPECT_EQ(ConvertPageToBilevel(&page), 0);
    EXPECT_EQ(qvtest::Rows(page.get()), (std::vector<std::string>{"#..#"}));
    EXPECT_EQ(ConvertPageToBilevel(nullptr), -1);
}

TEST(ThresholdTest, NormalisingMakesOneBitsTheMajorityOrTakesTheReferenceColours) {
    TDibSlot page = qvtest::Picture({"#.......", "........"});
    // One set bit in 16 is the minority, so the bits are flipped and the table becomes black for 0
    // and white for 1.
    NormalizeBilevelDib(&page, nullptr);
    EXPECT_EQ(qvtest::Rows(page.get()), (std::vector<std::string>{".#######", "########"}));
    EXPECT_EQ(GetDibColors(page.get())[0].rgbGreen, 0);
    EXPECT_EQ(GetDibColors(page.get())[1].rgbGreen, 255);
    TDibSlot reference = qvtest::Picture({"."});
    // The initialiser follows the member order blue, green, red, reserved, so entry 1 has red 7.
    // The whole entry is taken over, with its reserved byte 4, and the bits already in place stay.
    GetDibColors(reference.get())[0] = {1, 2, 3, 4};
    GetDibColors(reference.get())[1] = {5, 6, 7, 8};
    NormalizeBilevelDib(&page, &reference);
    EXPECT_EQ(GetDibColors(page.get())[1].rgbRed, 7);
    EXPECT_EQ(GetDibColors(page.get())[0].rgbReserved, 4);
    EXPECT_EQ(qvtest::Rows(page.get())[0], ".#######");
}

TEST(ThresholdTest, SetBitFractionCountsWholeBytesOnly) {
    // 12 wide: one whole byte per row counted; the partial byte's pixels are not.
    auto page = qvtest::Picture({"####........", "############"});
    // The first byte of the rows holds 4 and 8 set bits: 12 out of 16. The last 4 set pixels of
    // the second row are left out.
    EXPECT_DOUBLE_EQ(GetSetBitFraction(page.get()), 12.0 / 16.0);
    auto narrow = qvtest::Picture({"##", ".."});
    // Below 8 columns there is no whole byte, yet one byte per row is counted, unused bits
    // included: 2 set bits out of 16.
    EXPECT_DOUBLE_EQ(GetSetBitFraction(narrow.get()), 2.0 / 16.0);
}

TEST(ThresholdTest, InversionByType) {
    auto page = qvtest::Picture({"#.."});
    EXPECT_EQ(InvertDibImage(page.get()), 0);
    EXPECT_EQ(qvtest::Rows(page.get()), (std::vector<std::string>{".##"}));
    // Every byte of the row, padding included.
    EXPECT_TRUE(qvtest::PaddingIs(page.get(), 1));
    auto grey = qvtest::GreyImage(2, 1, [](int x, int) { return x ? 200 : 0; });
    InvertDibImage(grey.get());
    EXPECT_EQ(GetDibRow(grey.get(), 0)[0], 255);
    EXPECT_EQ(GetDibRow(grey.get(), 0)[1], 55);
    TDibImage colour;
    InitDibImage(&colour, 1, 1, kDibRgb24);
    testing::internal::CaptureStderr();
    // An unsupported type still returns 0; the message and the unchanged pixel are the signs that
    // nothing was inverted.
    EXPECT_EQ(InvertDibImage(&colour), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "**** Invert: Image type not handled.\n");
    EXPECT_EQ(GetDibRow(&colour, 0)[0], 0);
}

TEST(ThresholdTest, RectanglesAreClippedToTheImage) {
    auto page = qvtest::NoisePicture(100, 50, 3);
    // The arguments are left, top, width and height. From (10, 10) a 100 × 50 page has 90 columns
    // and 40 rows left.
    auto clipped = CopyDibRect(page.get(), 10, 10, 1000, 1000);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(GetDibWidth(clipped.get()), 90);
    EXPECT_EQ(GetDibHeight(clipped.get()), 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 90; ++x) ASSERT_EQ(qvtest::Bit(clipped.get(), x, y), qvtest::Bit(page.get(), x + 10, y + 10));
    // A start one past the last column, a negative start and a zero width give no image instead of
    // an empty one.
    EXPECT_EQ(CopyDibRect(page.get(), 100, 0, 5, 5), nullptr);
    EXPECT_EQ(CopyDibRect(page.get(), -1, 0, 5, 5), nullptr);
    EXPECT_EQ(CopyDibRect(page.get(), 0, 0, 0, 5), nullptr);

    auto row = qvtest::Picture({"...#.##..#"});
    TDibImage part;
    // 3 + 7 = 10 just fits the row. The piece starts inside the first byte and ends in the second,
    // so bits have to be shifted across the byte border.
    ASSERT_EQ(ExtractDibRect(&part, row.get(), 3, 0, 7, 1), 0);
    EXPECT_EQ(qvtest::Rows(&part), (std::vector<std::string>{"#.##..#"}));
    // 4 + 7 = 11 passes the 10 columns. ExtractDibRect refuses this with -4 where CopyDibRect
    // would clip.
    EXPECT_EQ(ExtractDibRect(&part, row.get(), 4, 0, 7, 1), -4);

    auto grey = qvtest::GreyImage(6, 3, [](int x, int y) { return 10 * y + x; });
    auto greyPart = CopyDibRect(grey.get(), 2, 1, 3, 2);
    ASSERT_TRUE(greyPart);
    // Column 2, row 1 of the piece is column 4, row 2 of the source: 10 × 2 + 4 = 24.
    EXPECT_EQ(GetDibRow(greyPart.get(), 1)[2], 24);
    TDibImage palette;
    InitDibImage(&palette, 2, 2, kDibGrey4);
    EXPECT_EQ(ExtractDibRect(&part, &palette, 0, 0, 1, 1), -4);
}

TEST(ThresholdTest, FillingAndUniformity) {
    auto page = CreateBlankDibImage(4, 10);
    EXPECT_EQ(FillDibRect(page.get(), 2, 1, 3, 2, 1), 0);
    EXPECT_EQ(qvtest::Rows(page.get()), (std::vector<std::string>{"..........", "..###.....", "..###.....", ".........."}));
    // The oversized rectangle is clipped and clears from column 3 on, so column 2 alone keeps its
    // bit.
    EXPECT_EQ(FillDibRect(page.get(), 3, 0, 100, 100, 0), 0);
    EXPECT_EQ(qvtest::Rows(page.get())[1], "..#.......");
    EXPECT_EQ(IsDibUniform(page.get()), 0);
    FillDibRect(page.get(), 0, 0, 10, 4, 1);
    // Garbage in the padding does not count.
    GetDibRow(page.get(), 2)[1] |= 0x3F;
    GetDibRow(page.get(), 2)[3] = 0x5A;
    EXPECT_EQ(IsDibUniform(page.get()), 1);
    auto grey = qvtest::GreyImage(3, 3, [](int, int) { return 7; });
    EXPECT_EQ(IsDibUniform(grey.get()), 1);
    // The last pixel of the last row is changed, so a scan that stops early would miss it.
    GetDibRow(grey.get(), 2)[2] = 8;
    EXPECT_EQ(IsDibUniform(grey.get()), 0);
    EXPECT_EQ(IsDibUniform(nullptr), 0);
    TDibImage noRows;
    // An image without rows has nothing that differs and counts as uniform, whereas a null image
    // does not.
    InitDibImage(&noRows, 0, 5, kDibBilevel);
    EXPECT_EQ(IsDibUniform(&noRows), 1);
    TDibImage grey8;
    InitDibImage(&grey8, 1, 1, kDibGrey);
    EXPECT_EQ(FillDibRect(&grey8, 0, 0, 1, 1, 1), -1);
}

TEST(ThresholdTest, ReductionGivesTheShareOfWhite) {
    auto block = qvtest::Picture({"#.", ".."});
    TDibImage half;
    ASSERT_EQ(ReduceDibHalf(&half, block.get()), 0);
    // Three of four pixels are white: 255 × 3 / 4 = 191.25, cut to 191.
    EXPECT_EQ(GetDibRow(&half, 0)[0], 191);

    // Same size: 0 bits white, 1 bits black.
    auto row = qvtest::Picture({"#.#", "..#"});
    TDibImage same;
    ASSERT_EQ(ReduceDibToGrey(&same, row.get(), 3, 2), 0);
    EXPECT_EQ(qvtest::Bytes(GetDibRow(&same, 0), GetDibRow(&same, 0) + 3), (qvtest::Bytes{0, 255, 0}));
    EXPECT_EQ(qvtest::Bytes(GetDibRow(&same, 1), GetDibRow(&same, 1) + 3), (qvtest::Bytes{255, 255, 0}));

    // Halving a wide page through the table agrees with counting each 2 × 2 block.
    auto page = qvtest::NoisePicture(77, 9, 11);
    SetDibXDpi(page.get(), 400);
    // The target size is width, then height. The expected blocks end at column 75 and row 7, so
    // the odd last column and row of the 77 × 9 page do not count.
    ASSERT_EQ(ReduceDibToGrey(&half, page.get(), 38, 4), 0);
    EXPECT_EQ(GetDibXDpi(&half), 400);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 38; ++x) {
            int ones = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) ones += qvtest::Bit(page.get(), 2 * x + dx, 2 * y + dy);
            ASSERT_EQ(GetDibRow(&half, y)[x], 255 * (4 - ones) / 4) << x << "," << y;
        }
    // A third: columns from i × 8 / 3, so blocks of 2, 3 and 3 columns, over one band of all rows.
    auto stripes = qvtest::Picture({"###...##", "###...##", "###...##"});
    TDibImage third;
    ASSERT_EQ(ReduceDibToGrey(&third, stripes.get(), 3, 1), 0);
    // The blocks start at columns 0, 2 and 5. Over three rows they hold 0 of 6, 6 of 9 and 3 of 9
    // white pixels, which gives 0, 255 × 6 / 9 = 170 and 255 × 3 / 9 = 85.
    EXPECT_EQ(qvtest::Bytes(GetDibRow(&third, 0), GetDibRow(&third, 0) + 3), (qvtest::Bytes{0, 170, 85}));
}

TEST(ThresholdTest, ScalingToBilevelKeepsOnlyNearlyFullBlocks) {
    // Blocks of 4 × 4: 16 of 16 set, 15 of 16 set (grey 15: black), 14 of 16 (grey 31: white).
    auto page = CreateBlankDibImage(4, 12);
    FillDibRect(page.get(), 0, 0, 12, 4, 1);
    qvtest::SetBit(page.get(), 4, 0, false);
    qvtest::SetBit(page.get(), 8, 0, false);
    qvtest::SetBit(page.get(), 9, 0, false);
    // Greys below the threshold of 20 become set bits: 0 and 15 do, 31 does not.
    auto scaled = ScaleDibBilevel(page.get(), 3, 1, 20);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(qvtest::Rows(scaled.get()), (std::vector<std::string>{"##."}));
}

// Every operation that makes a 1-bit page in the library's arrangement leaves its padding white (0).
TEST(ThresholdTest, PaddingStaysWhiteAfterEveryOperation) {
    qvtest::TTempFolder folder("padding");
    // 33 columns need a second 32-bit word for a single pixel and leave 31 bits of padding.
    auto source = qvtest::NoisePicture(33, 7, 21, 60);
    auto grey = qvtest::GreyImage(33, 7, [](int x, int y) { return (x * 37 + y * 11) % 256; });
    struct TCase {
        const char* what;
        std::function<std::unique_ptr<TDibImage>()> make;
    };
    // The offset rectangle is clipped to 28 × 6, so source pixels are cut off in the middle of a
    // byte. Inverting goes twice because one inversion turns the padding to 1 and the second
    // brings it back to 0.
    const TCase cases[] = {
        {"blank", [] { return CreateBlankDibImage(7, 33); }},
        {"binarized", [&] { auto out = NewDibImage(); BinarizeDib(out.get(), grey.get(), 128); return out; }},
        {"made bilevel", [&] { auto out = NewDibImage(); CopyDibImage(out.get(), grey.get()); MakeDibBilevel(out.get(), 90); return out; }},
        {"rectangle", [&] { return CopyDibRect(source.get(), 0, 0, 33, 7); }},
        {"rectangle from an offset", [&] { return CopyDibRect(source.get(), 5, 1, 33, 7); }},
        {"copy", [&] { auto out = NewDibImage(); CopyDibImage(out.get(), source.get()); return out; }},
        {"scaled", [&] { return ScaleDibBilevel(source.get(), 33, 5, 128); }},
        {"turned by 90", [&] { auto out = NewDibImage(); RotateDib90(out.get(), source.get()); return out; }},
        {"turned by -90", [&] { auto out = NewDibImage(); RotateDibMinus90(out.get(), source.get()); return out; }},
        {"turned by 180", [&] { auto out = NewDibImage(); RotateDib180(out.get(), source.get()); return out; }},
        {"turned by 20", [&] { auto out = NewDibImage(); RotateDibFree1(out.get(), source.get(), 20); return out; }},
        {"inverted twice", [&] { auto out = NewDibImage(); CopyDibImage(out.get(), source.get()); InvertDibImage(out.get()); InvertDibImage(out.get()); return out; }},
        {"through a TIFF", [&] {
             SaveTiffImage(folder.File("p.tif"), source.get(), kTiffGroup4);
             auto file = OpenTiffFile(folder.File("p.tif"));
             auto out = NewDibImage();
             ReadTiffPage(file.get(), out.get());
             return out;
         }},
    };
    for (const TCase& c : cases) {
        auto image = c.make();
        // The makers drop the return codes, so a failed step shows up here as missing pixels, or
        // below as a depth of 8 where a grey page was left unconverted.
        ASSERT_TRUE(image && GetDibBits(image.get())) << c.what;
        EXPECT_EQ(GetDibBitCount(image.get()), 1) << c.what;
        EXPECT_TRUE(qvtest::PaddingIs(image.get(), 0)) << c.what;
    }
    // 8-bit rows keep their padding bytes 0 too.
    TDibImage half;
    ReduceDibHalf(&half, source.get());
    EXPECT_TRUE(qvtest::PaddingIs(&half, 0));
    // A half of 19 columns has a padding byte, zero whatever its block held before.
    auto wide = qvtest::NoisePicture(38, 4, 5, 60);
    // Height and width match the result of halving 38 × 4. The call comes directly before the
    // reduction, since an allocation in between could take the freed block.
    qvtest::FreeDirtyRecord(2, 19, kDibGrey);
    TDibImage oddHalf;
    ASSERT_EQ(ReduceDibHalf(&oddHalf, wide.get()), 0);
    EXPECT_TRUE(qvtest::PaddingIs(&oddHalf, 0));
    // 31 columns leave one padding byte. The source goes on with column 32, whose grey in row 0 is
    // 32 × 37 % 256 = 160, so copying 32 bytes a row would put it there.
    auto greyPart = CopyDibRect(grey.get(), 1, 0, 31, 7);
    EXPECT_TRUE(qvtest::PaddingIs(greyPart.get(), 0));
}

}  // namespace
