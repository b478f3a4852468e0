#pragma once

#include <cstdint>
#include <vector>

class CRleImage;
class CStaveParams;

// Looks for a mordent beyond the outer end of a stem chord: a short zigzag traced as a chain of
// vertical black runs, scored by the regularity of its upper and lower outlines. A vertical stroke
// through its middle makes it a mordent (type 2), none an inverted mordent (type 0).
class CMordentAnalyzer {
public:
    static constexpr int32_t kNothing = 3;
    static constexpr int32_t kInverted = 0;
    static constexpr int32_t kMordent = 2;

    // One vertical black run of a traced column (bottom exclusive).
    struct TColumn {
        int16_t top = 0;
        int16_t bottom = 0;
    };
    // A plateau of an outline: its columns [first, end) and the edge y.
    struct TExtremum {
        int32_t first = 0;
        int32_t end = 0;
        int32_t y = 0;
    };

    CMordentAnalyzer(const CRleImage& image, const CStaveParams& params);

    // A chord with its stem up (a = -1) or down (a = +1): above the chord, then below, then once
    // more from the stem's end as its black runs show it. Rectangles are left, top, right, bottom.
    bool FindAtChord(const int32_t chord[4], const int32_t stem[4], int32_t a);
    // From a rectangle: above it when a <= 0, below it when a >= 0; the examined blobs are kept
    // for the next call when `keep` is set.
    bool FindFrom(const int32_t rect[4], int32_t a, bool keep);

    int32_t Type() const { return m_type; }
    // 1 beyond the chord's top, 0 beyond its bottom.
    int32_t Side() const { return m_side; }
    const int32_t* Rect() const { return m_rect; }

    // Scoring steps, on the column table (from the blob's left edge).
    void SetColumns(const std::vector<TColumn>& columns, int32_t top, int32_t bottom);
    // Takes a vertical stroke through the middle of the blob out of the table; true when there was one.
    bool RemoveVerticalStroke();
    double ScoreZigzag() const;

private:
    bool SearchColumn(int x0, int y0, int d);
    int NextRunInColumn(int x, int y, int d, int lo, int hi) const;
    bool TraceBlob(int x0, int f);
    bool ExtendBlob(int dx);
    bool IsStaffLinePiece(int x, int top, int bottom) const;
    bool WasTried() const;
    void MeasureStemEnd(const int32_t stem[4], int32_t a, int32_t out[4]) const;

    const CRleImage& m_image;
    const CStaveParams& m_params;
    int32_t m_s = 0;  // staff space
    int32_t m_t = 0;  // line-thickness value
    int32_t m_type = kNothing;
    int32_t m_side = 0;
    int32_t m_rect[4] = {};
    std::vector<TColumn> m_columns;
    std::vector<std::vector<int32_t>> m_tried;
};
