// The letter tests of the dynamics marks: p, m and f, the f and p of fp, the s of sf and the z of sfz.
#include <algorithm>
#include <utility>
#include <vector>

#include "recognition/marks/MarkSymbols.h"

namespace marks {

namespace {

// Profile entry i is the black count of column left + i over the rectangle's rows, for i in
// [from, right - left).
std::vector<int> Columns(const CMarkPixels& px, int left, int top, int right, int bottom) {
    std::vector<int> p(size_t(std::max(right - left, 0)), 0);
    for (int x = left; x < right; ++x) p[size_t(x - left)] = px.ColumnCount(x, top, bottom);
    return p;
}

// Not below either of its two neighbours on each side (neighbours past the ends left out).
bool NotBelowNeighbours(const std::vector<int>& p, int i, int to) {
    for (int k : {i - 2, i - 1, i + 1, i + 2})
        if (k >= 0 && k < to && p[size_t(k)] > p[size_t(i)]) return false;
    return true;
}

// The black runs of row y between left and right: their count, and whether they are strokes of
// letters set evenly (each gap between run centres within a third of their mean, at most 2 S, and
// no run wider than 0.8 S).
// With `spur`, a first run less than half as wide as the next is left out: the spur that the
// first p of a run carries left of its stem.
int RunsInRow(const CMarkPixels& px, int y, int left, int right, int s, bool& even, bool spur = false) {
    std::vector<int> centres, widths;
    int start = -1, widest = 0;
    for (int x = left; x <= right; ++x) {
        const bool black = x < right && px.Black(x, y);
        if (black && start < 0) start = x;
        if (!black && start >= 0) {
            centres.push_back((start + x) / 2);
            widths.push_back(x - start);
            start = -1;
        }
    }
    if (spur && widths.size() >= 2 && 2 * widths[0] < widths[1]) {
        centres.erase(centres.begin());
        widths.erase(widths.begin());
    }
    for (int w : widths) widest = std::max(widest, w);
    const int n = int(centres.size());
    even = n >= 2 && 10 * widest <= 8 * s;
    if (even) {
        const int mean = (centres.back() - centres.front()) / (n - 1);
        even = mean <= 2 * s;
        for (int k = 1; k < n && even; ++k) even = 3 * std::abs(centres[size_t(k)] - centres[size_t(k - 1)] - mean) <= mean;
    }
    return n;
}

// Whether at least two thirds of the rows from `from` to `to` (fractions of the height, in
// hundredths) hold `runs` black runs: set evenly, set as they may, or that many or more.
enum ERuns { kEven, kExactly, kAtLeast };
bool BandHoldsRuns(const CMarkPixels& px, const int32_t r[4], int s, int from, int to, int runs, ERuns how,
                   bool spur = false) {
    const int h = r[3] - r[1];
    const int top = r[1] + h * from / 100, bottom = r[1] + h * to / 100;
    if (bottom <= top) return false;
    int hits = 0;
    for (int y = top; y < bottom; ++y) {
        bool even = false;
        const int n = RunsInRow(px, y, r[0], r[2], s, even, spur);
        hits += (n == runs && (even || how == kExactly)) || (how == kAtLeast && n >= runs) ? 1 : 0;
    }
    return 3 * hits >= 2 * (bottom - top);
}

// The black runs of row y in [left, right), and where the first begins.
int RowRuns(const CMarkPixels& px, int y, int left, int right, int& first) {
    int n = 0;
    first = -1;
    for (int x = left; x < right; ++x)
        if (px.Black(x, y) && (x == left || !px.Black(x - 1, y))) {
            if (n++ == 0) first = x;
        }
    return n;
}

// An engraved italic s, whose spine is as heavy as its curves: in the upper rows of its box the
// upper curve and its terminal, in the lower rows the lower terminal and curve (two runs each),
// and between them the spine alone, its left edge moving right as it falls.
bool EngravedS(const CMarkPixels& px, int left, int top, int right, int bottom) {
    const int h = bottom - top;
    if (h < 5 || right - left < 3) return false;
    int upper = 0, lower = 0, spineFirst = -1, spineLast = -1, first = 0;
    for (int y = top; y < bottom; ++y) {
        const int n = RowRuns(px, y, left, right, first);
        if (n > 2) return false;
        if (n == 2 && 5 * (y - top) < 2 * h) ++upper;
        if (n == 2 && 5 * (bottom - 1 - y) < 2 * h) ++lower;
        if (n == 1 && 4 * (y - top) >= h && 4 * (bottom - y) > h) {
            if (spineFirst < 0) spineFirst = first;
            spineLast = first;
        }
    }
    return upper > 0 && lower > 0 && spineFirst >= 0 && spineLast > spineFirst;
}

// The f right of an s (box r, the s's right edge and bottom given): a stroke that no column fills
// from top to bottom, ink right of the s in every row down to the s's bottom and in every row
// below it (where the tail may reach back under the s), and a crossbar at least 0.5 S wide.
bool FStroke(const CMarkPixels& px, const int32_t r[4], int sRight, int sBottom, int s) {
    if (r[2] - sRight < 2 || r[3] <= r[1]) return false;
    for (int x = sRight; x < r[2]; ++x)
        if (px.ColumnCount(x, r[1], r[3]) >= r[3] - r[1]) return false;
    int widest = 0;
    for (int y = r[1]; y < r[3]; ++y) {
        const int n = px.RowCount(y, y < sBottom ? sRight : r[0], r[2]);
        if (n == 0) return false;
        widest = std::max(widest, n);
    }
    return 2 * widest >= s;
}

// A z in the lowest band of inked rows of the box r (a hook of the f may overhang it): a bar at
// least 0.6 of the box wide in its upper and in its lower third, and between them no such bar
// but the diagonal, whose left edge lies further left in the lower rows than in the upper ones.
bool ZTest(const CMarkPixels& px, int32_t r[4], int s) {
    while (r[3] > r[1] && px.RowCount(r[3] - 1, r[0], r[2]) == 0) --r[3];
    int y = r[3];
    while (y > r[1] && px.RowCount(y - 1, r[0], r[2]) > 0) --y;
    r[1] = y;
    const int w = r[2] - r[0], h = r[3] - r[1];
    if (10 * h < 6 * s || 10 * h > 15 * s || 10 * w < 5 * s || 10 * w > 15 * s) return false;
    bool upper = false, lower = false;
    long upperSum = 0, upperCount = 0, lowerSum = 0, lowerCount = 0;
    const int from = r[1] + h / 3, to = r[3] - h / 3;
    for (y = r[1]; y < r[3]; ++y) {
        const bool bar = 10 * px.RowCount(y, r[0], r[2]) >= 6 * w;
        if (y < from) {
            upper = upper || bar;
        } else if (y >= to) {
            lower = lower || bar;
        } else {
            int x = r[0];
            while (x < r[2] && !px.Black(x, y)) ++x;
            if (bar || x >= r[2]) return false;
            const bool high = 2 * (y - from) < to - from;
            (high ? upperSum : lowerSum) += x, ++(high ? upperCount : lowerCount);
        }
    }
    return upper && lower && upperCount > 0 && lowerCount > 0 && upperSum * lowerCount > lowerSum * upperCount;
}

}  // namespace

// A p is x-height and descender: through the bowls each letter is two strokes (the stem with the
// bowl's left side, and the bowl's right side), below them its stem alone. The spur of the first
// p (the others' spurs join the bowl before them) may reach down into the bowls' rows.
bool PRunTest(const CMarkPixels& px, const int32_t r[4], int s, int letters) {
    const int w = r[2] - r[0], h = r[3] - r[1];
    if (s <= 0 || letters < 2 || 10 * h < 14 * s || 10 * h > 26 * s) return false;
    if (10 * w < 11 * letters * s || w > 2 * letters * s) return false;
    return BandHoldsRuns(px, r, s, 25, 45, 2 * letters, kExactly, true) &&
           BandHoldsRuns(px, r, s, 78, 90, letters, kEven);
}

// An f rises above the x-height and descends below the baseline: between the crossbar and the
// tail each letter is its stroke alone, above the x-height every letter has its stroke (a p's
// bowl, as in fp, does not reach up there), and so has it near the bottom, with its tail (a
// coda's upright alone reaches below its ring). The first tail is the run's leftmost ink and the
// last hook its rightmost, which a ring's sides are not.
bool FRunTest(const CMarkPixels& px, const int32_t r[4], int s, int letters) {
    const int w = r[2] - r[0], h = r[3] - r[1];
    if (s <= 0 || letters < 2 || h < 2 * s || h > 4 * s) return false;
    if (10 * w < 8 * letters * s || 10 * w > 18 * letters * s) return false;
    if (!BandHoldsRuns(px, r, s, 45, 65, letters, kEven) || !BandHoldsRuns(px, r, s, 20, 30, letters, kAtLeast) ||
        !BandHoldsRuns(px, r, s, 85, 95, letters, kAtLeast))
        return false;
    // The run leans: its leftmost ink is the first tail, low, and its rightmost the last hook, high.
    // An edge column without ink has no height, high or low.
    const auto middleOfInk = [&](int x) {
        int first = -1, last = -1;
        for (int y = r[1]; y < r[3]; ++y)
            if (px.Black(x, y)) last = y, first = first < 0 ? y : first;
        return first < 0 ? -1 : (first + last) / 2 - r[1];
    };
    const int left = middleOfInk(r[0]), right = middleOfInk(r[2] - 1);
    return left >= 0 && right >= 0 && 10 * left > 6 * h && 10 * right < 4 * h;
}

bool PTest(const CMarkPixels& px, const int32_t rect[4], int s) {
    const int left = rect[0], top = rect[1], bottom = rect[3];
    int right = rect[2];
    if (s <= 0 || bottom - top < 2) return false;
    std::vector<int> p = Columns(px, left, top, right, bottom);
    for (int i = 2; i < int(p.size()); ++i)
        if (p[size_t(i)] == 0) {
            right = left + i;
            break;
        }
    const int width = right - left;
    if (width <= 4) return false;
    p.resize(size_t(width));
    // The stem and the peaks after it.
    const int t1 = 8 * s / 10;
    const int maximum = *std::max_element(p.begin() + 2, p.end());
    int stem = 2;
    while (p[size_t(stem)] != maximum) ++stem;
    if (maximum < t1) return false;
    const int t2 = int(t1 * 0.8);
    std::vector<int> peaks = {stem};
    for (int i = stem + 1; i < width; ++i) {
        const bool tail = i >= width - 2;
        const bool shape = tail ? p[size_t(i)] >= p[size_t(i - 1)] && p[size_t(i)] >= p[size_t(i - 2)]
                                : i <= width - 3 && NotBelowNeighbours(p, i, width);
        if (!shape || p[size_t(i)] < t2 || 2 * (i - peaks.back()) <= s) continue;
        if (p[size_t(i)] > maximum || peaks.size() >= 2) return false;
        peaks.push_back(i);
    }
    if (peaks.size() < 2) return false;
    // The right side: the bowl's outer stroke ends a quarter below the middle at the lowest, and
    // white follows down to 0.3 S above the bottom.
    const int h = bottom - top, middle = (top + bottom) / 2;
    const int sideX = left + peaks.back();
    int y = middle;
    if (!px.Black(sideX, y)) --y;
    if (!px.Black(sideX, y)) return false;
    int runTop = 0, sideEnd = 0;
    px.ColumnRun(sideX, y, top, bottom, runTop, sideEnd);
    if (sideEnd > middle + h / 4) return false;
    if (px.ColumnCount(sideX, sideEnd, bottom - 3 * s / 10) > 0) return false;
    // The bowl: the white inside, traced up from the side's lower end.
    const int stemX = left + stem;
    const int bowlX = left + (stem + peaks.back()) / 2, bowlY = (top + sideEnd) / 2;
    int ws = 0, we = 0;
    if (px.Black(bowlX, bowlY)) {
        int bs = 0, be = 0;
        px.RowRun(bowlX, bowlY, left, right, bs, be);
        const bool nearStem = bowlX - stemX < sideX - bowlX;
        const int probe = nearStem ? be : bs - 1;
        if (probe < left || probe >= right || px.Black(probe, bowlY)) return false;
        px.RowRun(probe, bowlY, left, right, ws, we);
    } else {
        px.RowRun(bowlX, bowlY, left, right, ws, we);
    }
    if (ws <= stemX || we > right) return false;
    int traced = 0, widening = 0;
    double sum = 0;
    int prevStart = ws, prevEnd = we, mid = (ws + we) / 2;
    for (int row = sideEnd - 1; row >= top; --row) {
        if (traced > 8 * s / 10) break;
        if (px.Black(mid, row)) {
            if (traced > 2) break;
            traced = 0, widening = 0, sum = 0;
            continue;
        }
        int a = 0, b = 0;
        px.RowRun(mid, row, left, right, a, b);
        if (traced > 0 && a <= prevStart && b >= prevEnd && 10 * ++widening > 6 * s) return false;
        if (traced >= 4 && (b - a) > sum / traced + 3.3) return false;
        sum += b - a;
        ++traced;
        prevStart = a, prevEnd = b, mid = (a + b) / 2;
    }
    if (traced < 4) return false;
    // The descender is the stem's: the bottom rows hold ink, and it begins left of the bowl's middle.
    bool descends = false;
    for (int row = std::max(top, bottom - std::max(1, 3 * s / 10)); row < bottom; ++row) {
        int x = left;
        while (x < right && !px.Black(x, row)) ++x;
        if (x < right && x >= bowlX) return false;
        descends = descends || x < right;
    }
    if (!descends) return false;
    // The stem side: its left edge hardly moves right below the middle.
    int moves = 0, last = -1;
    for (int row = middle; row < bottom; ++row) {
        int x = left;
        while (x < right && !px.Black(x, row)) ++x;
        if (x >= right) continue;
        if (last >= 0 && x > last) ++moves;
        last = x;
    }
    return 10 * moves <= 2 * s;
}

bool MTest(const CMarkPixels& px, const int32_t rect[4], int s) {
    const int left = rect[0], top = rect[1], bottom = rect[3];
    const int middle = (rect[0] + rect[2]) / 2;
    if (s <= 0 || middle - left <= 2) return false;
    const std::vector<int> p = Columns(px, left, top, middle + 1, bottom);
    const int n = int(p.size());
    std::vector<int> peaks;
    int peakTop = top;
    for (int i = 2; i < n; ++i) {
        if (!peaks.empty() && peaks.size() < 3 && p[size_t(i)] == 0) return false;
        if (!NotBelowNeighbours(p, i, n) || p[size_t(i)] < 8 * s / 10) continue;
        if (!peaks.empty() && 10 * (i - peaks.back()) <= 3 * s) continue;
        if (peaks.size() >= 3) return false;
        if (peaks.empty()) {
            peakTop = top;
            while (peakTop < bottom && !px.Black(left + i, peakTop)) ++peakTop;
        } else {
            const int x = left + (i + peaks.back()) / 2;
            int y = peakTop;
            while (y < bottom && !px.Black(x, y)) ++y;
            if (10 * (y - peakTop) > 3 * s) return false;
        }
        peaks.push_back(i);
    }
    return peaks.size() == 3;
}

bool FTest(const CMarkPixels& px, const int32_t rect[4], int s) {
    const int left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    if (s <= 0 || right - left < 4 || bottom <= top) return false;
    const int middle = (left + right) / 2, from = left + (right - left) / 4;
    bool thick = true;
    for (int y = top; y < bottom; ++y) {
        const int n = px.RowCount(y, from, right);
        if (n == 0) return false;
        if (10 * n < 3 * s) thick = false;
    }
    int bad = 0;
    for (int y = top; y < std::min(bottom, top + s / 2); ++y) {
        int a = 0, b = 0;
        px.RowRun(left, y, left, right, a, b);
        bool fine = false;
        if (!px.Black(left, y)) {
            if (b > middle) {
                fine = true;
            } else if (b < right) {
                int c = 0, d = 0;
                px.RowRun(b, y, left, right, c, d);
                if (10 * (d - c) < 3 * s && d < right) {
                    int e = 0, f = 0;
                    px.RowRun(d, y, left, right, e, f);
                    fine = f > middle && 10 * (right - f) > 5 * s;
                }
            }
        } else if (10 * (b - a) < 3 * s && b < right) {
            int c = 0, d = 0;
            px.RowRun(b, y, left, right, c, d);
            fine = d > middle;
        }
        if (!fine) ++bad;
    }
    if (10 * bad > 3 * s) return false;
    if (thick) return true;
    // Follow the stroke down from the top at the region's right end.
    int x = right - 1;
    if (!px.Black(x, top)) --x;
    if (!px.Black(x, top)) return false;
    int a = 0, b = 0;
    px.RowRun(x, top, left, right, a, b);
    int rows = 0, sum = 0, widest = 0;
    for (int y = top; y < bottom;) {
        sum += b - a, ++rows, widest = std::max(widest, b - a);
        if (++y >= bottom) break;
        int probe = a;
        if (!px.Black(probe, y)) probe = (a + b) / 2;
        if (!px.Black(probe, y)) break;
        px.RowRun(probe, y, left, right, a, b);
    }
    return 10 * (sum / rows) >= 3 * s && 10 * widest >= 4 * s;
}

bool FpTest(const CMarkPixels& px, const int32_t rect[4], int s) {
    const int left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    const int middle = (left + right) / 2;
    int split = middle;
    if (!px.Black(middle, bottom - 1)) {
        int a = 0, b = 0;
        px.RowRun(middle, bottom - 1, left, right, a, b);
        if (b < right) split = b;
    }
    int pTop = top, pBottom = bottom;
    while (pTop < pBottom && !px.Black(right - 1, pTop)) {
        int a = 0, b = 0;
        px.RowRun(right - 1, pTop, split, right, a, b);
        if (10 * (b - a) < s) break;
        ++pTop;
    }
    while (pBottom > pTop && px.RowCount(pBottom - 1, split, right) == 0) --pBottom;
    const int32_t p[4] = {split, pTop, right, pBottom};
    if (!PTest(px, p, s)) return false;
    int previous = -1;
    for (int x = left; x < split; ++x) {
        const int n = px.ColumnCount(x, top, bottom);
        if (previous >= 0 && n > previous + s) return false;
        previous = n;
    }
    return true;
}

bool SfTest(const CMarkPixels& px, const int32_t rect[4], int s) {
    const int x0 = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    const int m = (x0 + right) / 2, q = (x0 + m) / 2;
    auto whiteEnd = [&](int y) {
        if (px.Black(x0, y)) return x0;
        int a = 0, b = 0;
        px.RowRun(x0, y, x0, right, a, b);
        return b;
    };
    // Top and bottom of the s.
    int sTop = -1;
    for (int y = top; y < bottom && sTop < 0; ++y)
        if (10 * px.RowCount(y, x0, m) > 2 * s && whiteEnd(y) <= q) sTop = y;
    if (sTop < 0) return false;
    int sBottom = -1, farthest = -1, farthestRow = -1;
    for (int y = sTop + s / 2; y < bottom; ++y) {
        const int e = whiteEnd(y);
        if (e > q) {
            sBottom = y;
            break;
        }
        if (e > farthest) farthest = e, farthestRow = y;
        if (10 * (bottom - y) < 2 * s && farthestRow >= 0) {
            sBottom = farthestRow;
            break;
        }
    }
    if (sBottom <= sTop) return false;
    // Right edge: the leftmost column of the rightmost run of least black in the band before m.
    const int bandFrom = m - 3 * s / 10;
    int least = bottom - top + 1, sRight = m;
    for (int x = m; x >= bandFrom; --x) least = std::min(least, px.ColumnCount(x, sTop, sBottom));
    int x = m;
    while (x >= bandFrom && px.ColumnCount(x, sTop, sBottom) != least) --x;
    while (x - 1 >= bandFrom && px.ColumnCount(x - 1, sTop, sBottom) == least) --x;
    sRight = std::max(x, x0 + 1);
    const int boxMiddle = (x0 + sRight) / 2;
    for (int c = boxMiddle; c < sRight; ++c)
        if (px.ColumnCount(c, sTop, sBottom) == 0) {
            for (int k = boxMiddle; k < sRight; ++k)
                if (px.ColumnCount(k, sTop, sBottom) >= sBottom - sTop) return false;
            sRight = c;
            break;
        }
    // Left edge.
    int sLeft = x0;
    while (sRight - (sLeft - 1) <= 2 * s && px.ColumnCount(sLeft - 1, sTop, sBottom) > 0) --sLeft;
    // The rows of the box: the top and bottom bars wider than the middle, with an f around it.
    const int zone = 3 * s / 10;
    bool bars = true;
    int start = sLeft, topWidest = 0, middleWidest = 0, bottomWidest = -1;
    for (int y = sTop; y < sBottom && bars; ++y) {
        int probe = start;
        while (probe < sRight && !px.Black(probe, y)) ++probe;
        if (probe >= sRight) continue;
        int a = 0, b = 0;
        px.RowRun(probe, y, sLeft, right, a, b);
        if (10 * (b - sRight) > 2 * s) {
            if (bottomWidest < 0) bars = false;
            break;
        }
        const int width = b - a;
        if (y < sTop + zone) {
            topWidest = std::max(topWidest, width);
        } else if (y >= sBottom - zone) {
            bottomWidest = std::max(bottomWidest, width);
        } else if (width > middleWidest) {
            middleWidest = width;
            if (width >= topWidest) bars = false;
        }
        start = a;
    }
    bars = bars && middleWidest < bottomWidest && FTest(px, rect, s);
    if (!bars && !(EngravedS(px, sLeft, sTop, sRight, sBottom) && FStroke(px, rect, sRight, sBottom, s)))
        return false;
    const int w = sRight - sLeft, h = sBottom - sTop;
    return 10 * w >= 8 * s && 10 * h >= 8 * s && 10 * w <= 14 * s && 10 * h <= 15 * s;
}

// An engraved sfz: a z right of an sf, the z being the ink joined to the box's right edge.
bool SfzTest(const CMarkPixels& px, const int32_t rect[4], int s) {
    const int left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    const int w = right - left, h = bottom - top;
    if (w <= 2 || h <= 2) return false;
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> todo;
    for (int y = top; y < bottom; ++y)
        if (px.Black(right - 1, y)) todo.push_back({right - 1, y}), seen[size_t(y - top) * size_t(w) + size_t(w - 1)] = 1;
    int32_t z[4] = {right, bottom, right, top};
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        z[0] = std::min(z[0], x), z[1] = std::min(z[1], y), z[3] = std::max(z[3], y + 1);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < left || nx >= right || ny < top || ny >= bottom) continue;
                uint8_t& mark = seen[size_t(ny - top) * size_t(w) + size_t(nx - left)];
                if (mark || !px.Black(nx, ny)) continue;
                mark = 1;
                todo.push_back({nx, ny});
            }
    }
    if (z[0] >= z[2] || 10 * (z[0] - left) < 15 * s || !ZTest(px, z, s)) return false;
    // The sf ends with its rightmost ink outside the z (the f's hook may overhang the z).
    int sfRight = z[0];
    for (int x = right - 1; x >= z[0] && sfRight == z[0]; --x)
        for (int y = top; y < bottom; ++y)
            if (px.Black(x, y) && !seen[size_t(y - top) * size_t(w) + size_t(x - left)]) {
                sfRight = x + 1;
                break;
            }
    const int32_t sf[4] = {left, top, sfRight, bottom};
    return SfTest(px, sf, s);
}

}  // namespace marks
