/*
 * Pins down how CQtDC turns drawing calls into pixels: raster operations, which edges are left
 * out, clipping against a moved origin, and the metrics and alignment of text. The tests draw on a
 * small QImage and compare it with an earlier copy or with the edges InkOf reports, whose right
 * and bottom lie one past the last inked pixel. Tests that depend on the measures of Liberation
 * Serif are skipped when that family is absent.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/qt/QtDC.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

TEST(QtDCTest, XorDrawnTwiceRestoresTheImage) {
    QImage image = WhiteImage(100, 100);
    // This pixel lies inside both the polygon and the inverted square below, so a colour other
    // than white has to come back too.
    image.setPixel(10, 10, qRgb(12, 34, 56));
    const QImage before = image.copy();
    {
        CQtDC dc(image);
        dc.SelectObject(CPen(kPenSolid, 0, 0xFFFFFF));
        dc.SelectObject(CBrush(0x00FF00));
        dc.SetROP2(kRop2XorPen);
        for (int pass = 0; pass < 2; ++pass) {
            dc.MoveTo(5, 5);
            dc.LineTo(60, 40);
            dc.Rectangle({20, 20, 50, 70});
            dc.Polygon({{0, 0}, {30, 5}, {10, 30}});
        }
    }
    EXPECT_EQ(image, before);
    {
        CQtDC dc(image);
        dc.SelectObject(CBrush(0x808080));
        // Inverting by pattern is an exclusive or with the brush: white 0xFF with 0x80 gives 0x7F
        // in each channel, and the second call turns it back into 0xFF.
        dc.PatBlt(0, 0, 40, 40, kPatInvert);
        EXPECT_NE(image.pixel(1, 1), before.pixel(1, 1));
        dc.PatBlt(0, 0, 40, 40, kPatInvert);
    }
    EXPECT_EQ(image, before);
}

TEST(QtDCTest, LineLeavesOutItsEndPoint) {
    QImage image = WhiteImage(20, 20);
    {
        CQtDC dc(image);
        dc.MoveTo(2, 5);
        dc.LineTo(12, 5);
    }
    const TInk ink = InkOf(image);
    EXPECT_EQ(ink.left, 2);
    // The line inks columns 2 to 11. Were the end point drawn as well, the right edge would be 13.
    EXPECT_EQ(ink.right, 12);
    EXPECT_EQ(ink.bottom - ink.top, 1);
}

TEST(QtDCTest, RectangleCoversItsRightAndBottomExclusively) {
    struct Case {
        bool nullPen;
        TRect ink;
    };
    // With a pen the rectangle inks columns 3 to 12 and rows 4 to 8. Without one it loses the last
    // column and row, so the edges move in to 12 and 8.
    for (const Case& c : {Case{false, {3, 4, 13, 9}}, Case{true, {3, 4, 12, 8}}}) {
        QImage image = WhiteImage(20, 20);
        {
            CQtDC dc(image);
            if (c.nullPen) dc.SelectObject(CPen(kPenNull, 0, 0));
            dc.SelectObject(CBrush(0));
            dc.Rectangle({3, 4, 13, 9});
        }
        const TInk ink = InkOf(image);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((TRect{ink.left, ink.top, ink.right, ink.bottom}), c.ink);
    }
}

TEST(QtDCTest, ClipRegionIsInDeviceUnitsAndDrawingIsLogical) {
    QImage image = WhiteImage(50, 50);
    {
        CQtDC dc(image);
        dc.SetViewportOrg({10, 0});
        // Had the origin moved the clip as well, the ink would run from 30 to 40 instead of 20 to
        // 30.
        const CRgn clip(TRect{20, 0, 30, 50});
        dc.SelectClipRgn(&clip);
        dc.FillSolidRect({0, 0, 40, 10}, 0);  // device 10..50, clipped to 20..30
    }
    const TInk ink = InkOf(image);
    EXPECT_EQ(ink.left, 20);
    EXPECT_EQ(ink.right, 30);
    EXPECT_EQ(ink.bottom, 10);
}

TEST(QtDCTest, TextFacesResolveToMetricCompatibleFilesAndAlignOnTheCell) {
    if (!CQtFontLibrary::Instance().HasFamily("Liberation Serif"))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    QImage image = WhiteImage(400, 200);
    CQtDC dc(image);
    TLogFont lf;
    // Negative, so the em is 100 pixels: 89.1 rounds to an ascent of 89 and 21.6 to a descent of
    // 22, which makes a cell of 111.
    lf.height = -100;
    lf.SetFaceName("Times New Roman");
    CFont font;
    font.CreateFontIndirect(lf);
    dc.SelectObject(font);
    TTextMetrics tm;
    ASSERT_TRUE(dc.GetTextMetrics(tm));
    // Liberation Serif: ascent 0.891 em, descent 0.216 em.
    EXPECT_EQ(tm.ascent, 89);
    EXPECT_EQ(tm.descent, 22);
    // The widths of a string are the sum of its characters' whole advances.
    TAbcWidths abc[2];
    ASSERT_TRUE(dc.GetCharABCWidths('A', 'B', abc));
    // The side bearings a and c can be negative, so b is cast to keep the sum signed.
    const int32_t sum = abc[0].a + int32_t(abc[0].b) + abc[0].c + abc[1].a + int32_t(abc[1].b) + abc[1].c;
    EXPECT_EQ(dc.GetTextExtent("AB").cx, sum);

    dc.SetBkMode(kBkTransparent);
    dc.SetTextAlign(kTextAlignTop | kTextAlignLeft);
    dc.TextOut(10, 20, "H");
    const TInk top = InkOf(image);
    // Cleared so that the second H is measured alone.
    image.fill(Qt::white);
    dc.SetTextAlign(kTextAlignBaseline | kTextAlignLeft);
    // The cell's top at 20 plus the ascent of 89 puts the baseline at 109, so both alignments must
    // ink the same rows.
    dc.TextOut(10, 20 + tm.ascent, "H");
    const TInk base = InkOf(image);
    EXPECT_EQ(top.top, base.top);
    EXPECT_EQ(top.bottom, base.bottom);
    EXPECT_EQ(base.bottom, 20 + tm.ascent);
}

TEST(QtDCTest, OpaqueTextFillsItsCell) {
    QImage image = WhiteImage(200, 100);
    CQtDC dc(image);
    TLogFont lf;
    // Positive, so this is the height of the whole cell: from 10 the background must reach 50.
    lf.height = 40;
    lf.SetFaceName("Arial");
    CFont font;
    font.CreateFontIndirect(lf);
    dc.SelectObject(font);
    // Colours are stored with red in the lowest byte, so this is red, which stands out from the
    // white image over the whole cell.
    dc.SetBkColor(0x0000FF);
    dc.SetBkMode(kBkOpaque);
    dc.SetTextAlign(kTextAlignTop);
    dc.TextOut(10, 10, "ab");
    const TInk ink = InkOf(image);
    EXPECT_EQ(ink.top, 10);
    EXPECT_EQ(ink.bottom, 50);
    EXPECT_EQ(ink.right - ink.left, dc.GetTextExtent("ab").cx);
}

// A width in the font description is the average character width the glyphs are scaled to: half
// the width halves the ink and the advances and keeps the height.
TEST(QtDCTest, AFontWidthNarrowsTheGlyphs) {
    if (!CQtFontLibrary::Instance().HasFamily("Liberation Serif"))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    QImage image = WhiteImage(400, 300);
    CQtDC dc(image);
    dc.SetBkMode(kBkTransparent);
    dc.SetTextAlign(kTextAlignBaseline | kTextAlignLeft);
    // Draws the same text at a given font width, 0 meaning the natural one, and returns its ink,
    // its advance and the average character width.
    auto draw = [&](int width) {
        image.fill(Qt::white);
        TLogFont lf;
        lf.height = -200;
        lf.width = width;
        lf.SetFaceName("Times New Roman");
        CFont font;
        font.CreateFontIndirect(lf);
        const CFont previous = dc.SelectObject(font);
        TTextMetrics tm;
        dc.GetTextMetrics(tm);
        // The brace reaches below the baseline, so the ink's height covers both ascent and
        // descent.
        dc.TextOut(20, 250, "{H");
        const int extent = dc.GetTextExtent("{H").cx;
        // The metrics and the extent need the test font selected, so the previous font returns
        // only after them.
        dc.SelectObject(previous);
        return std::make_tuple(InkOf(image), extent, tm.aveCharWidth);
    };
    const auto [natural, naturalExtent, naturalAverage] = draw(0);
    // 60 is itself narrower than natural, as the comparisons below check, and 30 is half of it.
    // The halving is therefore measured between two scaled fonts, with a few pixels allowed for
    // rounding.
    const auto [wide, wideExtent, wideAverage] = draw(60);
    const auto [narrow, narrowExtent, narrowAverage] = draw(30);
    EXPECT_NEAR(narrow.right - narrow.left, (wide.right - wide.left) / 2.0, 3);
    EXPECT_NEAR(narrowExtent, wideExtent / 2.0, 2);
    EXPECT_LT(wide.right - wide.left, natural.right - natural.left);
    EXPECT_EQ(narrow.top, natural.top);
    EXPECT_EQ(narrow.bottom, natural.bottom);
    EXPECT_LT(narrowAverage, wideAverage);
    EXPECT_LT(wideAverage, naturalAverage);
}

}  // namespace
