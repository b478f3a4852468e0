/*
 * Turns a chord record into lines, circles, curves and text on a device context. A drawing first
 * fills in an empty frame, then derives the lengths from scale and base size, then fixes the
 * origin (m_x0, m_y0) at the left string and top fret line. The grid, the marks of each string,
 * the fret label and the name are placed from that origin. The helpers share these members and the
 * current device context, so they work only inside Draw, after those steps. Measuring runs the
 * first two steps alone.
 */
#include "painting/GuitarChordChunkDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "painting/ScorePainter.h"

namespace {

constexpr double kUnitsPerCentimetre = 28.346456692913385;
constexpr int kDefaultFretLines = 5;
constexpr int kDefaultStrings = 6;
constexpr int kFlagOwnColour = 0x08;
constexpr int kFlagBlack = 0x80;
constexpr COLORREF kWhite = 0xFFFFFF;

}  // namespace

// The heights are negative, which GDI takes as character height rather than cell height. The
// division truncates towards zero: -10 at 75 percent gives -7.
void MakeChordFont(TLogFont& out, const std::string& face, bool bold, bool italic, int sizePercent, int displayMode) {
    out = TLogFont();
    out.SetFaceName(face);
    out.weight = bold ? 700 : 0;
    out.italic = italic ? 1 : 0;
    out.height = (displayMode == 2 ? -14 : -10) * sizePercent / 100;
}

CGuitarChordChunkDrawer::CGuitarChordChunkDrawer(CGuitarChunkData& record, std::string name, const TLogFont& nameFont,
                                                 COLORREF ownColour)
    : m_record(record), m_name(std::move(name)), m_nameFont(nameFont), m_ownColour(ownColour) {}

CGuitarChordChunkDrawer::~CGuitarChordChunkDrawer() = default;

// Reads m_scale and m_units, so both must be set first. Rounding up keeps a small positive length
// at 1 or more instead of letting it vanish.
int CGuitarChordChunkDrawer::Length(double k) const {
    return static_cast<int>(std::ceil(k * m_scale * m_units / 100));
}

// At scale 100 and a raw base size of 100 the string spacing is 18, the fret spacing 20, the
// radius 5, the lift 12 and the nut 3. The two spacings are cut to whole numbers here, so every
// later multiple of them falls on an even grid.
void CGuitarChordChunkDrawer::ComputeLengths(int scale, double baseSize) {
    m_scale = scale;
    // A unit mode other than the two known ones gives a size of 0, and both spacings then collapse
    // to 0.
    m_units = m_unitMode == kUnitsRaw ? baseSize : m_unitMode == kUnitsCentimetres ? baseSize * kUnitsPerCentimetre : 0;
    m_stringSpacing = static_cast<int>(scale * 18 / 100.0 * m_units / 100);
    m_fretSpacing = static_cast<int>(scale * 20 / 100.0 * m_units / 100);
    m_radius = Length(0.05);
    const int pen = Length(0.005);
    // Has to be noted before the pen is clamped to 1, as the clamped width no longer shows it.
    m_penRaised = pen < 1;
    m_pen = std::max(1, pen);
    m_lift = Length(0.12);
    m_nudge = Length(0.01);
    m_nut = Length(0.03);
}

// The high four bits of the frame hold the string count and the low four the fret lines. Each half
// is filled in only when it is 0, so 0x00 becomes 0x65 and 0x40 becomes 0x45. The change lands in
// the caller's record and outlives the drawing.
void CGuitarChordChunkDrawer::NormaliseFrame() {
    if (FretLineCount() == 0) m_record.frame = static_cast<uint8_t>((m_record.frame & 0xF0) | kDefaultFretLines);
    if (StringCount() == 0) m_record.frame = static_cast<uint8_t>((m_record.frame & 0x0F) | (kDefaultStrings << 4));
}

