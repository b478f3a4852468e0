/*
 * Edits a block of text lines through a caret and a selection, which is kept as two ends: the
 * anchor, where it began, and the active end, which follows the caret. Keys, typed characters and
 * pasted text change the lines in place, and ClampCaret then brings the caret back inside the
 * text. The block must hold at least one line, because the caret's line is indexed without a
 * check. Draw builds a drawer, measures the text and stores the rectangle that HitTest later
 * compares clicks with, so clicks are judged by the last drawing.
 */
#include "app/editor/TextEditor.h"

#include <algorithm>

#include "layout/TextDataDrawer.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

namespace {

// The empty table a drawer falls back on when the editor has none.
class CNoStyles : public ITextStyleTable {
public:
    int GetStyleCount() const override { return 0; }
    TLogFont GetStyleFont(int) const override { return {}; }
    COLORREF GetStyleColour(int) const override { return 0; }
};

// A function-local static outlives the call, so the returned reference stays good for a drawer
// that keeps it.
const ITextStyleTable& NoStyles() {
    static const CNoStyles styles;
    return styles;
}


}  // namespace

// The 100 by 100 rectangle stands until the first Draw measures the text. The style table is held
// by pointer and not owned, so it must outlive the editor.
CTextEditor::CTextEditor(int32_t x, int32_t y, double zoomPercent, const ITextStyleTable* styles)
    : m_anchor{x, y}, m_rect{x, y, x + 100, y + 100}, m_styles(styles), m_zoom(zoomPercent) {
    m_text.lines.emplace_back();
}

CTextEditor::~CTextEditor() = default;

void CTextEditor::SetText(const TTextBlock& text) {
    m_text = text;
    // Without a line LastLine() would be -1, and the clamp of the caret line would have its upper
    // bound below its lower one.
    if (m_text.lines.empty()) m_text.lines.emplace_back();
    ClampCaret();
}

void CTextEditor::ClampCaret() {
    m_caretLine = std::clamp(m_caretLine, 0, LastLine());
    m_caretColumn = std::clamp(m_caretColumn, 0, static_cast<int32_t>(Line(m_caretLine).size()));
}

bool CTextEditor::IsCaretAtEnd() const {
    return m_caretLine == LastLine() && m_caretColumn == static_cast<int32_t>(Line(m_caretLine).size());
}

void CTextEditor::GetOrderedSelection(int32_t& startColumn, int32_t& startLine, int32_t& endColumn,
                                      int32_t& endLine) const {
    const bool anchorFirst =
        m_anchorLine < m_activeLine || (m_anchorLine == m_activeLine && m_anchorColumn <= m_activeColumn);
    startColumn = anchorFirst ? m_anchorColumn : m_activeColumn;
    startLine = anchorFirst ? m_anchorLine : m_activeLine;
    endColumn = anchorFirst ? m_activeColumn : m_anchorColumn;
    endLine = anchorFirst ? m_activeLine : m_anchorLine;
}

// DeleteSelection passes force to remove one character at a time while the selection still exists;
// without it the two methods would call each other endlessly.
void CTextEditor::DeleteBackward(bool force) {
    m_modified = true;
    if (force || !HasSelection()) {
        if (m_caretColumn > 0) {
            std::string& line = Line(m_caretLine);
            if (m_caretColumn <= static_cast<int32_t>(line.size())) line.erase(static_cast<size_t>(m_caretColumn - 1), 1);
            --m_caretColumn;
        } else if (m_caretLine > 0) {
            // Copied before the erase, which destroys this string.
            const std::string joined = Line(m_caretLine);
            m_text.lines.erase(m_text.lines.begin() + m_caretLine);
            --m_caretLine;
            // Read before the joined text is appended, so the caret lands on the seam: "ab" and
            // "cd" become "abcd" with the caret at column 2.
            m_caretColumn = static_cast<int32_t>(Line(m_caretLine).size());
            Line(m_caretLine) += joined;
        }
    } else {
        DeleteSelection();
    }
    ClampCaret();
}

// The caret stays where it is and the text closes up behind it. At a line's end the next line is
// pulled up, and at the end of the text nothing is removed.
void CTextEditor::DeleteForward() {
    m_modified = true;
    if (HasSelection()) {
        DeleteSelection();
    } else if (m_caretColumn < static_cast<int32_t>(Line(m_caretLine).size())) {
        Line(m_caretLine).erase(static_cast<size_t>(m_caretColumn), 1);
    } else if (m_caretLine < LastLine()) {
        Line(m_caretLine) += Line(m_caretLine + 1);
        m_text.lines.erase(m_text.lines.begin() + m_caretLine + 1);
    }
    ClampCaret();
}

