// The painter's drawing of pages, systems and the editor's marks.
#include <algorithm>
#include <string>

#include "painting/ScorePainter.h"
#include "layout/TextDataDrawer.h"
#include "layout/TextStyleTable.h"
#include "platform/gdi/MonoBitmap.h"

namespace {

// These three are indexes into m_colours, so they must keep step with the order of that table.
constexpr int kImagePageEntry = 13;
constexpr int kMarginFrameEntry = 16;
constexpr int kEditorMarkEntry = 10;
constexpr COLORREF kShadowColour = 0x888888;
constexpr COLORREF kVelocityColour = 0x00AA00;
// COLORREF holds red in its low byte, so this value is an orange and not a blue.
constexpr COLORREF kTempoCurveColour = 0x0080FF;
constexpr int kEditorPenWidth = 3;
// A fine pitch, not a coordinate: PitchToY turns it into the lower end of the velocity markers.
constexpr int kVelocityFloor = 0x7FF900;
constexpr int kHeaderStyle = 2;
constexpr int kRightHeaderStyle = 3;
constexpr int kPartNameStyle = 4;
constexpr int kPageNumberFontSize = 1000;
constexpr int kBracketHookFontSize = 914;
constexpr int kBraceWidth = 1524;
constexpr uint32_t kBaselineLeft = kTextAlignBaseline | kTextAlignLeft;
constexpr uint32_t kBaselineRight = kTextAlignBaseline | kTextAlignRight;
constexpr uint32_t kBaselineCentre = kTextAlignBaseline | kTextAlignCenter;

// A style index past the end of the table gives 0, which is black. Only the upper bound is tested,
// so the index must not be negative.
COLORREF StyleColour(const ITextStyleTable& styles, int style) {
    return style < styles.GetStyleCount() ? styles.GetStyleColour(style) : 0;
}

}  // namespace

// ---- pages and systems

void CScorePainter::DrawPageFrame(int page, bool imagePage) {
    if (!m_dc || page < 0 || page >= static_cast<int>(m_pages.size())) return;
    // The two page header methods take their page from m_currentPage, so the frame of a page has
    // to be drawn before its headers. A rejected page number leaves the old value in place.
    m_currentPage = page;
    const TRect r = GetPageRect(page);
    const COLORREF fill = imagePage ? m_colours[kImagePageEntry] : ComputeObjectColor(-1, kColorPageBackground, 0);
    // GDI draws a pen of width 0 one pixel wide at any zoom, so the page border does not thicken.
    PushPen(0, 0, kPenSolid);
    PushBrush(fill);
    m_dc->Rectangle(r);
    PopBrushes(1);
    PopPens(1);
    // The added 1 keeps a shadow visible when the scaled gap is 0. With a scaled gap of 4, g is 5:
    // the lower strip is 5 high and starts 5 right of the page's left edge, and the right strip
    // starts 5 below its top. The strips overlap in the corner, which does no harm as they share
    // one colour.
    const int g = 1 + Scale(m_pageGap);
    PushColor(kShadowColour);
    m_dc->Rectangle({r.left + g, r.bottom, r.right + g, r.bottom + g});
    m_dc->Rectangle({r.right, r.top + g, r.right + g, r.bottom + g});
    RestoreObjectColor(1);
}

// Puts the bitmap's pixel (0, 0) at the page's top left corner, one pixel to one unit, without
// scaling it to the page. Unset pixels are left alone, so the fill from DrawPageFrame shows
// through and the frame must come first.
void CScorePainter::DrawPageImage(int page, const CMonoBitmap& bitmap, const TRect& clip) {
    if (!m_dc || page < 0 || page >= static_cast<int>(m_pages.size())) return;
    const TRect r = GetPageRect(page);
    const int left = std::max(r.left, clip.left);
    const int top = std::max(r.top, clip.top);
    // The area drawn is the overlap of page, clip and bitmap, which also keeps the GetPixel calls
    // below inside the bitmap. With the page at 100 and a bitmap 50 wide, the right limit is at
    // most 150.
    const int right = std::min({r.right, clip.right, r.left + bitmap.GetWidth()});
    const int bottom = std::min({r.bottom, clip.bottom, r.top + bitmap.GetHeight()});
    if (right <= left || bottom <= top) return;
    for (int y = top; y < bottom; ++y) {
        int x = left;
        while (x < right) {
            while (x < right && !bitmap.GetPixel(x - r.left, y - r.top)) ++x;
            // Set pixels are joined into horizontal runs, one fill for each run. A row 0 1 1 0 1
            // gives the runs [1, 3) and [4, 5). If only unset pixels remain, start equals right
            // and nothing is filled.
            const int start = x;
            while (x < right && bitmap.GetPixel(x - r.left, y - r.top)) ++x;
            if (x > start) m_dc->FillSolidRect({start, y, x, y + 1}, 0);
        }
    }
}

