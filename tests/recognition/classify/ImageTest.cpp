/*
 * Checks CImage, a 1-bit picture kept in a bottom-up DIB record, through its public calls. Images
 * are made by size, by attaching a record or from rows of text, then read back by GetPixel or by
 * the raw row pointers. Together the tests fix the rules callers lean on: rows are addressed from
 * the top although memory runs the other way, coordinates outside are harmless, a copy owns its
 * pixels and a paste is clipped.
 */
#include <gtest/gtest.h>

#include "recognition/classify/Image.h"
#include "tests/recognition/classify/GlyphTestSupport.h"

namespace {

TEST(GlyphImageTest, ConstructorsAndAttachGiveTheirSizes) {
    CImage empty;
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);
    EXPECT_EQ(empty.GetPixel(0, 0), 0);

    CImage blank(13, 5);
    EXPECT_EQ(blank.GetWidth(), 13);
    EXPECT_EQ(blank.GetHeight(), 5);

    CImage attached;
    attached.Attach(nullptr);
    EXPECT_EQ(attached.GetWidth(), 0);
    EXPECT_EQ(attached.GetHeight(), 0);
    // CreateBlankDibImage takes the height first, so (7, 9) comes back as width 9 and height 7.
    attached.Attach(CreateBlankDibImage(7, 9));
    EXPECT_EQ(attached.GetWidth(), 9);
    EXPECT_EQ(attached.GetHeight(), 7);

    // One negative side empties the whole image; the valid height 4 does not survive either.
    CImage negative(-3, 4);
    EXPECT_EQ(negative.GetWidth(), 0);
    EXPECT_EQ(negative.GetHeight(), 0);
}

TEST(GlyphImageTest, PixelsLieTopDownWithTheLeftmostInTheHighBit) {
    // Ten pixels need two bytes, padded to a row of four. Pixel 9 is the second bit of byte 1,
    // hence 0x80 >> 1 = 0x40.
    CImage image(10, 3);
    image.SetPixel(0, 0, 1);
    image.SetPixel(9, 2, 1);
    EXPECT_EQ(image.GetRowStep(), -4);
    // Row 0 is the last row of the record's pixel array.
    const TDibImage* record = image.GetRecord();
    EXPECT_EQ(image.GetRow(0), record->bits + 2 * 4);
    EXPECT_EQ(image.GetRow(2), record->bits);
    EXPECT_EQ(image.GetRow(0)[0], 0x80);
    EXPECT_EQ(image.GetRow(2)[1], 0x40);
    EXPECT_EQ(image.GetRow(0) + image.GetRowStep(), image.GetRow(1));
    EXPECT_EQ(image.GetPixel(0, 0), 1);
    EXPECT_EQ(image.GetPixel(9, 2), 1);
    EXPECT_EQ(image.GetPixel(1, 0), 0);
    image.SetPixel(0, 0, 0);
    EXPECT_EQ(image.GetPixel(0, 0), 0);
}

TEST(GlyphImageTest, PixelsOutsideReadZeroAndIgnoreWrites) {
    CImage image(4, 4);
    image.Fill(1);
    // The extreme pairs can expose a bounds check that does arithmetic on the coordinates before
    // comparing them.
    const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {INT32_MIN, INT32_MAX}, {INT32_MAX, 2}};
    for (const auto& p : outside) {
        EXPECT_EQ(image.GetPixel(p[0], p[1]), 0);
        image.SetPixel(p[0], p[1], 0);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image.GetPixel(x, y), 1);
    EXPECT_EQ(image.GetRow(4), nullptr);
}

TEST(GlyphImageTest, CopyIsIndependentAndFillSetsEveryPixel) {
    auto image = qvtest::DrawImage({"#..#", ".##.", "#..."});
    CImage copy(*image);
    ASSERT_EQ(copy.GetWidth(), 4);
    ASSERT_EQ(copy.GetHeight(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(copy.GetPixel(x, y), image->GetPixel(x, y)) << x << "," << y;
    // Clearing the copy must leave the source as it was, which shows that the two do not share
    // pixel memory.
    copy.Fill(0);
    EXPECT_EQ(image->GetPixel(0, 0), 1);
    EXPECT_EQ(copy.GetPixel(0, 0), 0);
    copy.Fill(1);
    EXPECT_EQ(copy.GetPixel(1, 0), 1);
    CImage emptyCopy{CImage()};
    EXPECT_EQ(emptyCopy.GetWidth(), 0);
}

TEST(GlyphImageTest, PasteWritesEveryPixelOfTheSourceClippedToTheImage) {
    auto source = qvtest::DrawImage({"#.#", ".#."});
    struct Case {
        int x, y;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, 0, {"#.#..", ".#...", "....."}},
        {3, 2, {"#####", "#####", "####."}},   // reaches past the right and bottom edges
        {-2, -1, {".####", "#####", "#####"}}, // reaches past the left and top edges
    };
    for (const Case& c : cases) {
        CImage target(5, 3);
        // The clipped cases start from a set background, so a clear source pixel leaves a visible
        // hole: at (-2, -1) only source pixel (2, 1) lands inside, and it clears (0, 0).
        target.Fill(c.x == 0 ? 0 : 1);
        target.Paste(c.x, c.y, *source);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(target.GetPixel(x, y), c.expected[size_t(y)][size_t(x)] == '#')
                    << "paste at " << c.x << "," << c.y << " pixel " << x << "," << y;
    }
}

}  // namespace
