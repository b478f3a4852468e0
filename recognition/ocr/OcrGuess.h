#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/gdi/GdiTypes.h"

class COcrLine;

// One recognised glyph, or one word. Labels are code page 1252 texts; a rejected glyph reads "*"
// (or, after its line has measured it, "~" narrow, "*" wide, "$" descending, "^" capital height,
// "@" small-letter height) and keeps the refused class in its second label.
struct COcrGuess {
    // -1 rejected, -2 rejected by the class ranges, 1 accepted, 2 accepted after several tries on
    // one component, 3 accepted after a re-read of the page image.
    enum EStatus : int32_t { kRejected = -1, kRangeRejected = -2, kAccepted = 1, kRetried = 2, kReRead = 3 };

    int32_t left = 0;  // right and bottom lie one past the last pixel
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    std::string label = "*";
    std::string secondLabel;
    int32_t status = kRejected;
    int32_t lineNumber = 0;
    int32_t lineOrder = 0;
    int32_t italicVotes = 0;
    int32_t inkCount = 0;
    int32_t accent = -1;  // -1 ordinary, 0 a lone two-dot accent (skipped), > 0 dots above
    bool used = false;

    bool IsAccepted() const { return status > 0; }
    bool IsRejected() const { return status < 0; }
    bool IsRetried() const { return status == kRetried; }
    bool IsReRead() const { return status == kReRead; }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    TRect Rect() const { return TRect{left, top, right, bottom}; }
    void SetRect(const TRect& r) { left = r.left, top = r.top, right = r.right, bottom = r.bottom; }
    // True when the label holds any character of `set`.
    bool LabelHolds(const char* set) const { return label.find_first_of(set) != std::string::npos; }
    bool SecondLabelHolds(const char* set) const { return secondLabel.find_first_of(set) != std::string::npos; }
    // A word whose italic votes exceed half the length of its text.
    bool IsMostlyItalic() const { return 2 * italicVotes > int32_t(label.size()); }

    // True when the glyph lies in the band of the line's last glyphs (see OcrLine.cpp).
    bool FitsLine(const COcrLine& line) const;
    // A small glyph raised right beside the line's end (an apostrophe, a superscript).
    bool IsRaisedBeside(const COcrLine& line) const;
};

using COcrGlyphList = std::list<COcrGuess>;
