/*
 * Turns zoom commands, zoom steps and rectangles into one zoom percentage plus a scroll position.
 * The zooming paths end in ZoomTo, which clamps the percentage, calls OnUpdate and only then
 * scrolls, normally so that a given score point lands in the middle of the client area. Zoom
 * targets travel in score units because a pixel position changes its meaning with the zoom; client
 * sizes, scroll positions and scroll limits are pixels. Preset commands speak in displayed
 * percent, which GetScreenZoomFactor relates to m_zoom.
 */
#include "app/view/ScrollZoomView.h"

#include <algorithm>
#include <cmath>

#include "app/view/SelectionSet.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/PropertySet.h"

namespace {

constexpr int kPrefPageUnits = 48;
constexpr int kPrefZoomCalibration = 49;

int PageUnits() {
    const IPropertiesOwner* program = GetProgramProperties();
    if (program == nullptr || program->GetPreferences() == nullptr ||
        !program->GetPreferences()->FindItem(kPrefPageUnits))
        return 0;
    return program->GetPrefInt(kPrefPageUnits);
}

// Falls back to 4.3 when the program object, its preferences or the item is absent. The preference
// is read on each call, so a changed value counts from the next query.
double Calibration() {
    const IPropertiesOwner* program = GetProgramProperties();
    if (program == nullptr || program->GetPreferences() == nullptr ||
        !program->GetPreferences()->FindItem(kPrefZoomCalibration))
        return 4.3;
    return program->GetPrefDouble(kPrefZoomCalibration);
}

}  // namespace

CScrollZoomView::CScrollZoomView() {
    for (int id = kCmdZoomFirst; id <= kCmdZoomLast; ++id) {
        // The id is captured by value: the loop variable no longer exists when a command arrives.
        OnCommand(id, [this, id]() { OnZoomCommand(id); });
        OnUpdateCommand(id, [this](CCmdUI& ui) { OnUpdateZoomCommand(ui); });
    }
}

// With the fallback calibration and unit 0 the factor is 4.3 × 0.291 × 72 ≈ 90.09, so an m_zoom of
// 1.11 displays as about 100. A unit other than 0 or 1 gives 0, so test the result before dividing
// by it.
double CScrollZoomView::GetScreenZoomFactor() {
    switch (PageUnits()) {
    case 0: return Calibration() * 0.291 * 72.0;
    case 1: return Calibration() * 28.346456692913385;
    default: return 0.0;
    }
}

void CScrollZoomView::SetZoom(double zoom) {
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
}

// Converts both visible edges to score units and takes their mean. At zoom 2 with scroll 300 and
// width 800 the edges are 15000 and 55000, the centre 35000. Before a zoom is set (m_zoom is 0)
// the answer is the origin, which avoids dividing by zero.
TPoint CScrollZoomView::GetClientCentre(bool lessRulers) const {
    if (m_zoom <= 0) return {};
    const TRect client = GetClientRect();
    const int width = client.Width() - (lessRulers ? GetLeftRulerWidth() : 0);
    const int height = client.Height() - (lessRulers ? GetTopRulerHeight() : 0);
    const int sx = GetScrollPixel(0);
    const int sy = GetScrollPixel(1);
    const int x0 = static_cast<int>(sx * 100 / m_zoom);
    const int x1 = static_cast<int>((int64_t(sx) + width) * 100 / m_zoom);
    const int y0 = static_cast<int>(sy * 100 / m_zoom);
    const int y1 = static_cast<int>((int64_t(sy) + height) * 100 / m_zoom);
    return {static_cast<int>((int64_t(x0) + x1) / 2), static_cast<int>((int64_t(y0) + y1) / 2)};
}

void CScrollZoomView::ZoomIn() {
    const TPoint c = GetClientCentre(false);
    ZoomTo(m_zoom * kZoomStep, c.x, c.y, 0, true);
}

void CScrollZoomView::ZoomOut() {
    const TPoint c = GetClientCentre(false);
    ZoomTo(m_zoom / kZoomStep, c.x, c.y, 0, true);
}

void CScrollZoomView::ZoomAtPoint(bool in, TPoint client) {
    if (m_zoom <= 0) return;
    // Clamped here as well as in SetZoom, because ZoomAboutPoint computes the new centre from the
    // factor it is given: a factor larger than the zoom can really change would shift the point
    // away from the pointer.
    const double zoom = std::clamp(in ? m_zoom * kZoomStep : m_zoom / kZoomStep, kMinZoom, kMaxZoom);
    if (zoom == m_zoom) return;
    const TPoint scroll = GetScrollPosition();
    const double x = (double(client.x) - GetLeftRulerWidth() + scroll.x) * 100.0 / m_zoom;
    const double y = (double(client.y) - GetTopRulerHeight() + scroll.y) * 100.0 / m_zoom;
    ZoomAboutPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), zoom / m_zoom);
}

void CScrollZoomView::ZoomTo(double zoom, int x, int y, int mode, bool) {
    SetZoom(zoom);
    const int tx = static_cast<int>(m_zoom * x / 100.0);
    const int ty = static_cast<int>(m_zoom * y / 100.0);
    // OnUpdate runs between setting the zoom and reading the client size and scroll limits, so
    // whatever a view refreshes there for the new zoom already counts in the clamps below.
    OnUpdate(nullptr, 0, nullptr);
    const TRect client = GetClientRect();
    int sx = tx - client.Width() / 2;
    // Mode 1 subtracts half the page height instead of half the window. With y at the page's
    // middle this shows the page top: height 20000, zoom 2, y 10000 gives 200 − 400 / 2 = 0.
    int sy = mode == 1 ? ty - static_cast<int>(GetDocSize().cy * m_zoom / 100.0) / 2 : ty - client.Height() / 2;
    sx = std::clamp(sx, 0, std::max(0, GetMaxScrollPos(0)));
    sy = std::clamp(sy, 0, std::max(0, GetMaxScrollPos(1)));
    ScrollHorz(kThumbTrack, sx);
    ScrollVert(kThumbTrack, sy);
}

