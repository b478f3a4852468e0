#pragma once

#include <cstdint>

class CRleImage;
class CStaveParams;

// A head box beside a stem as the shape tests read it.
struct THeadBox {
    int32_t rect[4] = {};    // left, top, right, bottom (exclusive)
    bool left = false;       // the box lies left of the stem
    int32_t position = 0;    // position code; even on a line
    // The head may hide a flag of the stem's stack: the filled test seeks bars in the box's rows
    // only, not half a head beyond, and a one-pixel seam beside the stem is no gap.
    bool hidesFlag = false;
};

// The fuzzy shape tests of a note head. `profile[i]` is the black count of column rect[0] + i over
// the box's rows (smoothed by the caller). Each answers 1 when the box holds a hollow (filled)
// head; `score` receives the weighted mean whenever one was computed. The parameter block's
// transfer row 5 is the filled test's scratch row.
int TestHollowHeadShape(const CRleImage& image, const CStaveParams& params, const THeadBox& box,
                        const int16_t* profile, double& score);
int TestFilledHeadShape(const CRleImage& image, const CStaveParams& params, const THeadBox& box,
                        const int16_t* profile, double& score);

// A row or column run through a point, white after the last black run included: true for black.
bool RowRunAt(const CRleImage& image, int x, int y, int& start, int& end);
bool ColumnRunAt(const CRleImage& image, int x, int y, int& start, int& end);
