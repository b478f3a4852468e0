#include "platform/gdi/DeviceContext.h"

namespace {

std::vector<int64_t> PointArgs(const std::vector<TPoint>& points) {
    std::vector<int64_t> args;
    args.reserve(points.size() * 2);
    for (const TPoint& p : points) {
        args.push_back(p.x);
        args.push_back(p.y);
    }
    return args;
}

std::vector<int64_t> RectArgs(const TRect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

CDC::CDC() {
    // The stock font: a proportional face of the system size.
    m_font.height = -16;
    m_font.SetFaceName("Arial");
}

CDC::~CDC() = default;

CFont CDC::SelectObject(const CFont& font) {
    CFont previous;
    const TLogFont* lf = font.GetLogFont();
    if (!lf) return previous;
    OnCall("SelectFont", {lf->height, lf->weight, lf->italic, lf->underline}, nullptr);
    previous.CreateFontIndirect(m_font);
    m_font = *lf;
    return previous;
}

CPen CDC::SelectObject(const CPen& pen) {
    CPen previous;
    const TPenDesc* desc = pen.GetDesc();
    if (!desc) return previous;
    OnCall("SelectPen", {desc->style, desc->width, desc->colour}, nullptr);
    previous.CreatePen(m_pen.style, m_pen.width, m_pen.colour);
    m_pen = *desc;
    return previous;
}

CBrush CDC::SelectObject(const CBrush& brush) {
    CBrush previous;
    const TBrushDesc* desc = brush.GetDesc();
    if (!desc) return previous;
    OnCall("SelectBrush", {desc->hollow ? 1 : 0, desc->colour}, nullptr);
    if (m_brush.hollow)
        previous.CreateHollowBrush();
    else
        previous.CreateSolidBrush(m_brush.colour);
    m_brush = *desc;
    return previous;
}

uint32_t CDC::SetTextAlign(uint32_t align) {
    OnCall("SetTextAlign", {align}, nullptr);
    const uint32_t previous = m_textAlign;
    m_textAlign = align;
    return previous;
}

int CDC::SetBkMode(int mode) {
    OnCall("SetBkMode", {mode}, nullptr);
    const int previous = m_bkMode;
    m_bkMode = mode;
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    OnCall("SetTextColor", {colour}, nullptr);
    const COLORREF previous = m_textColour;
    m_textColour = colour;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    OnCall("SetBkColor", {colour}, nullptr);
    const COLORREF previous = m_bkColour;
    m_bkColour = colour;
    return previous;
}

int CDC::SetROP2(int mode) {
    OnCall("SetROP2", {mode}, nullptr);
    const int previous = m_rop2;
    if (mode >= kRop2Black && mode <= kRop2White) m_rop2 = mode;
    return previous;
}

TPoint CDC::SetViewportOrg(TPoint origin) {
    OnCall("SetViewportOrg", {origin.x, origin.y}, nullptr);
    const TPoint previous = m_viewportOrg;
    m_viewportOrg = origin;
    return previous;
}

void CDC::LPtoDP(TRect& rect) const { rect.Offset(m_viewportOrg.x, m_viewportOrg.y); }

void CDC::LPtoDP(TPoint& point) const {
    point.x += m_viewportOrg.x;
    point.y += m_viewportOrg.y;
}

void CDC::SelectClipRgn(const CRgn* region) {
    if (region) {
        OnCall("SelectClipRgn", RectArgs(region->GetBox()), nullptr);
        m_clip = *region;
    } else {
        OnCall("SelectClipRgn", {}, nullptr);
        m_clip.reset();
    }
    DoClipChanged();
}

TRect CDC::GetClipBox() const {
    TRect box = m_clip ? m_clip->GetBox() : GetSurfaceRect();
    box.Offset(-m_viewportOrg.x, -m_viewportOrg.y);
    return box;
}

TPoint CDC::MoveTo(int32_t x, int32_t y) {
    OnCall("MoveTo", {x, y}, nullptr);
    const TPoint previous = m_current;
    m_current = {x, y};
    return previous;
}

void CDC::LineTo(int32_t x, int32_t y) {
    OnCall("LineTo", {x, y}, nullptr);
    DoLine(m_current, {x, y});
    m_current = {x, y};
}

void CDC::TextOut(int32_t x, int32_t y, const std::string& text) {
    OnCall("TextOut", {x, y}, &text);
    DoTextOut({x, y}, text);
}

void CDC::Rectangle(const TRect& rect) {
    OnCall("Rectangle", RectArgs(rect), nullptr);
    DoRectangle(rect);
}

void CDC::Ellipse(const TRect& rect) {
    OnCall("Ellipse", RectArgs(rect), nullptr);
    DoEllipse(rect);
}

void CDC::Polygon(const std::vector<TPoint>& points) {
    OnCall("Polygon", PointArgs(points), nullptr);
    if (points.size() >= 2) DoPolygon(points);
}

void CDC::PolyBezier(const std::vector<TPoint>& points) {
    OnCall("PolyBezier", PointArgs(points), nullptr);
    if (points.size() >= 4 && (points.size() - 1) % 3 == 0) DoPolyBezier(points);
}

void CDC::FillSolidRect(const TRect& rect, COLORREF colour) {
    std::vector<int64_t> args = RectArgs(rect);
    args.push_back(colour);
    OnCall("FillSolidRect", args, nullptr);
    DoFillSolidRect(rect, colour);
}

void CDC::PatBlt(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
    OnCall("PatBlt", {x, y, width, height, rop}, nullptr);
    TRect rect{x, y, x + width, y + height};
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
    DoPatBlt(rect, rop);
}

TSize CDC::GetTextExtent(const std::string& text) {
    OnCall("GetTextExtent", {}, &text);
    return DoGetTextExtent(text);
}

bool CDC::GetCharABCWidths(uint8_t first, uint8_t last, TAbcWidths* out) {
    OnCall("GetCharABCWidths", {first, last}, nullptr);
    if (!out || last < first) return false;
    return DoGetCharABCWidths(first, last, out);
}

bool CDC::GetGlyphMetrics(uint8_t character, TGlyphMetrics& out) {
    OnCall("GetGlyphMetrics", {character}, nullptr);
    return DoGetGlyphMetrics(character, out);
}

bool CDC::GetTextMetrics(TTextMetrics& out) {
    OnCall("GetTextMetrics", {}, nullptr);
    return DoGetTextMetrics(out);
}
