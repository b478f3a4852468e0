// The painter's drawing of beams, spanners, measure symbols and lyrics.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "painting/GuitarChordChunkDrawer.h"
#include "painting/ScorePainter.h"
#include "layout/TextDataDrawer.h"
#include "layout/TextStyleTable.h"

namespace {

// Thickness and spacing are in fine pitch units, where kSpaceFine is one staff space. A normal
// beam of 187 repeated every 375 leaves a gap of 188.
constexpr int kBeamThickness = 187;
constexpr int kSmallBeamThickness = 93;
constexpr int kBeamSpacing = 375;
constexpr int kSmallBeamSpacing = 187;
// A larger fine pitch lies higher on the page. This one divides the marks above the staff's middle
// from those below it, and so decides which way hooks point.
constexpr int kMiddleLineFine = 0x8800400;
constexpr int kStepFine = 256;
constexpr int kSpaceFine = 512;
constexpr int kColorHiddenFlag = 0x10;
constexpr int kLyricStyle = 1;
constexpr uint32_t kBaselineCentre = kTextAlignBaseline | kTextAlignCenter;
constexpr uint32_t kTopCentre = kTextAlignTop | kTextAlignCenter;

// Clips the device to a rectangle in logical coordinates for its lifetime, then restores the clip.
class TClipScope {
public:
    // The rectangle is taken by value because LPtoDP changes it: clip regions are in device
    // coordinates. The old clip is saved before the new one replaces it. The device must not be
    // null and must outlive the scope.
    TClipScope(CDC* dc, TRect rect) : m_dc(dc), m_saved(dc->GetClipRgn()) {
        dc->LPtoDP(rect);
        const CRgn region(rect);
        dc->SelectClipRgn(&region);
    }
    // Without a saved region, a null pointer removes clipping altogether, which is the state the
    // scope found.
    ~TClipScope() { m_dc->SelectClipRgn(m_saved ? &*m_saved : nullptr); }
    // A copy would restore the clip a second time.
    TClipScope(const TClipScope&) = delete;
    TClipScope& operator=(const TClipScope&) = delete;

private:
    CDC* m_dc;
    std::optional<CRgn> m_saved;
};

// The hook of a dashed extension points one step toward the staff.
int HookTowardStaff(int fine) { return fine > kMiddleLineFine ? fine - kStepFine : fine + kStepFine; }

// A null result tells DrawJump that the kind has no words here and is one of its glyphs, one of
// its short texts, or unknown.
const char* JumpWords(int kind) {
    switch (kind) {
        case 1: return "d.c. al coda";
        case 2: return "d.s. al coda";
        case 3: return "d.c. al fine";
        case 4: return "d.c. al segno";
        case 5: return "Fine";
        case 7: return "d.s. al fine";
        default: return nullptr;
    }
}

}  // namespace

// ---- beams

void CScorePainter::DrawBeamBar(int length, int rise, int x, int clipX0, int clipX1, int fine, bool small,
                                bool inner) {
    // The bar is computed over its full length and then cut to the clip range, so a part of a beam
    // keeps the slope and position of the whole. An empty clip range or a length below 1 draws
    // nothing.
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row || clipX0 >= clipX1 || length < 1) return;
    int t = small ? kSmallBeamThickness : kBeamThickness;
    if (inner) t /= 2;
    const int xs = Scale(x + m_runningX);
    const int xe = Scale(x + length + m_runningX);
    const int startTop = PitchToY(fine);
    // The rise is the pitch difference from start to end; a positive one makes the far end higher.
    const int endTop = PitchToY(fine + rise);
    int endBottom = PitchToY(fine + rise - t);
    int startBottom = PitchToY(fine - t);
    // The thinner end (in device units) grows by one unit downward.
    if (endBottom - endTop < startBottom - startTop) {
        ++endBottom;
    } else if (startBottom - startTop < endBottom - endTop) {
        ++startBottom;
    }
    int left = Scale(clipX0 + m_runningX);
    int right = Scale(clipX1 + m_runningX);
    // Inner bars are shortened by half a staff space at each side. Only the clip moves, so their
    // slope matches that of the full bars.
    if (inner) {
        left += row->space / 2;
        right -= row->space / 2;
    }
    // One spare unit above and below, so that the clip cuts the bar at its sides only.
    const int top = std::min({startTop, endTop, startBottom, endBottom}) - 1;
    const int bottom = std::max({startTop, endTop, startBottom, endBottom}) + 1;
    TClipScope clip(m_dc, {left, top, right, bottom});
    m_dc->Polygon({{xs, startTop}, {xe, endTop}, {xe, endBottom}, {xs, startBottom}});
}

