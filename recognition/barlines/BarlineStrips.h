#pragma once

#include <cstdint>
#include <initializer_list>

#include "recognition/barlines/BarlineFinder.h"
#include "recognition/staves/StaveTable.h"

// A column or row profile of a strip clamped to the page; the values stay in the recognizer's
// profile area until the next strip is measured.
struct TStripProfile {
    TShortRect rect{};
    int min = 0;
    int max = 0;
    int mean = 0;
    const int16_t* values = nullptr;
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

// [x1, x2) x [y1, y2) clamped to the page (may come out empty).
TShortRect ClampedStrip(const CBarlineFinder& recognizer, int x1, int y1, int x2, int y2);
// col(x1, x2, y1, y2): the black count of every column; an empty strip counts nothing.
TStripProfile ColumnStrip(CBarlineFinder& recognizer, int x1, int x2, int y1, int y2);
TStripProfile ColumnStrip(CBarlineFinder& recognizer, const TShortRect& rect);
// The black counts of the columns [x1, x2) in the bands between a few rows, each column's runs
// walked once: a column strip within those columns between two of the rows is a sum of bands and
// equals ColumnStrip's; any other strip is measured by ColumnStrip.
class TColumnBands {
public:
    TColumnBands(CBarlineFinder& recognizer, int x1, int x2, std::initializer_list<int> rows);
    TStripProfile Strip(int x1, int x2, int y1, int y2) const;

private:
    static constexpr int kMaxRows = 10;
    static constexpr int kMaxColumns = 160;
    int RowIndex(int y) const;

    CBarlineFinder& m_recognizer;
    int m_left = 0, m_right = 0;  // the columns counted, none when m_right <= m_left
    int m_rows[kMaxRows] = {};
    int m_rowCount = 0;
    int16_t m_above[kMaxColumns][kMaxRows];  // per column, the black count from the first row to each row
};
// row(x1, x2, y1, y2): the black count of every row.
TStripProfile RowStrip(CBarlineFinder& recognizer, int x1, int x2, int y1, int y2);
// True when some row of the strip holds no black (an empty strip counts as such).
bool HasEmptyRow(CBarlineFinder& recognizer, int x1, int x2, int y1, int y2);
// The staff lines of the table's current stave at column x.
TStaffLineSample StaffLinesAt(const CBarlineFinder& recognizer, int x);
// The first and the last of at most five lines of a sample.
int FirstLine(const TStaffLineSample& sample);
int LastLine(const TStaffLineSample& sample);

// The side balance and quarter tests of a stroke [q, qr) across the stave lines topY to botY.
struct TStrokeTests {
    CBarlineFinder& r;
    int u, S, T, topY, botY;

    // Where the upper (lower) side minima differ by more than T / 2 the stroke must stop above
    // (below) the stave; `single` compares the lower strips from mid + S / 2 with u instead.
    bool SideBalance(int q, int qr, bool single);
    // Side minima and stroke maximum over rows [y1, y2) with unit-wide side strips.
    void Half(int q, int qr, int y1, int y2, int& left, int& right, int& stroke);
    // The bottom and the top quarter must show the stroke against its sides; ms the stroke's
    // maximum measured last.
    bool Quarters(int q, int qr, int ms);
};
