/*
 * Checks how a region of a 1-bit image becomes a 64 x 64 grid, and how the same picture can be
 * read raw instead. A region is set first, which builds the grid; SetNormalized then switches
 * sizes and pixel reads between grid and raw region without setting it again. GetPixel yields 0 or
 * 1 inside and -1 outside. Grid bounds in the tests rest on RoundDecimal, whose unusual rounding
 * is tested first.
 */
#include <gtest/gtest.h>

#include <limits>

#include "recognition/classify/Image.h"
#include "recognition/classify/NormalizedPicture.h"
#include "recognition/classify/PictureOld.h"
#include "recognition/classify/RoundDecimal.h"
#include "tests/recognition/classify/GlyphTestSupport.h"

namespace {

using qvtest::DrawImage;
using qvtest::FillBox;

// Gives only the extent of a region; its position in the image is passed to SetRegion separately.
TRect Size(int32_t width, int32_t height) { return {0, 0, width, height}; }

// The cells of a picture's grid that are 1 form exactly the box [x0, x1] x [y0, y1].
void ExpectGridBox(const CPictureInterface& picture, int x0, int x1, int y0, int y1) {
    // Wrong cells are all counted but only the first four are printed. A box with x0 above x1
    // contains no cell, so (1, 0, 1, 0) demands a grid of zeros.
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int expected = x >= x0 && x <= x1 && y >= y0 && y <= y1 ? 1 : 0;
            if (picture.GetPixel(x, y) != expected && ++wrong < 5) ADD_FAILURE() << "cell " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(RoundDecimalTest, RoundsUpFromSixTenthsOrFiftySixHundredthsAndTruncatesNegatives) {
    // A plain half does not round up: 63.5 gives 63. Values beyond the int32_t range stop at its
    // ends, and NaN gives 0.
    const struct {
        double in;
        int32_t out;
    } cases[] = {{2.5, 2},   {2.55, 2}, {2.56, 3},  {2.6, 3},  {0.98, 1}, {-2.7, -2}, {-0.4, 0},
                 {3.9, 4},   {0.0, 0},  {63.5, 63}, {99.7, 100}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(RoundDecimal(c.in), c.out) << c.in;
    EXPECT_EQ(RoundDecimal(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(NormalizedPictureTest, SizesAreOneLessThanTheRegionRawAnd64Normalised) {
    CImage image(30, 30);
    FillBox(image, 3, 2, 10, 20);
    CNormalizedPictureInterface picture;
    picture.SetRegion(&image, Size(10, 20), 3, 2);
    EXPECT_EQ(picture.GetWidth(), 64);
    EXPECT_EQ(picture.GetHeight(), 64);
    EXPECT_EQ(picture.GetPixel(64, 0), -1);
    EXPECT_EQ(picture.GetPixel(-1, 5), -1);
    picture.SetNormalized(false);
    // The raw size is the last valid index, not a count: a region 10 wide reports 9, column 9 can
    // still be read and column 10 is outside.
    EXPECT_EQ(picture.GetWidth(), 9);
    EXPECT_EQ(picture.GetHeight(), 19);
    EXPECT_EQ(picture.GetPixel(0, 0), 1);
    EXPECT_EQ(picture.GetPixel(9, 19), 1);
    EXPECT_EQ(picture.GetPixel(10, 0), -1);
    picture.SetNormalized(true);
    EXPECT_EQ(picture.GetWidth(), 64);
}

TEST(NormalizedPictureTest, TrimmingAtWidth40RemovesRowsOfAtMostThreeInkPixels) {
    // Row 0 and row 9 carry the tested ink and rows 1 to 8 the solid box. Three pixels in row 0
    // move the top to 1, while four keep it at 0.
    const struct {
        int topInk, bottomInk;
        int32_t top, bottom;
    } cases[] = {{3, 0, 1, 8}, {4, 0, 0, 8}, {3, 4, 1, 9}, {0, 3, 1, 8}};
    for (const auto& c : cases) {
        CImage image(40, 10);
        FillBox(image, 5, 1, 30, 8);
        image.SetPixel(5, 1, 0);  // row 1 keeps more than 3 ink pixels
        FillBox(image, 0, 0, c.topInk, 1);
        FillBox(image, 10, 9, c.bottomInk, 1);
        CNormalizedPictureInterface picture;
        picture.SetRegion(&image, Size(40, 10), 0, 0);
        EXPECT_EQ(picture.GetTop(), c.top) << c.topInk << " " << c.bottomInk;
        EXPECT_EQ(picture.GetBottom(), c.bottom) << c.topInk << " " << c.bottomInk;
    }
}

TEST(NormalizedPictureTest, AThinObliqueStrokeTrimsToAnInvertedEmptyRegion) {
    CImage image(10, 10);
    for (int i = 0; i < 10; ++i) image.SetPixel(i, i, 1);
    CNormalizedPictureInterface picture;
    picture.SetRegion(&image, Size(10, 10), 0, 0);
    // With one ink pixel in each row no row stops the trimming, so the two edges pass each other.
    // The raw height is then reported as 1, not as a negative number.
    EXPECT_EQ(picture.GetTop(), 9);
    EXPECT_EQ(picture.GetBottom(), -1);
    EXPECT_EQ(picture.GetInkDensity(), 0.0);
    ExpectGridBox(picture, 1, 0, 1, 0);  // all 0
    picture.SetNormalized(false);
    EXPECT_EQ(picture.GetHeight(), 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(picture.GetPixel(x, y), -1);
}

TEST(NormalizedPictureTest, OneInkPixelFillsCells1To49) {
    CImage image(5, 5);
    image.SetPixel(2, 3, 1);
    CNormalizedPictureInterface picture;
    picture.SetRegion(&image, Size(1, 1), 2, 3);
    EXPECT_EQ(picture.GetInkDensity(), 1.0);
    // These bounds fit a scale of 1/32: cell 49 gives 17/32 = 0.531, which rounds to 0, but cell
    // 50 gives 0.5625, which rounds to 1 and leaves the pixel. Cell 0 gives -1.
    ExpectGridBox(picture, 1, 49, 1, 49);
    // Normalize again on the same region gives the same grid.
    EXPECT_TRUE(picture.Normalize());
    ExpectGridBox(picture, 1, 49, 1, 49);
}

TEST(NormalizedPictureTest, AnInkBoxIsCentredAndScaledToFitTheGrid) {
    CImage image(12, 12);
    image.Fill(1);
    CNormalizedPictureInterface picture;
    picture.SetRegion(&image, Size(12, 12), 0, 0);
    EXPECT_EQ(picture.GetInkDensity(), 1.0);
    // Cell 9 gives -5.75, cut to -5, so column 0, and cell 8 gives column -1. Cell 58 gives 6.5,
    // so column 11, and cell 59 gives 6.75, so column 12.
    EXPECT_EQ(picture.GetPixel(32, 32), 1);
    // Measured region 11 x 11, centroid (5, 5), farthest ink at distance sqrt(50): side 16, scale 1/4.
    // Columns map to 5 + RoundDecimal((g - 32) / 4), inside 0..11 for g = 9 .. 58.
    ExpectGridBox(picture, 9, 58, 9, 58);
}

TEST(NormalizedPictureTest, ResampleOfAOnePixelWideRegionSetsColumns36To63) {
    CImage image(5, 10);
    CNormalizedPictureInterface picture;
    picture.SetRegionResampled(&image, Size(1, 10), 2, 0);
    // The image has no ink, so the ones mark samples beyond the region: 36/64 = 0.5625 rounds to
    // column 1, while 35/64 = 0.547 stays in column 0.
    ExpectGridBox(picture, 36, 63, 0, 63);
    EXPECT_TRUE(picture.IsNormalized());
}

TEST(NormalizedPictureTest, WithoutAnImageRawPixelsAreOutsideAndGridsAreFixed) {
    CNormalizedPictureInterface picture;
    ExpectGridBox(picture, 1, 0, 1, 0);
    // The same object is used again, so each call must replace the grid left by the one before.
    picture.SetRegionResampled(nullptr, Size(8, 8), 0, 0);
    ExpectGridBox(picture, 0, 63, 0, 63);
    picture.SetRegion(nullptr, Size(8, 8), 0, 0);
    ExpectGridBox(picture, 1, 0, 1, 0);
    picture.SetNormalized(false);
    EXPECT_EQ(picture.GetPixel(0, 0), -1);
}

TEST(NormalizedPictureTest, RunQueriesFollowTheirDirectionBothWays) {
    auto image = DrawImage({"#.....", ".#...#", "..#.#.", "...#.."});
    CNormalizedPictureInterface picture;
    picture.SetRegionResampled(image.get(), Size(6, 4), 0, 0);
    picture.SetNormalized(false);
    struct Case {
        char direction;
        TPoint p;
        int value;
        TPoint first, pastEnd;
        int32_t length;
    };
    // A run holds neighbours equal to the start pixel, set or clear. The antidiagonal goes up to
    // the right: from (4, 2) the run starts at (3, 3), ends at (5, 1) and has (6, 0) past its end.
    // A start outside gives -1, length 0 and the point itself twice.
    const Case cases[] = {
        {'d', {1, 1}, 1, {0, 0}, {4, 4}, 4},   {'a', {4, 2}, 1, {3, 3}, {6, 0}, 3},
        {'h', {3, 1}, 0, {2, 1}, {5, 1}, 3},   {'v', {0, 2}, 0, {0, 1}, {0, 4}, 3},
        {'h', {-1, 0}, -1, {-1, 0}, {-1, 0}, 0}, {'v', {5, 1}, 1, {5, 1}, {5, 2}, 1},
    };
    for (const Case& c : cases) {
        TPoint first, pastEnd;
        // No run has length -7, so a query that leaves the length unwritten is noticed.
        int32_t length = -7;
        int value = 0;
        switch (c.direction) {
            case 'h': value = picture.FindHorizontalRun(c.p, first, pastEnd, length); break;
            case 'v': value = picture.FindVerticalRun(c.p, first, pastEnd, length); break;
            case 'd': value = picture.FindDiagonalRun(c.p, first, pastEnd, length); break;
            default: value = picture.FindAntiDiagonalRun(c.p, first, pastEnd, length); break;
        }
        EXPECT_EQ(value, c.value) << c.direction << c.p.x << c.p.y;
        EXPECT_EQ(first, c.first) << c.direction << c.p.x << c.p.y;
        EXPECT_EQ(pastEnd, c.pastEnd) << c.direction << c.p.x << c.p.y;
        EXPECT_EQ(length, c.length) << c.direction << c.p.x << c.p.y;
    }
}

TEST(NormalizedPictureOldTest, StretchesTheWholeImageByNearestSample) {
    auto image = DrawImage({"#..", "..#"});
    CNormalizedPictureInterfaceOld picture;
    picture.SetImage(image.get(), 12345);
    EXPECT_EQ(picture.GetWidth(), 64);
    const struct {
        int x, y, value;
    } cells[] = {{0, 0, 1}, {63, 63, 1}, {40, 0, 0}, {63, 0, 0}, {20, 20, 0}, {64, 0, -1}};
    for (const auto& c : cells) EXPECT_EQ(picture.GetPixel(c.x, c.y), c.value) << c.x << "," << c.y;
    picture.SetNormalized(false);
    EXPECT_EQ(picture.GetWidth(), 2);
    EXPECT_EQ(picture.GetHeight(), 1);
    EXPECT_EQ(picture.GetPixel(2, 1), 1);
    EXPECT_EQ(picture.GetPixel(1, 1), 0);
    EXPECT_EQ(picture.GetPixel(3, 0), -1);
    EXPECT_EQ(picture.GetPixel(0, -1), -1);
    // Normalize works while the raw view is on; the grid is seen again only after the switch back.
    EXPECT_TRUE(picture.Normalize());
    picture.SetNormalized(true);
    EXPECT_EQ(picture.GetPixel(0, 0), 1);
}

}  // namespace
