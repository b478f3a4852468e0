/*
 * Cuts the ink of small drawn bilevel images into connected components, merges components, and
 * steps a pixel iterator over such an image. ExtractComponents takes its ink out of the source
 * image and gives each component a box, a pixel count and an image of its own. The polarity flips
 * on the way: ink is 1 in the source and 0 in a component's own image, and the iterator reports
 * ink as 0 and background as 255. Components come in row-by-row scan order, so the tests address
 * them by index.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "recognition/classify/Image.h"
#include "recognition/ocr/GlyphComponent.h"
#include "recognition/ocr/ImageIterator.h"
#include "tests/recognition/classify/GlyphTestSupport.h"

namespace {

using qvtest::DrawImage;
using qvtest::FillBox;

// The component's own image as text: '#' for its 0 bits (its pixels).
std::vector<std::string> OwnPixels(const CGlyphComponent& c) {
    std::vector<std::string> rows;
    for (int y = 0; y < c.GetImage()->GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < c.GetImage()->GetWidth(); ++x) row += c.GetImage()->GetPixel(x, y) ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

// The order follows the first pixel met row by row, not the box's left edge. The third shape is
// joined only by diagonals: its box starts at x 0, yet it follows the column at x 8 because its
// first pixel lies in row 1.
TEST(ExtractComponentsTest, EightConnectedComponentsComeInOrderOfTheirFirstPixel) {
    auto image = DrawImage({
        "....##..#",
        "#.#.....#",
        ".#.#....#",
        "..#.....#",
        "#.......#",
    });
    const CGlyphComponentList components = ExtractComponents(*image);
    ASSERT_EQ(components.size(), 4u);
    const struct {
        int x, y, width, height, pixels;
        std::vector<std::string> own;
    } expected[] = {
        {4, 0, 2, 1, 2, {"##"}},
        {8, 0, 1, 5, 5, {"#", "#", "#", "#", "#"}},  // the last column joins like any other
        {0, 1, 4, 3, 5, {"#.#.", ".#.#", "..#."}},
        {0, 4, 1, 1, 1, {"#"}},  // the last row
    };
    for (size_t i = 0; i < components.size(); ++i) {
        const CGlyphComponent& c = components[i];
        EXPECT_EQ(c.x, expected[i].x) << i;
        EXPECT_EQ(c.y, expected[i].y) << i;
        EXPECT_EQ(c.width, expected[i].width) << i;
        EXPECT_EQ(c.height, expected[i].height) << i;
        EXPECT_EQ(c.pixelCount, expected[i].pixels) << i;
        EXPECT_EQ(OwnPixels(c), expected[i].own) << i;
        // Extraction leaves the fields for accents, dots, gaps and recognition at their unset
        // values; an accent of 0 or more would already mean something to the line grouping.
        EXPECT_EQ(c.accent, -1);
        EXPECT_EQ(c.dotState, -1);
        EXPECT_EQ(c.leftGap, kNoGap);
        EXPECT_EQ(c.result.label, "~");
    }
    // Extraction consumes its input, so a caller that still needs the page must keep a copy.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(image->GetPixel(x, y), 0) << "ink left at " << x << "," << y;
}

// Pixels alone in long blank stretches of a row, at the edges of its bytes and words and in the
// last byte, are each found, in order; a blank row first.
TEST(ExtractComponentsTest, LonePixelsAmongBlankStretchesAreEachFound) {
    // Listed in scan order, which is also the expected order. 7 and 31 are last bits of a byte and
    // a 32-bit word, 0, 32, 64 and 96 are first bits, and 131 is the last pixel of a row that ends
    // inside a byte. 31 and 33 have one blank between them and must not join.
    const struct {
        int32_t x, y;
    } pixels[] = {{7, 1}, {31, 1}, {33, 1}, {63, 1}, {71, 1}, {95, 1}, {130, 1},
                  {0, 3}, {8, 3},  {32, 3}, {64, 3}, {96, 3}, {131, 3}};
    CImage image(132, 4);
    for (const auto& p : pixels) image.SetPixel(p.x, p.y, 1);
    const CGlyphComponentList components = ExtractComponents(image);
    ASSERT_EQ(components.size(), std::size(pixels));
    for (size_t i = 0; i < std::size(pixels); ++i) {
        EXPECT_EQ(components[i].x, pixels[i].x) << i;
        EXPECT_EQ(components[i].y, pixels[i].y) << i;
        EXPECT_EQ(components[i].pixelCount, 1) << i;
    }
}

// The dot at (2, 2) touches none of the ring's pixels, even diagonally, so it is a second
// component. Copying the ring's whole box from the page would wrongly bring the dot along.
TEST(ExtractComponentsTest, AnotherComponentInsideTheBoxIsBackgroundOfTheOwnImage) {
    auto ring = DrawImage({"#####", "#...#", "#.#.#", "#...#", "#####"});
    const CGlyphComponentList components = ExtractComponents(*ring);
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(OwnPixels(components[0]), (std::vector<std::string>{"#####", "#...#", "#...#", "#...#", "#####"}));
    EXPECT_EQ(OwnPixels(components[1]), (std::vector<std::string>{"#"}));
}

// Both limits are inclusive and apply separately: one pixel too many in either direction drops the
// component. The largest box, placed at (2, 3), still fits the 360 by 260 image, so nothing is
// clipped.
TEST(ExtractComponentsTest, ComponentsBeyond350By250AreDropped) {
    const struct {
        int width, height;
        bool kept;
    } cases[] = {{350, 250, true}, {351, 250, false}, {350, 251, false}, {1, 1, true}};
    for (const auto& c : cases) {
        CImage image(360, 260);
        FillBox(image, 2, 3, c.width, c.height);
        const CGlyphComponentList components = ExtractComponents(image);
        ASSERT_EQ(components.size(), c.kept ? 1u : 0u) << c.width << " x " << c.height;
        if (c.kept) {
            EXPECT_EQ(components[0].pixelCount, c.width * c.height);
        }
    }
}

TEST(GlyphComponentTest, MergeUnitesTheBoxesAndTheSecondImageWinsInTheOverlap) {
    auto image = DrawImage({
        "##....",
        "##....",
        ".###..",
        "......",
        "....#.",
    });
    CGlyphComponentList components = ExtractComponents(*image);
    ASSERT_EQ(components.size(), 2u);
    // Copying a component shares its image, so Merge has to build a new image instead of drawing
    // into the shared one.
    const CGlyphComponent copy = components[0];
    EXPECT_EQ(copy.GetImage(), components[0].GetImage());
    // The second component's accent is still -1; the value set here must survive the merge.
    components[0].accent = 0;
    components[0].Merge(components[1]);
    const CGlyphComponent& merged = components[0];
    EXPECT_EQ(merged.x, 0);
    EXPECT_EQ(merged.y, 0);
    EXPECT_EQ(merged.width, 5);
    EXPECT_EQ(merged.height, 5);
    EXPECT_EQ(merged.pixelCount, 8);
    EXPECT_EQ(merged.accent, 0);
    EXPECT_EQ(OwnPixels(merged), (std::vector<std::string>{"##...", "##...", ".###.", ".....", "....#"}));
    // The copy still holds the old image.
    EXPECT_EQ(copy.width, 4);
    EXPECT_EQ(OwnPixels(copy), (std::vector<std::string>{"##..", "##..", ".###"}));

    // Overlapping boxes: in the overlap the second image wins, background included.
    auto ring = DrawImage({"#####", "#...#", "#.#.#", "#...#", "#####"});
    CGlyphComponentList parts = ExtractComponents(*ring);
    ASSERT_EQ(parts.size(), 2u);
    CGlyphComponent ringFirst = parts[0], dotFirst = parts[1];
    ringFirst.Merge(parts[1]);
    // The ring's box covers the dot, and its background at (2, 2) erases it. The count is still
    // the plain sum 1 + 16 = 17, while the merged image shows 16 pixels.
    dotFirst.Merge(parts[0]);
    EXPECT_EQ(OwnPixels(ringFirst), (std::vector<std::string>{"#####", "#...#", "#.#.#", "#...#", "#####"}));
    EXPECT_EQ(OwnPixels(dotFirst), (std::vector<std::string>{"#####", "#...#", "#...#", "#...#", "#####"}));
    EXPECT_EQ(dotFirst.pixelCount, 17);
}

TEST(BilevelImageIteratorTest, WalksBitsAcrossBytesAndRows) {
    auto image = DrawImage({"#......##.", "..........", ".........#"});
    CBilevelImageIterator it(image.get());
    EXPECT_EQ(it.GetValue(), 0);
    it.NextX();
    EXPECT_EQ(it.GetValue(), 255);
    it.MoveTo(7, 0);
    EXPECT_EQ(it.GetValue(), 0);
    it.NextX();  // into the next byte
    EXPECT_EQ(it.GetX(), 8);
    EXPECT_EQ(it.GetValue(), 0);
    it.NextX();
    EXPECT_EQ(it.GetValue(), 255);
    it.PrevX();
    it.PrevX();
    it.PrevX();  // back across the byte boundary
    EXPECT_EQ(it.GetX(), 6);
    EXPECT_EQ(it.GetValue(), 255);
    // Two steps down from (9, 0) reach the ink at (9, 2); one step back up gives the white pixel
    // at (9, 1).
    it.MoveTo(9, 0);
    it.NextY();
    it.NextY();
    EXPECT_EQ(it.GetValueF(), 0.0);
    it.PrevY();
    double r = -1, g = -1, b = -1;
    it.GetRGB(r, g, b);
    EXPECT_EQ(r, 255.0);
    EXPECT_EQ(g, 255.0);
    EXPECT_EQ(b, 255.0);
    it.SetY(5);  // outside: reads white, ignores writes
    EXPECT_EQ(it.GetValue(), 255);
    it.SetValue(0);
    it.SetX(-1);
    it.SetY(0);
    it.SetValue(0);
    EXPECT_EQ(it.GetValue(), 255);
}

// Only the low byte counts: 0x100 has low byte 0 and gives ink, while 0x17F (127) and -1 (255)
// give background.
TEST(BilevelImageIteratorTest, SetValueSetsTheBitBelow127OfTheLowByte) {
    const struct {
        int value;
        int pixel;
    } cases[] = {{0, 1}, {126, 1}, {127, 0}, {255, 0}, {0x100, 1}, {0x17F, 0}, {-1, 0}};
    for (const auto& c : cases) {
        CImage image(3, 2);
        // Starts from the opposite value, so a write that does nothing fails in both directions.
        image.SetPixel(1, 1, 1 - c.pixel);
        CBilevelImageIterator it(&image);
        it.MoveTo(1, 1);
        it.SetValue(c.value);
        EXPECT_EQ(image.GetPixel(1, 1), c.pixel) << c.value;
        EXPECT_EQ(image.GetPixel(0, 1) + image.GetPixel(2, 1) + image.GetPixel(1, 0), 0) << c.value;
    }
}

}  // namespace
