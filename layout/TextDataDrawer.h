#pragma once

#include <array>
#include <string>

#include "layout/TextStyleTable.h"
#include "platform/gdi/DeviceContext.h"

// Measures, draws and hit-tests a block of text lines in one text style at one zoom on one device
// context. Widths come from a table of the font's 256 character widths, read once.
class CTextDataDrawer {
public:
    // A style number outside the table uses the first style (or a 12-point Arial when the table is
    // empty).
    CTextDataDrawer(CDC* dc, const TTextBlock& text, const ITextStyleTable& styles, double zoomPercent, bool centred);
    virtual ~CTextDataDrawer();
    CTextDataDrawer(const CTextDataDrawer&) = delete;
    CTextDataDrawer& operator=(const CTextDataDrawer&) = delete;

    // Width of the first count characters of a line by the width table.
    virtual int GetTextWidth(int line, int count);
    // The line at (x, y) in the current alignment.
    virtual void DrawLine(int line, int x, int y);
    // charIndex -1 left of the line, the character under x, or the line's length past its end.
    virtual void HitTest(int x, int y, int& charIndex, int& line);

    void DrawAll(int x, int y);
    int GetLineWidth(int line);
    int GetLineExtent(int line);
    int GetMaxLineWidth();
    int GetMaxLineExtent();
    int GetTotalHeight() const;
    // Distance between lines: the negated height of the scaled font.
    int GetLinePitch() const { return m_pitch; }
    const TLogFont& GetLogFont() const { return m_logFont; }

    // An inverting caret before the character; drawing it twice removes it.
    void DrawCaret(int x, int y, int charIndex, int line);
    // One rectangle per selected line, in the pen, brush and raster operation of the caller.
    void DrawSelection(CDC* dc, int x, int y, int startChar, int startLine, int endChar, int endLine);

private:
    const std::string& Line(int index) const;
    void SelectNested();
    void ReleaseNested();
    void FillWidths();

    CDC* m_dc;
    const TTextBlock& m_text;
    const ITextStyleTable& m_styles;
    TLogFont m_logFont;
    bool m_centred;
    int m_pitch = 0;
    std::array<int, 256> m_widths{};
    std::array<TAbcWidths, 256> m_abc{};
    bool m_widthsReady = false;
    CFont m_font;
    CFont m_previousFont;
    int m_nesting = 0;
};

// Width and height of a string in the device context's font.
TSize TextExtentOf(CDC* dc, const std::string& text);
