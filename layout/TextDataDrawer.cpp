/*
 * Scales one style's font to the zoom in the constructor and derives the line pitch from it; all
 * vertical placing uses that pitch. Horizontal positions come from a table of character widths
 * read on first need, so caret, selection and hit test agree with each other. The extent methods
 * ask the device context about whole strings instead. Font selection is counted, so methods that
 * need the font can call one another.
 */
#include "layout/TextDataDrawer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kUnitsPerPoint = 127;

// Gives Line something lasting to return a reference to when the index is outside the block.
const std::string kEmptyLine;

}  // namespace

CTextDataDrawer::CTextDataDrawer(CDC* dc, const TTextBlock& text, const ITextStyleTable& styles, double zoomPercent,
                                 bool centred)
    : m_dc(dc), m_text(text), m_styles(styles), m_centred(centred) {
    const int count = styles.GetStyleCount();
    if (count > 0) {
        const int style = text.style >= 0 && text.style < count ? text.style : 0;
        m_logFont = styles.GetStyleFont(style);
    } else {
        m_logFont.height = -12;
        m_logFont.SetFaceName("Arial");
    }
    // Widened to 64 bits before multiplying, so a large font height cannot overflow. A height of
    // -12 at 100 % gives -1524 units, times 0.75 is -1143, and the pitch becomes 1143.
    const long long units = static_cast<long long>(m_logFont.height) * kUnitsPerPoint;
    m_logFont.height = static_cast<int32_t>(std::trunc(units * zoomPercent * 0.75 / 100));
    m_pitch = -m_logFont.height;
    m_font.CreateFontIndirect(m_logFont);
}

CTextDataDrawer::~CTextDataDrawer() { m_font.DeleteObject(); }

const std::string& CTextDataDrawer::Line(int index) const {
    if (index < 0 || index >= static_cast<int>(m_text.lines.size())) return kEmptyLine;
    return m_text.lines[index];
}

void CTextDataDrawer::SelectNested() {
    if (!m_dc) return;
    // Only the outermost call selects the font and remembers the previous one. An inner pair, such
    // as FillWidths inside a drawing, leaves the font in place for the caller.
    if (m_nesting++ == 0) m_previousFont = m_dc->SelectObject(m_font);
}

void CTextDataDrawer::ReleaseNested() {
    if (!m_dc || m_nesting == 0) return;
    if (--m_nesting == 0) m_dc->SelectObject(m_previousFont);
}

void CTextDataDrawer::FillWidths() {
    if (m_widthsReady || !m_dc) return;
    SelectNested();
    if (m_dc->GetCharABCWidths(0, 255, m_abc.data())) {
        // The advance is the sum of the three parts; a and c can be negative, so b is cast to keep
        // the sum signed.
        for (int i = 0; i < 256; ++i) m_widths[i] = m_abc[i].a + static_cast<int>(m_abc[i].b) + m_abc[i].c;
    }
    // Set even when the read failed: the widths then stay zero and are not asked for again.
    m_widthsReady = true;
    ReleaseNested();
}

void CTextDataDrawer::DrawAll(int x, int y) {
    if (!m_dc) return;
    SelectNested();
    m_dc->SetTextAlign(kTextAlignBottom | (m_centred ? kTextAlignCenter : kTextAlignLeft));
    m_dc->SetBkMode(kBkTransparent);
    // The alignment is to the bottom of the text, so line i is placed at the lower edge of its
    // row: with a pitch of 100 and y = 0, the first line is drawn at 100 and the second at 200.
    for (int i = 0; i < static_cast<int>(m_text.lines.size()); ++i) DrawLine(i, x, y + m_pitch * (i + 1));
    ReleaseNested();
}

void CTextDataDrawer::DrawLine(int line, int x, int y) {
    if (m_dc) m_dc->TextOut(x, y, Line(line));
}