// Stacks bars away from the given pitch, all with the same slope and clip. For two normal beams at
// pitch F, upward gives F + 187 and F + 562, downward gives F and F - 375.
void CScorePainter::DrawBeams(int count, int length, int rise, int x, int clipX0, int clipX1, int fine, bool upward,
                              bool small) {
    const int spacing = small ? kSmallBeamSpacing : kBeamSpacing;
    int at = upward ? fine + spacing / 2 : fine;
    for (int i = 0; i < count; ++i) {
        DrawBeamBar(length, rise, x, clipX0, clipX1, at, small, false);
        at += upward ? spacing : -spacing;
    }
}

void CScorePainter::DrawTremoloBars(int count, int length, int rise, int x, int clipX0, int clipX1, int fine,
                                    bool upward) {
    for (int i = 0; i < count; ++i) {
        // A bar hangs down from its pitch, so the upward case adds one thickness to rest the first
        // bar's lower edge on fine. Three upward bars at F start at F + 187, F + 562 and F + 937.
        // The first has full size; the later ones are inner bars, thinner and shorter.
        const int at = upward ? fine + kBeamThickness + i * kBeamSpacing : fine - i * kBeamSpacing;
        DrawBeamBar(length, rise, x, clipX0, clipX1, at, false, i > 0);
    }
}

// ---- spanners

void CScorePainter::DrawSlur(const TPoint points[4], int clipX0, int clipX1) {
    // The points are the control points of one Bezier curve, with x relative to m_runningX and y
    // as a fine pitch. The entire curve is drawn each time and the clip range selects the visible
    // part.
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    TPoint device[4];
    int top = INT32_MAX;
    int bottom = INT32_MIN;
    for (int i = 0; i < 4; ++i) {
        device[i] = {Scale(points[i].x + m_runningX), PitchToY(points[i].y)};
        top = std::min(top, device[i].y);
        bottom = std::max(bottom, device[i].y);
    }
    // A Bezier curve stays within the bounds of its control points, so their extremes plus 5 units
    // for the stroke enclose it.
    TClipScope clip(m_dc, {Scale(clipX0 + m_runningX), top - 5, Scale(clipX1 + m_runningX), bottom + 5});
    DrawBezierArc(m_dc, device, std::max(1, row->space / 6), true);
}

// Draws the wedge as one stroke from an open end to the tip and back. The two pitches give the
// open end's edges, and the tip lies midway between them.
void CScorePainter::DrawHairpin(int xStart, int clipX0, int clipX1, int xEnd, bool crescendo, int fineEdge,
                                int fineOther) {
    if (!m_dc) return;
    const int thin = std::max(1, Scale(91));
    const int y1 = PitchToY(fineEdge);
    const int y2 = PitchToY(fineOther);
    const int mid = (y1 + y2) / 2;
    // The second edge mirrors y1 about the middle instead of using y2, so that both arms spread
    // equally after rounding. With y1 = 10 and y2 = 15, mid is 12 and the other edge is 14.
    const int otherEdge = 2 * mid - y1;
    const TPenDesc& pen = m_dc->GetCurrentPen();
    // Only the width changes; colour and style come from the pen already selected.
    PushPen(pen.colour, thin, pen.style);
    {
        TClipScope clip(m_dc, {Scale(clipX0 + m_runningX), std::min(y1, y2) - thin - 1, Scale(clipX1 + m_runningX),
                               std::max(y1, y2) + thin + 1});
        // A crescendo opens at its right end, a diminuendo at its left. Swapping the x values is
        // all that tells them apart.
        const int open = Scale((crescendo ? xEnd : xStart) + m_runningX);
        const int closed = Scale((crescendo ? xStart : xEnd) + m_runningX);
        m_dc->MoveTo(open, otherEdge);
        m_dc->LineTo(closed, mid);
        m_dc->LineTo(open, y1);
    }
    PopPens(1);
}

