/*
 * Draws curves of varying width and lines built from repeated glyphs. DrawBezierArc walks along a
 * cubic curve, offsets each kept sample to both sides and joins the pairs into quads or two edge
 * lines, with RoundWithCarry and Nudge keeping the rounded edges even. The wavy and arpeggio lines
 * instead measure one music-font tile and repeat it to cover a length.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "painting/MusicGlyphs.h"
#include "painting/ScorePainter.h"

// Adds the previous rounding error to the value before choosing between its whole part and one
// more, so a run of close values tends to keep rounding the same way. After 2.6 becomes 3 the
// carry is 0.4, and a following 2.2 also becomes 3. Each coordinate sequence needs its own carry.
int RoundWithCarry(double value, double* carry) {
    const double b = carry ? value + *carry : value;
    const double r = std::trunc(value);
    const int result = static_cast<int>(b - r < r + 1 - b ? r : r + 1);
    if (carry) *carry = result - value;
    return result;
}

namespace {

struct TVec {
    double x = 0, y = 0;
};

TPoint Rounded(TVec v) { return {static_cast<int32_t>(std::lround(v.x)), static_cast<int32_t>(std::lround(v.y))}; }

// Moves one of two rounded coordinates toward the other, one unit at a time, the one farther from
// the exact value first, until they are at most limit apart.
void Nudge(int32_t& a, int32_t& b, double exact, int limit) {
    // With 10 and 14 around an exact 12 and a limit of 2, a tie moves the first to 11, then the
    // second to 13, and the loop ends.
    while (std::abs(a - b) > limit) {
        int32_t& farther = std::abs(a - exact) >= std::abs(b - exact) ? a : b;
        int32_t& other = &farther == &a ? b : a;
        farther += farther > other ? -1 : 1;
    }
}

}  // namespace

int CScorePainter::DrawBezierArc(CDC* dc, const TPoint points[4], int thickness, bool filled) {
    if (!dc || points[0] == points[3]) return 0;
    // A thin arc is left to the context as a plain curve. Returns 0 here and when nothing is
    // drawn, otherwise the number of steps.
    if (thickness < 2) {
        dc->PolyBezier({points[0], points[1], points[2], points[3]});
        return 0;
    }
    const int n = std::max(100, 20 * thickness);
    const double t = thickness;
    const double h = 1.0 / n;
    TVec p[4];
    for (int i = 0; i < 4; ++i) p[i] = {double(points[i].x), double(points[i].y)};
    // B(u) = a u^3 + b u^2 + c u + P0, stepped by forward differences.
    const TVec a{-p[0].x + 3 * p[1].x - 3 * p[2].x + p[3].x, -p[0].y + 3 * p[1].y - 3 * p[2].y + p[3].y};
    const TVec b{3 * p[0].x - 6 * p[1].x + 3 * p[2].x, 3 * p[0].y - 6 * p[1].y + 3 * p[2].y};
    const TVec c{3 * (p[1].x - p[0].x), 3 * (p[1].y - p[0].y)};
    TVec d1{a.x * h * h * h + b.x * h * h + c.x * h, a.y * h * h * h + b.y * h * h + c.y * h};
    TVec d2{6 * a.x * h * h * h + 2 * b.x * h * h, 6 * a.y * h * h * h + 2 * b.y * h * h};
    const TVec d3{6 * a.x * h * h * h, 6 * a.y * h * h * h};
    TVec pos = p[0];

    const TPoint start = Rounded(pos);
    dc->MoveTo(start.x, start.y);
    TPoint lastDrawn = start;
    TPoint lastOuter = start, lastInner = start;
    TVec lastTangent{0, 0};
    bool haveTangent = false;
    double lastWidth = -1;
    double carry[6] = {0, 0, 0, 0, 0, 0};

    const double half = n / 2.0;
    for (int i = 0; i <= n; ++i) {
        const TVec here = pos;
        // Taken before the differences advance, so it is the step from this sample to the next.
        // The three updates below must keep their order, as each needs the old value of the one
        // after it.
        const TVec tangent = d1;
        pos = {pos.x + d1.x, pos.y + d1.y};
        d1 = {d1.x + d2.x, d1.y + d2.y};
        d2 = {d2.x + d3.x, d2.y + d3.y};

        // Tapers the width by distance to the nearer end. For 100 steps and thickness 8, the ends
        // are 2.5 wide, step 20 is 4, and the full 8 holds from step 40 to 60.
        const double e = half - std::abs(half - i);
        const double f = std::min(0.8, std::max(e, n / 8.0) / half);
        const double w = f * t / 0.8;
        const double length = std::hypot(tangent.x, tangent.y);
        // Without a usable direction the division below would fail.
        if (length < 0.0001) continue;
        const TVec unit{tangent.x / length, tangent.y / length};
        const bool last = i == n;

        const TPoint centre{RoundWithCarry(here.x, &carry[0]), RoundWithCarry(here.y, &carry[1])};
        if (!last) {
            // Compares with the last drawn sample, not the previous one, so slow bends and width
            // changes add up until they are drawn.
            const bool straight = haveTangent && std::abs(unit.x * lastTangent.y - unit.y * lastTangent.x) < 0.03 &&
                                  std::abs(w - lastWidth) < 1;
            const bool close = std::abs(centre.x - lastDrawn.x) < 2 && std::abs(centre.y - lastDrawn.y) < 2;
            if (straight || close) continue;
        }

        const TVec offset{w * unit.y * 0.5, -w * unit.x * 0.5};
        TPoint outer{RoundWithCarry(here.x + offset.x, &carry[2]), RoundWithCarry(here.y + offset.y, &carry[3])};
        TPoint inner{RoundWithCarry(here.x - offset.x, &carry[4]), RoundWithCarry(here.y - offset.y, &carry[5])};
        // The two edges are rounded separately and could end up farther apart than the width.
        if (w > 0.3) {
            const int limit = static_cast<int>(std::lround(w));
            Nudge(outer.x, inner.x, here.x, limit);
            Nudge(outer.y, inner.y, here.y, limit);
        }
        // Closes both edges on the exact end point, so the arc finishes in a tip.
        if (last) outer = inner = points[3];

        if (filled) {
            dc->Polygon({lastOuter, outer, inner, lastInner});
        } else {
            dc->MoveTo(lastOuter.x, lastOuter.y);
            dc->LineTo(outer.x, outer.y);
            dc->MoveTo(lastInner.x, lastInner.y);
            dc->LineTo(inner.x, inner.y);
        }
        lastOuter = outer;
        lastInner = inner;
        lastDrawn = centre;
        lastTangent = unit;
        haveTangent = true;
        lastWidth = w;
    }
    return n;
}

void CScorePainter::DrawWavyLine(int x, int y, int length) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kTextAlignBaseline | kTextAlignLeft);
    const char tile = static_cast<char>(kMusicGlyphCodes[kGlyphWavyTile]);
    const int w = dc->GetTextExtent(std::string(1, tile)).cx;
    // A font without the tile measures it 0 wide.
    if (w <= 0) return;
    // Rounds to the nearest whole tile: with a width of 12, a length of 50 gives 4 tiles and 54
    // gives 5. A negative length gives none.
    const int n = std::max(0, (length + w / 2) / w);
    dc->TextOut(x, y, std::string(static_cast<size_t>(n), tile));
}

void CScorePainter::DrawArpeggioLine(int x, int yTop, int yBottom, bool arrow) {
    CDC* dc = GetFontDC();
    if (!dc) return;
    SelectFont(kFontMusic);
    dc->SetTextAlign(kTextAlignBaseline | kTextAlignRight);
    const char tile = static_cast<char>(kMusicGlyphCodes[kGlyphArpeggioTile]);
    TGlyphMetrics gm;
    // Without the tile's height the steps would not advance.
    if (!GetGlyphMetrics(dc, tile, &gm) || gm.blackBoxY == 0) return;
    const int bw = static_cast<int>(gm.blackBoxX);
    const int bh = static_cast<int>(gm.blackBoxY);
    // Splits the overshoot between both ends. For tiles 10 high and a span of 34, four tiles cover
    // 40 and g is 3, so the line sticks out 3 at each end.
    const int g = (bh - (yBottom - yTop) % bh) / 2;
    for (int h = yBottom; h >= yTop - g; h -= bh) dc->TextOut(x, g + h, std::string(1, tile));
    if (arrow) {
        // The arrowhead's base overlaps the lowest tile by a sixteenth of its height, and its tip
        // lies half a tile further down.
        const int l = g + yBottom - bh / 16;
        dc->Polygon({{x, l}, {x - bw, l}, {x - bw / 2, g + bh / 2 + yBottom}});
    }
}
