/*
 * Checks the profile and run measurements of CRleImage against small inputs with results worked
 * out by hand. The scans, level counts and histogram are called as statics on literal arrays,
 * while the fits need an image from a recognizer that has its page set, since their minimum number
 * of points depends on the resolution. The growing and tracing tests draw black boxes into a
 * bitmap, let TImage pass it through SetPage and then BuildPageLists, and query the resulting
 * image, so drawing has to be finished before Build runs.
 */
#include <gtest/gtest.h>

#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace {

using qvtest::TPageBitmap;

TEST(RleProfilesTest, LastScans) {
    // Entry 0 belongs to column rect.left, so index 1 is column 11. The right edge is exclusive:
    // the four entries cover columns 10 to 13.
    const int16_t profile[] = {5, 1, 5, 5};
    const TShortRect rect{10, 0, 14, 9};
    struct TCase {
        bool below;
        int threshold;
        TShortRect rect;
        // A miss gives a column outside the rectangle, so a caller must test for it before using
        // the result as an index. "Below" is strict: with threshold 1 the entry 1 does not match.
        int expected;
    } cases[] = {
        {true, 3, rect, 11},                 // the 1
        {false, 3, rect, 13},                // the last 5
        {true, 1, rect, 9},                  // nothing below 1: left - 1
        {false, 6, rect, 9},                 // nothing at or above 6: left - 1
        {true, 3, TShortRect{10, 0, 10, 9}, 9},  // empty: right - 1
    };
    for (const TCase& t : cases) {
        const int x = t.below ? CRleImage::FindLastBelow(t.threshold, t.rect, profile)
                              : CRleImage::FindLastAtOrAbove(t.threshold, t.rect, profile);
        EXPECT_EQ(x, t.expected) << t.below << " " << t.threshold;
    }
}

TEST(RleProfilesTest, LevelsAndHistogram) {
    const int16_t profile[] = {0, 1, 3, 3, 2};
    const TShortRect rect{0, 0, 5, 4};
    // Filled with 9 so that the checks prove all four entries are written. For levels 1 to 3 an
    // entry is the number of columns with at least that value: 4, 3 and 2.
    int16_t counts[4] = {9, 9, 9, 9};
    EXPECT_EQ(CRleImage::CountProfileLevels(rect, 1, 9, profile, counts), 0);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[1], 4);
    EXPECT_EQ(counts[2], 3);
    EXPECT_EQ(counts[3], 2);
    // The counts per value start at slot 8: the single 0 lands in slot 8 and the two 3s in slot
    // 11.
    int16_t record[16] = {};
    EXPECT_EQ(CRleImage::ProfileHistogram(rect, profile, record, 16), 2);  // value 3 twice
    EXPECT_EQ(record[8 + 0], 1);
    EXPECT_EQ(record[8 + 3], 2);
    EXPECT_EQ(record[3], 4);
}

