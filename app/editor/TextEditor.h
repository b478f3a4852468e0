#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "layout/TextStyleTable.h"
#include "platform/gdi/GdiTypes.h"

class CDC;
class CTextDataDrawer;

// A small editor for a block of text lines typed on the page: a caret, a selection, the usual
// movement and editing keys and its own drawing at a point of the view. It knows nothing of the
// score; whoever opens it reads the text back when editing ends.
class CTextEditor {
public:
    // Virtual-key codes of the keys the editor handles.
    enum EKey : int32_t {
        kBackspace = 8,
        kEnter = 13,
        kPageUp = 33,
        kPageDown = 34,
        kEnd = 35,
        kHome = 36,
        kLeft = 37,
        kUp = 38,
        kRight = 39,
        kDown = 40,
        kDelete = 46,
    };

    // The lyric text style: a lyric is centred on the note it belongs to.
    static constexpr int32_t kLyricStyle = 1;

    // An empty block (one empty line, style 0) anchored at the view point (x, y).
    CTextEditor(int32_t x, int32_t y, double zoomPercent, const ITextStyleTable* styles);
    virtual ~CTextEditor();
    CTextEditor(const CTextEditor&) = delete;
    CTextEditor& operator=(const CTextEditor&) = delete;

    virtual int32_t CaretRight() { return ++m_caretColumn; }
    virtual int32_t CaretLeft() { return --m_caretColumn; }
    // Keeps the caret on a line of the block and within its line.
    virtual void ClampCaret();
    // The column to use after a vertical move.
    virtual int32_t ColumnForLine(int32_t column, int32_t /*oldLine*/, int32_t /*newLine*/) { return column; }
    // Removes the character before the caret (joining lines at a line start); without force a
    // selection goes instead.
    virtual void DeleteBackward(bool force);

    // Movement and editing keys; always consumed.
    bool KeyDown(int32_t key, bool shift);
    // Types a printable character over the selection; control characters are refused unless forced.
    bool InsertChar(char ch, bool force);
    void DeleteSelection();
    std::string GetSelectedText() const;
    // Text fed as typed: a line feed splits the line, other control characters are dropped.
    void PasteText(const std::string& text);

    const TTextBlock& GetText() const { return m_text; }
    void SetText(const TTextBlock& text);
    void SetStyle(int32_t style) { m_text.style = style; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    char GetSeparator() const { return m_separator; }
    void SetSeparator(char separator) { m_separator = separator; }

    // The caret blinks: each tick shows or hides it; any key shows it again.
    void ToggleCaret() { m_caretShown = !m_caretShown; }
    bool IsCaretShown() const { return m_caretShown; }

    bool HasSelection() const { return m_anchorColumn != m_activeColumn || m_anchorLine != m_activeLine; }
    bool IsCaretAtStart() const { return m_caretLine == 0 && m_caretColumn == 0; }
    bool IsCaretAtEnd() const;
    void GetOrderedSelection(int32_t& startColumn, int32_t& startLine, int32_t& endColumn, int32_t& endLine) const;
    int32_t GetCaretColumn() const { return m_caretColumn; }
    int32_t GetCaretLine() const { return m_caretLine; }

    // Places the caret under a view point inside the rectangle; false outside it.
    bool HitTest(CDC* dc, const TPoint& point, bool collapse);
    // The block at its place; an active editor also shows its caret and selection.
    void Draw(CDC* dc, bool active);
    const TRect& GetRect() const { return m_rect; }
    // Moves the block's anchor (view pixels): a lyric is centred on it, other texts start there.
    void SetAnchor(int32_t x, int32_t y) { m_anchor = {x, y}; }

protected:
    virtual std::unique_ptr<CTextDataDrawer> CreateDrawer(CDC* dc, const TTextBlock& text,
                                                          const ITextStyleTable& styles, double zoom);

private:
    void SplitLine();
    void DeleteForward();
    // The rectangle from the drawer's measure; a lyric (style 1) is centred on the anchor.
    void Measure(CTextDataDrawer& drawer);
    std::string& Line(int32_t index) { return m_text.lines[static_cast<size_t>(index)]; }
    const std::string& Line(int32_t index) const { return m_text.lines[static_cast<size_t>(index)]; }
    int32_t LastLine() const { return static_cast<int32_t>(m_text.lines.size()) - 1; }

    bool m_modified = false;
    TPoint m_anchor;
    TRect m_rect;
    TTextBlock m_text;
    const ITextStyleTable* m_styles = nullptr;
    int32_t m_caretColumn = 0;
    int32_t m_caretLine = 0;
    int32_t m_anchorColumn = 0;
    int32_t m_activeColumn = 0;
    int32_t m_anchorLine = 0;
    int32_t m_activeLine = 0;
    double m_zoom = 100.0;
    char m_separator = 0;
    bool m_caretShown = true;
};