// Draws a dashed line with a solid hook at its end. The ends are those of the entire spanner, so
// the hook shows only where the clip range reaches xEnd. The startOffset is already in drawing
// units and leaves room for a word.
void CScorePainter::DrawDashedExtension(int xStart, int clipX0, int clipX1, int xEnd, int fine, int fineHook,
                                        int startOffset) {
    if (!m_dc) return;
    const int y = PitchToY(fine);
    const int yh = PitchToY(fineHook);
    const int h = std::abs(yh - y) + 1;
    const int from = Scale(xStart + m_runningX) + startOffset;
    const int to = Scale(xEnd + m_runningX);
    // If the word's room uses up the whole length, the hook is left out too.
    if (from >= to) return;
    // The vertical limits hold for a hook in either direction. With y = 100, a hook at 110 gives h
    // = 11 and limits 89 to 121; a hook at 90 gives 89 to 101. The extra unit on the right keeps a
    // hook that stands on the clip edge, since a region excludes its right side.
    TClipScope clip(m_dc, {Scale(clipX0 + m_runningX), std::min(y - h, yh + h), Scale(clipX1 + m_runningX) + 1,
                           std::max(y - h, yh + h)});
    const TPenDesc pen = m_dc->GetCurrentPen();
    PushPen(pen.colour, pen.width, kPenDash);
    m_dc->MoveTo(from, y);
    m_dc->LineTo(to, y);
    PopPens(1);
    PushPen(pen.colour, pen.width, kPenSolid);
    // Continues from the point where the dashed line ended, as changing the pen does not move the
    // current position. No MoveTo may come between.
    m_dc->LineTo(to, yh);
    PopPens(1);
}

namespace {

// The shared frame of the spanner words: the dashed line in the hidden colour, then the word on
// the segment where the line begins.
template <class TDrawWord>
void DrawSpannerWord(CScorePainter& painter, int fine, int flags, bool dashed, int xLineStart, int clipX0,
                     int clipX1, int xLineEnd, TDrawWord drawWord) {
    if (!painter.GetDC()) return;
    const TPainterStaffRow* row = painter.GetCurrentRowRecord();
    // Without a current row the space is 0 and the dashed line starts with no room for the word.
    const int s = row ? row->space : 0;
    if (dashed) {
        painter.PushColor(painter.ComputeObjectColor(-1, flags | kColorHiddenFlag, 0));
        // The ten staff spaces at the start are kept free for the word.
        painter.DrawDashedExtension(xLineStart, clipX0, clipX1, xLineEnd, fine, HookTowardStaff(fine), 10 * s);
        painter.RestoreObjectColor(1);
    }
    // Each segment of a broken spanner has its own clip range, and only the one that begins at the
    // line's start shows the word. This test also applies when no dashed line is drawn.
    if (xLineStart != clipX0) return;
    // The fonts must be set for the current staff space before drawWord uses them.
    painter.PrepareFonts(painter.GetDC(), s, painter.GetReferenceSpace(), painter.GetZoom());
    drawWord();
}

}  // namespace

