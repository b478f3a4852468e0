#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recognition/long/LongSymbols.h"
#include "recognition/rle/RleImage.h"

class CPageRecognizer;
struct TStaveRecord;
struct TTextTreeModel;

// One glyph the OCR of a box found: its box (right and bottom exclusive) and its label ("3",
// "o", "_I", ...; "*" and the label when the classifier refused it).
struct TOcrGlyph {
    TLongBox box;
    std::string label;
};

// The OCR of a box of the page: its ink components left to right, each read by the text
// classifier of `model`, or of the installed models (none without them).
std::vector<TOcrGlyph> RecognizeGlyphs(const CRleImage& image, const TLongBox& box,
                                       const TTextTreeModel* model = nullptr);
// The value of a glyph's label: '0' to '9' their digit, 'o' and 'O' 0, else -1.
int32_t DigitOfLabel(const std::string& label);

// The numbers of a volta ending (bit 0 for 1 ... bit 7 for 8) from the glyphs read under its
// line: digits '1' to '8' (and 'I', 'l' for 1) less than two staff spaces right of the previous
// one (the first of `left`) and below `top`.
// Glyphs read as no ending number that the time signature's digit reader reads as 1 to 8 (the
// bold figures of a music font) are labelled with that digit.
void ReadBoldFigures(CPageRecognizer& reader, std::vector<TOcrGlyph>& glyphs, int32_t space);
int32_t EndingNumbersOf(const std::vector<TOcrGlyph>& glyphs, int32_t left, int32_t top, int32_t space);

// The printed label a tuplet number starts: the ink of the number's rows chained to the right of
// `glyph` over gaps narrower than it (a ratio "3:2", note symbols after its numbers); `ratio` tells
// whether a colon, two dots one over the other across the number's middle row, lies in it.
TLongBox TupletLabelOf(const CRleImage& image, const TLongBox& glyph, bool& ratio);

// Reads the small printed number of a tuplet (one or two digits) in a search box: glyph boxes cut
// out of the page's runs in several ways, each handed once to the OCR, the first digit read taken,
// then a second digit looked for beside it.
class CTupletNumberReader {
public:
    // The OCR of one glyph box: its digit (the box becoming the digit's glyph), or -1.
    using TGlyphOcr = std::function<int32_t(TLongBox& box)>;

    // The stave's staff space, line thickness and lines; without `ocr` the page's own OCR reads.
    CTupletNumberReader(const CRleImage& image, const TStaveRecord& stave, TGlyphOcr ocr = {});

    // The value read (0 or more), or -1; `glyph` gets the number's box. With `single` clear a
    // second digit may be added. `tried` holds the boxes already handed to the OCR.
    int32_t Read(TLongBox& glyph, const TLongBox& search, bool single, std::vector<TLongBox>& tried);
    int32_t Read(TLongBox& glyph, const TLongBox& search, bool single = false);
    // The OCR of one box: -1 for an empty box, one lower than a staff space or taller than three.
    int32_t ReadDigitAt(TLongBox& box) const;
    // `box` widened to the whole of the ink components of `glyph` (read in it) that run on past it.
    TLongBox WholeGlyphInk(const TLongBox& box, const TLongBox& glyph) const;
    // The top of the highest piece of ink broken off beside the box's lower quarter (an italic
    // figure's foot parted from its stroke on a scan); the box's top when there is none.
    int32_t BrokenFootTop(const TLongBox& box) const;

    // The glyph boxes of the variants, for a search box whose staff lines are evaluated.
    TLongBox GrowGlyphFromMiddle(const TLongBox& search) const;
    TLongBox GrowGlyphPastEdges(const TLongBox& glyph, const TLongBox& search) const;
    TLongBox WidenGlyphToRuns(const TLongBox& glyph) const;
    TLongBox MoveBoxOffStaffLine(const TLongBox& search) const;
    // The black run [a, b) of row y holding x, or the one on the nearer side of the white gap
    // around x; false when there is none.
    bool NearestRunInRow(int32_t x, int32_t y, int32_t& a, int32_t& b) const;
    void EvaluateLines(int32_t x);
    // The colon of a ratio ("3:2") beside `glyph` (direction +1 right of it, -1 left): two dots one
    // over the other (upright or slanted right) across its middle row, and past them a glyph at least half its height, whose
    // box `beyond` gets.
    bool FindRatioColon(const TLongBox& glyph, int direction, TLongBox& beyond) const;

    int32_t WidestGlyph() const { return m_widest; }
    // The text classifier the page's own OCR reads with (the installed one when null).
    void SetModel(const TTextTreeModel* model) { m_model = model; }

private:
    enum class EAccept { kGrow, kPass, kRefuse };
    EAccept AcceptGlyphRun(int32_t y, int32_t a, int32_t b, const TLongBox& search, int32_t& left,
                           int32_t& right) const;
    bool TryBox(const TLongBox& box, TLongBox& glyph, int32_t& value, std::vector<TLongBox>& tried) const;
    int32_t ReadOnce(TLongBox& glyph, const TLongBox& search, bool single, std::vector<TLongBox>& tried, int depth);

    const CRleImage& m_image;
    const TStaveRecord& m_stave;
    TGlyphOcr m_ocr;
    int32_t m_space;
    int32_t m_thickness;
    int32_t m_lineCount;
    int32_t m_widest;  // G: 1.7 staff spaces
    int32_t m_width;
    int32_t m_height;
    TStaffLineSample m_lines{};
    const TTextTreeModel* m_model = nullptr;
    bool m_tens = false;  // reading the digit left of one already read
    TLongBox m_units{};   // the digit read, while reading its tens
};
