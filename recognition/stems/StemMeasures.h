#pragma once

#include <cstdint>

class CRleImage;
class CStaveParams;

// The edge rows of one trace fit in a transfer row of the parameter block (3000 values).
constexpr int32_t kTraceColumns = 2048;

// The stave and page quantities the stroke and line tests scale by.
struct TStemMeasures {
    TStemMeasures(const CStaveParams& params, const CRleImage& image);

    int32_t H = 0;      // stave height, top to bottom line
    int32_t s = 0;      // staff space of the stave record
    int32_t t = 0;      // line-thickness value of the stave record
    int32_t lines = 0;  // staff lines of the stave
    int32_t wf = 0;     // mean filled-head width
    int32_t bt = 1;     // beam thickness, at least 1
    int32_t width = 0;  // page
    int32_t height = 0;
    int32_t halfSpace = 0;
    int32_t quarterSpace = 0;
};

// Slope and intercept of the least-squares line through (firstX + i × step, values[i]); both
// left alone when the points do not fix a line.
void LeastSquaresLine(double firstX, double step, int count, const int16_t* values, double& slope, double& intercept);
