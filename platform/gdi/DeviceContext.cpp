/*
 * Implements the part of a drawing context that does not depend on the surface. Setters and
 * drawing calls first report their name and arguments to OnCall, then change the state kept here
 * or hand the work to a Do method. Coordinates reach those methods as the caller gave them,
 * without the viewport origin added. The two bitmap calls do more: they check the header, cut the
 * source to the rows and columns that exist, and pass DoDrawDib a pointer to the top row with a
 * signed step to the next.
 */
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <climits>

namespace {

// Flattens the points to x, y, x, y for OnCall.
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

// The rows of a DIB that the drawing calls accept: top-down row 0 and the step to the next row.
struct TDibRows {
    int32_t width = 0;
    int32_t height = 0;
    // Bytes from one row to the next in memory, kept positive; the callers negate it for a
    // bottom-up bitmap.
    int64_t stride = 0;
    bool bottomUp = true;
};

// Accepts only uncompressed bitmaps with RGB colours and a known bit depth; out is meaningful only
// when the answer is true. A negative biHeight marks a top-down bitmap, so -100 gives height 100
// with bottomUp false.
bool DibRowsOf(const TBitmapInfoHeader* info, const void* bits, uint32_t colourUse, TDibRows& out) {
    if (!info || !bits || colourUse != kDibRgbColors || info->biCompression != 0) return false;
    switch (info->biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    // INT32_MIN is refused because its negation does not fit in 32 bits.
    if (info->biWidth <= 0 || info->biHeight == 0 || info->biHeight == INT32_MIN) return false;
    out.width = info->biWidth;
    out.height = info->biHeight < 0 ? -info->biHeight : info->biHeight;
    out.bottomUp = info->biHeight > 0;
    out.stride = DibRowBytes(info->biWidth, info->biBitCount);
    return out.stride > 0;
}

}  // namespace

// Gives the context a font from the start, so that the first SelectObject has a description to
// hand back.
CDC::CDC() {
    // The stock font: a proportional face of the system size.
    m_font.height = -16;
    m_font.SetFaceName("Arial");
}

CDC::~CDC() = default;

// The context keeps a copy of the description, not the object, so the caller's font may go away
// afterwards. The returned font is a new one built from the old description, which must happen
// before m_font is overwritten; selecting it again restores the state. A font without a
// description changes nothing and is not reported. Pens and brushes work the same way.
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
    // A mode out of range leaves the current one in force, though the call is reported and the
    // current mode returned.
    if (mode >= kRop2Black && mode <= kRop2White) m_rop2 = mode;
    return previous;
}

TPoint CDC::SetViewportOrg(TPoint origin) {
    OnCall("SetViewportOrg", {origin.x, origin.y}, nullptr);
    const TPoint previous = m_viewportOrg;
    m_viewportOrg = origin;
    return previous;
}

// Logical and device coordinates differ only by the viewport origin; there is no scaling.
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
    // Comes after m_clip is set, so that the surface's code finds the new clip there.
    DoClipChanged();
}

// The clip region and the surface are in device coordinates, so the origin is taken off to answer
// in logical ones: with the origin at x = 10, a clip starting at device x 30 starts at logical x
// 20.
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
    // The line starts at the current position, which moves to its end only after the drawing.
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
    // A chain of curves has one starting point and three more for each curve: 4, 7, 10 points and
    // so on. Other counts are reported but draw nothing.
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
    // A negative width or height extends left or up: x = 10 with width -4 covers 6 to 10.
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
    DoPatBlt(rect, rop);
}