int CGuitarChordChunkDrawer::Draw(CDC* dc, CScorePainter* painter, int x, int y, int scale, double baseSize,
                                  std::vector<int>* stringX, std::vector<int>* fretY, COLORREF gridColour,
                                  COLORREF markerColour, int flags, int displayMode) {
    if (!dc) return 0;
    m_dc = dc;
    m_labelRect = TRect();
    m_gridColour = gridColour;
    m_markerColour = markerColour;
    // The black flag is tested last and so wins when both flags are set. Only the label and the
    // name use this colour.
    m_textColour = (flags & kFlagOwnColour) ? m_ownColour : gridColour;
    if (flags & kFlagBlack) m_textColour = 0;
    NormaliseFrame();
    ComputeLengths(scale, baseSize);
    const int strings = StringCount(), frets = FretLineCount();
    m_x0 = x - static_cast<int>((strings - 1) * 0.5 * m_stringSpacing);
    m_y0 = y - m_fretSpacing * (frets - 1);

    if (displayMode == 0 || displayMode == 1) {
        DrawGrid(stringX, fretY);
        for (int i = 0; i < strings; ++i) {
            // Bits 0 to 3 are the fret, 0x10 a dot or open circle, 0x20 a cross and 0x80 a barre,
            // whose fret is in bits 8 to 11 and last string in bits 12 to 15. 0x0013 puts a dot on
            // fret 3; 0x5180 draws a barre on fret 1 from this string to string 5.
            const int w = m_record.strings[i];
            const int fret = w & 0x0F;
            // Five lines enclose four frets, so fret 4 is the last one drawn. A mark beyond it is
            // dropped, a cross included.
            if ((w & 0x30) && fret < frets) {
                if (w & 0x10) {
                    if (fret != 0)
                        DrawDot(i, fret);
                    else
                        DrawOpen(i);
                }
                if (w & 0x20) DrawMuted(i);
            }
            const int barreFret = (w >> 8) & 0x0F;
            if ((w & 0x80) && barreFret < frets) DrawBarre(i, (w >> 12) & 0x0F, barreFret);
        }
        DrawFretLabel();
    }
    return DrawName(painter, displayMode);
}

int CGuitarChordChunkDrawer::DrawCentered(CDC* dc, CScorePainter* painter, int x, int y, int scale, double baseSize,
                                          std::vector<int>* stringX, std::vector<int>* fretY, COLORREF gridColour,
                                          COLORREF markerColour, int flags) {
    NormaliseFrame();
    // Draw computes the lengths again, but the fret spacing is needed here to find the bottom
    // line. Only the grid is centred on y; the name goes above it.
    ComputeLengths(scale, baseSize);
    const int bottom = y + m_fretSpacing * (FretLineCount() - 1) / 2;
    return Draw(dc, painter, x, bottom, scale, baseSize, stringX, fretY, gridColour, markerColour, flags, 0);
}

int CGuitarChordChunkDrawer::DrawFromLeft(CDC* dc, CScorePainter* painter, int x, int y, int scale, double baseSize,
                                          std::vector<int>* stringX, std::vector<int>* fretY, COLORREF gridColour,
                                          COLORREF markerColour, int flags) {
    NormaliseFrame();
    ComputeLengths(scale, baseSize);
    // Adds the same truncated half width that Draw takes off again, so the left string lands
    // exactly on x.
    const int centre = x + static_cast<int>((StringCount() - 1) * 0.5 * m_stringSpacing);
    const int bottom = y + m_fretSpacing * (FretLineCount() - 1) / 2;
    return Draw(dc, painter, centre, bottom, scale, baseSize, stringX, fretY, gridColour, markerColour, flags, 0);
}

void CGuitarChordChunkDrawer::DrawGrid(std::vector<int>* stringX, std::vector<int>* fretY) {
    const int strings = StringCount(), frets = FretLineCount();
    const int S = m_stringSpacing, F = m_fretSpacing, p = m_pen;
    const CPen oldPen = m_dc->SelectObject(CPen(kPenSolid, 1, m_gridColour));
    const CBrush oldBrush = m_dc->SelectObject(CBrush(m_gridColour));
    // A bar less than 2 thick becomes a single line, since a GDI rectangle leaves out its right
    // and bottom edges.
    auto bar = [&](int left, int top, int right, int bottom, bool horizontal) {
        if ((horizontal ? bottom - top : right - left) < 2) {
            m_dc->MoveTo(left, top);
            m_dc->LineTo(horizontal ? right : left, horizontal ? top : bottom);
        } else {
            m_dc->Rectangle({left, top, right, bottom});
        }
    };
    const int right = m_x0 + (strings - 1) * S + p;
    // The nut grows upwards from m_y0 while the other fret lines grow downwards, so m_y0 stays the
    // reference for fret positions whatever the nut's thickness.
    bar(m_x0, m_y0 - m_nut, right, m_y0, true);
    if (fretY) fretY->assign(1, m_y0);
    for (int k = 1; k < frets; ++k) {
        const int fy = m_y0 + k * F;
        bar(m_x0, fy, right, fy + p, true);
        if (fretY) fretY->push_back(fy);
    }
    if (stringX) stringX->clear();
    const int bottom = m_y0 + (frets - 1) * F;
    for (int i = 0; i < strings; ++i) {
        const int sx = m_x0 + i * S;
        bar(sx, m_y0, sx + p, bottom, false);
        if (stringX) stringX->push_back(sx);
    }
    m_dc->SelectObject(oldPen);
    m_dc->SelectObject(oldBrush);
}

