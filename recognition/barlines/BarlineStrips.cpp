/*
 * Measures how much black lies in each column or row of a page strip and judges strokes by it.
 * Strips are clamped to the page and their counts go into one profile area shared through the
 * stage, so a new strip overwrites the values of the last, while its min, max and mean stay valid
 * as copies. TColumnBands counts a block of columns once and answers later strips by subtraction.
 * The stroke tests compare a stroke with narrow strips beside it.
 */
#include "recognition/barlines/BarlineStrips.h"

#include <algorithm>
#include <cstdlib>

// Reversed edges are not swapped, so width or height can come out negative; callers test for <= 0.
TShortRect ClampedStrip(const CBarlineFinder& recognizer, int x1, int y1, int x2, int y2) {
    const int width = recognizer.Geometry().width, height = recognizer.Geometry().height;
    return {int16_t(std::clamp(x1, 0, width)), int16_t(std::clamp(y1, 0, height)), int16_t(std::clamp(x2, 0, width)),
            int16_t(std::clamp(y2, 0, height))};
}

TStripProfile ColumnStrip(CBarlineFinder& recognizer, const TShortRect& rect) {
    TStripProfile strip;
    strip.rect = ClampedStrip(recognizer, rect.left, rect.top, rect.right, rect.bottom);
    // Growing the area can move it, which leaves the values pointer of an earlier strip dangling.
    int16_t* values = recognizer.BarlineProfileArea(std::max(strip.Width(), 1));
    strip.values = values;
    if (strip.Width() <= 0) return strip;
    std::fill(values, values + strip.Width(), int16_t(0));
    if (strip.Height() > 0)
        recognizer.RleImage().GetColumnProfile(strip.rect, strip.min, strip.max, strip.mean, values,
                                               recognizer.RleImage().ColumnList());
    return strip;
}

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// clamp to the wrong page edge.
int16_t Short(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

}  // namespace

TStripProfile ColumnStrip(CBarlineFinder& recognizer, int x1, int x2, int y1, int y2) {
    return ColumnStrip(recognizer, TShortRect{Short(x1), Short(y1), Short(x2), Short(y2)});
}

TColumnBands::TColumnBands(CBarlineFinder& recognizer, int x1, int x2, std::initializer_list<int> rows)
    : m_recognizer(recognizer) {
    const TShortRect columns = ClampedStrip(recognizer, Short(x1), 0, Short(x2), 0);
    const uint16_t* list = recognizer.RleImage().ColumnList();
    // Leaving here keeps the row count at 0, so RowIndex finds nothing and Strip measures every
    // request directly.
    if (!list || columns.right <= columns.left || columns.right - columns.left > kMaxColumns || rows.size() < 2 ||
        int(rows.size()) > kMaxRows)
        return;
    // Rows are clamped just as Strip clamps its own, so a row off the page is still found; sorting
    // and dropping duplicates serve the binary search in RowIndex.
    for (const int y : rows) m_rows[m_rowCount++] = ClampedStrip(recognizer, 0, Short(y), 0, 0).top;
    std::sort(m_rows, m_rows + m_rowCount);
    m_rowCount = int(std::unique(m_rows, m_rows + m_rowCount) - m_rows);
    m_left = columns.left;
    m_right = columns.right;
    const uint16_t* record = recognizer.RleImage().GetColumnRecord(m_left, list);
    int first = 0;  // each column's first run below the top row, a hint for the next column
    for (int i = 0; i < m_right - m_left; ++i, record += record[0]) {  // the columns' records follow
        int16_t* above = m_above[i];
        first = CRleImage::CountBlackInBands(m_rows, m_rowCount, record, above + 1, first);
        above[0] = 0;
        // Turns band counts into running sums: rows 10, 20, 30 with counts 4 and 7 give 0, 4, 11,
        // so rows 20 to 30 hold 11 - 4 = 7.
        for (int j = 1; j < m_rowCount; ++j) above[j] = int16_t(above[j] + above[j - 1]);
    }
}

int TColumnBands::RowIndex(int y) const {
    const int* at = std::lower_bound(m_rows, m_rows + m_rowCount, y);
    return at < m_rows + m_rowCount && *at == y ? int(at - m_rows) : -1;
}

