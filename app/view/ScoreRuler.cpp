/*
 * Draws a ruler along one edge of a view and lets its markers be dragged. The origin, scroll, zoom
 * and page size are asked of the host at each use, so the ruler itself keeps only its markers and
 * the id being dragged. Draw paints band, page, scale and markers in coordinates that begin after
 * the corner square, and PixelFor and PositionFor convert between those and score units. A drag
 * runs BeginDrag, Drag, EndDrag; the host hears of it only at the end.
 */
#include "app/view/ScoreRuler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

namespace {

constexpr COLORREF kFace = MakeRgb(240, 240, 240);
constexpr COLORREF kLight = MakeRgb(255, 255, 255);
constexpr COLORREF kShadow = MakeRgb(160, 160, 160);
constexpr COLORREF kBlack = MakeRgb(0, 0, 0);
constexpr COLORREF kWhite = MakeRgb(255, 255, 255);

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

}  // namespace

// Markers are kept and drawn in the order they are added. An id of 0 would make a marker that
// cannot be dragged, since m_dragged uses 0 for none.
void CScoreRuler::AddMarker(int position, int id, bool side, bool bar, COLORREF fill, COLORREF dark,
                            COLORREF light) {
    TMarker marker;
    marker.side = side;
    marker.bar = bar;
    marker.light = light;
    marker.dark = dark;
    marker.fill = fill;
    marker.id = id;
    marker.position = std::max(0, position);
    m_markers.push_back(marker);
}

void CScoreRuler::AddGreenMarker(int position, int id, bool side, bool bar) {
    AddMarker(position, id, side, bar, MakeRgb(0, 196, 0), MakeRgb(0, 128, 0), MakeRgb(0, 255, 0));
}

int CScoreRuler::PixelFor(int position) {
    if (m_host == nullptr) return 0;
    const TPoint origin = m_host->GetRulerPageOrigin();
    const TPoint scroll = m_host->GetRulerScroll();
    const int o = m_vertical ? origin.y : origin.x;
    const int s = m_vertical ? scroll.y : scroll.x;
    // Zoom is a percentage of one pixel per score unit. Position 9144 at zoom 1 with origin 10 and
    // scroll 50 gives 91.44 + 10 - 50, cut to pixel 51.
    return static_cast<int>(position * m_host->GetRulerZoom() / 100.0 + o - s);
}

int CScoreRuler::PositionFor(int pixel) {
    // A zoom of zero or less would divide by zero below or turn the direction round.
    if (m_host == nullptr || m_host->GetRulerZoom() <= 0) return 0;
    const TPoint origin = m_host->GetRulerPageOrigin();
    const TPoint scroll = m_host->GetRulerScroll();
    const int o = m_vertical ? origin.y : origin.x;
    const int s = m_vertical ? scroll.y : scroll.x;
    // The reverse of PixelFor, but only to the pixel: with zoom 1, origin 10 and scroll 50, pixel
    // 51 gives 9100, although 9144 was drawn there. The sum is made in 64 bits so that a large
    // scroll cannot overflow it.
    return static_cast<int>((int64_t(s) + pixel - o) * 100 / m_host->GetRulerZoom());
}