// Here x places the word, while xLineStart and xLineEnd place the line, so the two can be moved
// apart. The callback runs before DrawSpannerWord returns, which makes capturing by reference
// sound.
void CScorePainter::DrawCrescendoText(int x, int fine, bool crescendo, int flags, bool dashed, int xLineStart,
                                      int clipX0, int clipX1, int xLineEnd) {
    DrawSpannerWord(*this, fine, flags, dashed, xLineStart, clipX0, clipX1, xLineEnd,
                    [&] { DrawHairpinWord(Scale(x + m_runningX), PitchToY(fine), crescendo); });
}

// Follows the same path as DrawCrescendoText, with free text in place of the fixed word.
void CScorePainter::DrawCrescendoString(int x, int fine, const std::string& text, int flags, bool dashed,
                                        int xLineStart, int clipX0, int clipX1, int xLineEnd) {
    DrawSpannerWord(*this, fine, flags, dashed, xLineStart, clipX0, clipX1, xLineEnd,
                    [&] { DrawDynamicText(Scale(x + m_runningX), PitchToY(fine), text); });
}

void CScorePainter::DrawTempoChange(int x, int fine, int kind, int flags, bool dashed, int xLineStart, int clipX0,
                                    int clipX1, int xLineEnd) {
    DrawSpannerWord(*this, fine, flags, dashed, xLineStart, clipX0, clipX1, xLineEnd,
                    [&] { DrawTempoChangeWord(Scale(x + m_runningX), PitchToY(fine), kind); });
}

void CScorePainter::DrawTempoChangeString(int x, int fine, const std::string& text, int flags, bool dashed,
                                          int xLineStart, int clipX0, int clipX1, int xLineEnd) {
    DrawSpannerWord(*this, fine, flags, dashed, xLineStart, clipX0, clipX1, xLineEnd,
                    [&] { DrawTempoText(Scale(x + m_runningX), PitchToY(fine), text); });
}

// The caller states through first whether this segment carries the word; the clip range is not
// consulted as it is in DrawSpannerWord. The dashed line starts four staff spaces after xStart, in
// every segment.
void CScorePainter::DrawOctava(bool first, int xStart, int clipX0, int clipX1, int xEnd, bool above, int fine) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    if (first) {
        PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
        DrawOctavaWord(Scale(xStart + m_runningX), PitchToY(fine), above);
    }
    DrawDashedExtension(xStart, clipX0, clipX1, xEnd, fine, HookTowardStaff(fine), 4 * row->space);
}

// The wavy line begins two staff spaces after xStart to clear the sign at the start. It is
// measured from xStart in later segments as well, and the clip cuts off what lies outside.
void CScorePainter::DrawTrillLine(bool first, int xStart, int clipX0, int clipX1, int xEnd, int fine,
                                  int accidental) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    PrepareFonts(m_dc, s, m_referenceSpace, m_zoom);
    const int y = PitchToY(fine);
    const int xs = Scale(xStart + m_runningX);
    if (first) DrawTrillAccidentalGlyph(xs, y, accidental);
    // With xs = 100, the end at 200 and s = 10, the wave starts at 120 and is 80 long. A trill too
    // short for any wave still keeps its opening sign, which is drawn before this test.
    const int length = Scale(xEnd + m_runningX) - xs - 2 * s;
    if (length <= 0) return;
    TClipScope clip(m_dc, {Scale(clipX0 + m_runningX), y - s, Scale(clipX1 + m_runningX), y + s});
    DrawWavyLine(xs + 2 * s, y, length);
}

void CScorePainter::DrawGlissando(int x0, int fine0, int x1, int fine1, int clipX0, int clipX1) {
    if (!m_dc) return;
    const int ya = PitchToY(fine0);
    const int yb = PitchToY(fine1);
    // Takes the text colour for the line. If Scale(2) comes to 0, GDI still draws a line one pixel
    // wide.
    PushPen(m_dc->GetTextColor(), Scale(2), kPenSolid);
    {
        TClipScope clip(m_dc, {Scale(clipX0 + m_runningX), std::min(ya, yb) - 10, Scale(clipX1 + m_runningX),
                               std::max(ya, yb) + 10});
        m_dc->MoveTo(Scale(x0 + m_runningX), ya);
        m_dc->LineTo(Scale(x1 + m_runningX), yb);
    }
    PopPens(1);
}