// The four distances are insets from the page edges in unscaled units. They are applied before
// Scale, so each side is rounded once.
void CScorePainter::DrawMarginFrame(int page, int top, int bottom, int left, int right) {
    if (!m_dc || page < 0 || page >= static_cast<int>(m_pages.size())) return;
    const TPainterPage& p = m_pages[size_t(page)];
    const int l = Scale(p.left + left);
    const int t = Scale(p.top + top);
    const int rr = Scale(p.right - right);
    const int b = Scale(p.bottom - bottom);
    PushColor(m_colours[kMarginFrameEntry]);
    m_dc->MoveTo(l, t);
    m_dc->LineTo(rr, t);
    m_dc->LineTo(rr, b);
    m_dc->LineTo(l, b);
    // GDI's LineTo leaves out its end point, but each corner is the start of another segment, so
    // the closed loop has no gaps.
    m_dc->LineTo(l, t);
    RestoreObjectColor(1);
}

// The sign of alignment picks the side: negative for left, positive for right, zero for the middle
// between the two margins. The offset is measured inward from the chosen page edge, down from the
// top or up from the bottom.
void CScorePainter::DrawPageNumber(int page, bool atTop, int offset, int leftMargin, int rightMargin, int alignment,
                                   int number) {
    if (!m_dc || page < 0 || page >= static_cast<int>(m_pages.size())) return;
    const TPainterPage& p = m_pages[size_t(page)];
    const int size = Scale(kPageNumberFontSize);
    PrepareFonts(m_dc, size, size, m_zoom);
    const std::string text = std::to_string(number);
    const int y = Scale(atTop ? p.top + offset : p.bottom - offset);
    const int left = Scale(p.left + leftMargin);
    const int right = Scale(p.right - rightMargin);
    PushTextColor(m_defaultColour);
    if (alignment < 0) {
        DrawAligned({left, y, kFontPageNumber, text}, kBaselineLeft);
    } else if (alignment > 0) {
        DrawAligned({right, y, kFontPageNumber, text}, kBaselineRight);
    } else {
        DrawAligned({(left + right) / 2, y, kFontPageNumber, text}, kBaselineCentre);
    }
    PopTextColors(1);
}

// The y is relative to the top margin and marks the bottom of the text: the block's height is
// subtracted, so a taller header grows upward. The text is centred on the full page width,
// whatever the side margins are.
void CScorePainter::DrawPageHeaderCentered(int y, const std::string& text) {
    if (!m_dc || !m_textStyles || m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size())) return;
    const TPainterPage& p = m_pages[size_t(m_currentPage)];
    // The drawer keeps a reference to the block, so the block is a named local that outlives it.
    const TTextBlock block{{text}, kHeaderStyle};
    CTextDataDrawer drawer(m_dc, block, *m_textStyles, m_zoom, true);
    PushTextColor(StyleColour(*m_textStyles, kHeaderStyle));
    drawer.DrawAll(Scale((p.left + p.right) / 2), Scale(y + p.top + p.topMargin) - drawer.GetTotalHeight());
    PopTextColors(1);
}

void CScorePainter::DrawPageHeaderRight(int y, const std::string& text) {
    if (!m_dc || !m_textStyles || m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size())) return;
    const TPainterPage& p = m_pages[size_t(m_currentPage)];
    const TTextBlock block{{text}, kRightHeaderStyle};
    CTextDataDrawer drawer(m_dc, block, *m_textStyles, m_zoom, false);
    PushTextColor(StyleColour(*m_textStyles, kRightHeaderStyle));
    // The drawer gets a left edge here, so the widest line is subtracted from the margin position
    // to make that line end at the right margin.
    drawer.DrawAll(Scale(p.right - p.rightMargin) - drawer.GetMaxLineWidth(),
                   Scale(y + p.top + p.topMargin) - drawer.GetTotalHeight());
    PopTextColors(1);
}

void CScorePainter::DrawBracket(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff) {
    const TPainterStaffRow* top = nullptr;
    const TPainterStaffRow* bottom = nullptr;
    int page = 0;
    if (!m_dc || !RowsOf(firstStaff, lastStaff, top, bottom, page)) return;
    // A row's x is still unscaled, while its y values are already in drawing coordinates and must
    // not be scaled again.
    DrawBracketBar(Scale(top->x), top->y, bottom->BottomLineY());
}

