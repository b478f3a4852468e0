/*
 * Keeps fonts and colours in two parallel vectors that only Add extends, so a style's number is
 * the order in which it was added, counted from zero; at() throws std::out_of_range for a number
 * outside that range.
 */
#pragma once

#include <vector>

#include "layout/TextStyleTable.h"

// A text-style table of given fonts, each with a colour.
class CTestStyleTable : public ITextStyleTable {
public:
    void Add(int height, const char* face = "Times New Roman", COLORREF colour = 0) {
        TLogFont lf;
        lf.height = height;
        lf.SetFaceName(face);
        m_fonts.push_back(lf);
        m_colours.push_back(colour);
    }
    int GetStyleCount() const override { return static_cast<int>(m_fonts.size()); }
    TLogFont GetStyleFont(int style) const override { return m_fonts.at(style); }
    COLORREF GetStyleColour(int style) const override { return m_colours.at(style); }

private:
    std::vector<TLogFont> m_fonts;
    std::vector<COLORREF> m_colours;
};
