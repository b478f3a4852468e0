/*
 * Keeps the state a score is painted with: the colour table read from preferences, the ending
 * walks' memo, the clip, and stacks of the pens, brushes, text colours and raster modes that were
 * replaced. BeginPaint attaches the device context and reloads the colours, drawing code brackets
 * its work with matching pushes and pops, and EndPaint lets the context go. Without a context,
 * pushes and clip changes do nothing. Pops must come before EndPaint, because afterwards they only
 * empty the stacks and reselect nothing.
 */
#include "painting/ScorePainter.h"

#include <algorithm>
#include <cmath>

#include "layout/PreferenceReads.h"

namespace {

constexpr int kBackgroundEntry = 12;

// Preference ids of the colour table and their defaults (0x00BBGGRR).
constexpr int32_t kDefaultColourPreference = 1552;
constexpr COLORREF kDefaultColourDefault = 0x000000;
// Parallel to kColourDefaults, and the ids are not in numeric order (entry 11 is 1567, entry 12 is
// 1566). ComputeObjectColor relies on the positions: 0-3 voices, 4 hidden, 5-8 hidden by voice, 9
// selected, 10 highlighted, 11 highlighted event, 12 background.
constexpr int32_t kColourPreferences[CScorePainter::kColourCount] = {
    1554, 1555, 1556, 1557, 1558, 1559, 1560, 1562, 1563, 1564, 1565, 1567, 1566, 1561, 1553, 1568, 1569};
constexpr COLORREF kColourDefaults[CScorePainter::kColourCount] = {
    0x000000, 0x0000CC, 0x00CC00, 0xCC0000, 0x999999, 0x999999, 0x9999FF, 0x99FF99, 0xFF9999,
    0x408080, 0x00FFFF, 0xFFD639, 0xFFFFFF, 0xC0FFFF, 0xFFAAFF, 0xF9EDD7, 0x808080};

// Mixes each byte separately. The weights have to add up to the divisor, or to the power of two
// shifted by; a larger sum could pass 255 and wrap at the mask.
COLORREF MixBytes(COLORREF a, COLORREF b, int weightA, int weightB, int shiftOrDivide, bool shift) {
    COLORREF out = 0;
    for (int i = 0; i < 4; ++i) {
        const int va = (a >> (8 * i)) & 0xFF, vb = (b >> (8 * i)) & 0xFF;
        const int sum = va * weightA + vb * weightB;
        const int v = shift ? (sum >> shiftOrDivide) : sum / shiftOrDivide;
        out |= COLORREF(v & 0xFF) << (8 * i);
    }
    return out;
}

}  // namespace

CScorePainter::CScorePainter(const ITextStyleTable* textStyles) : m_textStyles(textStyles) {
    std::copy(std::begin(kColourDefaults), std::end(kColourDefaults), m_colours);
}

CScorePainter::~CScorePainter() = default;

// ---- registration

void CScorePainter::ResetLayout(int arrangement) {
    m_endingWalks.Clear();
    CPageGeometry::ResetLayout(arrangement);
}

// ---- painting state

void CScorePainter::BeginPaint(CDC* dc, bool monochrome, bool printing) {
    m_dc = dc;
    m_defaultColour = PreferenceDword(m_program, kDefaultColourPreference, kDefaultColourDefault);
    for (int i = 0; i < kColourCount; ++i)
        m_colours[i] = PreferenceDword(m_program, kColourPreferences[i], kColourDefaults[i]);
    m_monochrome = monochrome;
    // On screen the score may have changed since the last paint; a print job draws one score.
    if (!printing) m_endingWalks.Clear();
    m_printing = printing;
    // At a small zoom the scaled width can reach 0, so one device unit is the floor.
    m_stemWidth = std::max(1, Scale(60));
    ReleaseFonts();
}

void CScorePainter::EndPaint() {
    // A print job keeps the memo for its next page.
    if (!m_printing) m_endingWalks.Clear();
    m_dc = nullptr;
    DetachFontDC();
}

// Hides the font cache's method of the same name, so the base has to be called explicitly to learn
// the document too.
void CScorePainter::SetDocument(const IPropertiesOwner* document) {
    m_document = document;
    CPainterFontCache::SetDocument(document);
}

// Gives 0 when there is no current row, so check before dividing by it.
int CScorePainter::GetStaffSpace() const {
    const TPainterStaffRow* row = GetCurrentRowRecord();
    return row ? row->space : 0;
}

// ---- colours

COLORREF CScorePainter::ComputeObjectColor(int voice, int flags, COLORREF colour) const {
    // The order is the precedence: black beats everything, then background, highlighted event,
    // highlighted, selected and hidden. A voice outside 0-3 falls back to the plain hidden or
    // default colour.
    if (flags & kColorBlack) return 0;
    const bool voiceColoured = voice != -1 && m_voiceColours;
    if (flags & kColorPageBackground)
        colour = m_colours[kBackgroundEntry];
    else if (flags & kColorHighlightedEvent)
        colour = m_colours[11];
    else if (flags & kColorHighlighted)
        colour = m_colours[10];
    else if (flags & kColorSelected)
        colour = m_colours[9];
    else if (flags & kColorHidden)
        colour = voiceColoured && voice >= 0 && voice < 4 ? m_colours[5 + voice] : m_colours[4];
    else if (!(flags & kColorKeep))
        colour = voiceColoured && voice >= 0 && voice < 4 ? m_colours[voice] : m_defaultColour;
    if (flags & (kColorSelected | kColorHighlighted | kColorFull | kColorPageBackground)) return colour;
    // One part colour to two parts background: black on white gives (0 + 2 * 255) / 3 = 170, so
    // 0xAAAAAA. A highlighted event is mixed as well unless kColorFull is set.
    return MixBytes(colour, m_colours[kBackgroundEntry], 1, 2, 3, false);
}

