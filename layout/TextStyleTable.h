#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/LogFont.h"
#include "platform/gdi/GdiTypes.h"

// What the drawers read of the score's text-style table: the number of styles and, by style
// number, its font (lfHeight a negative size in points) and its text colour.
class ITextStyleTable {
public:
    virtual ~ITextStyleTable() = default;
    virtual int GetStyleCount() const = 0;
    virtual TLogFont GetStyleFont(int style) const = 0;
    virtual COLORREF GetStyleColour(int style) const = 0;
};

// What the text drawer reads of a block of text: its lines (code page 1252) and its style number.
struct TTextBlock {
    std::vector<std::string> lines;
    int32_t style = 0;
};
