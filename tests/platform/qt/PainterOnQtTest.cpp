/*
 * Runs the score's drawing code on a Qt device context and judges it by the pixels it leaves in a
 * QImage. Each test makes a fresh image, wraps it in a CQtDC inside a block, draws through
 * CTextDataDrawer or CScorePainter, and checks the final picture once the block has closed. In the
 * glyph tests the painter gets its context from BeginPaint and its fonts from PrepareFonts before
 * it draws.
 */
#include <gtest/gtest.h>

#include "painting/ScorePainter.h"
#include "layout/TextDataDrawer.h"
#include "platform/qt/QtDC.h"
#include "score/symbols/notes/HeadWidths.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

// Answers the same font and colour for whatever style index is asked, so the drawer can be tested
// without a real style table.
class OneStyle : public ITextStyleTable {
public:
    int GetStyleCount() const override { return 1; }
    TLogFont GetStyleFont(int) const override {
        TLogFont lf;
        // A negative height sets the size of the characters themselves, not of the whole cell.
        lf.height = -12;
        lf.SetFaceName("Times New Roman");
        return lf;
    }
    COLORREF GetStyleColour(int) const override { return 0; }
};

TEST(PainterOnQtTest, CaretDrawnTwiceLeavesTheImageAsItWas) {
    QImage image = WhiteImage(300, 200);
    // A tinted ground instead of white, so the second drawing has to bring back a colour in which
    // the three channels differ.
    image.fill(qRgb(200, 220, 240));
    const QImage before = image.copy();
    const OneStyle styles;
    const TTextBlock block{{"Allegro", "ma non"}, 0};
    {
        CQtDC dc(image);
        CTextDataDrawer drawer(&dc, block, styles, 10.0, false);
        drawer.DrawCaret(20, 10, 3, 1);
        EXPECT_NE(image, before);
        drawer.DrawCaret(20, 10, 3, 1);
    }
    EXPECT_EQ(image, before);
}

class PainterGlyphsOnQtTest : public ::testing::Test {
protected:
    void SetUp() override { QV_REQUIRE_MUSIC_FONT(); }
};

TEST_F(PainterGlyphsOnQtTest, GlyphsSitOnTheirStaffPositions) {
    constexpr int s = 40, x = 100, y = 200;
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing: x and y
        // are constexpr and can be used without a capture.
        void (*draw)(CScorePainter&);
        double centre;  // expected ink centre below y, pixels
    };
    const Case cases[] = {
        {"black head", [](CScorePainter& p) { p.DrawNoteheadGlyph(x, y, 0, false, false, 10); }, 1},
        {"whole head", [](CScorePainter& p) { p.DrawWholeNoteheadGlyph(x, y, 2, false); }, 1},
        {"dot", [](CScorePainter& p) { p.DrawDotGlyph(x, y); }, 0},
        {"sharp", [](CScorePainter& p) { p.DrawAccidentalGlyph(x, y, 128, false); }, 0},
        {"common time", [](CScorePainter& p) { p.DrawTimeSignatureGlyphs(x, y, 4, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image = WhiteImage(300, 400);
        {
            CQtDC dc(image);
            CScorePainter painter;
            painter.BeginPaint(&dc, false, false);
            painter.PrepareFonts(&dc, s, s, 100.0);
            c.draw(painter);
            painter.EndPaint();
        }
        const TInk ink = InkOf(image);
        ASSERT_TRUE(ink.any);
        // The mean of the ink's top and bottom edges is its centre. For the black head that is 200
        // + 1, so anything from 199.5 to 202.5 passes.
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, y + c.centre, 1.5);
    }
}

// The layout places a grace note's accidentals from the width it gives the small head.
TEST_F(PainterGlyphsOnQtTest, SmallHeadIsAsWideAsTheLayoutCountsIt) {
    constexpr int s = 40, x = 200, y = 200;
    QImage image = WhiteImage(400, 400);
    {
        CQtDC dc(image);
        CScorePainter painter;
        painter.BeginPaint(&dc, false, false);
        painter.PrepareFonts(&dc, s, s, 100.0);
        painter.DrawAltNoteheadGlyph(x, y, true, 0);
        painter.EndPaint();
    }
    const TInk ink = InkOf(image);
    ASSERT_TRUE(ink.any);
    // The small head lies to the left of x, with one pixel of slack at its right edge. Its width
    // may differ from the layout's by s / 16, which is 2.5 pixels here.
    EXPECT_LE(ink.right, x + 1);
    EXPECT_NEAR(ink.right - ink.left, heads::Small(s), s / 16.0);
}

TEST_F(PainterGlyphsOnQtTest, ChordNameDrawsItsFlatFromTheMusicFont) {
    QImage image = WhiteImage(600, 300);
    {
        CQtDC dc(image);
        CScorePainter painter;
        painter.BeginPaint(&dc, false, false);
        painter.PrepareFonts(&dc, 40, 40, 10.0);
        painter.DrawChordName({300, 200, "Bb7", false});
    }
    const TInk ink = InkOf(image);
    ASSERT_TRUE(ink.any);
    // B, flat and 7 side by side, centred on x.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 300, 10);
    int columnsWithInk = 0;
    for (int col = ink.left; col < ink.right; ++col) {
        for (int row = ink.top; row < ink.bottom; ++row) {
            // The mask drops the alpha byte, so a pixel of any colour but pure white counts as
            // ink. The break keeps a column from being counted twice.
            if ((image.pixel(col, row) & 0xFFFFFF) != 0xFFFFFF) {
                ++columnsWithInk;
                break;
            }
        }
    }
    // Gaps between the characters may stay blank, so only more than half of the columns need ink:
    // of 40 columns, at least 21.
    EXPECT_GT(columnsWithInk, (ink.right - ink.left) / 2);
}

TEST(ArcOnQtTest, FilledArcLeavesNoGapAcrossItsBand) {
    QImage image = WhiteImage(400, 200);
    const TPoint arc[4] = {{20, 150}, {100, 30}, {300, 30}, {380, 150}};
    {
        CQtDC dc(image);
        dc.SelectObject(CPen(kPenSolid, 0, 0));
        dc.SelectObject(CBrush(0));
        // The arc is drawn without a painter object, so the test selects the black pen and brush
        // itself.
        CScorePainter::DrawBezierArc(&dc, arc, 6, true);
    }
    // Every column of the arc holds one unbroken run of ink.
    for (int col = 25; col < 375; ++col) {
        int runs = 0;
        bool inside = false;
        for (int row = 0; row < image.height(); ++row) {
            const bool inked = (image.pixel(col, row) & 0xFFFFFF) != 0xFFFFFF;
            // A run starts where an inked pixel follows a blank one. A band split by a gap gives 2
            // runs and a column without ink gives 0, and both fail.
            if (inked && !inside) ++runs;
            inside = inked;
        }
        EXPECT_EQ(runs, 1) << "column " << col;
    }
}

}  // namespace
