#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEnfReader;
class CEnfWriter;

// A block of text lines (code page 1252) in one text style of the score, by style index.
class CTextData {
public:
    // One empty line in style 0.
    CTextData();
    CTextData(std::string text, int32_t style);

    // A copy of the line; an index beyond the last line gives the last line, no lines give "".
    std::string GetLine(int32_t index) const;
    void PushBackLine(const std::string& line);
    // Edits of one line; indexes outside the block or the line change nothing.
    void InsertChar(int32_t line, int32_t position, char c);
    void DeleteChar(int32_t line, int32_t position);
    // The part of the line after the position becomes a new line right after it.
    void SplitLine(int32_t position, int32_t line);
    // The line and the one after it become one line; nothing on the last line.
    void JoinWithNext(int32_t line);
    // True when every line is empty (also without lines).
    bool IsEmpty() const;

    // Style (16 bits), line count (16 bits), the lines as string items (UTF-8 in the file). A count
    // beyond what the data can hold marks the reader as failed, naming the owner.
    void Read(CEnfReader& reader, const std::string& owner);
    void Write(CEnfWriter& writer) const;

    const std::vector<std::string>& GetLines() const { return m_lines; }
    void SetLines(std::vector<std::string> lines) { m_lines = std::move(lines); }
    int32_t GetLineCount() const { return static_cast<int32_t>(m_lines.size()); }
    int32_t GetStyle() const { return m_style; }
    void SetStyle(int32_t style) { m_style = style; }
    // The style when the table of the given size holds it, else the first style (0).
    int32_t GetValidStyle(int32_t styleCount) const;

    bool operator==(const CTextData& other) const = default;

private:
    bool HasLine(int32_t line) const { return line >= 0 && line < GetLineCount(); }

    std::vector<std::string> m_lines;
    int32_t m_style = 0;
};

class CETextStyleMgr;

// Size of a text block as the layout's text drawer measures it.
struct TTextExtent {
    int32_t width = 0;
    int32_t height = 0;
};

// Measures text blocks at 100 % under a score's text styles; the layout's text drawer stands behind
// it.
class ITextBlockMeasurer {
public:
    virtual ~ITextBlockMeasurer() = default;
    virtual TTextExtent Measure(const CTextData& block, const CETextStyleMgr& styles) = 0;
};
