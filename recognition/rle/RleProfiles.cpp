/*
 * Measures shapes in two ways: from profiles, arrays with one value per position of a rectangle,
 * and from the page's black and white runs. The profile functions scan, count, histogram or fit an
 * array the caller supplies. Rectangle growth and stroke tracing instead ask the image for the run
 * at a position, through RunAt, so they depend on the row and column lists that Rebuild makes.
 * Thresholds come from the caller or from the page's small and large units. The methods are static
 * or const: results go into the caller's rectangles, arrays and references, and the image stays
 * unchanged.
 */
#include "recognition/rle/RleImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

template <typename TTest>
int FindLast(const TShortRect& rect, const int16_t* profile, TTest test) {
    // Returns before the profile is touched, so an empty rectangle may come with an array that
    // holds nothing.
    if (rect.right <= rect.left) return rect.right - 1;
    for (int i = rect.right - rect.left - 1; i >= 0; --i)
        if (test(profile[i])) return rect.left + i;
    return rect.left - 1;
}

}  // namespace

int CRleImage::FindLastBelow(int threshold, const TShortRect& rect, const int16_t* profile) {
    return FindLast(rect, profile, [&](int v) { return v < threshold; });
}

int CRleImage::FindLastAtOrAbove(int threshold, const TShortRect& rect, const int16_t* profile) {
    return FindLast(rect, profile, [&](int v) { return v >= threshold; });
}

int CRleImage::CountProfileLevels(const TShortRect& rect, int from, int to, const int16_t* profile, int16_t* counts) {
    // A height of 0 passes this test but clears and counts nothing, as both loops over the levels
    // are then empty.
    if (rect.bottom < rect.top) return 0;
    const int height = rect.bottom - rect.top;
    std::fill(counts, counts + height, int16_t(0));
    for (int i = std::max(from, int(rect.left)); i < std::min(to, int(rect.right)); ++i) {
        const int v = profile[i - rect.left];
        // The counts are cumulative: with height 5, a value of 3 raises counts[0] to counts[3]. A
        // negative value raises none, and one above the height raises all of them.
        for (int k = 0; k < height && v >= k; ++k) ++counts[k];
    }
    return 0;
}

int CRleImage::ProfileHistogram(const TShortRect& rect, const int16_t* profile, int16_t* record, int recordWords) {
    const int height = rect.bottom - rect.top;
    // Values run from 0 to height inclusive, so height + 1 counters follow the 8 header words; a
    // height of 20 needs 29 words. On refusal the record is left untouched.
    if (height < 0 || recordWords < 8 + height + 1) return 0;
    record[0] = rect.left;
    record[1] = rect.top;
    record[2] = rect.right;
    record[3] = rect.bottom;
    int16_t* counters = record + 8;
    std::fill(counters, counters + height + 1, int16_t(0));
    for (int i = 0; i < rect.right - rect.left; ++i)
        if (profile[i] >= 0 && profile[i] <= height) ++counters[profile[i]];
    int largest = 0;
    // The counters of 0, 1 and the full height are filled but kept out of the maximum.
    for (int v = 2; v < height; ++v) largest = std::max<int>(largest, counters[v]);
    return largest;
}

// Lowers a threshold in steps of an eighth of the reference count and looks in each round for a
// peak among the counters above it. With a reference of 16 the rounds use 10, 8 and 6. Inside the
// loop, levels are held as word indexes, value + 8, which is why `limit` includes 8 and the result
// subtracts it.
int CRleImage::FindHistogramPeak(const int16_t* record) {
    const int m = record[6], reference = record[7], height = record[3] - record[1];
    const int limit = m + m / 4 + 8;
    // 4087 is the starting value 4095 less the 8 header words, the same result as when the loop
    // runs no round.
    if (limit >= 4095) return 4087;
    const int16_t* counters = record + 8;
    int best = 4095;
    for (int threshold = reference - reference / 4; threshold >= reference / 2 && best > limit;) {
        threshold -= std::max(reference / 8, 1);
        int first = -1;
        for (int v = 2; v < height && first < 0; ++v)
            if (counters[v] > threshold) first = v;
        int next = -1;
        // The peak is sought after the first counter above the threshold, within the same unbroken
        // stretch; a stretch of a single counter gives none.
        if (first >= 0 && first < height - 1) {
            int top = threshold;
            for (int v = first + 1; v < height && counters[v] > threshold; ++v)
                if (counters[v] > top) top = counters[v], next = v + 8;
        }
        // A round without a peak, or with the one already held, moves `best` down by one; a
        // different peak replaces it. If no round finds one, the result stays just below 4087.
        if (next < 0 || next == best) --best;
        else best = next;
    }
    return best - 8;
}