// Takes pixels at the current zoom, unlike ZoomTo. Mode 2 puts the point at the top left corner,
// other modes centre it.
void CScrollZoomView::ScrollToPoint(int x, int y, int mode, bool) {
    const TRect client = GetClientRect();
    if (mode != 2) {
        x -= client.Width() / 2;
        y -= client.Height() / 2;
    }
    x = std::clamp(x, 0, std::max(0, GetMaxScrollPos(0)));
    y = std::clamp(y, 0, std::max(0, GetMaxScrollPos(1)));
    ScrollHorz(kThumbTrack, x);
    ScrollVert(kThumbTrack, y);
}

// Keeps (x, y) at the same pixel by moving the centre towards it: with factor 2, x 600 and centre
// 1000 the new centre is 800, so the distance halves in score units while the scale doubles.
void CScrollZoomView::ZoomAboutPoint(int x, int y, double factor) {
    const TPoint c = GetClientCentre(false);
    const double l = 1.0 / factor;
    ZoomTo(m_zoom * factor, static_cast<int>((1 - l) * x + l * c.x), static_cast<int>((1 - l) * y + l * c.y), 0,
           true);
}

void CScrollZoomView::ZoomToRect(const CSelectionRect& rect, int fitMode) {
    const TRect client = GetClientRect();
    const double width = client.Width() - GetLeftRulerWidth();
    const double height = client.Height() - GetTopRulerHeight();
    const TViewPoint& a = rect.GetStart();
    const TViewPoint& b = rect.GetEnd();
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    const int cx = static_cast<int>((int64_t(left) + right) / 2);
    const int cy = static_cast<int>((int64_t(top) + bottom) / 2);
    // The size test is in pixels, the fit below in score units. A small rectangle zooms by the
    // square root of 2, which is two wheel steps, about its centre.
    if (!rect.IsLargeEnough()) {
        ZoomAboutPoint(cx, cy, 1.4142135623730951);
        return;
    }
    const double w = right - left;
    const double h = bottom - top;
    double zoom;
    // A flat rectangle is fitted by its only extent; otherwise the smaller zoom wins so that both
    // sides fit. An area of 800 by 600 pixels and a rectangle of 20000 by 10000 give min(6, 4) =
    // 4.
    if (h == 0) zoom = w > 0 ? 100.0 * width / w : m_zoom;
    else if (w == 0) zoom = 100.0 * height / h;
    else zoom = std::min(100.0 * height / h, 100.0 * width / w);
    if (fitMode == 1) ZoomTo(zoom, cx, top, 1, true);
    else ZoomTo(zoom, cx, cy, fitMode, true);
}

void CScrollZoomView::OnZoomCommand(int id) {
    const TPoint c = GetClientCentre(true);
    if (id >= kCmdZoomFirst && id < kCmdZoomFirst + kPresetCount) {
        const double k = GetScreenZoomFactor();
        const double p = kPresets[id - kCmdZoomFirst];
        ZoomTo(k > 0 ? p / k : kMaxZoom, c.x, c.y, 0, true);
        return;
    }
    if (id != kCmdFitWidth && id != kCmdFitHeight) return;
    const TPoint origin = GetPageOrigin(false);
    const TSize size = GetDocSize();
    CSelectionRect rect;
    if (id == kCmdFitWidth) {
        // A horizontal line across the page's middle has no height, so ZoomToRect fits the width
        // alone, and mode 1 then scrolls to the page top. Fit height uses a vertical line in the
        // same way.
        rect.Start(TViewPoint::FromScore(origin.x, origin.y + size.cy / 2, m_zoom));
        rect.MoveTo(TViewPoint::FromScore(origin.x + size.cx, origin.y + size.cy / 2, m_zoom));
        ZoomToRect(rect, 1);
    } else {
        rect.Start(TViewPoint::FromScore(origin.x + size.cx / 2, origin.y, m_zoom));
        rect.MoveTo(TViewPoint::FromScore(origin.x + size.cx / 2, origin.y + size.cy, m_zoom));
        ZoomToRect(rect, 0);
    }
}

void CScrollZoomView::OnUpdateZoomCommand(CCmdUI& ui) {
    const int id = ui.GetId();
    if (id == kCmdFitWidth || id == kCmdFitHeight) {
        ui.Enable(true);
        return;
    }
    const int index = id - kCmdZoomFirst;
    if (index < 0 || index >= kPresetCount) {
        ui.Enable(false);
        return;
    }
    // With a factor of 90.09 the zoom limits display as about 19.5 and 1271, so 20 is the lowest
    // preset enabled and 800 the highest. Rounding up means 99.2 is shown as 100.
    const double k = GetScreenZoomFactor();
    const int shown = static_cast<int>(std::ceil(k * m_zoom));
    const int p = kPresets[index];
    // The low presets are bounded by the smallest zoom, the high ones by the largest.
    if (p < 100) ui.Enable(p >= k * kMinZoom);
    else if (p > 100) ui.Enable(p <= k * kMaxZoom);
    else ui.Enable(true);
    // The mark shows the zoom in force: none when it matches no preset (a fit, a wheel step).
    ui.SetCheck(shown == p);
}
