#pragma once

#include <algorithm>
#include <cmath>

#include "tests/recognition/RecognitionTestSupport.h"

// Time signatures drawn by hand: engraved digits and the common and cut time C.
namespace qvtest {

// Hand-drawn signs on a page: strokes are rows of disks.
struct TSignPainter {
    TPageBitmap& page;
    int radius = 3;  // strokes 7 pixels thick

    void Disk(double cx, double cy) { Disk(cx, cy, radius); }
    void Disk(double cx, double cy, int r) {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r + r) {
                    const int x = int(std::lround(cx)) + dx, y = int(std::lround(cy)) + dy;
                    if (x >= 0 && y >= 0 && x < page.geometry.width && y < page.geometry.height) page.Set(x, y, true);
                }
    }
    void Line(double x0, double y0, double x1, double y1) {
        const int steps = std::max(1, int(std::hypot(x1 - x0, y1 - y0) * 2));
        for (int i = 0; i <= steps; ++i) Disk(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    // An elliptic arc, angles in degrees clockwise on the page from the right; engraved: thick
    // where it runs up and down, thin where it runs across.
    void Arc(double cx, double cy, double rx, double ry, double from, double to) {
        const int steps = std::max(8, int((to - from) * 2));
        for (int i = 0; i <= steps; ++i) {
            const double a = (from + (to - from) * i / steps) * 3.14159265358979 / 180;
            Disk(cx + rx * std::cos(a), cy + ry * std::sin(a), int(std::lround(1 + (radius - 1) * std::fabs(std::cos(a)))));
        }
    }
};

// One digit 28 x 40 pixels with its top left at (x, y), for staves of spacing 20.
inline void DrawTimeDigit(TPageBitmap& page, char digit, int x, int y) {
    struct TShifted {
        TSignPainter p;
        int x, y;
        bool flip;
        double X(double v) const { return flip ? x + 28 - v : x + v; }
        double Y(double v) const { return flip ? y + 40 - v : y + v; }
        void Line(double a, double b, double c, double d) { p.Line(X(a), Y(b), X(c), Y(d)); }
        void Ball(double a, double b, int r) { p.Disk(X(a), Y(b), r); }
        void Arc(double cx, double cy, double rx, double ry, double from, double to) {
            p.Arc(X(cx), Y(cy), rx, ry, flip ? from + 180 : from, flip ? to + 180 : to);
        }
    } d{{page}, x, y, digit == '9'};
    switch (digit) {
        case '1':
            d.Line(15, 3, 15, 37);
            d.Line(15, 3, 8, 10);
            break;
        case '2':
            d.Arc(14, 12, 10, 9, 190, 390);
            d.Line(22.7, 16.5, 4, 36);
            d.Line(4, 36, 25, 36);
            break;
        case '3':
            d.Arc(14, 10, 10, 7.5, 200, 450);
            d.Arc(14, 28.5, 11, 8.5, 270, 520);
            d.Ball(5.5, 8, 4);  // the terminals
            d.Ball(5, 31, 4);
            break;
        case '4':
            d.p.radius = 1;  // a hairline
            d.Line(20, 3, 2, 27);
            d.p.radius = 3;
            d.Line(3, 27, 26, 27);
            d.Line(20, 3, 20, 37);
            break;
        case 'F':  // a four engraved as a music font draws it: the diagonal a heavy wedge
            for (int i = 0; i <= 24; ++i) d.Ball(19 - 0.7 * i, 3 + i, 2 + i / 6);
            d.Line(3, 27, 26, 27);
            d.Line(20, 3, 20, 37);
            break;
        case '5':
            d.Line(7, 3, 25, 3);
            d.Line(7, 3, 6, 17);
            d.Arc(14, 26, 11, 10, 215, 505);
            break;
        case '6':
        case '9':
            d.Arc(14, 27, 10, 10, 0, 360);
            d.Arc(17, 27, 13, 24, 180, 290);
            break;
        case '7':
            d.Line(4, 3, 25, 3);
            d.Line(25, 3, 10, 37);
            break;
        case '8':
            d.Arc(14, 10.5, 9, 7.5, 0, 360);
            d.Arc(14, 29, 11, 8.5, 0, 360);
            break;
        case '0':
            d.Arc(14, 20, 11, 17, 0, 360);
            break;
        default:
            break;
    }
}

// Common time centred on column x of a stave whose top line is at y, crossed by a stroke for cut
// time.
inline void DrawTimeSymbol(TPageBitmap& page, int x, int y, bool cut) {
    TSignPainter p{page, 4};
    p.Arc(x, y + 40, 13, 19, 45, 315);
    if (cut) {
        p.radius = 2;
        p.Line(x, y + 8, x, y + 72);
    }
}

// A number of one or two digits centred on column x, its top at y.
inline void DrawTimeNumber(TPageBitmap& page, int number, int x, int y) {
    if (number >= 10) {
        DrawTimeDigit(page, char('0' + number / 10), x - 28, y);
        DrawTimeDigit(page, char('0' + number % 10), x, y);
    } else {
        DrawTimeDigit(page, char('0' + number), x - 14, y);
    }
}

// Five staff lines two pixels thick, spacing 20, from x0 to x1 with the top line at y.
inline void DrawStaveLines(TPageBitmap& page, int x0, int x1, int y) {
    for (int l = 0; l < 5; ++l) page.Fill(x0, y + 20 * l, x1, y + 20 * l + 2);
}

}  // namespace qvtest