void CGuitarChordChunkDrawer::DrawDot(int string, int fret) {
    const int xi = m_pen / 2 + m_x0 + string * m_stringSpacing;
    // The centre lies midway between two fret lines. With spacing 20, pen 1 and nudge 1, fret 2
    // gives 29.5, cut to 29, plus 1: 30 below the top line.
    const int cy = m_y0 + m_nudge + static_cast<int>((fret - 0.5) * m_fretSpacing - m_pen * 0.5);
    const CPen oldPen = m_dc->SelectObject(CPen(kPenSolid, 1, m_markerColour));
    const CBrush oldBrush = m_dc->SelectObject(CBrush(m_markerColour));
    m_dc->Ellipse({xi - m_radius, cy - m_radius, xi + m_radius, cy + m_radius});
    m_dc->SelectObject(oldPen);
    m_dc->SelectObject(oldBrush);
}

void CGuitarChordChunkDrawer::DrawOpen(int string) {
    const int xi = m_pen / 2 + m_x0 + string * m_stringSpacing;
    const int cy = m_y0 - m_lift + m_nudge;
    const CPen oldPen = m_dc->SelectObject(CPen(kPenSolid, m_pen, m_markerColour));
    // The white fill covers whatever lies behind the circle and sets an open string apart from a
    // filled dot.
    const CBrush oldBrush = m_dc->SelectObject(CBrush(kWhite));
    m_dc->Ellipse({xi - m_radius, cy - m_radius, xi + m_radius, cy + m_radius});
    m_dc->SelectObject(oldPen);
    m_dc->SelectObject(oldBrush);
}

void CGuitarChordChunkDrawer::DrawMuted(int string) {
    const int xi = m_pen / 2 + m_x0 + string * m_stringSpacing;
    const int cy = m_y0 - m_lift;
    // LineTo leaves out its end point, so each stroke runs one unit further when the pen width had
    // to be raised to 1.
    const int r = m_radius, e = m_penRaised ? 1 : 0;
    const CPen oldPen = m_dc->SelectObject(CPen(kPenSolid, m_pen, m_markerColour));
    m_dc->MoveTo(xi - r, cy - r);
    m_dc->LineTo(xi + r + e, cy + r + e);
    m_dc->MoveTo(xi + r, cy - r);
    m_dc->LineTo(xi - r - e, cy + r + e);
    m_dc->SelectObject(oldPen);
}

void CGuitarChordChunkDrawer::DrawBarre(int from, int to, int fret) {
    // The last string comes from the record and may exceed the grid, so it is cut to the last one
    // drawn. A barre needs at least two strings; a shorter one draws nothing.
    to = std::min(to, StringCount() - 1);
    if (from >= to) return;
    const int S = m_stringSpacing, F = m_fretSpacing;
    const int m = m_y0 + fret * F - F / 2;
    int lift = F / 2;
    const int span = (to - from) * S;
    // The arch grows with its span: 90 wide on fret 1 lifts it 22 rather than 10. On fret 0 it
    // keeps half a fret spacing until the span passes 96.
    if (fret != 0 || span > 96) lift = std::max(lift, span / 4);
    TPoint points[4] = {{m_x0 + from * S, m},
                        {m_x0 + from * S + span / 3, m - lift},
                        {m_x0 + to * S - span / 3, m - lift},
                        {m_x0 + to * S, m}};
    const CPen oldPen = m_dc->SelectObject(CPen(kPenSolid, 1, m_markerColour));
    const int passes = lift < 4 ? 3 : 5;
    // The end points stay while the inner control points move in and up by 1 in each pass, so the
    // arc thickens in the middle and tapers at its ends.
    for (int i = 0; i < passes; ++i) {
        m_dc->PolyBezier({points[0], points[1], points[2], points[3]});
        points[1].x += 1;
        points[1].y -= 1;
        points[2].x -= 1;
        points[2].y -= 1;
    }
    m_dc->SelectObject(oldPen);
}

// Fails for a base fret of 1 or less, leaving text and font untouched. Face, weight and slant
// follow the name font, but the height comes from the string spacing: 18 gives 38.
bool CGuitarChordChunkDrawer::FretLabel(char (&text)[16], TLogFont& font) const {
    const int base = m_record.GetPositionFret();
    if (base <= 1) return false;
    std::snprintf(text, sizeof text, "%dfr.", base);
    font = TLogFont();
    font.SetFaceName(m_nameFont.GetFaceName());
    font.weight = m_nameFont.weight;
    font.italic = m_nameFont.italic;
    font.height = static_cast<int32_t>(m_stringSpacing * 212.8 / 100);
    return true;
}