int CDC::SetDIBitsToDevice(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                           uint32_t startScan, uint32_t scanLines, const void* bits,
                           const TBitmapInfoHeader* info, uint32_t colourUse) {
    // Reported before any check, so refused calls are seen too; a null header shows as zeros.
    OnCall("SetDIBitsToDevice",
           {x, y, width, height, srcX, srcY, startScan, scanLines, info ? info->biWidth : 0,
            info ? info->biHeight : 0, info ? info->biBitCount : 0, colourUse},
           nullptr);
    TDibRows rows;
    if (!DibRowsOf(info, bits, colourUse, rows) || width <= 0 || height <= 0) return 0;
    // Rows held in `bits`, top-down: bottom-up DIBs hold rows startScan onward counted from the bottom.
    int64_t heldTop = 0, heldBottom = rows.height;
    // Scan lines of a bottom-up bitmap count from its last row. With height 100, startScan 20 and
    // scanLines 30, bits holds top-down rows 50 to 79. The sums are made in 64 bits because the
    // two unsigned values together may not fit in 32.
    if (rows.bottomUp) {
        heldBottom = rows.height - int64_t(startScan);
        heldTop = std::max<int64_t>(0, heldBottom - int64_t(scanLines));
    } else {
        heldTop = startScan;
        heldBottom = std::min<int64_t>(rows.height, int64_t(startScan) + scanLines);
    }
    // The source rectangle, top-down.
    const int64_t top = rows.bottomUp ? int64_t(rows.height) - srcY - height : int64_t(srcY);
    const int64_t left = srcX;
    // Cuts the wanted rows to those in bits and the columns to the bitmap's width; the ends are
    // exclusive.
    const int64_t r0 = std::max(top, heldTop), r1 = std::min(top + height, heldBottom);
    const int64_t c0 = std::max<int64_t>(left, 0), c1 = std::min<int64_t>(left + width, rows.width);
    if (r0 >= r1 || c0 >= c1) return 0;
    const uint8_t* base = static_cast<const uint8_t*>(bits);
    // Memory row of top-down row r0.
    const int64_t memoryRow = rows.bottomUp ? (rows.height - 1 - r0) - int64_t(startScan) : r0 - int64_t(startScan);
    // In the example above, srcY 25 and height 10 want rows 65 to 74. Row 65 is the 34th from the
    // bottom counting from 0, so it lies at memory row 34 - 20 = 14, and the rows below it on
    // screen lie before it in memory.
    const uint8_t* first = base + memoryRow * rows.stride;
    // What was cut from the source shifts the destination equally, as nothing is scaled: srcX = -5
    // starts drawing at x + 5.
    const TRect dest{int32_t(x + (c0 - left)), int32_t(y + (r0 - top)), int32_t(x + (c1 - left)),
                     int32_t(y + (r1 - top))};
    const TRect source{int32_t(c0), int32_t(r0), int32_t(c1), int32_t(r1)};
    DoDrawDib(dest, source, *info, first, rows.bottomUp ? -rows.stride : rows.stride, kSrcCopy);
    return int(r1 - r0);
}

int CDC::StretchDIBits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                       int32_t srcWidth, int32_t srcHeight, const void* bits, const TBitmapInfoHeader* info,
                       uint32_t colourUse, uint32_t rop) {
    OnCall("StretchDIBits",
           {x, y, width, height, srcX, srcY, srcWidth, srcHeight, info ? info->biWidth : 0,
            info ? info->biHeight : 0, info ? info->biBitCount : 0, colourUse, rop},
           nullptr);
    TDibRows rows;
    if (!DibRowsOf(info, bits, colourUse, rows) || width <= 0 || height <= 0 || srcWidth <= 0 ||
        srcHeight <= 0)
        return 0;
    const int64_t top = rows.bottomUp ? int64_t(rows.height) - srcY - srcHeight : int64_t(srcY);
    const int64_t left = srcX;
    // Here bits holds the whole bitmap, so only its own edges cut the source.
    const int64_t r0 = std::max<int64_t>(top, 0), r1 = std::min<int64_t>(top + srcHeight, rows.height);
    const int64_t c0 = std::max<int64_t>(left, 0), c1 = std::min<int64_t>(left + srcWidth, rows.width);
    if (r0 >= r1 || c0 >= c1) return 0;
    // The destination of the part of the source inside the DIB, in proportion.
    const TRect dest{int32_t(x + (c0 - left) * width / srcWidth), int32_t(y + (r0 - top) * height / srcHeight),
                     int32_t(x + (c1 - left) * width / srcWidth), int32_t(y + (r1 - top) * height / srcHeight)};
    // Whole-number division can shrink a narrow destination to nothing. As an example of the
    // proportion, x = 100, width 80, srcX = -10 and srcWidth 40 on a bitmap 20 wide use columns 0
    // to 20 and fill 100 + 10 * 80 / 40 = 120 to 100 + 30 * 80 / 40 = 160.
    if (dest.IsEmpty()) return 0;
    const uint8_t* base = static_cast<const uint8_t*>(bits);
    const int64_t memoryRow = rows.bottomUp ? rows.height - 1 - r0 : r0;
    const TRect source{int32_t(c0), int32_t(r0), int32_t(c1), int32_t(r1)};
    DoDrawDib(dest, source, *info, base + memoryRow * rows.stride, rows.bottomUp ? -rows.stride : rows.stride,
              rop);
    // Counts source rows used, not rows covered on the destination.
    return int(r1 - r0);
}

TSize CDC::GetTextExtent(const std::string& text) {
    OnCall("GetTextExtent", {}, &text);
    return DoGetTextExtent(text);
}

bool CDC::GetCharABCWidths(uint8_t first, uint8_t last, TAbcWidths* out) {
    OnCall("GetCharABCWidths", {first, last}, nullptr);
    // One character, first equal to last, is a valid range; a reversed one is refused.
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