TStripProfile TColumnBands::Strip(int x1, int x2, int y1, int y2) const {
    const TShortRect rect = ClampedStrip(m_recognizer, Short(x1), Short(y1), Short(x2), Short(y2));
    const int first = RowIndex(rect.top), last = RowIndex(rect.bottom);
    if (rect.left < m_left || rect.right > m_right || first < 0 || last < 0)
        return ColumnStrip(m_recognizer, x1, x2, y1, y2);
    TStripProfile strip;
    strip.rect = rect;
    int16_t* values = m_recognizer.BarlineProfileArea(std::max(strip.Width(), 1));
    strip.values = values;
    const int n = strip.Width();
    if (n <= 0) return strip;
    std::fill(values, values + n, int16_t(0));
    if (strip.Height() <= 0) return strip;
    // No column can count more than the height, so this start lets the first column set the
    // minimum.
    strip.min = strip.Height();
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const int16_t* above = m_above[rect.left - m_left + i];
        const int value = above[last] - above[first];
        values[i] = int16_t(value);
        strip.min = std::min(strip.min, value);
        strip.max = std::max(strip.max, value);
        sum += value;
    }
    // Rounds to nearest: a sum of 10 over 4 columns gives 12 / 4 = 3.
    strip.mean = (sum + n / 2) / n;
    return strip;
}

TStripProfile RowStrip(CBarlineFinder& recognizer, int x1, int x2, int y1, int y2) {
    TStripProfile strip;
    strip.rect = ClampedStrip(recognizer, x1, y1, x2, y2);
    int16_t* values = recognizer.BarlineProfileArea(std::max(strip.Height(), 1));
    strip.values = values;
    if (strip.Height() <= 0) return strip;
    std::fill(values, values + strip.Height(), int16_t(0));
    if (strip.Width() > 0)
        recognizer.RleImage().GetRowProfile(strip.rect, strip.min, strip.max, strip.mean, values,
                                            recognizer.RleImage().RowList());
    return strip;
}

bool HasEmptyRow(CBarlineFinder& recognizer, int x1, int x2, int y1, int y2) {
    return RowStrip(recognizer, x1, x2, y1, y2).min == 0;
}

TStaffLineSample StaffLinesAt(const CBarlineFinder& recognizer, int x) {
    TStaffLineSample sample;
    sample.x = x;
    recognizer.StaveTableRef().GetStaffLinesAt(sample);
    return sample;
}

int FirstLine(const TStaffLineSample& sample) { return sample.y[0]; }

// The clamp keeps the index within 0 to 4; a count of 0 yields the first line.
int LastLine(const TStaffLineSample& sample) { return sample.y[std::clamp(sample.lineCount, 1, 5) - 1]; }

bool TStrokeTests::SideBalance(int q, int qr, bool single) {
    const int mid = (topY + botY) / 2;
    const int a1 = ColumnStrip(r, q - u, q, topY - S, mid + S / 2).min;
    const int a2 = ColumnStrip(r, qr, qr + u, topY - S, mid + S / 2).min;
    // With T = 20, minima of 30 and 15 differ by more than 10, so the stroke passes only if some
    // row near the stave top is blank across it and both side strips.
    if (std::abs(a1 - a2) > T / 2 && !HasEmptyRow(r, q - u, qr + u, topY - S / 2, topY + u)) return false;
    const int lowTop = single ? mid + S / 2 : mid - S / 2;
    const int b1 = ColumnStrip(r, q - u, q, lowTop, botY + S).min;
    const int b2 = ColumnStrip(r, qr, qr + u, lowTop, botY + S).min;
    if (single) return std::abs(b1 - b2) <= u;
    return !(std::abs(b1 - b2) > T / 2 && !HasEmptyRow(r, q - u, qr + u, botY - u, botY + S / 2));
}

// Only the minima and maximum are kept, as each strip reuses the profile area of the one before.
void TStrokeTests::Half(int q, int qr, int y1, int y2, int& left, int& right, int& stroke) {
    left = ColumnStrip(r, q - u, q, y1, y2).min;
    right = ColumnStrip(r, qr, qr + u, y1, y2).min;
    stroke = ColumnStrip(r, q, qr, y1, y2).max;
}

bool TStrokeTests::Quarters(int q, int qr, int ms) {
    const int h4 = (botY - topY) / 4;
    int total = 0;
    for (const int y1 : {botY - h4, topY}) {
        // The sides are measured only when ms comes within 2u of the quarter height. With h4 = 20
        // and u = 3, ms = 15 measures both quarters, and a contrast below 3 in either fails at
        // once; ms = 10 adds 20 for each unmeasured.
        if (h4 - ms <= 2 * u) {
            const TStripProfile s = ColumnStrip(r, q - u / 2, qr + u / 2, y1, y1 + h4);
            if (s.max - s.min < u) return false;
            total += s.max - s.min;
        } else {
            total += h4;
        }
    }
    return total >= u;
}