// Puts the caret at the later end and deletes backwards until it meets the start. With columns 1
// to 3 of "abcd" selected, the caret goes 3, 2, 1 and "ad" remains.
void CTextEditor::DeleteSelection() {
    m_modified = true;
    int32_t startColumn = 0, startLine = 0, endColumn = 0, endLine = 0;
    GetOrderedSelection(startColumn, startLine, endColumn, endLine);
    m_caretColumn = m_activeColumn = endColumn;
    m_caretLine = m_activeLine = endLine;
    m_anchorColumn = startColumn;
    m_anchorLine = startLine;
    while (HasSelection()) {
        const int32_t before = m_caretColumn + m_caretLine * 0x10000;
        DeleteBackward(true);
        // The active end has to follow the caret, or HasSelection would stay true after the start
        // is reached.
        m_activeColumn = m_caretColumn;
        m_activeLine = m_caretLine;
        // A selection reaching past the text ends where nothing more can go.
        if (m_caretColumn + m_caretLine * 0x10000 == before) break;
    }
    // Both ends meet at the caret, so the selection is empty even when the loop stopped early.
    m_anchorColumn = m_activeColumn = m_caretColumn;
    m_anchorLine = m_activeLine = m_caretLine;
}

void CTextEditor::SplitLine() {
    if (HasSelection()) DeleteSelection();
    m_modified = true;
    std::string& line = Line(m_caretLine);
    const std::string rest = line.substr(static_cast<size_t>(m_caretColumn));
    line.erase(static_cast<size_t>(m_caretColumn));
    // The insert may move the lines in memory, so the reference taken above must not be used after
    // it.
    m_text.lines.insert(m_text.lines.begin() + m_caretLine + 1, rest);
    ++m_caretLine;
    m_caretColumn = 0;
}

// With shift, the anchor is dropped at the caret before the move and the active end follows
// afterwards: Shift+Right from column 2 selects columns 2 to 3. Without shift, a handled key
// collapses the selection, while other keys leave it alone.
bool CTextEditor::KeyDown(int32_t key, bool shift) {
    m_caretShown = true;
    if (shift && !HasSelection()) {
        m_anchorColumn = m_caretColumn;
        m_anchorLine = m_caretLine;
    }
    bool listed = true;
    const auto vertical = [this](int32_t line) {
        const int32_t old = m_caretLine;
        m_caretLine = line;
        ClampCaret();
        m_caretColumn = ColumnForLine(m_caretColumn, old, m_caretLine);
    };
    switch (key) {
    case kBackspace: DeleteBackward(false); break;
    case kEnter: SplitLine(); break;
    case kPageUp: vertical(0); break;
    case kPageDown: vertical(LastLine()); break;
    case kEnd: m_caretColumn = static_cast<int32_t>(Line(m_caretLine).size()); break;
    case kHome: m_caretColumn = 0; break;
    case kLeft:
        if (m_caretColumn == 0 && m_caretLine > 0) {
            --m_caretLine;
            m_caretColumn = static_cast<int32_t>(Line(m_caretLine).size());
        } else {
            // At the very start of the text the column becomes -1 here, and the clamp after the
            // switch returns it to 0.
            CaretLeft();
        }
        break;
    case kUp: vertical(m_caretLine - 1); break;
    case kRight:
        if (m_caretColumn >= static_cast<int32_t>(Line(m_caretLine).size()) && m_caretLine < LastLine()) {
            ++m_caretLine;
            m_caretColumn = 0;
        } else {
            CaretRight();
        }
        break;
    case kDown: vertical(m_caretLine + 1); break;
    case kDelete: DeleteForward(); break;
    default: listed = false; break;
    }
    ClampCaret();
    if (shift) {
        m_activeColumn = m_caretColumn;
        m_activeLine = m_caretLine;
    } else if (listed) {
        m_anchorColumn = m_activeColumn = m_caretColumn;
        m_anchorLine = m_activeLine = m_caretLine;
    }
    return true;
}

bool CTextEditor::InsertChar(char ch, bool force) {
    m_caretShown = true;
    // As an unsigned value a byte such as 0xE9 is 233 and passes; as a signed char it could be
    // negative and count as a control character.
    const auto code = static_cast<unsigned char>(ch);
    if (!force && (code < 32 || code == 127)) return false;
    m_modified = true;
    if (HasSelection()) DeleteSelection();
    Line(m_caretLine).insert(static_cast<size_t>(m_caretColumn), 1, ch);
    ++m_caretColumn;
    ClampCaret();
    m_anchorColumn = m_activeColumn = m_caretColumn;
    m_anchorLine = m_activeLine = m_caretLine;
    return true;
}

