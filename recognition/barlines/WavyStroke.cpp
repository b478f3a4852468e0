/*
 * Tests whether a page rectangle holds a wavy vertical line by handing the run-length data in
 * m_rle, with scratch space and a period limit, to IsWavyVerticalLine.
 */
#include <vector>

#include "recognition/barlines/BarlineFinder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/marks/WavyLine.h"

bool CBarlineFinder::IsWavyLineAt(const TShortRect& rect) {
    int32_t r[4] = {rect.left, rect.top, rect.right, rect.bottom};
    const int height = std::max(rect.bottom - rect.top, 1);
    // For a rectangle 10 wide and 50 tall this gives 112 entries and a period limit of 10; flat
    // rectangles count as 1.
    std::vector<int16_t> buffer(size_t(2 * height + std::max(rect.right - rect.left, 1) + 2));
    return IsWavyVerticalLine(m_rle, r, buffer.data(), int(buffer.size()), height / 5);
}

bool CPageRecognizer::IsWavyLine(int32_t rect[4], int16_t* buffer, int length, int periodLimit) {
    return IsWavyVerticalLine(m_rle, rect, buffer, length, periodLimit);
}

bool CBarlineFinder::IsWavyStroke(const TShortRect& rect) { return IsWavyLineAt(rect); }
