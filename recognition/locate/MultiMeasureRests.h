#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

class CLocContext;

// Finds the rest that stands for several measures in a measure of a five-line stave: either the
// thick bar on the middle line closed by strokes from the second to the fourth line, with its count
// printed above the stave, or the count drawn in the old way as blocks between the lines (a block
// over one space for two measures, over two spaces for four, a whole rest for one more) under the
// printed count.
class CMultiMeasureRestFinder {
public:
    explicit CMultiMeasureRestFinder(CLocContext* context) : m_context(context) {}
    void Bind(const TStaveRecord& stave);
    // True with the rest's rectangle (left, second line, right, fourth line) and the count of
    // measures when the measure `band` holds such a rest.
    bool FindInMeasure(const TShortRect& band, int32_t rect[4], int32_t& count);
    // The count of measures a number read above the bar gives: a number under two is none (the
    // bar's least count, two), and no count exceeds what a column holds.
    static int32_t CountOfNumber(int32_t number);

private:
    // The bar on the middle line between x and right: its start and end, and where a next attempt
    // starts.
    bool FindBar(int x, int right, int& barLeft, int& barRight, int& resume) const;
    // The count the blocks between the lines make (0 when they make none) and their extent.
    int ReadBlocks(const TShortRect& band, int& left, int& right) const;
    // The count printed above the stave over [left, right), 0 when none is read.
    int ReadNumber(const TShortRect& band, int left, int right) const;
    // The box of the ink above the stave over [left, right): empty when there is none.
    TShortRect InkAbove(const TShortRect& band, int left, int right) const;
    // The black run of column x through row y: false when the pixel is white.
    bool RunAt(int x, int y, int& start, int& end) const;

    CLocContext* m_context;
    const CRleImage* m_image = nullptr;
    const TStaveRecord* m_stave = nullptr;
    TStaffLineSample m_lines{};
    int m_tolerance = 0;
    int m_thickness = 0;
};