void CScoreRuler::Draw(CDC& dc) {
    if (m_host == nullptr) return;
    const TRect client = m_host->GetRulerClient();
    const int length = m_vertical ? client.Height() : client.Width();
    const TRect band = m_vertical ? TRect{0, 0, kBand, length} : TRect{0, 0, length, kBand};
    CPen facePen(0, 1, kFace);
    CBrush faceBrush(kFace);
    // The first pen and brush selected give back the caller's own; these are kept and put back at
    // the end, while the results of the later selections are dropped.
    CPen oldPen = dc.SelectObject(facePen);
    CBrush oldBrush = dc.SelectObject(faceBrush);
    dc.Rectangle(band);
    CPen lightPen(0, 1, kLight);
    CPen shadowPen(0, 1, kShadow);
    dc.SelectObject(lightPen);
    if (m_vertical) Line(dc, 0, 0, 0, length);
    else Line(dc, 0, 0, length, 0);
    dc.SelectObject(shadowPen);
    if (m_vertical) Line(dc, kBand - 1, 0, kBand - 1, length);
    else Line(dc, 0, kBand - 1, length, kBand - 1);

    const TPoint saved = dc.GetViewportOrg();
    // Moves the origin past the corner square along the ruler only, so that pixel 0 here is the
    // pixel 0 of PixelFor and PositionFor.
    dc.SetViewportOrg(m_vertical ? TPoint{saved.x, saved.y + kBand} : TPoint{saved.x + kBand, saved.y});
    const TPoint origin = m_host->GetRulerPageOrigin();
    const TPoint scroll = m_host->GetRulerScroll();
    const TSize page = m_host->GetRulerPageSize();
    const int o = m_vertical ? origin.y : origin.x;
    const int s = m_vertical ? scroll.y : scroll.x;
    const int extent = static_cast<int>((m_vertical ? page.cy : page.cx) * m_host->GetRulerZoom() / 100.0);
    CPen blackPen(0, 1, kBlack);
    CBrush whiteBrush(kWhite);
    dc.SelectObject(blackPen);
    dc.SelectObject(whiteBrush);
    if (m_vertical) dc.Rectangle({3, o - s, 17, o - s + extent});
    else dc.Rectangle({o - s, 3, o - s + extent, 17});
    DrawScale(dc, m_host->GetPixelsPerUnit(), o, s, length);
    for (const TMarker& marker : m_markers) DrawMarker(dc, marker, PixelFor(marker.position));

    // The corner is painted last, in the caller's coordinates, so it covers digits, page and
    // markers that have been scrolled into it.
    dc.SetViewportOrg(saved);
    dc.SelectObject(lightPen);
    dc.SelectObject(faceBrush);
    dc.Rectangle({0, 0, kBand, kBand});
    dc.SelectObject(shadowPen);
    dc.MoveTo(18, 0);
    dc.LineTo(18, 18);
    dc.LineTo(0, 18);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CScoreRuler::DrawScale(CDC& dc, double unit, int origin, int scroll, int length) {
    // A unit of zero or less would keep the search for the step below from ever ending.
    if (unit <= 0) return;
    TLogFont logFont;
    logFont.height = -10;
    logFont.weight = 400;
    logFont.pitchAndFamily = 0x20;  // Swiss
    logFont.SetFaceName("Arial");
    // Angles are in tenths of a degree: 900 turns the numbers to read upwards.
    if (m_vertical) logFont.escapement = logFont.orientation = 900;
    CFont font;
    font.CreateFontIndirect(logFont);
    CFont oldFont = dc.SelectObject(font);
    const uint32_t oldAlign = dc.SetTextAlign(kTextAlignBaseline | kTextAlignCenter);
    const int oldMode = dc.SetBkMode(kBkTransparent);
    const COLORREF oldColour = dc.SetTextColor(kBlack);

    // Numbers stand at least kMinStep pixels apart: a unit of 91 pixels keeps k at 1, one of 10
    // gives k = 3 and a step of 30.
    int k = 1;
    while (k * unit < kMinStep) ++k;
    const double step = k * unit;
    const int e = static_cast<int>(origin / unit);
    // The grid starts as many whole units before the page edge as fit into the origin. With unit
    // 36, origin 100 and scroll 0, e is 2 and first is 28; the numbers then run 2 at 28, 1 at 64,
    // 0 at 100 and 1 at 136.
    const int first = static_cast<int>(origin - e * unit - scroll);
    // At least 1, so that a unit below one pixel does not divide by zero.
    const int divisor = std::max(1, static_cast<int>(unit));
    // The scale starts at the document's edge, far before the band of a scrolled view: the grid is
    // entered one place before the band, so that a frame costs the same anywhere in the document.
    auto enter = [](double start, double spacing) {
        // Moves by whole spacings, so the grid's phase is kept: start -1000 with spacing 100
        // becomes -100, and -1050 becomes -150.
        return start < -spacing ? start + std::floor(-start / spacing - 1) * spacing : start;
    };
    // Runs half a step past the end, because a number centred just outside still reaches into the
    // band.
    for (double p = enter(first, step); p < length + step / 2; p += step) {
        const int at = static_cast<int>(p);
        const int number = std::abs(static_cast<int>(int64_t(at) + scroll - origin) / divisor);
        char text[16];
        std::snprintf(text, sizeof text, "%i", number);
        if (m_vertical) dc.TextOut(13, at, text);
        else dc.TextOut(at, 13, text);
    }
    // Half and quarter ticks are drawn only where each unit has its own number; with larger steps
    // they would crowd the scale.
    if (k == 1) {
        for (double p = enter(first - unit / 2, unit); p < length; p += unit) {
            const int at = static_cast<int>(p);
            if (m_vertical) Line(dc, 8, at, 12, at);
            else Line(dc, at, 8, at, 12);
        }
        // One pass sets both quarter ticks of a unit: with first 0 and unit 40 they fall at -10
        // and 10, then at 30 and 50.
        for (double p = enter(first - unit / 4, unit); p < length; p += unit) {
            for (const int at : {static_cast<int>(p), static_cast<int>(p + unit / 2)}) {
                if (m_vertical) Line(dc, 9, at, 11, at);
                else Line(dc, at, 9, at, 11);
            }
        }
    }
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SelectObject(oldFont);
}

void CScoreRuler::DrawMarker(CDC& dc, const TMarker& marker, int a) {
    CPen black(0, 1, kBlack);
    // The bar form exists only on the vertical ruler; on the horizontal one the flag is ignored
    // and the pointed form is drawn.
    if (m_vertical && marker.bar) {
        CBrush face(kFace);
        CPen oldPen = dc.SelectObject(black);
        CBrush oldBrush = dc.SelectObject(face);
        if (marker.side) {
            dc.Rectangle({2, a - 5, 4, a + 5});
            dc.Rectangle({2, a - 1, 7, a + 1});
        } else {
            dc.Rectangle({16, a - 5, 18, a + 5});
            dc.Rectangle({13, a - 1, 18, a + 1});
        }
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        return;
    }
    std::vector<TPoint> points;
    if (!m_vertical) {
        points = marker.side ? std::vector<TPoint>{{a, 9}, {a - 5, 4}, {a - 5, 2}, {a + 5, 2}, {a + 5, 4}}
                             : std::vector<TPoint>{{a, 10}, {a - 5, 15}, {a - 5, 17}, {a + 5, 17}, {a + 5, 15}};
    } else {
        points = marker.side ? std::vector<TPoint>{{9, a}, {4, a - 5}, {2, a - 5}, {2, a + 5}, {4, a + 5}}
                             : std::vector<TPoint>{{10, a}, {15, a - 5}, {17, a - 5}, {17, a + 5}, {15, a + 5}};
    }
    CBrush fill(marker.fill);
    CPen oldPen = dc.SelectObject(black);
    CBrush oldBrush = dc.SelectObject(fill);
    dc.Polygon(points);
    // One pixel inside: light on the edges facing up and left, dark on the others.
    CPen light(0, 1, marker.light);
    CPen dark(0, 1, marker.dark);
    const int inward = marker.side ? 1 : -1;
    for (size_t i = 0; i < points.size(); ++i) {
        const TPoint from = points[i];
        const TPoint to = points[(i + 1) % points.size()];
        const bool lit = (to.x - from.x) * inward > 0 || (from.y - to.y) * inward > 0;
        dc.SelectObject(lit ? light : dark);
        const int dx = m_vertical ? inward : 0;
        const int dy = m_vertical ? 0 : inward;
        Line(dc, from.x + dx, from.y + dy, to.x + dx, to.y + dy);
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CScoreRuler::BeginDrag(int x, int y) {
    const int d = (m_vertical ? y : x) - kBand;
    const int m = PositionFor(d);
    // The pick distance is measured in score units, so it stays five pixels at each zoom: at zoom
    // 1 it is 500 units.
    const int tolerance = PositionFor(d + kPickTolerance) - m;
    m_dragged = 0;
    const bool outer = m_vertical ? x < kBand / 2 : y < kBand / 2;
    for (const TMarker& marker : m_markers) {
        // The search goes on after a match, so among overlapping markers the last one wins, which
        // is the one drawn on top.
        if (marker.side == outer && std::abs(int64_t(marker.position) - m) < tolerance) m_dragged = marker.id;
    }
}

void CScoreRuler::Drag(int coordinate) {
    if (m_dragged == 0) return;
    // Keeps a marker from being pulled before the page's edge, as AddMarker does.
    const int position = std::max(0, PositionFor(coordinate - kBand));
    for (TMarker& marker : m_markers) {
        if (marker.id == m_dragged) marker.position = position;
    }
}

void CScoreRuler::EndDrag() {
    for (const TMarker& marker : m_markers) {
        if (marker.id == m_dragged && m_dragged != 0) {
            // The loop is left right after this call, since the host may rebuild the marker list
            // while it applies the drag.
            if (m_host != nullptr) m_host->ApplyRulerDrag(marker.id, marker.position);
            break;
        }
    }
    m_dragged = 0;
}