void CScorePainter::DrawPedalBracket(int xStart, int clipX0, int clipX1, int xEnd, int fineA, int fineB) {
    if (!m_dc) return;
    const int ya = PitchToY(fineA);
    const int yb = PitchToY(fineB);
    const int xs = Scale(xStart + m_runningX);
    const int xe = Scale(xEnd + m_runningX);
    // The extra unit on each side keeps the upright hooks when they stand exactly on a clip edge.
    TClipScope clip(m_dc, {Scale(clipX0 + m_runningX) - 1, std::min(ya, yb) - 1, Scale(clipX1 + m_runningX) + 1,
                           std::max(ya, yb) + 1});
    // Hook down at the start, the stroke along level A, hook at the end.
    m_dc->MoveTo(xs, yb);
    m_dc->LineTo(xs, ya);
    m_dc->LineTo(xe, ya);
    m_dc->LineTo(xe, yb);
}

// Draws hook, line, notches and closing hook as one connected stroke in the current pen. The
// notches must be in ascending order, or the stroke doubles back on itself; an empty list gives a
// plain bracket.
void CScorePainter::DrawPedalLine(int xStart, int clipX0, int clipX1, int xEnd, int fineLine, int fineHook,
                                  const std::vector<int>& notches) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    const int yl = PitchToY(fineLine);
    const int yh = PitchToY(fineHook);
    TClipScope clip(m_dc, {Scale(clipX0 + m_runningX) - 1, std::min(yl, yh) - 1, Scale(clipX1 + m_runningX) + 1,
                           std::max(yl, yh) + 1});
    const int xs = Scale(xStart + m_runningX);
    m_dc->MoveTo(xs, yh);
    m_dc->LineTo(xs, yl);
    for (int notch : notches) {
        // Notch positions count from clipX0, not from xStart. Each is a V two staff spaces wide
        // that goes halfway to the hook level: with yl = 100, yh = 90, s = 5 and xn = 50, it runs
        // through (45, 100), (50, 95) and (55, 100).
        const int xn = Scale(clipX0 + notch + m_runningX);
        m_dc->LineTo(xn - s, yl);
        m_dc->LineTo(xn, (yl + yh) / 2);
        m_dc->LineTo(xn + s, yl);
    }
    const int xe = Scale(xEnd + m_runningX);
    m_dc->LineTo(xe, yl);
    m_dc->LineTo(xe, yh);
}