std::string CTextEditor::GetSelectedText() const {
    int32_t startColumn = 0, startLine = 0, endColumn = 0, endLine = 0;
    GetOrderedSelection(startColumn, startLine, endColumn, endLine);
    std::string text;
    for (int32_t line = startLine; line <= endLine && line <= LastLine(); ++line) {
        const std::string& whole = Line(line);
        const auto from = static_cast<size_t>(line == startLine ? std::min<int32_t>(startColumn, whole.size()) : 0);
        const auto to = line == endLine ? std::min<size_t>(static_cast<size_t>(endColumn), whole.size()) : whole.size();
        if (line > startLine) text += "\r\n";
        if (to > from) text += whole.substr(from, to - from);
    }
    return text;
}

// InsertChar refuses the carriage return of a CR LF pair, so text from GetSelectedText comes back
// with single line breaks.
void CTextEditor::PasteText(const std::string& text) {
    m_caretShown = true;
    m_modified = true;
    for (const char ch : text) {
        if (ch == '\n') {
            SplitLine();
        } else {
            InsertChar(ch, false);
        }
    }
}

// Draw and HitTest both get their drawer here, so an override changes the drawing and the hit
// testing together.
std::unique_ptr<CTextDataDrawer> CTextEditor::CreateDrawer(CDC* dc, const TTextBlock& text,
                                                           const ITextStyleTable& styles, double zoom) {
    return std::make_unique<CTextDataDrawer>(dc, text, styles, zoom, false);
}

void CTextEditor::Measure(CTextDataDrawer& drawer) {
    const int32_t width = drawer.GetMaxLineWidth() + 5;
    const int32_t height = std::abs(drawer.GetTotalHeight());
    // With a lyric anchored at x 200 and a measured width of 95, the width is 100 and the
    // rectangle runs from 150 to 250.
    m_rect.left = m_text.style == CTextEditor::kLyricStyle ? m_anchor.x - width / 2 : m_anchor.x;
    m_rect.top = m_anchor.y;
    m_rect.right = m_rect.left + width;
    m_rect.bottom = m_rect.top + height;
}

// Without collapse the anchor stays put, so the selection stretches from it to the point hit. The
// right and bottom edges count as outside.
bool CTextEditor::HitTest(CDC* dc, const TPoint& point, bool collapse) {
    if (point.x < m_rect.left || point.x >= m_rect.right || point.y < m_rect.top || point.y >= m_rect.bottom) {
        return false;
    }
    m_caretShown = true;
    std::unique_ptr<CTextDataDrawer> drawer = CreateDrawer(dc, m_text, m_styles ? *m_styles : NoStyles(), m_zoom);
    int charIndex = 0;
    int line = 0;
    drawer->HitTest(point.x - m_rect.left, point.y - m_rect.top, charIndex, line);
    m_caretColumn = charIndex;
    m_caretLine = line;
    ClampCaret();
    m_activeColumn = m_caretColumn;
    m_activeLine = m_caretLine;
    if (collapse) {
        m_anchorColumn = m_caretColumn;
        m_anchorLine = m_caretLine;
    }
    return true;
}

void CTextEditor::Draw(CDC* dc, bool active) {
    if (dc == nullptr) return;
    std::unique_ptr<CTextDataDrawer> drawer = CreateDrawer(dc, m_text, m_styles ? *m_styles : NoStyles(), m_zoom);
    // Measured on each drawing, so edits, a new style or a moved anchor show in the rectangle from
    // the next Draw on.
    Measure(*drawer);
    if (HasSelection()) {
        const COLORREF grey = MakeRgb(0xAA, 0xAA, 0xAA);
        // The selection is painted before the text so that the text stays visible on the grey, and
        // the previous pen and brush go back before the text is drawn.
        const CPen oldPen = dc->SelectObject(CPen(kPenSolid, 1, grey));
        const CBrush oldBrush = dc->SelectObject(CBrush(grey));
        int32_t startColumn = 0, startLine = 0, endColumn = 0, endLine = 0;
        GetOrderedSelection(startColumn, startLine, endColumn, endLine);
        drawer->DrawSelection(dc, m_rect.left, m_rect.top, startColumn, startLine, endColumn, endLine);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
    drawer->DrawAll(m_rect.left, m_rect.top);
    if (active && m_caretShown) drawer->DrawCaret(m_rect.left, m_rect.top, m_caretColumn, m_caretLine);
}