TEST(RleProfilesTest, Fits) {
    TPageBitmap page(64, 64);
    CPageRecognizer recognizer;  // 300 dpi: U = 4, at least 8 points
    TBitmapInfoHeader header{};
    header.biWidth = header.biHeight = 64;
    header.biBitCount = 1;
    ASSERT_EQ(recognizer.SetPage(header), 1);
    const CRleImage& image = recognizer.RleImage();
    // Starting from 9 makes the zero residual after the refused fit a result of the call and not a
    // leftover.
    float slope = 9, intercept = 9, residual = 9;
    // Ten nonzero values, more than the minimum of eight points, are still refused: the zero at
    // index 1 separates them from the start of the profile.
    const int16_t refused[] = {0, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(image.FitLine(refused, 12, slope, intercept, residual), 0);
    EXPECT_EQ(residual, 0);
    // Index 0 counts as a point although its value is 0, so the points are 0 to 11 and the fit
    // returns 12. The zeros at 12 and 13 must stay out, or they would pull the slope away from 2.
    int16_t line[14] = {};
    for (int i = 1; i < 12; ++i) line[i] = int16_t(2 * i);
    EXPECT_EQ(image.FitLine(line, 14, slope, intercept, residual), 12);
    EXPECT_NEAR(slope, 2, 1e-4);
    EXPECT_NEAR(intercept, 0, 1e-4);
    EXPECT_NEAR(residual, 0, 1e-4);
    int16_t parabola[14] = {};
    // Gives 4, 10, 18 and so on, and the formula is 0 at index 0 too, so all twelve points lie
    // exactly on a = 1, b = 3, c = 0.
    for (int i = 1; i < 12; ++i) parabola[i] = int16_t(i * i + 3 * i);
    float a = 0, b = 0, c = 0;
    EXPECT_EQ(image.FitQuadratic(parabola, 14, a, b, c, residual), 12);
    EXPECT_NEAR(a, 1, 1e-3);
    EXPECT_NEAR(b, 3, 1e-3);
    EXPECT_NEAR(c, 0, 1e-2);
    const int16_t few[] = {0, 1, 2, 3, 0};
    EXPECT_EQ(image.FitLine(few, 5, slope, intercept, residual), 0);  // 4 points < 2U
}

struct TImage {
    TPageBitmap page{400, 500};
    CPageRecognizer recognizer;
    // The reference comes from the recognizer member, so this TImage must outlive its use. The
    // checks are EXPECT because the ASSERT macros need a function that returns void.
    const CRleImage& Build() {
        TBitmapInfoHeader header{};
        header.biWidth = page.geometry.width;
        header.biHeight = page.geometry.height;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;  // 300 dpi: L = 50, T = 38
        EXPECT_EQ(recognizer.SetPage(header), 1);
        EXPECT_EQ(recognizer.BuildPageLists(page.bits.data()), 1);
        return recognizer.RleImage();
    }
};

TEST(RleProfilesTest, GrowingRectangles) {
    TImage image;
    // Fill excludes its right and bottom edges, whereas the grown rectangles include theirs: a box
    // filled to 105 is reported as ending at 104.
    image.page.Fill(100, 100, 105, 105);  // a dot
    image.page.Fill(10, 300, 390, 303);   // a staff line
    image.page.Fill(200, 400, 240, 420);  // a block, then one short run in the row below
    image.page.Fill(200, 420, 202, 421);
    const CRleImage& rle = image.Build();
    TShortRect dot{102, 102, 102, 102};
    EXPECT_EQ(rle.GrowRectToBlob(dot, 20), 1);
    EXPECT_EQ(dot, (TShortRect{100, 100, 104, 104}));
    // The line is 380 columns wide, far over the limit of 20, so growing it as a blob fails.
    // Sideways growth takes no limit and reaches both ends.
    TShortRect line{200, 301, 200, 301};
    EXPECT_EQ(rle.GrowRectToBlob(line, 20), 0);
    TShortRect sideways{205, 301, 205, 301};
    EXPECT_EQ(rle.GrowRectSideways(sideways), 1);
    EXPECT_EQ(sideways.left, 10);
    EXPECT_EQ(sideways.right, 389);
    // Growing down stops at the row with only a 2-pixel run (limit 3) and white to the right.
    TShortRect down{200, 400, 239, 400};
    EXPECT_EQ(rle.GrowRectDown(down, 3), 1);
    EXPECT_EQ(down.bottom, 419);
    // With a limit of 2 the 2-pixel run in row 420 is just long enough, so the growth takes one
    // row more.
    TShortRect down2{200, 400, 239, 400};
    rle.GrowRectDown(down2, 2);
    EXPECT_EQ(down2.bottom, 420);
}

TEST(RleProfilesTest, TracingAVerticalStroke) {
    struct TCase {
        const char* what;
        TShortRect lower, upper;  // the stroke's two parts (filled)
        // Lies on one of the two parts only, so the far end can be found only by following the
        // stroke.
        TShortRect rect;
        int gapLimit;
        // Column first, then row. The top row is the first black one, the bottom row is one past
        // the last: a part filled to 400 gives 400.
        int top[2], bottom[2];
    } cases[] = {
        // The upper part one column right, overlapping 20 rows: followed upward into it.
        {"up right", {100, 300, 101, 400}, {101, 200, 102, 320}, {99, 350, 102, 390}, 0, {101, 200}, {100, 400}},
        // The lower part one column right: followed downward.
        {"down right", {101, 280, 102, 400}, {100, 200, 101, 300}, {99, 210, 102, 260}, 0, {100, 200}, {101, 400}},
        // A 5-row gap: bridged with a gap limit, not without.
        {"gap bridged", {100, 205, 101, 300}, {100, 100, 101, 200}, {99, 220, 102, 280}, 10, {100, 100}, {100, 300}},
        {"gap kept", {100, 205, 101, 300}, {100, 100, 101, 200}, {99, 220, 102, 280}, 0, {100, 205}, {100, 300}},
    };
    for (const TCase& t : cases) {
        // A fresh page for each case, because the strokes of the cases share columns and would run
        // together.
        TImage image;
        image.page.Fill(t.lower.left, t.lower.top, t.lower.right, t.lower.bottom);
        image.page.Fill(t.upper.left, t.upper.top, t.upper.right, t.upper.bottom);
        const CRleImage& rle = image.Build();
        int16_t top[2] = {}, bottom[2] = {};
        EXPECT_EQ(rle.TraceVerticalStroke(t.rect, t.gapLimit, top, bottom), 1) << t.what;
        EXPECT_EQ(top[0], t.top[0]) << t.what;
        EXPECT_EQ(top[1], t.top[1]) << t.what;
        EXPECT_EQ(bottom[0], t.bottom[0]) << t.what;
        EXPECT_EQ(bottom[1], t.bottom[1]) << t.what;
    }
}

TEST(RleProfilesTest, TracingAHorizontalStroke) {
    TImage image;
    image.page.Fill(50, 200, 150, 202);   // left part
    image.page.Fill(130, 201, 300, 203);  // continues one row lower
    const CRleImage& rle = image.Build();
    int16_t left[2] = {}, right[2] = {};
    // The start rectangle touches the left part alone. As with the vertical ends, left is the
    // first black column and right is one past the last.
    EXPECT_EQ(rle.TraceHorizontalStroke(TShortRect{60, 199, 100, 201}, 0, left, right), 1);
    EXPECT_EQ(left[0], 50);
    EXPECT_EQ(left[1], 200);
    EXPECT_EQ(right[0], 300);
    EXPECT_EQ(right[1], 201);  // row 201 runs through both parts
}

}  // namespace