// Shapes 0 and 1 draw a bracket and shape 2 an arc; any other value leaves the number alone. The
// number is placed at the middle of the whole span, not of the clip range.
void CScorePainter::DrawTupletBracket(int xStart, int fineStart, int clipX0, int clipX1, int xEnd, int fineEnd,
                                      const std::string& text, int shape, bool small, bool numberInside) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return;
    const int s = row->space;
    const int xs = Scale(xStart + m_runningX);
    const int xe = Scale(xEnd + m_runningX);
    const int ys = PitchToY(fineStart);
    const int ye = PitchToY(fineEnd);
    // Height of the hooks: one staff space in drawing units, halved for small tuplets.
    int v = ys - PitchToY(fineStart + kSpaceFine);
    if (small) v /= 2;
    // Decided by the start pitch alone, so a sloping bracket does not change sides along its
    // length.
    const bool below = fineStart < kMiddleLineFine;
    {
        // The huge vertical limits leave the height unclipped; only the sides are cut.
        TClipScope clip(m_dc, {Scale(clipX0 + m_runningX), -0x3FFFFFFF, Scale(clipX1 + m_runningX) + 1, 0x3FFFFFFF});
        if (shape == 0 || shape == 1) {
            const int d = Scale(45);
            const int hs = below ? ys - v : ys + v;
            const int he = below ? ye - v : ye + v;
            // The bracket is a filled outline: along the outer edge, then back d units further in.
            // Above the staff, with xs = 100, xe = 200, ys = ye = 50, v = 10 and d = 2, it goes
            // (100, 60), (100, 50), (200, 50), (200, 60), then returns through (198, 60), (198,
            // 52), (102, 52) and (102, 60).
            m_dc->Polygon({{xs, hs},
                           {xs, ys},
                           {xe, ye},
                           {xe, he},
                           {xe - d, he},
                           {xe - d, ye + d},
                           {xs + d, ys + d},
                           {xs + d, hs}});
        } else if (shape == 2) {
            const int q = (xe - xs) / 4;
            // The arc bulges away from the staff, downward below it and upward above it. Its inner
            // control points sit a quarter of the way in from each end.
            const int lift = below ? s : -s;
            const TPoint arc[4] = {{xs, ys}, {xs + q, ys + lift}, {xe - q, ye + lift}, {xe, ye}};
            DrawBezierArc(m_dc, arc, std::max(1, s / 5), true);
        }
    }
    // The clip has ended by now, so a number near a segment's edge is not cut.
    PrepareFonts(m_dc, small ? s / 2 : s, m_referenceSpace, m_zoom);
    const int cx = (xs + xe) / 2;
    const int m = (ys + ye) / 2;
    // The arc needs a full staff space because it bulges; a straight bracket needs only half.
    const int a = shape == 2 ? s : s / 2;
    // Inside means on the staff's side of the line: above it for a tuplet below the staff, under
    // it for one above. Text above the line is placed by its baseline and text under it by its
    // top, so it grows away from the line in both cases.
    if (numberInside && below) {
        DrawAligned({cx, m - s / 2, kFontTuplet, text}, kBaselineCentre);
    } else if (numberInside || below) {
        DrawAligned({cx, m + a, kFontTuplet, text}, kTopCentre);
    } else {
        DrawAligned({cx, m - a, kFontTuplet, text}, kBaselineCentre);
    }
}

// PitchToY works on the current staff, so each end's pitch is converted with its own staff
// selected. The line can therefore span two staves.
void CScorePainter::DrawArpeggio(int x, const CLayoutStaff* staffTop, int fineTop, const CLayoutStaff* staffBottom,
                                 int fineBottom, int kind) {
    if (!m_dc) return;
    const CLayoutStaff* entry = m_currentStaff;
    SetCurrentStaff(staffTop);
    const int yTop = PitchToY(fineTop);
    // The fonts take their size from the top staff, even though the line is drawn with the bottom
    // staff current.
    if (const TPainterStaffRow* row = GetCurrentRowRecord()) PrepareFonts(m_dc, row->space, m_referenceSpace, m_zoom);
    SetCurrentStaff(staffBottom);
    const int yBottom = PitchToY(fineBottom);
    DrawArpeggioLine(Scale(x + m_runningX), yTop, yBottom, kind != 0);
    // Later drawing relies on the current staff, so the caller's staff is put back. The early
    // return comes before the first switch and needs no restoring.
    SetCurrentStaff(entry);
}

// ---- measure symbols

namespace {

// Fonts at the current staff space, then the drawing at (X, y of the fine pitch).
template <class TDraw>
void AtSymbol(CScorePainter& painter, int x, int fine, TDraw draw, int sizeNumerator = 1, int sizeDenominator = 1) {
    // Without a device or a current row the symbol is skipped, as its size depends on the row's
    // staff space.
    const TPainterStaffRow* row = painter.GetCurrentRowRecord();
    if (!painter.GetDC() || !row) return;
    // Multiplying before dividing keeps the fraction in whole numbers: a space of 10 at 3/4 gives
    // 7. The callback still receives the full space, not the reduced one.
    painter.PrepareFonts(painter.GetDC(), row->space * sizeNumerator / sizeDenominator, painter.GetReferenceSpace(),
                         painter.GetZoom());
    draw(painter.Scale(x + painter.GetRunningX()), painter.PitchToY(fine), row->space);
}

}  // namespace

