#pragma once

#include <cstdint>
#include <vector>

#include "recognition/rle/RleImage.h"
#include "score/tables/GuitarChunkData.h"

struct TStaveRecord;

// A vertical line candidate above a stave: its columns [left, right) and its longest black run.
struct TStringLine {
    int32_t left = 0, right = 0;
    int32_t top = 0, length = 0;
    int32_t Bottom() const { return top + length; }
};

// One line of a diagram's grid: the rows of a fret line or the columns of a string, [start, end).
struct TGridLine {
    int32_t start = 0, end = 0;
};

// A recognized chord diagram: its page rectangle (raised to the marks above its strings) and its
// chord record (strings and frets in the frame byte, one word per string from the left).
struct TChordDiagram {
    TShortRect rect{};
    CGuitarChunkData chord;
};

// Small fretboard grids above a stave: string lines found as tall narrow column runs, grouped by
// their spacing, each group's grid read for its fret lines, dots, marks above the strings and a
// barre.
class CChordDiagramFinder {
public:
    static constexpr int kMaxGridLines = 18;

    // `unit`: the page's resolution / 64, at least 1.
    CChordDiagramFinder(const CRleImage& image, int unit);

    // The diagrams above `stave`. `previous` is the stave before it in the walk (null for the
    // first), `upperTop` the top of the stave's upper band, `spacings` the string spacings a
    // diagram must have (negative: any).
    std::vector<TChordDiagram> FindChordDiagrams(const TStaveRecord& stave, const TStaveRecord* previous,
                                                 int upperTop, int spacings) const;

    // The string lines of the region: column runs at least 2 S + S / 4 tall, narrowed to the
    // line's own columns.
    std::vector<TStringLine> FindStringLines(const TShortRect& region, int space) const;
    // The most frequent distance between neighbouring lines from `first` on (distances within a
    // unit count together); 0 when it is below 2 units or fewer than two distances agree.
    static int32_t EstimateStringSpacing(const std::vector<TStringLine>& lines, size_t first, int unit);
    // Groups of evenly spaced lines with the expected count, each handed to the grid reader; lines
    // at different heights are grouped apart.
    void GroupStringLines(const std::vector<TStringLine>& lines, const TStaveRecord& stave,
                          const TStaveRecord* previous, int spacings, std::vector<TChordDiagram>& out) const;
    // The groups of one tier of lines sharing their height, left to right.
    void GroupTier(const std::vector<TStringLine>& tier, const TStaveRecord& stave, const TStaveRecord* previous,
                   int spacings, std::vector<TChordDiagram>& out) const;
    // Reads the grid in `rect` (string spacing `spacing`); false when it is no diagram.
    bool RecognizeChordDiagram(TShortRect& rect, int32_t spacing, const TStaveRecord& stave,
                               const TStaveRecord* previous, TChordDiagram& out) const;
    // Evens out grid lines: leading lines closer than the usual spacing dropped, a line that
    // splits a spacing in two short parts removed, a missing line put where two stand two
    // spacings apart.
    static void RegularizeLines(std::vector<TGridLine>& lines, int unit);
    // The ink blob above a string in `region`, smaller than `limit` both ways; its box, and
    // whether it is a ring (an open string) rather than a cross.
    bool FindStringMark(const TShortRect& region, int32_t limit, TShortRect& box, bool& ring) const;
    // A bar across strings in `region`, at least 7/8 of the spacing long and thick on both sides of
    // its middle row: 1 with its box in `region`, else -1.
    int FindBarre(TShortRect& region, int32_t spacing) const;

private:
    bool Black(int32_t x, int32_t y) const;
    // The longest black run of the column within [from, to), its start in `at`.
    int32_t LongestColumnRun(int32_t x, int32_t from, int32_t to, int32_t& at) const;
    // The line (columns of a string, rows of a fret line) is black from `from` to `to`.
    bool Spans(bool vertical, const TGridLine& line, int32_t from, int32_t to) const;
    // The steps of RecognizeChordDiagram. The grid's fret lines (rows nearly as long as the grid is
    // wide, no thicker than `q` allows) and string lines (columns nearly as tall as the grid).
    std::vector<TGridLine> FindFretLines(const TShortRect& rect, int32_t q) const;
    std::vector<TGridLine> FindStringLines(const TShortRect& rect) const;
    // Whether the lines make a diagram's grid: 4 to 15 of each, above the stave's second line and
    // below the previous stave, evenly spaced strings, every line spanning the others.
    bool IsDiagramGrid(const std::vector<TGridLine>& frets, const std::vector<TGridLine>& strings,
                       const TStaffLineSample& lines, const TStaveRecord* previous, int32_t middle,
                       int32_t spacing) const;
    // The string words: a dot's fret space per string, the marks above the strings without one
    // (the highest row reached, from `top`), a barre on its first string.
    void ReadFretDots(const std::vector<TGridLine>& frets, const std::vector<TGridLine>& strings, int32_t e,
                      int32_t dotLength, std::vector<uint16_t>& words) const;
    int32_t ReadStringMarks(const std::vector<TGridLine>& frets, const std::vector<TGridLine>& strings,
                            int32_t spacing, int32_t top, std::vector<uint16_t>& words) const;
    void ReadBarre(const std::vector<TGridLine>& frets, const std::vector<TGridLine>& strings, int32_t spacing,
                   std::vector<uint16_t>& words) const;

    const CRleImage& m_image;
    int m_unit;
};