void CScorePainter::DrawBracketBar(int x, int top, int bottom) {
    if (!m_dc) return;
    // At least 1, so that the bar does not vanish at a small zoom. With b = 4 and x = 100 the bar
    // covers 88 to 92, leaving a gap of two bar widths before the staves.
    const int b = std::max(1, Scale(274));
    PushColor(ComputeObjectColor(-1, kColorFull, m_defaultColour));
    m_dc->Rectangle({x - 3 * b, top, x - 2 * b, bottom});
    const int size = Scale(kBracketHookFontSize);
    PrepareFonts(m_dc, size, m_referenceSpace, m_zoom);
    DrawBracketHookGlyph(true, x - 3 * b, top);
    DrawBracketHookGlyph(false, x - 3 * b, bottom);
    RestoreObjectColor(1);
}

void CScorePainter::DrawBrace(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff, bool shifted) {
    const TPainterStaffRow* top = nullptr;
    const TPainterStaffRow* bottom = nullptr;
    int page = 0;
    if (!m_dc || !RowsOf(firstStaff, lastStaff, top, bottom, page)) return;
    const int b = std::max(1, Scale(274));
    // The shift clears a bracket on the same staves: DrawBracketBar reaches three units of b to
    // the left, and the brace moves by four.
    DrawBraceGlyph(Scale(top->x) - (shifted ? 4 * b : 0), top->y, bottom->BottomLineY());
}

void CScorePainter::DrawBraceGlyph(int x, int yTop, int yBottom) {
    if (!m_dc) return;
    TLogFont lf;
    // A negative height asks GDI for character height rather than cell height. This first guess is
    // 10/9 of the span, rounded: a span of 90 gives (900 + 4) / 9 = 100. The long long keeps the
    // product from overflowing.
    lf.height = -static_cast<int>((static_cast<long long>(yBottom - yTop) * 10 + 4) / 9);
    lf.width = Scale(kBraceWidth);
    lf.SetFaceName("Times New Roman");
    CFont font;
    font.CreateFontIndirect(lf);
    const CFont previous = m_dc->SelectObject(font);
    const int mode = m_dc->SetBkMode(kBkTransparent);
    const uint32_t align = m_dc->SetTextAlign(kBaselineRight);
    TTextMetrics metrics;
    m_dc->GetTextMetrics(metrics);
    // Used as it stands if the glyph's metrics cannot be had.
    int baseline = yTop + metrics.ascent;
    // The brace's ink, not its cell, runs from the top line of the first staff to the bottom line
    // of the last one: the font is sized and placed by the glyph's own box.
    TGlyphMetrics glyph;
    const int span = yBottom - yTop;
    if (span > 0 && m_dc->GetGlyphMetrics('{', glyph) && glyph.blackBoxY > 1) {
        // Scales the height by the ratio of wanted to measured ink, rounding to nearest. With
        // height 100, span 90 and ink 80 it becomes (9000 + 40) / 80 = 113. The test above rules
        // out a division by zero.
        lf.height = -static_cast<int>((static_cast<long long>(-lf.height) * span + glyph.blackBoxY / 2) /
                                      glyph.blackBoxY);
        CFont sized;
        sized.CreateFontIndirect(lf);
        m_dc->SelectObject(sized);
        // The glyph origin's y is the distance from the baseline up to the top of the ink, so this
        // baseline puts the ink's top at yTop.
        if (m_dc->GetGlyphMetrics('{', glyph)) baseline = yTop + glyph.glyphOrigin.y;
    }
    m_dc->TextOut(x, baseline, "{");
    m_dc->SetTextAlign(align);
    m_dc->SetBkMode(mode);
    m_dc->SelectObject(previous);
}

// A null lastStaff means a name for one staff; otherwise the name is centred vertically between
// the top line of the first staff and the bottom line of the last.
void CScorePainter::DrawPartName(const CLayoutStaff* staff, const std::string& text, int xOffset, bool small,
                                 const CLayoutStaff* lastStaff) {
    const TPainterStaffRow* row = nullptr;
    const TPainterStaffRow* bottom = nullptr;
    int page = 0;
    if (!m_dc || !m_textStyles || !RowsOf(staff, lastStaff != nullptr ? lastStaff : staff, row, bottom, page)) return;
    const TPainterPage& p = m_pages[size_t(page)];
    const TTextBlock block{{text}, kPartNameStyle};
    CTextDataDrawer drawer(m_dc, block, *m_textStyles, small ? m_zoom * 0.75 : m_zoom, false);
    // The name stays in the room left of the staves: never over the clef or the brace.
    const int limit = Scale(row->x) - Scale(kBraceWidth);
    // The smaller value wins, so a long name moves left of its offset instead of running into the
    // staves. With an offset at 50, a limit of 200 and a width of 180, x is 20.
    const int x = std::min(Scale(p.left + xOffset), limit - drawer.GetMaxLineWidth());
    PushTextColor(StyleColour(*m_textStyles, kPartNameStyle));
    drawer.DrawAll(x, (row->y + bottom->BottomLineY()) / 2 - drawer.GetTotalHeight() / 2);
    PopTextColors(1);
}

