#include <gtest/gtest.h>

#include <set>

#include "platform/qt/QtDC.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

// The greys strictly between black and white in an image.
std::set<int> Greys(const QImage& image) {
    std::set<int> greys;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            if (grey > 0 && grey < 255) greys.insert(grey);
        }
    }
    return greys;
}

// A hairpin: two slanting lines of one pixel and of three, a slanting polygon and a curve.
void DrawSlants(CDC& dc) {
    dc.MoveTo(2, 10);
    dc.LineTo(60, 4);
    dc.LineTo(2, 18);
    dc.SelectObject(CPen(kPenSolid, 3, 0));
    dc.MoveTo(2, 30);
    dc.LineTo(60, 22);
    dc.SelectObject(CPen(kPenNull, 0, 0));
    dc.SelectObject(CBrush(0));
    dc.Polygon({{2, 40}, {60, 34}, {60, 38}, {2, 44}});
    dc.SelectObject(CPen(kPenSolid, 1, 0));
    dc.PolyBezier({{2, 60}, {20, 48}, {40, 48}, {60, 60}});
}

// Smoothed, slanting strokes and edges get the greys of their partly covered pixels, as they do
// in print; aliased they are black and white only (the pages recognition reads).
TEST(QtDCSmoothTest, SlantsAreSmoothOnlyWhenAsked) {
    for (const bool smooth : {false, true}) {
        QImage image = WhiteImage(64, 64);
        {
            CQtDC dc(image, smooth);
            EXPECT_EQ(dc.IsAntialiased(), smooth);
            DrawSlants(dc);
        }
        const std::set<int> greys = Greys(image);
        if (smooth) EXPECT_GT(greys.size(), 20u);
        else EXPECT_TRUE(greys.empty());
    }
}

// Smoothing keeps what is upright sharp: a one-pixel line along a row fills that row alone in
// black, a three-pixel one three rows, and a rectangle's edges stay on whole pixels; a slanting
// line of one pixel keeps to its ends.
TEST(QtDCSmoothTest, UprightLinesAndRectanglesStaySharp) {
    QImage image = WhiteImage(40, 40);
    {
        CQtDC dc(image, true);
        dc.MoveTo(2, 5);
        dc.LineTo(30, 5);
        dc.SelectObject(CPen(kPenSolid, 3, 0));
        dc.MoveTo(2, 12);
        dc.LineTo(30, 12);
        dc.SelectObject(CPen(kPenSolid, 1, 0));
        dc.SelectObject(CBrush(0));
        dc.Rectangle({4, 20, 14, 30});
    }
    for (int x = 3; x < 29; ++x) {
        EXPECT_EQ(qGray(image.pixel(x, 4)), 255) << x;
        EXPECT_EQ(qGray(image.pixel(x, 5)), 0) << x;
        EXPECT_EQ(qGray(image.pixel(x, 6)), 255) << x;
        for (const int y : {11, 12, 13}) EXPECT_EQ(qGray(image.pixel(x, y)), 0) << x << "," << y;
        EXPECT_EQ(qGray(image.pixel(x, 10)), 255) << x;
        EXPECT_EQ(qGray(image.pixel(x, 14)), 255) << x;
    }
    const TInk box = InkOf(image.copy(0, 18, 40, 22));
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.right, 14);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.bottom, 12);
    EXPECT_TRUE(Greys(image.copy(0, 18, 40, 22)).empty());

    QImage slant = WhiteImage(40, 40);
    {
        CQtDC dc(slant, true);
        dc.MoveTo(5, 5);
        dc.LineTo(30, 20);
    }
    const TInk ink = InkOf(slant);
    EXPECT_GE(ink.left, 4);
    EXPECT_LE(ink.right, 32);
    EXPECT_GE(ink.top, 4);
    EXPECT_LE(ink.bottom, 22);
}

// XOR stays aliased on a smooth context: drawn twice it takes back all it drew.
TEST(QtDCSmoothTest, XorOnASmoothContextIsTakenBackByDrawingAgain) {
    QImage image = WhiteImage(64, 64);
    {
        CQtDC dc(image, true);
        DrawSlants(dc);
    }
    const QImage before = image.copy();
    {
        CQtDC dc(image, true);
        dc.SelectObject(CPen(kPenSolid, 0, 0xFFFFFF));
        dc.SelectObject(CBrush(0x00FF00));
        dc.SetROP2(kRop2XorPen);
        for (int pass = 0; pass < 2; ++pass) {
            dc.MoveTo(5, 5);
            dc.LineTo(60, 40);
            dc.Polygon({{0, 0}, {30, 5}, {10, 30}});
            dc.Ellipse({10, 10, 50, 40});
        }
    }
    EXPECT_EQ(image, before);
}

}  // namespace
