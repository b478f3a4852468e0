#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "recognition/ocr/GlyphComponent.h"
#include "recognition/ocr/OcrEngine.h"

class CImage;

// The text reader of one page or one rectangle: groups the ink into lines of components, reads
// them with its own engine and assembles words. Images hold ink as set bits.
class CTextReader {
public:
    // Components lower than this are marks (dots, quotes, hyphens); a line whose other components
    // are mostly lower than kSmallLetterHeight is read at twice its size as well.
    static constexpr int32_t kSmallMarkHeight = 6;
    static constexpr int32_t kSmallLetterHeight = 12;

    CTextReader();
    explicit CTextReader(std::unique_ptr<COcrEngine> engine);
    ~CTextReader();

    // Reads the text inside `regions` (page coordinates); components at least `maxComponentWidth`
    // wide (staff remnants, long lines) are left out. Afterwards the engine holds the result lines.
    void RecognizeRegions(const CImage& page, const std::vector<TRect>& regions, int32_t maxComponentWidth);
    // Reads one rectangle of the page, every component whatever its width.
    void RecognizeRect(const CImage& page, const TRect& rect);
    // Reads the rectangle as one digit: 0 to 9, or -1 when it is no digit.
    int32_t ReadNumber(const CImage& page, const TRect& rect);
    // Reads the rectangle as one glyph (split when wide) into the character list.
    void RecognizeGlyphAt(const CImage& page, const TRect& rect);

    COcrEngine& GetEngine() { return *m_engine; }
    const COcrGlyphList& GetCharacters() const { return m_engine->GetCharacters(); }
    const std::vector<COcrTextLine>& GetResultLines() const { return m_engine->GetResultLines(); }

private:
    // A line's components read, and read again thickened where glyphs were refused, against
    // `image`, whose top-left corner lies at the page's (box.left, box.top).
    void ReadLine(const CGlyphComponentList& components, int32_t maxComponentWidth, const CImage& image,
                  const TRect& box);
    // True when the line's letters are too small for the glyph models: the middle height of its
    // components, marks left out, is below kSmallLetterHeight.
    static bool IsSmallLine(const CGlyphComponentList& components, int32_t maxComponentWidth);
    void ReadEnlarged(const CGlyphComponentList& components, int32_t maxComponentWidth, const TRect& box);
    void ReadComponents(const CGlyphComponentList& components, int32_t maxComponentWidth);
    void ReadThickened(const CGlyphComponentList& components, int32_t maxComponentWidth, const TRect& box);
    static int32_t CountRefused(const COcrGlyphList& glyphs);
    // The plain reading, each stretch of it that holds a refused glyph replaced by the thickened
    // reading of the same stretch when that refuses none.
    static COcrGlyphList TakeThickWhereRefused(COcrGlyphList& plain, COcrGlyphList& thick);

    std::unique_ptr<COcrEngine> m_engine;
    std::unique_ptr<CImage> m_engineImage;
};

// A copy of a rectangle of `image` (clipped; outside pixels clear).
std::unique_ptr<CImage> CopyImageRect(const CImage& image, const TRect& rect);
// Turns every pixel over.
void InvertImage(CImage& image);
