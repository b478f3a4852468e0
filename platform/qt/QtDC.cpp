/*
 * Draws lines, shapes, text and bitmaps with one QPainter that stays open on the device for the
 * object's whole life. A drawing method first calls PrepareRop, for shapes that follow the current
 * raster operation, or PrepareCopy, for text, fills and blits; both set the transform, the
 * composition mode and the smoothing. StrokePoint and FillRect rely on that painter state, so they
 * come after it. A clip change resets the transform, and the next prepare call restores it. The
 * measuring methods read the same glyphs that the text drawing uses.
 */
#include "platform/qt/QtDC.h"

#include <QBrush>
#include <QColor>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QPolygon>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QTransform>

#include <algorithm>
#include <cstdlib>

#include "platform/qt/QtColour.h"
#include "platform/qt/QtFontLibrary.h"

// The device is held by reference and the painter stays active on it until the destructor, so it
// must outlive this object, and no other painter can be active on it meanwhile.
CQtDC::CQtDC(QPaintDevice& device, bool antialiased) : m_device(device), m_antialiased(antialiased) {
    EnsureQtGui();
    m_painter.begin(&m_device);
    m_painter.setRenderHint(QPainter::Antialiasing, m_antialiased);
    m_painter.setRenderHint(QPainter::TextAntialiasing, m_antialiased);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void CQtDC::SetSmoothing(QPainter::CompositionMode mode) {
    // A raster operation on partly covered pixels could not be taken back by drawing again.
    m_painter.setRenderHint(QPainter::Antialiasing, m_antialiased && mode < QPainter::RasterOp_SourceOrDestination);
}

// A smoothed stroke spreads evenly to both sides of its path, so an odd width must run through
// pixel centres to have sharp edges. At x = 10, width 1 is moved to 10.5 and covers 10 to 11;
// width 2 stays at 10 and covers 9 to 11. Width 0 counts as 1. The answer depends on the hint set
// by SetSmoothing, so ask after preparing.
QPointF CQtDC::StrokePoint(int x, int y, int width) const {
    const bool centred = m_painter.testRenderHint(QPainter::Antialiasing) && std::max(1, width) % 2 == 1;
    return centred ? QPointF(x + 0.5, y + 0.5) : QPointF(x, y);
}

CQtDC::~CQtDC() { m_painter.end(); }

TRect CQtDC::GetSurfaceRect() const { return {0, 0, m_device.width(), m_device.height()}; }

// Looked up on each call, so a newly selected font takes effect at once. The result can be null,
// and callers then draw or measure nothing.
CQtFont* CQtDC::Font() { return CQtFontLibrary::Instance().Realise(GetCurrentFont()); }

// Returns false when the operation leaves the surface unchanged, and the caller must then draw
// nothing. The transform is set each time because the origin may have moved or DoClipChanged may
// have reset it.
bool CQtDC::PrepareRop() {
    const TPoint org = GetViewportOrg();
    m_painter.setTransform(QTransform::fromTranslate(org.x, org.y));
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    switch (GetROP2()) {
        case kRop2Nop: return false;
        case kRop2XorPen: mode = QPainter::RasterOp_SourceXorDestination; break;
        case kRop2NotXorPen: mode = QPainter::RasterOp_NotSourceXorDestination; break;
        case kRop2Not: mode = QPainter::RasterOp_NotDestination; break;
        case kRop2MaskPen: mode = QPainter::RasterOp_SourceAndDestination; break;
        case kRop2MergePen: mode = QPainter::RasterOp_SourceOrDestination; break;
        case kRop2NotCopyPen: mode = QPainter::RasterOp_NotSource; break;
        case kRop2NotMergePen: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
        case kRop2NotMaskPen: mode = QPainter::RasterOp_NotSourceOrNotDestination; break;
        case kRop2MaskPenNot: mode = QPainter::RasterOp_SourceAndNotDestination; break;
        case kRop2MaskNotPen: mode = QPainter::RasterOp_NotSourceAndDestination; break;
        case kRop2MergeNotPen: mode = QPainter::RasterOp_NotSourceOrDestination; break;
        case kRop2MergePenNot: mode = QPainter::RasterOp_SourceOrNotDestination; break;
        // Operations without a case, black and white among them, copy the source; RopColour
        // supplies the black or white to copy.
        default: break;
    }
    m_painter.setCompositionMode(mode);
    SetSmoothing(mode);
    return true;
}

void CQtDC::PrepareCopy() {
    const TPoint org = GetViewportOrg();
    m_painter.setTransform(QTransform::fromTranslate(org.x, org.y));
    m_painter.setCompositionMode(QPainter::CompositionMode_Source);
    SetSmoothing(QPainter::CompositionMode_Source);
}

// The black and white raster operations ignore the pen's colour.
static COLORREF RopColour(int rop2, COLORREF colour) {
    if (rop2 == kRop2Black) return 0;
    if (rop2 == kRop2White) return 0xFFFFFF;
    return colour;
}

void CQtDC::FillRect(int x, int y, int w, int h, COLORREF colour) {
    // Empty and negative sizes are dropped here, so callers may pass an interior that has shrunk
    // to nothing.
    if (w <= 0 || h <= 0) return;
    m_painter.fillRect(QRect(x, y, w, h), QvColour(colour));
}

// One-pixel lines step from one end to the other and leave out the end point; smoothed, a solid
// slanting one runs from the centre of its first pixel to the centre of its end pixel.
void CQtDC::DoLine(TPoint from, TPoint to) {
    const TPenDesc& pen = GetCurrentPen();
    if (pen.style == kPenNull || !PrepareRop()) return;
    const COLORREF colour = RopColour(GetROP2(), pen.colour);
    // Wide pens are drawn solid whatever their style; the dot and dash patterns apply only to the
    // pixel stepping below.
    if (pen.width > 1) {
        QPen qpen(QvColour(colour), pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        m_painter.setPen(qpen);
        m_painter.drawLine(StrokePoint(from.x, from.y, pen.width), StrokePoint(to.x, to.y, pen.width));
        return;
    }
    const bool slanting = from.x != to.x && from.y != to.y;
    if (slanting && pen.style == kPenSolid && m_painter.testRenderHint(QPainter::Antialiasing)) {
        m_painter.setPen(QPen(QvColour(colour), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        m_painter.drawLine(StrokePoint(from.x, from.y, 1), StrokePoint(to.x, to.y, 1));
        return;
    }
    QPolygon points;
    int x = from.x, y = from.y;
    const int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    // Bresenham stepping: err weighs the x distance against the negative y distance and decides
    // which coordinate moves. From (0,0) to (3,1), dx = 3, dy = -1 and err starts at 2; the points
    // are (0,0), (1,0) and (2,1), and the loop stops on reaching (3,1) without drawing it.
    int err = dx + dy;
    int step = 0;
    while (x != to.x || y != to.y) {
        const bool dotted = pen.style == kPenDot || pen.style == kPenDash;
        // A dotted pen paints every other pixel; a dashed one paints 18 and skips 6. The count
        // restarts with each line, so a pattern does not run on into the next one.
        const bool on = !dotted || (pen.style == kPenDot ? (step % 2 == 0) : (step % 24 < 18));
        if (on) points << QPoint(x, y);
        ++step;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (points.isEmpty()) return;
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
    m_painter.setPen(QPen(QvColour(colour), 0));
    m_painter.drawPoints(points);
}

void CQtDC::DoTextOut(TPoint at, const std::string& text) {
    CQtFont* font = Font();
    if (!font) return;
    int width = 0;
    // The whole width is needed before drawing, for the alignment, the background and the
    // underline. The cast keeps characters above 127 from becoming negative glyph indices.
    for (char ch : text) width += font->Glyph(static_cast<uint8_t>(ch)).advance;
    const uint32_t align = GetTextAlign();
    int x = at.x;
    switch (align & kTextAlignHorizontalMask) {
        case kTextAlignRight: x -= width; break;
        case kTextAlignCenter: x -= width / 2; break;
        default: break;
    }
    int baseline = at.y;
    switch (align & kTextAlignVerticalMask) {
        case kTextAlignBottom: baseline -= font->GetDescent(); break;
        case kTextAlignBaseline: break;
        // Top alignment: the given y is the top of the cell, so the baseline lies one ascent below
        // it.
        default: baseline += font->GetAscent(); break;
    }
    PrepareCopy();
    // Text ignores the current raster operation. The background goes first, since painted later it
    // would cover the glyphs.
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (GetBkMode() == kBkOpaque)
        FillRect(x, baseline - font->GetAscent(), width, font->GetCellHeight(), GetBkColor());
    const QColor colour = QvColour(GetTextColor());
    int pen = x;
    for (char ch : text) {
        const TQtGlyph& glyph = font->Glyph(static_cast<uint8_t>(ch));
        if (glyph.hasInk) m_painter.fillPath(glyph.path.translated(pen, baseline), colour);
        pen += glyph.advance;
    }
    const TLogFont& lf = GetCurrentFont();
    // Rounded to whole pixels but at least 1, so the lines of a small font do not vanish: 0.4
    // would otherwise become 0.
    const int thickness = std::max(1, static_cast<int>(font->GetLineThickness() + 0.5));
    if (lf.underline)
        FillRect(x, baseline + static_cast<int>(font->GetUnderlinePosition() + 0.5), width, thickness,
                 GetTextColor());
    if (lf.strikeOut) FillRect(x, baseline - font->GetAscent() / 3, width, thickness, GetTextColor());
}

// Draws the frame inside the rectangle as four strips that share no pixel, since under an
// exclusive-or a pixel painted twice would turn back. For 10 by 8 with width 1, top and bottom are
// 10 by 1 and the sides 1 by 6.
void CQtDC::DrawPenRect(const TRect& r) {
    const TPenDesc& pen = GetCurrentPen();
    const int w = std::max(1, pen.width);
    const COLORREF c = RopColour(GetROP2(), pen.colour);
    const int width = r.Width(), height = r.Height();
    // The strips would meet or overlap here, so the whole rectangle is filled once in the pen's
    // colour.
    if (width <= 2 * w || height <= 2 * w) {
        FillRect(r.left, r.top, width, height, c);
        return;
    }
    FillRect(r.left, r.top, width, w, c);
    FillRect(r.left, r.bottom - w, width, w, c);
    FillRect(r.left, r.top + w, w, height - 2 * w, c);
    FillRect(r.right - w, r.top + w, w, height - 2 * w, c);
}

void CQtDC::DoRectangle(const TRect& rect) {
    TRect r = rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (!PrepareRop()) return;
    const bool nullPen = GetCurrentPen().style == kPenNull;
    const TBrushDesc& brush = GetCurrentBrush();
    if (nullPen) {
        // Without a pen the fill leaves out one more column and row at the right and bottom: 10 by
        // 8 fills 9 by 7.
        if (!brush.hollow) FillRect(r.left, r.top, r.Width() - 1, r.Height() - 1, RopColour(GetROP2(), brush.colour));
        return;
    }
    const int w = std::max(1, GetCurrentPen().width);
    // The interior starts inside the frame, so brush and pen never touch the same pixel under a
    // raster operation.
    if (!brush.hollow)
        FillRect(r.left + w, r.top + w, r.Width() - 2 * w, r.Height() - 2 * w, RopColour(GetROP2(), brush.colour));
    DrawPenRect(r);
}

void CQtDC::DoEllipse(const TRect& rect) {
    if (!PrepareRop()) return;
    const TPenDesc& pen = GetCurrentPen();
    const TBrushDesc& brush = GetCurrentBrush();
    m_painter.setPen(pen.style == kPenNull ? QPen(Qt::NoPen)
                                           : QPen(QvColour(RopColour(GetROP2(), pen.colour)), pen.width));
    m_painter.setBrush(brush.hollow ? QBrush(Qt::NoBrush) : QBrush(QvColour(RopColour(GetROP2(), brush.colour))));
    if (m_painter.testRenderHint(QPainter::Antialiasing)) {
        // The stroke adds half a pen width on each side, hence the size less one: a rectangle 10
        // wide with a 1-pixel pen runs from 0.5 to 9.5 and covers exactly 10 pixels.
        m_painter.drawEllipse(QRectF(StrokePoint(rect.left, rect.top, pen.width), QSizeF(rect.Width() - 1, rect.Height() - 1)));
        return;
    }
    m_painter.drawEllipse(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void CQtDC::DoPolygon(const std::vector<TPoint>& points) {
    if (!PrepareRop()) return;
    QPolygon poly;
    for (const TPoint& p : points) poly << QPoint(p.x, p.y);
    const TPenDesc& pen = GetCurrentPen();
    const TBrushDesc& brush = GetCurrentBrush();
    const QPen outline = pen.style == kPenNull ? QPen(Qt::NoPen)
                                               : QPen(QvColour(RopColour(GetROP2(), pen.colour)), pen.width);
    m_painter.setBrush(brush.hollow ? QBrush(Qt::NoBrush) : QBrush(QvColour(RopColour(GetROP2(), brush.colour))));
    // Fill and outline need different coordinates here, so they are drawn in two passes. With a
    // null pen there is no outline to shift and the single pass below will do.
    if (m_painter.testRenderHint(QPainter::Antialiasing) && pen.style != kPenNull) {
        // The area on the pixel edges, the outline on the pixel centres of its width.
        m_painter.setPen(Qt::NoPen);
        if (!brush.hollow) m_painter.drawPolygon(poly, Qt::OddEvenFill);
        const QPointF shift = StrokePoint(0, 0, pen.width);
        m_painter.setPen(outline);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPolygon(QPolygonF(poly).translated(shift), Qt::OddEvenFill);
        return;
    }
    m_painter.setPen(outline);
    m_painter.drawPolygon(poly, Qt::OddEvenFill);
}

// The first point starts the path and each further three add a curve, two controls and an end: 7
// points make two curves. An incomplete group at the end is ignored. At least one point is
// required, as it is read unchecked.
void CQtDC::DoPolyBezier(const std::vector<TPoint>& points) {
    const TPenDesc& pen = GetCurrentPen();
    if (pen.style == kPenNull || !PrepareRop()) return;
    const QPointF shift = StrokePoint(0, 0, pen.width);
    QPainterPath path(QPointF(points[0].x, points[0].y) + shift);
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(QPointF(points[i].x, points[i].y) + shift, QPointF(points[i + 1].x, points[i + 1].y) + shift,
                     QPointF(points[i + 2].x, points[i + 2].y) + shift);
    m_painter.setPen(QPen(QvColour(RopColour(GetROP2(), pen.colour)), pen.width));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(path);
}

void CQtDC::DoFillSolidRect(const TRect& rect, COLORREF colour) {
    PrepareCopy();
    FillRect(rect.left, rect.top, rect.Width(), rect.Height(), colour);
}

// Takes its operation from rop, not from the current drawing mode. An operation other than the
// three handled here draws nothing.
void CQtDC::DoPatBlt(const TRect& rect, uint32_t rop) {
    PrepareCopy();
    const TBrushDesc& brush = GetCurrentBrush();
    if (rop == kDstInvert) {
        m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        SetSmoothing(QPainter::RasterOp_NotDestination);
        // The colour does not matter, because this mode only inverts what is already there.
        FillRect(rect.left, rect.top, rect.Width(), rect.Height(), 0);
    } else if (rop == kPatInvert) {
        if (brush.hollow) return;
        m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        SetSmoothing(QPainter::RasterOp_SourceXorDestination);
        FillRect(rect.left, rect.top, rect.Width(), rect.Height(), brush.colour);
    } else if (rop == kPatCopy && !brush.hollow) {
        FillRect(rect.left, rect.top, rect.Width(), rect.Height(), brush.colour);
    }
}

// The source part of a DIB as an RGB32 image; colour indices outside the table read black.
static QImage DibToImage(const TRect& source, const TBitmapInfoHeader& info, const uint8_t* sourceTop,
                         int64_t rowStep) {
    QImage image(source.Width(), source.Height(), QImage::Format_RGB32);
    // The colour table follows the header directly in memory, so info must be the header inside
    // the full DIB data, not a copy of it.
    const auto* table = reinterpret_cast<const uint8_t*>(&info) + info.biSize;
    const int bitCount = info.biBitCount;
    uint32_t entries = 0;
    // A count of 0 means a full table, 16 entries for 4 bits; a larger count is cut to what the
    // bits can address, so 300 at 8 bits becomes 256.
    if (bitCount <= 8) entries = info.biClrUsed != 0 ? std::min<uint32_t>(info.biClrUsed, 1u << bitCount) : 1u << bitCount;
    auto tableColour = [&](uint32_t index) -> QRgb {
        if (index >= entries) return qRgb(0, 0, 0);
        const uint8_t* e = table + 4 * index;
        return qRgb(e[2], e[1], e[0]);
    };
    for (int r = 0; r < source.Height(); ++r) {
        // sourceTop is the start of the topmost wanted row, with the left offset still to be
        // added. The step is signed, so rows stored bottom-up are walked with a negative one.
        const uint8_t* row = sourceTop + rowStep * r;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int c = 0; c < source.Width(); ++c) {
            const int64_t x = source.left + c;
            switch (bitCount) {
                // The leftmost pixel is in the highest bit: x = 10 reads byte 1 and shifts by 5.
                // With 4 bits, the even pixel is in the high half.
                case 1: out[c] = tableColour((row[x >> 3] >> (7 - (x & 7))) & 1); break;
                case 4: out[c] = tableColour((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
                case 8: out[c] = tableColour(row[x]); break;
                case 16: {
                    const uint16_t v = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
                    // Five bits per channel, stretched so that 31 becomes 255 and 16 becomes 131;
                    // the top bit is ignored.
                    out[c] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                    break;
                }
                case 24: out[c] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
                default: out[c] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
            }
        }
    }
    return image;
}

void CQtDC::DoDrawDib(const TRect& dest, const TRect& source, const TBitmapInfoHeader& info,
                      const uint8_t* sourceTop, int64_t rowStep, uint32_t rop) {
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    switch (rop) {
        case kSrcCopy: break;
        case kSrcPaint: mode = QPainter::RasterOp_SourceOrDestination; break;
        case kSrcAnd: mode = QPainter::RasterOp_SourceAndDestination; break;
        case kSrcInvert: mode = QPainter::RasterOp_SourceXorDestination; break;
        case kNotSrcCopy: mode = QPainter::RasterOp_NotSource; break;
        // An unsupported operation leaves before the painter is touched.
        default: return;
    }
    PrepareCopy();
    m_painter.setCompositionMode(mode);
    SetSmoothing(mode);
    // A destination of another size stretches the image, without interpolation since the
    // constructor turned smooth scaling off.
    m_painter.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()),
                        DibToImage(source, info, sourceTop, rowStep));
}

void CQtDC::DoClipChanged() {
    // Qt reads a clip region through the current transform, so a viewport origin left in place
    // would shift these device rectangles.
    m_painter.resetTransform();
    const std::optional<CRgn>& clip = GetClipRgn();
    if (!clip) {
        m_painter.setClipping(false);
        return;
    }
    QRegion region;
    for (const TRect& r : clip->GetRects()) region += QRect(r.left, r.top, r.Width(), r.Height());
    m_painter.setClipRegion(region);
}

TSize CQtDC::DoGetTextExtent(const std::string& text) {
    CQtFont* font = Font();
    if (!font) return {};
    TSize size{0, font->GetCellHeight()};
    // Summed just as DoTextOut does, so the measured width matches the drawn one. Empty text still
    // has the full cell height.
    for (char ch : text) size.cx += font->Glyph(static_cast<uint8_t>(ch)).advance;
    return size;
}

bool CQtDC::DoGetCharABCWidths(uint8_t first, uint8_t last, TAbcWidths* out) {
    CQtFont* font = Font();
    if (!font) return false;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop when
    // last is 255. out needs room for last - first + 1 entries.
    for (int ch = first; ch <= last; ++ch) {
        const TQtGlyph& g = font->Glyph(static_cast<uint8_t>(ch));
        TAbcWidths& abc = out[ch - first];
        if (g.hasInk) {
            abc.a = g.inkLeft;
            abc.b = static_cast<uint32_t>(g.inkRight - g.inkLeft);
            // The three widths add up to the advance. Ink from 1 to 10 with advance 8 gives a = 1,
            // b = 9 and c = -2, an overhang into the next cell.
            abc.c = g.advance - abc.a - static_cast<int32_t>(abc.b);
        } else {
            // A blank glyph puts its advance in b, which is unsigned, so a negative advance is
            // raised to 0 first.
            abc = {0, static_cast<uint32_t>(std::max(0, g.advance)), 0};
        }
    }
    return true;
}

bool CQtDC::DoGetGlyphMetrics(uint8_t character, TGlyphMetrics& out) {
    CQtFont* font = Font();
    if (!font) return false;
    const TQtGlyph& g = font->Glyph(character);
    if (g.hasInk) {
        out.blackBoxX = static_cast<uint32_t>(g.inkRight - g.inkLeft);
        out.blackBoxY = static_cast<uint32_t>(g.inkBottom - g.inkTop);
        // Ink is measured downwards from the baseline but the origin upwards, hence the sign: ink
        // from -9 to 2 gives a box 11 high with its origin at 9.
        out.glyphOrigin = {g.inkLeft, -g.inkTop};
    } else {
        out.blackBoxX = out.blackBoxY = 1;
        out.glyphOrigin = {0, 0};
    }
    out.cellIncX = static_cast<int16_t>(g.advance);
    out.cellIncY = 0;
    return true;
}

bool CQtDC::DoGetTextMetrics(TTextMetrics& out) {
    CQtFont* font = Font();
    if (!font) return false;
    out.ascent = font->GetAscent();
    out.descent = font->GetDescent();
    out.height = out.ascent + out.descent;
    // The part of the cell beyond the rounded font size: ascent 15 and descent 4 at size 16 leave
    // 3. It never goes below 0.
    out.internalLeading = std::max(0, out.height - static_cast<int>(font->GetPixelSize() + 0.5));
    out.aveCharWidth = font->Glyph('x').advance;
    return true;
}