namespace {

// The points 1 … j - 1 of a profile up to its first 0 (j the count term); false when refused.
struct TFitSums {
    // Starts at 1 because the origin counts as a point while adding nothing to the other sums.
    int j = 1;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
};

// profile[0] is never read. With nonzero values at 1, 2 and 3 and a 0 at 4, j ends at 4, s1 at 6
// and s2 at 14. Doubles are used because the fourth powers soon outgrow a float's precision.
TFitSums SumsOf(const int16_t* profile, int count) {
    TFitSums f;
    for (; f.j < count && profile[f.j] != 0; ++f.j) {
        const double i = f.j, v = profile[f.j];
        f.s1 += i;
        f.s2 += i * i;
        f.s3 += i * i * i;
        f.s4 += i * i * i * i;
        f.t0 += v;
        f.t1 += i * v;
        f.t2 += i * i * v;
    }
    return f;
}

double Determinant(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

}  // namespace

int CRleImage::FitLine(const int16_t* profile, int count, float& slope, float& intercept, float& residual) const {
    residual = 0;
    const TFitSums f = SumsOf(profile, count);
    const float n = float(f.j), s1 = float(f.s1), s2 = float(f.s2), t0 = float(f.t0), t1 = float(f.t1);
    // Determinant of the two normal equations: for j = 4, s1 = 6 and s2 = 14 it is 4 * 14 - 36 =
    // 20. With the origin alone it is 0, which the next test refuses before the division.
    const float d = n * s2 - s1 * s1;
    // On refusal slope and intercept keep the caller's values; only the residual has been set, to
    // 0.
    if (f.j < std::max(count / 4, 2 * SmallUnit()) || std::abs(d) < 1e-10f) return 0;
    slope = (n * t1 - t0 * s1) / d;
    intercept = (s2 * t0 - s1 * t1) / d;
    float sum = 0;
    for (int i = 1; i < f.j; ++i) {
        const float r = float(profile[i]) - (slope * float(i) + intercept);
        sum += r * r;
    }
    residual = sum / n;
    return f.j & 0xFFFF;
}

int CRleImage::FitQuadratic(const int16_t* profile, int count, float& a, float& b, float& c, float& residual) const {
    residual = 0;
    const TFitSums f = SumsOf(profile, count);
    const double n = f.j;
    // Cramer's rule on the three normal equations: this is the common denominator, and a, b and c
    // each replace one column by (t2, t1, t0). Two points, j = 2, give 0 and are refused.
    const double d = Determinant(f.s4, f.s3, f.s2, f.s3, f.s2, f.s1, f.s2, f.s1, n);
    if (f.j < std::max(count / 4, 2 * SmallUnit()) || std::abs(d) < 1e-10) return 0;
    a = float(Determinant(f.t2, f.s3, f.s2, f.t1, f.s2, f.s1, f.t0, f.s1, n) / d);
    b = float(Determinant(f.s4, f.t2, f.s2, f.s3, f.t1, f.s1, f.s2, f.t0, n) / d);
    c = float(Determinant(f.s4, f.s3, f.t2, f.s3, f.s2, f.t1, f.s2, f.s1, f.t0) / d);
    float sum = 0;
    for (int i = 1; i < f.j; ++i) {
        const float r = float(profile[i]) - (a * float(i) * float(i) + b * float(i) + c);
        sum += r * r;
    }
    residual = sum / float(n);
    return f.j & 0xFFFF;
}

namespace {

// A run along a column (vertical) or a row: 1 white gap, 0 black run; [start, end).
struct TProfileRun {
    int white = 1, start = 0, end = 0;
    int Length() const { return end - start; }
};

// `start` carries the position in and the run's start out, so the position must fit 16 bits. The
// two queries take their arguments in different orders.
TProfileRun RunAt(const CRleImage& image, bool vertical, int line, int position) {
    int16_t start = int16_t(position), end = 0;
    TProfileRun r;
    r.white = vertical ? image.GetColumnRunAt(line, start, end) : image.GetRowRunAt(start, end, line);
    r.start = start;
    r.end = end;
    return r;
}

}  // namespace

// Adds columns while the next one has ink between top and bottom; those two stay fixed. Since
// bottom is inclusive and a run's end exclusive, a white run must end past bottom to clear the
// column: for bottom 20, an end of 21 or more.
int CRleImage::GrowRectSideways(TShortRect& rect) const {
    const int width = m_page->geometry.width;
    auto white = [&](int x) {
        const TProfileRun r = RunAt(*this, true, x, rect.top);
        return r.white && r.end > rect.bottom;
    };
    while (rect.right < width - 1 && !white(rect.right + 1)) ++rect.right;
    while (rect.left > 0 && !white(rect.left - 1)) --rect.left;
    return 1;
}

// Adds rows below until one is white across the rectangle or holds just one black run shorter than
// `runLimit`. Two short runs in a row still extend it, because the white after the first does not
// reach past the right edge.
int CRleImage::GrowRectDown(TShortRect& rect, int runLimit) const {
    const int height = m_page->geometry.height;
    while (rect.bottom < height - 1) {
        const int y = rect.bottom + 1;
        TProfileRun r = RunAt(*this, false, y, rect.left);
        if (r.white) {
            if (r.end > rect.right) break;
            r = RunAt(*this, false, y, r.end);
        }
        if (r.Length() < runLimit) {
            const TProfileRun after = RunAt(*this, false, y, r.end);
            if (after.white && after.end > rect.right) break;
        }
        ++rect.bottom;
    }
    return 1;
}

// Each side grows once, in the order right, left, top, bottom. The lambdas read the rectangle by
// reference, so rows are tested over the width already gained, while columns were tested over the
// original height. Reaching `sizeLimit` stops the growth and makes the result 0.
int CRleImage::GrowRectToBlob(TShortRect& rect, int sizeLimit) const {
    const int width = m_page->geometry.width, height = m_page->geometry.height;
    auto columnWhite = [&](int x) {
        const TProfileRun r = RunAt(*this, true, x, rect.top);
        return r.white && r.end > rect.bottom;
    };
    auto rowWhite = [&](int y) {
        const TProfileRun r = RunAt(*this, false, y, rect.left);
        return r.white && r.end > rect.right;
    };
    while (rect.right - rect.left < sizeLimit && rect.right < width - 1 && !columnWhite(rect.right + 1)) ++rect.right;
    while (rect.right - rect.left < sizeLimit && rect.left > 0 && !columnWhite(rect.left - 1)) --rect.left;
    while (rect.bottom - rect.top < sizeLimit && rect.top > 0 && !rowWhite(rect.top - 1)) --rect.top;
    while (rect.bottom - rect.top < sizeLimit && rect.bottom < height - 1 && !rowWhite(rect.bottom + 1)) ++rect.bottom;
    return rect.right - rect.left < sizeLimit && rect.bottom - rect.top < sizeLimit ? 1 : 0;
}

int CRleImage::TraceVerticalStroke(const TShortRect& rect, int gapLimit, int16_t top[2], int16_t bottom[2],
                                   const uint16_t*) const {
    return TraceStroke(true, rect, gapLimit, top, bottom);
}

int CRleImage::TraceHorizontalStroke(const TShortRect& rect, int gapLimit, int16_t left[2], int16_t right[2],
                                     const uint16_t*) const {
    return TraceStroke(false, rect, gapLimit, left, right);
}

// Along the stroke: "start" is the top (left), "end" the exclusive bottom (right); lines are the
// columns (rows) across it.
int CRleImage::TraceStroke(bool vertical, const TShortRect& rect, int gapLimit, int16_t first[2],
                           int16_t last[2]) const {
    const int lineFrom = vertical ? rect.left : rect.top, lineTo = vertical ? rect.right : rect.bottom;
    const int from = vertical ? rect.top : rect.left, to = vertical ? rect.bottom : rect.right;
    const int extent = vertical ? m_page->geometry.height : m_page->geometry.width;
    const int lines = vertical ? m_page->geometry.width : m_page->geometry.height;
    // The longest run.
    int line = -1, start = 0, end = 0;
    for (int l = std::max(lineFrom, 0); l < std::min(lineTo, lines); ++l) {
        if (vertical) {
            for (int y = std::max(from, 0); y < to && y < extent;) {
                const TProfileRun r = RunAt(*this, true, l, y);
                // A run that does not advance would repeat this loop forever.
                if (r.end <= y) break;
                if (!r.white) {
                    int e = r.end;
                    const int s = r.start;
                    // A run starting inside but ending below the rectangle counts only half its
                    // overshoot, which must still be shorter than the part inside. With to = 100
                    // and s = 80, an end of 130 becomes 115 and passes (15 < 20); 145 becomes 122
                    // and fails.
                    if (s > from && e > to) e = (to + e) / 2;
                    const bool inside = (s <= from && e >= to) || (from < s && s < to && e - to < to - s) ||
                                        (from < e && e < to && from - s < e - from);
                    if (inside && e - s > end - start) line = l, start = s, end = e;
                }
                y = r.end;
            }
        } else {
            // Rows are judged more simply than columns: a black run touching the rectangle counts
            // with its whole length, including what lies outside.
            const TProfileRun r0 = RunAt(*this, false, l, std::max(from, 0));
            for (TProfileRun r = r0; r.start < to && r.end > r.start;) {
                if (!r.white && r.end > from && r.end - r.start > end - start) line = l, start = r.start, end = r.end;
                if (r.end >= extent) break;
                r = RunAt(*this, false, l, r.end);
            }
        }
    }
    if (line < 0) return 0;
    // Gaps at both ends bridged when short.
    if (gapLimit > 0) {
        // Taken once before either end moves, so a piece joined at the start does not raise the
        // bar for the other end. For a length of 40 the piece beyond the gap must be longer than
        // 10.
        const int length = std::max(end - start, 2 * SmallUnit());
        if (start > 0) {
            const TProfileRun gap = RunAt(*this, vertical, line, start - 1);
            if (gap.white && gap.Length() < gapLimit && gap.start > 0) {
                const TProfileRun before = RunAt(*this, vertical, line, gap.start - 1);
                if (!before.white && before.Length() > length / 4) start = before.start;
            }
        }
        if (end < extent) {
            // `end` is exclusive, so this is the first pixel after the run. Where the end was
            // halved above, that pixel is still black and no bridging happens.
            const TProfileRun gap = RunAt(*this, vertical, line, end);
            if (gap.white && gap.Length() < gapLimit && gap.end < extent) {
                const TProfileRun after = RunAt(*this, vertical, line, gap.end);
                if (!after.white && after.Length() > length / 4) end = after.end;
            }
        }
    }
    // About three quarters of the large unit: 38 for a unit of 50.
    const int t = LargeUnit() - LargeUnit() / 4;
    // The neighbour run holding `at` on one side, replaced by the one two lines away when that one
    // reaches further (upward: starts more than t earlier; downward: ends more than t later).
    auto candidate = [&](int g, int side, int at, bool upward, int& step) {
        TProfileRun best{};
        step = 0;
        if (g + side >= 0 && g + side < lines) {
            const TProfileRun r = RunAt(*this, vertical, g + side, at);
            if (!r.white) best = r, step = 1;
        }
        // The second line is tried only when the adjacent one is black at `at`, so a stroke never
        // jumps over a white line.
        if (step == 1 && g + 2 * side >= 0 && g + 2 * side < lines) {
            const TProfileRun r = RunAt(*this, vertical, g + 2 * side, at);
            if (!r.white && (upward ? r.start < best.start - t : r.end > best.end + t)) best = r, step = 2;
        }
        return best;
    };
    // Moves one end across to the longer neighbouring run, the left one on a tie, until none
    // qualifies. Each accepted step carries the position strictly outward, which ends the loop.
    auto follow = [&](int& g, int& position, bool upward) {
        for (;;) {
            const int at = upward ? position : position - 1;
            int leftStep = 0, rightStep = 0;
            const TProfileRun l = candidate(g, -1, at, upward, leftStep);
            const TProfileRun r = candidate(g, 1, at, upward, rightStep);
            if (!leftStep && !rightStep) return;
            const bool takeLeft = leftStep && (!rightStep || l.Length() >= r.Length());
            const TProfileRun c = takeLeft ? l : r;
            const int step = takeLeft ? leftStep : rightStep;
            // Two lines at once need twice the length: with t = 38, a run longer than 38 and
            // overlapping by more than 9 for one line, longer than 76 and by more than 19 for two.
            const int need = t << (step - 1);
            const bool ok = upward ? (c.start < position && c.Length() > need && c.end - position > need / 4)
                                   : (c.end > position && c.Length() > need && position - c.start > need / 4);
            if (!ok) return;
            g += takeLeft ? -step : step;
            position = upward ? c.start : c.end;
        }
    };
    // Both ends set out from the same line but are followed separately, so a slanted stroke can
    // finish on different lines.
    int firstLine = line, lastLine = line;
    follow(firstLine, start, true);
    follow(lastLine, end, false);
    if (vertical) {
        first[0] = int16_t(firstLine), first[1] = int16_t(start);
        last[0] = int16_t(lastLine), last[1] = int16_t(end);
    } else {
        first[0] = int16_t(start), first[1] = int16_t(firstLine);
        last[0] = int16_t(end), last[1] = int16_t(lastLine);
    }
    return 1;
}
