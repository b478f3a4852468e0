/*
 * Pins down how CTextDataDrawer turns a text block into device calls and measurements: line pitch,
 * widths, hit tests, caret and selection. The drawer is built on a CRecordingDC, and the tests
 * read the recorded calls back by name, with their arguments and the font, pen or drawing mode in
 * force at the time. Block, style table and zoom in percent go into the constructor, so each test
 * builds its own drawer. Expected widths come from CRecordingDC::Advance and therefore follow the
 * recording font.
 */
#include <gtest/gtest.h>

#include "layout/TextDataDrawer.h"
#include "platform/gdi/RecordingDC.h"
#include "fixtures/layout/LayoutTestStyles.h"

namespace {

class TextDataDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Style 0 gives a pitch of 1143 at 100 percent; style 1, with height 0, is there for the
        // zero-pitch test.
        styles.Add(-12);
        styles.Add(0);
    }
    CRecordingDC dc;
    CTestStyleTable styles;
};

TEST_F(TextDataDrawerTest, LinesAreOneScaledFontHeightApart) {
    const TTextBlock block{{"one", "two", "three"}, 0};
    CTextDataDrawer drawer(&dc, block, styles, 100.0, true);
    EXPECT_EQ(drawer.GetLinePitch(), 1143);  // 12 x 127 x 0.75
    EXPECT_EQ(drawer.GetTotalHeight(), 3429);
    const TLogFont before = dc.GetCurrentFont();
    drawer.DrawAll(50, 100);
    const auto texts = dc.CallsNamed("TextOut");
    ASSERT_EQ(texts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].args, (std::vector<int64_t>{50, 100 + 1143 * (i + 1)}));
        EXPECT_EQ(texts[i].font.height, -1143);
        EXPECT_EQ(texts[i].textAlign, kTextAlignBottom | kTextAlignCenter);
    }
    EXPECT_EQ(texts[2].text, "three");
    EXPECT_EQ(dc.GetCurrentFont(), before);
}

TEST_F(TextDataDrawerTest, ZoomScalesTheFont) {
    const TTextBlock block{{"x"}, 0};
    CTextDataDrawer drawer(&dc, block, styles, 50.0, false);
    // Half of 1143 is 571.5; the fraction is dropped.
    EXPECT_EQ(drawer.GetLinePitch(), 571);
}

TEST_F(TextDataDrawerTest, WidthsAndHitTestsUseTheWidthTable) {
    // The recording font's characters are all 714 wide (cell 1428 / 2).
    const TTextBlock block{{"abcd", "ef"}, 0};
    CTextDataDrawer drawer(&dc, block, styles, 100.0, false);
    const int w = CRecordingDC::Advance(-1143);
    EXPECT_EQ(drawer.GetTextWidth(0, 2), 2 * w);
    // A count past the end is cut to the four characters of the line.
    EXPECT_EQ(drawer.GetTextWidth(0, 99), 4 * w);
    EXPECT_EQ(drawer.GetMaxLineWidth(), 4 * w);
    EXPECT_EQ(drawer.GetMaxLineExtent(), 4 * w);
    // Four measurements cost one query, because the drawer keeps the width table after fetching
    // it.
    EXPECT_EQ(dc.CountCalls("GetCharABCWidths"), 1u);
    struct Case {
        int x, y, charIndex, line;
    };
    for (const Case& c : {Case{0, 0, -1, 0}, Case{1, 10, 0, 0}, Case{w + 1, 10, 1, 0}, Case{100 * w, 10, 4, 0},
                          Case{w, 1143, 0, 1}, Case{100 * w, 1500, 2, 1}}) {
        int charIndex = 7, line = 7;
        drawer.HitTest(c.x, c.y, charIndex, line);
        EXPECT_EQ(charIndex, c.charIndex) << c.x << "," << c.y;
        EXPECT_EQ(line, c.line);
    }
}

