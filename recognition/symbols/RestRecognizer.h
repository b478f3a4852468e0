#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

// A box of page pixels, right and bottom exclusive.
struct TRestBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const TRestBox&) const = default;
};

// Duration codes of the rests, as the score stores them.
enum ERestKind : int32_t {
    kRestNone = 0,
    kRestWhole = 2,
    kRestHalf = 3,
    kRestQuarter = 4,
    kRestEighth = 5,
    kRestSixteenth = 6,
    kRestThirtySecond = 7,
    kRestSixtyFourth = 8,
};

// What the recognizer found in one candidate: the kind, the rest's box and the shape test's score
// in hundredths (0 for whole and half rests).
struct TRestMatch {
    ERestKind kind = kRestNone;
    TRestBox box;
    int32_t score = 0;
    bool Found() const { return kind != kRestNone; }
};

// Decides whether a blob near a stave is a rest, and of which value: whole and half rests by a bar
// test against the lines, quarter to sixty-fourth rests by fuzzy shape tests on measures of the
// blob. The staff lines are taken at the candidate's centre column.
class CRestRecognizer {
public:
    CRestRecognizer(const CRleImage* image, const TStaveTable* table);

    TRestMatch Recognize(const TRestBox& candidate, int stave);

    // Measures of the last shape tests (for the tests and the log).
    struct TFeatures {
        double barScore = 0;
        bool hangs = false;
        bool sits = false;
        double quarter = 0;
        double eighth = 0;
        double sixteenth = 0;
        double thirtySecond = 0;
        double sixtyFourth = 0;
    };
    const TFeatures& Features() const { return m_features; }

    // Black pixels of row y in [left, right), of column x in [top, bottom), the parts outside the
    // page left out.
    int32_t RowBlack(int32_t y, int32_t left, int32_t right) const;
    int32_t ColumnBlack(int32_t x, int32_t top, int32_t bottom) const;

private:
    struct THead {
        TRestBox box;
        double height = 0;
        double width = 0;
        double fill = 0;
        bool Found() const { return box.right > box.left; }
    };
    struct TStem {
        double length = 0;
        double width = 0;
        int32_t top = 0;   // page row of the stem's top
        int32_t left = 0;  // page column of its left edge at the top
        bool Found() const { return length > 0.4 && width < 0.5; }
    };

    bool BindStave(const TRestBox& candidate, int stave);
    void LinesAt(const TRestBox& box);
    bool IsLineRow(int32_t y, double within) const;

    bool BarTest(TRestBox& box);
    void Normalize(TRestBox& box) const;
    void TrimSides(TRestBox& box) const;

    bool QuarterTest(TRestBox& box, double& score);
    bool QuarterShape(TRestBox& box, double& score);
    bool EighthTest(TRestBox& box, double& score);
    bool SixteenthTest(TRestBox& box, double& score);
    bool ThirtySecondTest(TRestBox& box, double& score);
    bool SixtyFourthTest(TRestBox& box, double& score);
    void CutFullRowsAtBottom(TRestBox& box) const;
    bool ColumnProfileCheck(const TRestBox& box) const;
    TStem TraceStem(const TRestBox& box) const;
    THead FindHead(const TRestBox& box, int32_t top, int32_t rows, int32_t right) const;
    double NonFullColumnsShare(const TRestBox& box) const;
    double NonLineFullRowsShare(const TRestBox& box) const;

    // The black run of row y through x: its [start, end), false when x is white.
    bool RowRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const;
    bool ColumnRun(int32_t x, int32_t y, int32_t& start, int32_t& end) const;
    // The first black run of row y in [left, right).
    bool FirstRowRun(int32_t y, int32_t left, int32_t right, int32_t& start, int32_t& end) const;
    bool InBand(const TRestBox& box) const;
    // The rows of [top, bottom) within `within` of a staff line, as spans [first, last + 1).
    std::vector<std::pair<int32_t, int32_t>> LineRowSpans(int32_t top, int32_t bottom, double within) const;

    // The black pixels before each run of a row's or column's record, made on the line's first
    // count: a count over a range is then two searches, however speckled the line. The recognizer
    // lives for one pass over a page whose runs do not change.
    struct TRunPrefix {
        bool made = false;
        std::vector<int32_t> before;
    };
    static int32_t CountBlack(const uint16_t* record, TRunPrefix& prefix, int32_t from, int32_t to);

    const CRleImage* m_image;
    const TStaveTable* m_table;
    mutable std::vector<TRunPrefix> m_rowPrefix;
    mutable std::vector<TRunPrefix> m_columnPrefix;
    TStaveRecord m_stave{};
    TStaffLineSample m_lines{};
    int32_t m_space = 0;      // S
    int32_t m_thickness = 0;  // T, the stave record's line-thickness value
    int32_t m_lineWidth = 1;  // the staff lines' drawn thickness at the candidate
    int32_t m_q = 0;          // T / 5
    int32_t m_limit = 0;      // L = T + 4 S
    int32_t m_height = 0;
    int32_t m_width = 0;
    TFeatures m_features;
};

// A fuzzy score: each feature inside its open interval adds 1 - |v - centre|; the sum over the
// number of features. An interval with lo > hi is always counted.
struct TFuzzyFeature {
    double lo;
    double hi;
    double centre;
};
double FuzzyScore(const TFuzzyFeature* table, const double* values, int count);
// The box's width against 1.12 staff spaces, folded to at most 1: a feature of the quarter and
// flagged rests.
double RestWidthFeature(const TRestBox& box, int32_t space);
