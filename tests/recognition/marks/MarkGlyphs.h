#pragma once

// Dynamics letters and pedal marks drawn from strokes, rings and bars on a test page: a staff space
// S of 20 pixels, letters slanted by `shear` pixels per row above their baseline.
#include <cmath>

#include "fixtures/recognition/RecognitionTestSupport.h"

namespace marktest {

constexpr int kSpace = 20;

struct TPen {
    qvtest::TPageBitmap& page;
    int baseline;
    double shear = 0.25;
    int Slant(int x, int y) const { return x + int(std::lround(shear * (baseline - y))); }
    void Bar(int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) page.Set(Slant(x, y), y, true);
    }
    // The part of an elliptic ring (outer radii rx, ry, thickness t) whose points satisfy `keep`.
    double power = 2;  // 2 for ellipses, more for squarer rings
    template <typename F>
    void RingPart(int cx, int cy, int rx, int ry, int t, F keep) {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const double dx = x - cx, dy = y - cy;
                auto norm = [&](double ax, double ay) {
                    return std::pow(std::abs(dx / ax), power) + std::pow(std::abs(dy / ay), power);
                };
                const double outer = norm(rx, ry);
                const double ix = rx - t, iy = ry - t;
                const double inner = ix > 0 && iy > 0 ? norm(ix, iy) : 2;
                if (outer <= 1 && inner > 1 && keep(dx, dy)) page.Set(Slant(x, y), y, true);
            }
    }
    void Ring(int cx, int cy, int rx, int ry, int t) {
        RingPart(cx, cy, rx, ry, t, [](double, double) { return true; });
    }
};

// A p with its left edge at x: stem, bowl, foot serif; right edge x + 30 (before the slant).
inline void DrawP(TPen& pen, int x) {
    const int b = pen.baseline;
    pen.Bar(x + 4, b - 22, x + 10, b + 9);        // stem and descender
    pen.Bar(x, b + 7, x + 15, b + 10);            // foot serif
    pen.Bar(x + 1, b - 22, x + 4, b - 19);        // spur at the stem's top
    pen.power = 3;
    pen.Ring(x + 18, b - 11, 11, 12, 5);          // bowl
    pen.power = 2;
}

// An f with its left edge at x: tall stroke with a hook at the top right, the tail at the bottom
// left, and a crossbar at the x-height; 28 wide, from b - 40 to b + 14.
inline void DrawF(TPen& pen, int x) {
    const int b = pen.baseline;
    pen.Bar(x + 11, b - 34, x + 17, b + 8);                                                // stroke
    pen.RingPart(x + 22, b - 32, 9, 8, 4, [](double, double dy) { return dy < 0; });   // hook
    pen.Bar(x + 27, b - 33, x + 31, b - 28);                                               // hook end
    pen.RingPart(x + 6, b + 6, 9, 8, 4, [](double, double dy) { return dy > 0; });     // tail
    pen.Bar(x + 1, b + 2, x + 4, b + 7);                                                   // tail end
    pen.Bar(x + 5, b - 22, x + 25, b - 19);                                                // crossbar
}

// An m with its left edge at x: three legs under two arches; 40 wide, x-height 22.
inline void DrawM(TPen& pen, int x) {
    const int b = pen.baseline;
    pen.Bar(x, b - 22, x + 4, b - 19);  // spur
    for (int k = 0; k < 3; ++k) pen.Bar(x + 3 + 14 * k, b - 18, x + 8 + 14 * k, b);
    for (int k = 0; k < 2; ++k)
        pen.RingPart(x + 12 + 14 * k, b - 15, 9, 7, 4, [](double, double dy) { return dy < 0; });
}

}  // namespace marktest

namespace marktest {

// A coda centred at (cx, cy): a ring crossed by an upright and a level bar reaching beyond it.
inline void DrawCoda(TPen& pen, int cx, int cy) {
    pen.Ring(cx, cy, 14, 17, 4);
    pen.Bar(cx - 1, cy - 25, cx + 2, cy + 26);
    pen.Bar(cx - 21, cy - 1, cx + 22, cy + 2);
}

// A segno centred at (cx, cy): an S of two half rings with round ends, a slash through it and a
// dot each side.
inline void DrawSegno(TPen& pen, int cx, int cy, int r = 17, int t = 3, int slash = 6) {
    pen.RingPart(cx, cy - r + 1, r, r, t, [](double dx, double dy) { return dy < 0 || dx < 0; });
    pen.RingPart(cx, cy + r - 1, r, r, t, [](double dx, double dy) { return dy > 0 || dx > 0; });
    pen.Ring(cx + r - 4, cy - r + 3, 4, 4, 4);  // the ends
    pen.Ring(cx - r + 4, cy + r - 3, 4, 4, 4);
    const int reach = 2 * r + 6;
    for (int k = -reach; k <= reach; ++k) pen.Bar(cx - k / 2 - slash / 2, cy + k, cx - k / 2 + (slash + 1) / 2, cy + k + 1);
    pen.Ring(cx - r - 4, cy + 4, 3, 3, 3);
    pen.Ring(cx + r + 4, cy - 4, 3, 3, 3);
}

}  // namespace marktest

namespace marktest {

// A pedal release star centred at (cx, cy): a disc with eight arms.
inline void DrawStar(TPen& pen, int cx, int cy, int radius = 10, int arm = 5, double core = 0.5) {
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
            if (d > radius) continue;
            const bool centre = d <= radius * core;
            const bool arms = std::abs(dx) <= arm / 2.0 || std::abs(dy) <= arm / 2.0 ||
                              std::abs(dx - dy) <= arm / 1.4 || std::abs(dx + dy) <= arm / 1.4;
            if (centre || arms) pen.page.Set(x, y, true);
        }
}

// "Ped" with its left edge at x on the baseline: a P, an e and a d joined by a base stroke.
inline void DrawPed(TPen& pen, int x, int tall = 32, int dTall = 36) {
    const int b = pen.baseline;
    pen.Bar(x + 3, b - tall, x + 9, b);            // the P's stem
    pen.Ring(x + 12, b - tall + 9, 10, 9, 5);      // its bowl
    pen.Ring(x + 32, b - 8, 8, 8, 4);              // e
    pen.Bar(x + 25, b - 9, x + 40, b - 6);
    pen.Ring(x + 50, b - 8, 8, 8, 4);              // d
    pen.Bar(x + 55, b - dTall, x + 59, b);
    pen.Bar(x, b - 3, x + 62, b);                  // base stroke
}

}  // namespace marktest
