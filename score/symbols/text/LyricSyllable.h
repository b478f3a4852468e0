#pragma once

#include <cstdint>
#include <string>

class CETextStyleMgr;
class CEnfReader;
class CEnfWriter;
class ITextBlockMeasurer;

// One syllable of one verse at a vertical event: its text (code page 1252) and the character that
// separates it from the next syllable of the verse (' ' word end, '-' hyphen, '_' extender). The
// text "_" continues a melisma. An empty syllable stands for no syllable in its verse.
class CLyricSyllable {
public:
    static constexpr char kWordEnd = ' ';
    static constexpr char kHyphen = '-';
    static constexpr char kExtender = '_';

    CLyricSyllable() = default;
    CLyricSyllable(std::string text, char separator, int32_t verse);

    // Joins the following syllable into this one: false when both are empty; an empty this one
    // takes the other whole; otherwise the texts are joined and the other's separator is taken.
    bool Append(const CLyricSyllable& other);

    // Marker byte (1 empty, 0 otherwise); a full syllable adds verse, separator and the text.
    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;

    const std::string& GetText() const { return m_text; }
    char GetSeparator() const { return m_separator; }
    int32_t GetVerse() const { return m_verse; }
    void SetVerse(int32_t verse) { m_verse = verse; }
    int32_t GetWidth() const { return m_width; }
    // "_" and "-" measure 0; any other text is measured as one line in the lyric style.
    void MeasureWidth(ITextBlockMeasurer& measurer, const CETextStyleMgr& styles);
    void SetWidth(int32_t width) { m_width = width; }
    bool IsEmpty() const { return m_empty; }
    // The melisma continuation "_" or a lone hyphen: drawn as lines, measured as nothing.
    bool IsLineOnly() const { return m_text == "_" || m_text == "-"; }

    bool operator==(const CLyricSyllable& other) const = default;

private:
    std::string m_text;
    char m_separator = kWordEnd;
    int32_t m_width = 0;
    int32_t m_verse = 0;
    bool m_empty = true;
};