TEST_F(TextDataDrawerTest, EmptyBlockMeasuresNothing) {
    const TTextBlock block{{}, 0};
    CTextDataDrawer drawer(&dc, block, styles, 100.0, false);
    EXPECT_EQ(drawer.GetMaxLineWidth(), 0);
    EXPECT_EQ(drawer.GetMaxLineExtent(), 0);
    EXPECT_EQ(drawer.GetTotalHeight(), 0);
}

TEST_F(TextDataDrawerTest, StyleOutsideTheTableFallsBackToTheFirst) {
    for (int style : {2, -1, 1000}) {
        const TTextBlock block{{"x"}, style};
        CTextDataDrawer drawer(&dc, block, styles, 100.0, false);
        EXPECT_EQ(drawer.GetLinePitch(), 1143);
    }
    const CTestStyleTable none;
    const TTextBlock block{{"x"}, 0};
    CTextDataDrawer drawer(&dc, block, none, 100.0, false);
    EXPECT_EQ(drawer.GetLinePitch(), 1143);
}

TEST_F(TextDataDrawerTest, ZeroLinePitchHitTestsTheFirstLine) {
    // Style 1 makes the pitch 0, so the line cannot be found by dividing y by it.
    const TTextBlock block{{"ab", "cd"}, 1};
    CTextDataDrawer drawer(&dc, block, styles, 100.0, false);
    EXPECT_EQ(drawer.GetLinePitch(), 0);
    int charIndex = 0, line = 9;
    drawer.HitTest(1, 500, charIndex, line);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(charIndex, 0);
}

TEST_F(TextDataDrawerTest, CaretIsTwoInvertingLinesAndRestoresTheState) {
    const TTextBlock block{{"abc"}, 0};
    CTextDataDrawer drawer(&dc, block, styles, 100.0, false);
    const int w = CRecordingDC::Advance(-1143);
    drawer.DrawCaret(100, 200, 2, 0);
    const auto lines = dc.CallsNamed("LineTo");
    ASSERT_EQ(lines.size(), 2u);
    // 114 is a tenth of the pitch and 228 a fifth, so yc is 1457 and both strokes end at y = 86.
    const int xc = 100 + 2 * w - 1, yc = 200 + 114 + 1143;
    EXPECT_EQ(lines[0].args, (std::vector<int64_t>{xc, yc - 1143 - 228}));
    EXPECT_EQ(lines[1].args, (std::vector<int64_t>{xc + 1, yc - 1143 - 228}));
    // XOR with white inverts what lies beneath, so a second identical caret erases the first.
    EXPECT_EQ(lines[0].rop2, kRop2XorPen);
    EXPECT_EQ(lines[0].pen.colour, 0xFFFFFFu);
    EXPECT_EQ(dc.GetROP2(), kRop2CopyPen);
    EXPECT_EQ(dc.GetCurrentPen().colour, 0u);
}

TEST_F(TextDataDrawerTest, SelectionIsOneRectanglePerLine) {
    const TTextBlock block{{"abcd", "ef", "ghi"}, 0};
    CTextDataDrawer drawer(&dc, block, styles, 100.0, false);
    const int w = CRecordingDC::Advance(-1143), h = 1143;
    drawer.DrawSelection(&dc, 10, 20, 1, 0, 2, 2);
    const auto rects = dc.CallsNamed("Rectangle");
    ASSERT_EQ(rects.size(), 3u);
    // top0 is 20 + 114 - 228 = -94 and the first bottom is 1277. The second rectangle starts at
    // 1049, so neighbours overlap by 228.
    const int top0 = 20 + h / 10 - h / 5;
    EXPECT_EQ(rects[0].args, (std::vector<int64_t>{9 + w, top0, 9 + 4 * w, 20 + h / 10 + h}));
    EXPECT_EQ(rects[1].args, (std::vector<int64_t>{9, top0 + h, 9 + 2 * w, 20 + h / 10 + 2 * h}));
    EXPECT_EQ(rects[2].args, (std::vector<int64_t>{9, top0 + 2 * h, 9 + 2 * w, 20 + h / 10 + 3 * h}));
}

}  // namespace
