#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/gdi/GdiTypes.h"
#include "recognition/ocr/OcrGuess.h"

// The letters and digits of the text reader (code page 1252).
extern const char* const kOcrKeyboard;

// A running estimate of two clusters (a lower and an upper mode) of whole-number values.
struct TTwoClusters {
    double lower = 0;
    int32_t lowerCount = 0;
    double upper = 0;
    int32_t upperCount = 0;

    // `seedOnEqual` false: a value equal to the upper mode does not seed the lower cluster.
    void Add(double v, bool seedOnEqual);
};

// One text line of glyphs as the reader builds it: gap and height statistics, the extent of its
// last regular glyph, letter heights and a baseline through the bottoms of non-descending glyphs.
class COcrLine {
public:
    COcrLine(int32_t number, const COcrGuess& first);

    void AddGlyph(COcrGuess& glyph);
    void AddHeight(int32_t height);
    void AddGap(int32_t gap);
    void CheckApostropheComma(COcrGuess& glyph) const;

    double BaselineAt(int32_t x) const;
    bool IsTall(const COcrGuess& glyph) const;
    bool Descends(const COcrGuess& glyph) const;
    void CheckUnderscore(COcrGuess& glyph) const;
    void CheckPeriod(COcrGuess& glyph) const;
    void CheckCapitalP(COcrGuess& glyph) const;
    int32_t GetTextHeight() const;
    // The start point, or the left and top reference while it is unset.
    TPoint GetStartPoint() const;

    int32_t number = 0;
    TTwoClusters gaps;
    int32_t left = 0;
    int32_t topReference = 0;
    int32_t right = 0;
    int32_t bottomReference = 0;
    COcrGuess lastGlyph;
    int32_t averageWidth = 0;
    TTwoClusters heights;
    int32_t regularCount = 0;
    int32_t averageHeight = 0;
    int32_t capitalSum = 0;
    int32_t capitalCount = 0;
    int32_t smallSum = 0;
    int32_t smallCount = 0;
    int32_t firstStatus = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // baseline points; x 0 is unset
    int32_t startX = -1, startY = -1;

private:
    void AddLetterHeight(const COcrGuess& glyph);
};

// A result line: its words in reading order and the rectangle of its first word.
class COcrTextLine {
public:
    // Every word followed by one space.
    std::string JoinWords() const;
    // More than half of the words are mostly italic.
    bool IsItalic() const;

    std::list<COcrGuess> words;
    TRect rect;
};

// A glyph that measures a line: no thin or punctuation label and more than 4 pixels high.
bool IsRegularGlyph(const COcrGuess& glyph);
