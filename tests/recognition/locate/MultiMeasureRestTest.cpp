// The multi-measure rest finder on hand-drawn measures: the thick bar between two strokes, and the
// old blocks between the lines under their printed count.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/MultiMeasureRests.h"
#include "recognition/staves/StaveTable.h"
#include "fixtures/recognition/RecognitionTestSupport.h"

namespace multirest_test {

using qvtest::TPageBitmap;

constexpr int kSpace = 20;
constexpr int kTop = 100;  // the top line; the second at 120, the middle at 140, the fourth at 160

// A stave of `lines` lines two pixels thick from x 50 to 550.
TStaveRecord DrawStave(TPageBitmap& page, int lines = 5) {
    TStaveRecord s{};
    s.leftX = 50;
    s.rightX = 550;
    s.spacing = kSpace;
    s.lineThickness = 2 * lines;
    s.sampleCount = 2;
    for (int k = 0; k < 2; ++k) {
        s.samples[k].x = k == 0 ? s.leftX : s.rightX;
        s.samples[k].lineCount = lines;
        for (int l = 0; l < lines; ++l) s.samples[k].y[l] = kTop + l * kSpace;
    }
    for (int l = 0; l < lines; ++l) page.Fill(s.leftX, kTop + l * kSpace, s.rightX, kTop + l * kSpace + 2);
    return s;
}

// A printed count above the stave over x.
void Number(TPageBitmap& page, int x) { page.Fill(x, 55, x + 14, 88); }
// A block from the second line down over `spaces` spaces.
void Block(TPageBitmap& page, int x, int spaces) { page.Fill(x, 120, x + 10, 122 + spaces * kSpace); }
// The bar on the middle line; with its closing strokes from the second to the fourth line.
void Bar(TPageBitmap& page, bool strokes) {
    page.Fill(304, 132, 400, 150);
    if (strokes) {
        page.Fill(300, 120, 304, 162);
        page.Fill(400, 120, 404, 162);
    }
}
// A filled note head in the space under the second line, its stem up past the stave.
void Head(TPageBitmap& page) {
    for (int y = 120; y < 142; ++y) {
        const int half = y < 124 || y >= 138 ? 6 : 12;
        page.Fill(330 - half, y, 330 + half, y + 1);
    }
    page.Fill(341, 60, 343, 130);
}

struct TFound {
    bool found = false;
    int32_t count = 0;
    int32_t rect[4] = {};
};

TFound Find(const std::function<void(TPageBitmap&)>& draw, int lines = 5) {
    TPageBitmap page(600, 260);
    const TStaveRecord stave = DrawStave(page, lines);
    draw(page);
    const auto recognizer = page.Read();
    CMultiMeasureRestFinder finder(&recognizer->LocContext());
    finder.Bind(stave);
    TFound f;
    f.found = finder.FindInMeasure(TShortRect{250, 30, 450, 220}, f.rect, f.count);
    return f;
}


TEST(MultiMeasureRestTest, TheCountIsReadFromTheBlocksUnderThePrintedNumber) {
    const struct {
        const char* name;
        std::function<void(TPageBitmap&)> draw;
        int count;
    } cases[] = {
        {"one space", [](TPageBitmap& p) { Block(p, 300, 1), Number(p, 298); }, 2},
        {"two spaces", [](TPageBitmap& p) { Block(p, 300, 2), Number(p, 298); }, 4},
        {"two and one", [](TPageBitmap& p) { Block(p, 300, 2), Block(p, 340, 1), Number(p, 318); }, 6},
        {"one and a whole rest",
         [](TPageBitmap& p) { Block(p, 300, 1), p.Fill(340, 120, 362, 131), Number(p, 318); }, 3},
        // A scan's worn edges: a first or last column that stops short of the fourth line.
        {"two spaces, ragged right", [](TPageBitmap& p) { Block(p, 300, 2), p.Fill(310, 120, 311, 138), Number(p, 298); }, 4},
        {"two spaces, ragged left", [](TPageBitmap& p) { Block(p, 300, 2), p.Fill(299, 120, 300, 138), Number(p, 298); }, 4},
        {"no number", [](TPageBitmap& p) { Block(p, 300, 1); }, 0},
        {"a whole rest alone", [](TPageBitmap& p) { p.Fill(340, 120, 362, 131); }, 0},
        {"a note head in the space", [](TPageBitmap& p) { Head(p), Number(p, 298); }, 0},
    };
    for (const auto& c : cases) {
        const TFound f = Find(c.draw);
        EXPECT_EQ(f.found, c.count > 0) << c.name;
        EXPECT_EQ(f.count, c.count) << c.name;
        if (f.found) {
            EXPECT_EQ(f.rect[0], 300) << c.name;
            EXPECT_EQ(f.rect[1], 120) << c.name;
            EXPECT_EQ(f.rect[3], 160) << c.name;
        }
    }
}

TEST(MultiMeasureRestTest, TheBarNeedsItsClosingStrokesAndAFiveLineStave) {
    const TFound bar = Find([](TPageBitmap& p) { Bar(p, true); });
    EXPECT_TRUE(bar.found);
    // No count can be read above it: two measures.
    EXPECT_EQ(bar.count, 2);
    EXPECT_EQ(bar.rect[0], 300);
    EXPECT_GE(bar.rect[2], 400);
    EXPECT_FALSE(Find([](TPageBitmap& p) { Bar(p, false); }).found);
    EXPECT_FALSE(Find([](TPageBitmap& p) { Bar(p, true); }, 4).found);
    EXPECT_FALSE(Find([](TPageBitmap& p) { Block(p, 300, 1), Number(p, 298); }, 4).found);
}

// The number read above the bar is a count of two measures or more, and no more than a column
// holds.
TEST(MultiMeasureRestTest, TheNumberAboveTheBarIsACountAColumnHolds) {
    const struct {
        int32_t number, count;
    } cases[] = {{-1, 2}, {0, 2}, {1, 2}, {2, 2}, {12, 12}, {9999, 9999}, {10000, 9999}, {INT32_MAX, 9999}};
    for (const auto& c : cases) EXPECT_EQ(CMultiMeasureRestFinder::CountOfNumber(c.number), c.count) << c.number;
}

}  // namespace multirest_test