void CScorePainter::DrawDynamic(int x, int fine, int kind) {
    AtSymbol(*this, x, fine, [&](int px, int py, int) { DrawDynamicWord(px, py, kind); });
}

void CScorePainter::DrawDynamicString(int x, int fine, const std::string& text) {
    AtSymbol(*this, x, fine, [&](int px, int py, int) { DrawDynamicText(px, py, text); });
}

void CScorePainter::DrawTempoSymbol(int x, int fine, int kind) {
    AtSymbol(*this, x, fine, [&](int px, int py, int) { DrawTempoWord(px, py, kind); });
}

void CScorePainter::DrawTempoSymbolText(int x, int fine, const std::string& text) {
    AtSymbol(*this, x, fine, [&](int px, int py, int) { DrawTempoText(px, py, text); });
}

void CScorePainter::DrawMetronomeMark(int x, int fine, int beatUnit, int dots, int beatsPerMinute) {
    // Set at three quarters of the normal symbol size.
    AtSymbol(
        *this, x, fine, [&](int px, int py, int) { DrawTempoMark(px, py, beatUnit, dots, beatsPerMinute); }, 3, 4);
}

void CScorePainter::DrawExpression(int x, int fine, const std::string& text) {
    AtSymbol(*this, x, fine, [&](int px, int py, int) { DrawExpressionText(px, py, text); });
}

void CScorePainter::DrawBreath(int x, int fine) {
    AtSymbol(*this, x, fine, [&](int px, int py, int) { DrawBreathGlyph(px, py); });
}

void CScorePainter::DrawPedal(int x, int fine, int kind) {
    AtSymbol(*this, x, fine, [&](int px, int py, int) { DrawPedalGlyph(px, py, kind); });
}

void CScorePainter::DrawRehearsal(int x, int fine, int number) {
    // The m_rehearsalLetters setting is read at drawing time, so changing it needs no change to
    // the stored numbers.
    AtSymbol(*this, x, fine, [&](int px, int py, int) { DrawRehearsalGlyph(px, py, number, m_rehearsalLetters); });
}

void CScorePainter::DrawJump(int x, int fine, int kind) {
    AtSymbol(*this, x, fine, [&](int px, int py, int s) {
        // Kinds with words are settled first, then the glyphs and short texts by number. A kind
        // with no branch, such as 0 or 10, draws nothing.
        if (const char* words = JumpWords(kind)) {
            DrawTextRight({px + s, py, kFontJump, words});
        } else if (kind == 6) {
            DrawSegnoGlyph(px, py);
        } else if (kind == 8) {
            DrawCodaGlyph(px, py);
        } else if (kind == 9) {
            DrawToCoda(px, py);
        } else if (kind == 11 || kind == 12) {
            DrawTextCentered({px, py, kFontJump, kind == 11 ? "D.C." : "D.S."});
        }
    });
}

// The block brings its own styles, so no staff fonts are prepared and no current row is tested
// here. The x is the left edge of the text.
void CScorePainter::DrawTextBlock(int x, int fine, const TTextBlock& text) {
    if (!m_dc || !m_textStyles) return;
    CTextDataDrawer drawer(m_dc, text, *m_textStyles, m_zoom, false);
    drawer.DrawAll(Scale(x + m_runningX), PitchToY(fine));
}

void CScorePainter::DrawGuitarChord(int x, int fine, int scale, CGuitarChordChunkDrawer& drawer, int flags,
                                    int displayMode) {
    if (!m_dc) return;
    const COLORREF colour = ComputeObjectColor(-1, flags, 0);
    drawer.Draw(m_dc, this, Scale(x + m_runningX), PitchToY(fine), scale, m_zoom, nullptr, nullptr, colour, colour,
                flags, displayMode);
}

// ---- lyrics