void CScorePainter::DrawStaffRangeTint(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff) {
    const TPainterStaffRow* top = nullptr;
    const TPainterStaffRow* bottom = nullptr;
    int page = 0;
    if (!m_dc || !RowsOf(firstStaff, lastStaff, top, bottom, page)) return;
    const TPainterPage& p = m_pages[size_t(page)];
    PushColor(GetTintColor());
    // The 10 is inset in page units before scaling, whereas spaceAbove and spaceBelow are added to
    // y values as they are.
    m_dc->Rectangle({Scale(p.left + 10), top->y - top->spaceAbove, Scale(p.right - 10),
                     bottom->BottomLineY() + bottom->spaceBelow});
    RestoreObjectColor(1);
}

void CScorePainter::DrawStaffSpacingGuides(const CLayoutStaff* firstStaff, const CLayoutStaff* lastStaff) {
    const auto first = m_staffMap.find(firstStaff);
    const auto last = m_staffMap.find(lastStaff);
    const TPainterStaffRow* top = nullptr;
    const TPainterStaffRow* bottom = nullptr;
    int page = 0;
    if (!m_dc || !RowsOf(firstStaff, lastStaff, top, bottom, page)) return;
    // The second part of the map value is an index that counts within the first part, so the loop
    // works only when both staves share that first part.
    if (first->second.first != last->second.first) return;
    const TPainterPage& p = m_pages[size_t(page)];
    const int left = Scale(p.left + 10);
    const int right = Scale(p.right - 10);
    PushColor(m_colours[kEditorMarkEntry]);
    for (int index = first->second.second; index <= last->second.second; ++index) {
        const TPainterStaffRow* row = RowAt(first->second.first, index);
        if (!row) break;
        const int below = row->BottomLineY() + row->spaceBelow;
        const int above = row->y - row->spaceAbove;
        // Both guides are 2 units thick at any zoom and extend downward from their position.
        m_dc->Rectangle({left, below, right, below + 2});
        m_dc->Rectangle({left, above, right, above + 2});
    }
    RestoreObjectColor(1);
}

// ---- editor marks

void CScorePainter::DrawVelocityMarker(int x, int fine) {
    if (!m_dc) return;
    // The x is relative to m_runningX; the two are added before scaling so that the sum is rounded
    // once.
    const int px = Scale(x + m_runningX);
    PushPen(kVelocityColour, kEditorPenWidth, kPenSolid);
    m_dc->MoveTo(px, PitchToY(fine));
    m_dc->LineTo(px, PitchToY(kVelocityFloor));
    PopPens(1);
}

// Horizontal piece of a stepped curve, at one pitch; DrawTempoCurveLineV draws the upright pieces
// in the same pen.
void CScorePainter::DrawTempoCurveLineH(int x0, int x1, int fine) {
    if (!m_dc) return;
    const int y = PitchToY(fine);
    PushPen(kTempoCurveColour, kEditorPenWidth, kPenSolid);
    m_dc->MoveTo(Scale(x0 + m_runningX), y);
    m_dc->LineTo(Scale(x1 + m_runningX), y);
    PopPens(1);
}

void CScorePainter::DrawTempoCurveLineV(int x, int fine0, int fine1) {
    if (!m_dc) return;
    const int px = Scale(x + m_runningX);
    PushPen(kTempoCurveColour, kEditorPenWidth, kPenSolid);
    m_dc->MoveTo(px, PitchToY(fine0));
    m_dc->LineTo(px, PitchToY(fine1));
    PopPens(1);
}

// Returns the box of the triangle it draws, or a default rectangle if there is no device or
// current row. Here x is taken as a drawing coordinate, while dy is scaled.
TRect CScorePainter::DrawStaffHandle(int x, int dy) {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    if (!m_dc || !row) return {};
    const int y = row->y + Scale(dy);
    PushPen(ComputeObjectColor(-1, kColorFull, m_defaultColour), 0, kPenSolid);
    PushBrush(m_colours[kEditorMarkEntry]);
    // The size is fixed, whatever the zoom. With x = 50 and y = 100 the corners are (40, 93), (47,
    // 100) and (40, 107), so the tip points right, toward x.
    m_dc->Polygon({{x - 10, y - 7}, {x - 3, y}, {x - 10, y + 7}});
    PopBrushes(1);
    PopPens(1);
    return {x - 10, y - 7, x - 3, y + 7};
}