int CTextDataDrawer::GetTextWidth(int line, int count) {
    FillWidths();
    const std::string& text = Line(line);
    // A negative count measures nothing and one past the end measures the whole line.
    const int n = std::min<int>(std::max(count, 0), static_cast<int>(text.size()));
    int width = 0;
    // The cast matters for characters above 127, which would index below the table where char is
    // signed.
    for (int i = 0; i < n; ++i) width += m_widths[static_cast<uint8_t>(text[i])];
    return width;
}

int CTextDataDrawer::GetLineWidth(int line) { return GetTextWidth(line, static_cast<int>(Line(line).size())); }

int CTextDataDrawer::GetLineExtent(int line) {
    if (!m_dc) return 0;
    SelectNested();
    const int width = m_dc->GetTextExtent(Line(line)).cx;
    ReleaseNested();
    return width;
}

int CTextDataDrawer::GetMaxLineWidth() {
    int best = 0;
    for (int i = 0; i < static_cast<int>(m_text.lines.size()); ++i) best = std::max(best, GetLineWidth(i));
    return best;
}

int CTextDataDrawer::GetMaxLineExtent() {
    int best = 0;
    for (int i = 0; i < static_cast<int>(m_text.lines.size()); ++i) best = std::max(best, GetLineExtent(i));
    return best;
}

int CTextDataDrawer::GetTotalHeight() const { return static_cast<int>(m_text.lines.size()) * m_pitch; }

void CTextDataDrawer::HitTest(int x, int y, int& charIndex, int& line) {
    FillWidths();
    // A zero-height font has every point on the first line.
    line = m_pitch != 0 ? y / m_pitch : 0;
    charIndex = -1;
    const std::string& text = Line(line);
    int sum = 0;
    // Adds widths until they reach x. With two characters 10 wide, x = 0 gives -1, x = 5 gives 0,
    // x = 15 gives 1 and x = 25 gives 2, the line's length.
    while (sum < x && charIndex < static_cast<int>(text.size())) {
        ++charIndex;
        if (charIndex >= static_cast<int>(text.size())) break;
        sum += m_widths[static_cast<uint8_t>(text[charIndex])];
    }
}

void CTextDataDrawer::DrawCaret(int x, int y, int charIndex, int line) {
    if (!m_dc) return;
    const int previousRop = m_dc->SetROP2(kRop2XorPen);
    const CPen previousPen = m_dc->SelectObject(CPen(kPenSolid, 0, 0xFFFFFF));
    const CBrush previousBrush = m_dc->SelectObject(CBrush(0xFFFFFF));
    const int h = m_pitch;
    const int xc = x + GetTextWidth(line, charIndex) - 1;
    const int yc = y + h / 10 + h * (line + 1);
    for (int dx : {0, 1}) {
        m_dc->MoveTo(xc + dx, yc);
        m_dc->LineTo(xc + dx, yc - h - h / 5);
    }
    m_dc->SelectObject(previousPen);
    m_dc->SelectObject(previousBrush);
    m_dc->SetROP2(previousRop);
}

void CTextDataDrawer::DrawSelection(CDC* dc, int x, int y, int startChar, int startLine, int endChar, int endLine) {
    if (!dc) return;
    const int h = m_pitch;
    // Fills one row between two offsets from x. The widths are those of the drawer's own context,
    // though the rectangle goes to the context passed in.
    auto band = [&](int line, int from, int to) {
        const int top = y + h / 10 + h * line - h / 5;
        const int bottom = y + h / 10 + h * (line + 1);
        dc->Rectangle({x - 1 + from, top, x - 1 + to, bottom});
    };
    if (startLine == endLine) {
        band(startLine, GetTextWidth(startLine, startChar), GetTextWidth(startLine, endChar));
        return;
    }
    // The first line is taken from its start character, the last up to its end character and those
    // between in full. The start must not lie after the end: a start line below the end line draws
    // nothing.
    for (int line = startLine; line <= endLine; ++line) {
        const int from = line == startLine ? GetTextWidth(line, startChar) : 0;
        const int to = line == endLine ? GetTextWidth(line, endChar) : GetLineWidth(line);
        band(line, from, to);
    }
}

TSize TextExtentOf(CDC* dc, const std::string& text) { return dc ? dc->GetTextExtent(text) : TSize{}; }