COLORREF CScorePainter::GetTintColor() const {
    // One eighth default colour: black on white gives 1785 >> 3 = 223, so 0xDFDFDF.
    return MixBytes(m_defaultColour, m_colours[kBackgroundEntry], 1, 7, 3, true);
}

// Adds one entry to each of three stacks, which RestoreObjectColor(1) takes off again.
void CScorePainter::SetObjectColor(int flags, int voice, COLORREF colour) {
    const COLORREF c = ComputeObjectColor(voice, flags, colour);
    PushPen(c, 0, kPenSolid);
    PushBrush(c);
    PushTextColor(c);
}

void CScorePainter::RestoreObjectColor(int count) {
    PopTextColors(count);
    PopBrushes(count);
    PopPens(count);
}

// The stack holds the pen that was selected before, not the new one, so popping brings back the
// earlier state.
void CScorePainter::PushPen(COLORREF colour, int width, int style) {
    if (!m_dc) return;
    m_penStack.push_back(m_dc->SelectObject(CPen(style, width, colour)));
}

void CScorePainter::PushBrush(COLORREF colour) {
    if (!m_dc) return;
    m_brushStack.push_back(m_dc->SelectObject(CBrush(colour)));
}

void CScorePainter::PushTextColor(COLORREF colour) {
    if (!m_dc) return;
    m_textColourStack.push_back(m_dc->SetTextColor(colour));
}

void CScorePainter::PushColor(COLORREF colour) {
    PushPen(colour, 0, kPenSolid);
    PushBrush(colour);
    PushTextColor(colour);
}

void CScorePainter::PushRop2(int mode) {
    if (!m_dc) return;
    m_rop2Stack.push_back(m_dc->SetROP2(mode));
}

// Asking for more than was pushed stops at the empty stack, which keeps pairs balanced when the
// push was skipped for lack of a context.
void CScorePainter::PopPens(int n) {
    for (; n > 0 && !m_penStack.empty(); --n) {
        if (m_dc) m_dc->SelectObject(m_penStack.back());
        m_penStack.pop_back();
    }
}

void CScorePainter::PopBrushes(int n) {
    for (; n > 0 && !m_brushStack.empty(); --n) {
        if (m_dc) m_dc->SelectObject(m_brushStack.back());
        m_brushStack.pop_back();
    }
}

void CScorePainter::PopTextColors(int n) {
    for (; n > 0 && !m_textColourStack.empty(); --n) {
        if (m_dc) m_dc->SetTextColor(m_textColourStack.back());
        m_textColourStack.pop_back();
    }
}

void CScorePainter::PopRop2(int n) {
    for (; n > 0 && !m_rop2Stack.empty(); --n) {
        if (m_dc) m_dc->SetROP2(m_rop2Stack.back());
        m_rop2Stack.pop_back();
    }
}

// ---- geometry

void CScorePainter::ClipToOssiaRanges(const TOssiaRanges& ranges) {
    if (!m_dc) return;
    // Clip regions are in device units and ignore the viewport origin, so it is added by hand.
    const int vx = m_dc->GetViewportOrg().x;
    CRgn region;
    for (const auto& [x0, x1] : ranges) {
        const CRgn strip(TRect{Scale(x0 + m_runningX) + vx, 0, Scale(x1 + m_runningX) + vx, 32000});
        region = CRgn::Combine(region, strip, CRgn::ECombine::Or);
    }
    m_dc->SelectClipRgn(&region);
}

void CScorePainter::ResetClip() {
    if (m_dc) m_dc->SelectClipRgn(nullptr);
}

// Inverting the same pixels twice restores them. The old and new frames are therefore combined
// with Xor: pixels in both stay inverted, those only in the old one are restored. The old
// arguments must repeat what was last drawn.
void CScorePainter::DrawDragRect(const TRect& newRect, int newThicknessX, int newThicknessY, const TRect* oldRect,
                                 int oldThicknessX, int oldThicknessY, const TRect& newClip, const TRect& oldClip) {
    if (!m_dc) return;
    auto frame = [&](TRect r, int tx, int ty, const TRect& clip) {
        m_dc->LPtoDP(r);
        // A frame thicker than its rectangle becomes solid: for 0 to 10 with thickness 6, inner
        // runs from 6 to 4, then left drops to 4 and nothing is cut out.
        TRect inner{std::min(r.left + tx, r.right), std::min(r.top + ty, r.bottom), std::max(r.right - tx, r.left),
                    std::max(r.bottom - ty, r.top)};
        inner.left = std::min(inner.left, inner.right);
        inner.top = std::min(inner.top, inner.bottom);
        const CRgn ring = CRgn::Combine(CRgn(r), CRgn(inner), CRgn::ECombine::Diff);
        return CRgn::Combine(ring, CRgn(clip), CRgn::ECombine::And);
    };
    CRgn region = frame(newRect, newThicknessX, newThicknessY, newClip);
    if (oldRect)
        region = CRgn::Combine(region, frame(*oldRect, oldThicknessX, oldThicknessY, oldClip), CRgn::ECombine::Xor);
    m_dc->SelectClipRgn(&region);
    const TRect box = m_dc->GetClipBox();
    const CBrush previous = m_dc->SelectObject(CBrush(0x808080));
    m_dc->PatBlt(box.left, box.top, box.Width(), box.Height(), kPatInvert);
    m_dc->SelectObject(previous);
    // Removes clipping altogether; a clip set before this call is not brought back.
    m_dc->SelectClipRgn(nullptr);
}
