// The pedal-down mark ("Ped.") and the release star.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/marks/DynamicsChecker.h"
#include "recognition/marks/MarkStaves.h"
#include "recognition/marks/MarkSymbols.h"

CPedalPed::CPedalPed(CLocContext* context) : CPedalSymbol(context, 16532, {278, 167, 25, 13, 0, 5}, 45) {}
CPedalStar::CPedalStar(CLocContext* context) : CPedalSymbol(context, 16533, {227, 8, 5, 2, 0, 0}, 35) {}

namespace {

// The mark's bottom must not lie above the top line of the page's first stave, nor (with `own`)
// above its own stave's top line, the lines taken at the mark's centre.
bool BelowTopLines(const TStaveTable* table, const int32_t r[4], int stave, bool own) {
    const int cx = (r[0] + r[2]) / 2;
    int32_t top = 0, bottom = 0;
    if (MarkStaffLines(table, 0, cx, top, bottom) && r[3] < top) return false;
    if (own && MarkStaffLines(table, stave, cx, top, bottom) && r[3] < top) return false;
    return true;
}

}  // namespace

int CPedalPed::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = r[2] - r[0], h = r[3] - r[1];
    if (s <= 0 || 10 * w < 29 * s || 10 * w > 38 * s || 100 * h < 162 * s || 10 * h > 23 * s) return -1;
    const int d = Distance(checker, m_references);
    if (d < 0 || !BelowTopLines(m_table, r, stave, true)) return -1;
    const CMarkPixels& px = checker.Pixels();
    // The widest row, and a row as wide near the bottom (the underline of "Ped").
    std::vector<int> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[size_t(y)] = px.RowCount(r[1] + y, r[0], r[2]);
    const int widest = *std::max_element(rows.begin(), rows.end());
    if (10 * widest < 16 * s - 30) return -1;
    bool low = false;
    for (int y = 3 * h / 4; y < h; ++y) low = low || rows[size_t(y)] >= widest - 3;
    if (!low) return -1;
    // The P's stem stands in the left third: a column there is about as tall as the tallest (the
    // engraved script P's slanting stem is a little shorter than the d's upright at the right).
    std::vector<int> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) columns[size_t(x)] = px.ColumnCount(r[0] + x, r[1], r[3]);
    const int tallest = *std::max_element(columns.begin(), columns.end());
    const int first = int(std::find_if(columns.begin(), columns.end(), [tallest](int n) { return 20 * n >= 17 * tallest; }) -
                          columns.begin());
    if (3 * first >= w) return -1;
    // Gaps between the letters: one at most since the last tallest column, and low columns after
    // a gap right of it.
    if (std::find(columns.begin(), columns.end(), 0) != columns.end()) {
        int limit = 9 * h / 10, gaps = 0;
        bool inGap = false, pastTallest = false;
        for (int x = 0; x < w; ++x) {
            const int n = columns[size_t(x)];
            if (n == tallest) {
                gaps = 0;
                pastTallest = true;
            }
            if (n == 0) {
                if (!inGap && ++gaps >= 2) return -1;
                inGap = true;
                if (pastTallest) limit = 5 * s / 10;
            } else {
                inGap = false;
            }
            if (n > limit && n != tallest) return -1;
        }
    }
    // The white under the P's bowl reaches near the bottom.
    const int middle = (r[0] + r[2]) / 2;
    for (int y = r[1] + h / 3; y < r[3]; ++y) {
        if (px.Black(r[0], y)) continue;
        int a = 0, b = 0;
        px.RowRun(r[0], y, r[0], r[2], a, b);
        if (b > middle) return 10 * (r[3] - y) > 2 * s ? -1 : d;
    }
    return d;
}

int CPedalStar::RecognizeCandidate(const int32_t r[4], int stave, const CDynamicsChecker& checker) {
    const int s = Space(stave), w = r[2] - r[0], h = r[3] - r[1];
    if (s <= 0 || 10 * w < 7 * s || 10 * h < 7 * s) return -1;
    const int d = Distance(checker, m_references);
    if (d < 0 || 10 * checker.BlackCount() < 4 * w * h || !BelowTopLines(m_table, r, stave, false)) return -1;
    const CMarkPixels& px = checker.Pixels();
    int widest = 0;
    std::vector<int> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        rows[size_t(y)] = px.RowCount(r[1] + y, r[0], r[2]);
        if (rows[size_t(y)] == 0) return -1;
        widest = std::max(widest, rows[size_t(y)]);
    }
    // A row black across the whole width stands near the middle only (a bar through the star's
    // centre); one far from it is a box or a bar, not a star.
    if (widest >= w)
        for (int y = 0; y < h; ++y)
            if (rows[size_t(y)] >= w && 10 * std::abs(h - 2 * y) > 4 * s) return -1;
    // The first black run of the middle row: no column through it is longer than 2 S.
    const int cy = (r[1] + r[3]) / 2;
    int x = r[0];
    while (x < r[2] && !px.Black(x, cy)) ++x;
    if (x >= r[2]) return -1;
    int a = 0, b = 0;
    px.RowRun(x, cy, r[0], r[2], a, b);
    for (int c = a; c < b; ++c) {
        int top = 0, bottom = 0;
        px.ColumnRun(c, cy, r[1] - 2 * s, r[3] + 2 * s, top, bottom);
        if (bottom - top > 2 * s) return -1;
    }
    return d;
}