// Without a device context or a label the result is the grid alone, 91 for six strings 18 apart
// with pen 1. The call replaces the stored spacings, so the getters return these until the next
// computation.
int CGuitarChordChunkDrawer::MeasureWidth(CDC* dc, int scale, double baseSize) {
    NormaliseFrame();
    ComputeLengths(scale, baseSize);
    const int grid = (StringCount() - 1) * m_stringSpacing + m_pen;
    char text[16];
    TLogFont lf;
    if (!dc || !FretLabel(text, lf)) return grid;
    CFont font;
    font.CreateFontIndirect(lf);
    const CFont oldFont = dc->SelectObject(font);
    const int width = dc->GetTextExtent(text).cx;
    dc->SelectObject(oldFont);
    // Must use the same half-spacing offset past the last string as DrawFretLabel, or the width no
    // longer matches the drawing.
    return std::max(grid, static_cast<int>((StringCount() - 0.5) * m_stringSpacing) + width);
}

void CGuitarChordChunkDrawer::DrawFretLabel() {
    char text[16];
    TLogFont lf;
    if (!FretLabel(text, lf)) return;
    CFont font;
    font.CreateFontIndirect(lf);
    const CFont oldFont = m_dc->SelectObject(font);
    const uint32_t oldAlign = m_dc->SetTextAlign(kTextAlignBaseline | kTextAlignLeft);
    const COLORREF oldColour = m_dc->SetTextColor(m_textColour);
    const int oldMode = m_dc->SetBkMode(kBkTransparent);
    TGlyphMetrics gm;
    // Half the height of the first digit is added to the baseline, which centres the label on the
    // top fret line. When the metrics fail the baseline sits on that line.
    const int ascent = m_dc->GetGlyphMetrics(static_cast<uint8_t>(text[0]), gm) ? gm.glyphOrigin.y : 0;
    const int x = m_x0 + static_cast<int>((StringCount() - 0.5) * m_stringSpacing), y = m_y0 + ascent / 2;
    m_dc->TextOut(x, y, text);
    TTextMetrics tm;
    if (m_dc->GetTextMetrics(tm)) m_labelRect = {x, y - tm.ascent, x + m_dc->GetTextExtent(text).cx, y + tm.descent};
    m_dc->SetBkMode(oldMode);
    m_dc->SetTextColor(oldColour);
    m_dc->SetTextAlign(oldAlign);
    m_dc->SelectObject(oldFont);
}

int CGuitarChordChunkDrawer::DrawName(CScorePainter* painter, int displayMode) {
    if (displayMode != 0 && displayMode != 2) return 0;
    const int x = m_x0 + static_cast<int>((StringCount() * 0.5 - 0.5) * m_stringSpacing) + 1;
    // Above the grid the baseline is 1.5 fret spacings over the top line. For the name alone it is
    // 4 spacings below it, which is y itself with five fret lines.
    const int y = displayMode == 0 ? m_y0 - static_cast<int>(1.5 * m_fretSpacing) : m_y0 + 4 * m_fretSpacing;
    if (painter) {
        const COLORREF oldColour = m_dc->SetTextColor(m_textColour);
        const int width = painter->DrawChordName({x, y, m_name, displayMode == 0});
        m_dc->SetTextColor(oldColour);
        return width;
    }
    TLogFont lf = m_nameFont;
    // The sign of the stored height is dropped: -10 at string spacing 18 gives 36. This path
    // reports a width of 0 although it draws the name.
    lf.height = static_cast<int32_t>(std::abs(m_nameFont.height / 13.0) * 266 * m_stringSpacing / 100);
    CFont font;
    font.CreateFontIndirect(lf);
    const CFont oldFont = m_dc->SelectObject(font);
    const int oldMode = m_dc->SetBkMode(kBkTransparent);
    const uint32_t oldAlign = m_dc->SetTextAlign(kTextAlignBaseline | kTextAlignCenter);
    const COLORREF oldColour = m_dc->SetTextColor(m_textColour);
    m_dc->TextOut(x, y, m_name);
    m_dc->SetTextColor(oldColour);
    m_dc->SetTextAlign(oldAlign);
    m_dc->SetBkMode(oldMode);
    m_dc->SelectObject(oldFont);
    return 0;
}