namespace {

// A block of text style 1, as the lyrics use it (the drawer keeps a reference to it); a table
// without the style falls back to the drawer's default.
TTextBlock LyricBlock(const std::string& text) { return TTextBlock{{text}, kLyricStyle}; }

}  // namespace

// Gives the y shared by DrawLyric and DrawLyricFill. The line height comes from a block measured
// here and not from the syllable, so that all syllables of a verse line up. Without a device or
// styles it falls back to the plain pitch position.
int CScorePainter::GetLyricY(int fine, int verse, int verseCount) {
    if (!m_dc || !m_textStyles) return PitchToY(fine);
    const TTextBlock empty = LyricBlock("");
    CTextDataDrawer drawer(m_dc, empty, *m_textStyles, m_zoom, false);
    const double h = drawer.GetTotalHeight();
    // Verses are one line height apart, and the group moves up by an eighth of a line for each
    // verse. With h = 16, two verses and verse = 1, y is the pitch position - 4 + 16. The sum
    // stays in floating point until the end, so rounding does not build up from verse to verse.
    return static_cast<int>(PitchToYExact(fine) - verseCount * h / 8 + verse * h);
}

void CScorePainter::DrawLyric(int x, int fine, int verse, int verseCount, const std::string& text) {
    if (!m_dc || !m_textStyles) return;
    // Monochrome drawing, or a table too short to hold the lyric style, gives black.
    const COLORREF colour =
        m_monochrome || m_textStyles->GetStyleCount() <= kLyricStyle ? 0 : m_textStyles->GetStyleColour(kLyricStyle);
    PushTextColor(colour);
    const TTextBlock block = LyricBlock(text);
    // Centred on its anchor, under the notes.
    CTextDataDrawer drawer(m_dc, block, *m_textStyles, m_zoom, true);
    drawer.DrawAll(Scale(x + m_runningX), GetLyricY(fine, verse, verseCount));
    PopTextColors(1);
}

// Fills the range from x0 to x1 with repeated copies of the text, on the same line as the verse's
// syllables.
void CScorePainter::DrawLyricFill(int x0, int x1, int fine, int verse, int verseCount, const std::string& text,
                                  bool snap) {
    if (!m_dc || !m_textStyles) return;
    const TTextBlock once = LyricBlock(text);
    CTextDataDrawer measure(m_dc, once, *m_textStyles, m_zoom, false);
    const int t = measure.GetLineWidth(0);
    // A text of no width cannot fill anything.
    if (t <= 0) return;
    int from = Scale(x0 + m_runningX);
    int to = Scale(x1 + m_runningX);
    if (snap) {
        // Snapping moves both ends inward to multiples of the text width, so that separate fills
        // share one grid. With t = 10, 23 becomes 30 and 58 becomes 50. The double remainder
        // handles negative positions: for -3 it gives 7, and from moves up to 0.
        const int over = ((from % t) + t) % t;
        if (over != 0) from += t - over;
        to -= ((to % t) + t) % t;
    }
    const int n = (to - from) / t;
    // Snapping can turn a short range around: 23 to 28 becomes 30 to 20. The difference is tested
    // as well as n, because a small negative difference divides to 0.
    if (to - from < 0 || n < 0) return;
    std::string filled;
    // Adds n + 1 copies, so a range shorter than one text still gets one, and the last copy can
    // extend past the end. A range of 35 with t = 10 gives n = 3 and four copies.
    for (int i = 0; i <= n; ++i) filled += text;
    const COLORREF colour =
        m_monochrome || m_textStyles->GetStyleCount() <= kLyricStyle ? 0 : m_textStyles->GetStyleColour(kLyricStyle);
    PushTextColor(colour);
    const TTextBlock block = LyricBlock(filled);
    CTextDataDrawer drawer(m_dc, block, *m_textStyles, m_zoom, false);
    drawer.DrawAll(from, GetLyricY(fine, verse, verseCount));
    PopTextColors(1);
}
