/*
 * Tests for a wavy vertical stroke by measuring how regularly its two edges swing.
 * IsWavyVerticalLine finds the dense core columns, widens them to a strip, traces the stroke
 * through it with FindRunInRow, and hands the left and right edge profiles to EdgePeriods, whose
 * mean periods it then compares. The caller's buffer serves in turn for the row profile, the
 * column profile and the two edge profiles, so each stage overwrites the one before.
 */
#include "recognition/marks/WavyLine.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognition/stems/Flags.h"

namespace {

// The black run of row y at left + (right - left) / 4, or the first one after the white there;
// false (both -1) when it does not lie within [left, right].
bool FindRunInRow(const CRleImage& image, int& left, int& right, int y) {
    const int width = int(image.Geometry().width);
    // The callers pass the core widened by half its width on each side, so a quarter of the way in
    // is the core's left column.
    int x = left + (right - left) / 4;
    if (y < 0 || y >= int(image.Geometry().height) || x < 0 || x >= width) {
        left = right = -1;
        return false;
    }
    int16_t a = int16_t(x), b = 0;
    if (image.GetRowRunAt(a, b, y)) {
        // White there: the black run after the gap.
        if (b >= width || b > right) {
            left = right = -1;
            return false;
        }
        a = b;
        image.GetRowRunAt(a, b, y);
    }
    // The run may pass the right edge by one pixel, but may not be longer than the strip is wide.
    if (a < left || b > right + 1 || b - a > right - left) {
        left = right = -1;
        return false;
    }
    left = a, right = b;
    return true;
}

// Distances between neighbouring peaks and between neighbouring troughs; sum over count is the
// mean period.
struct TPeriods {
    int peakSum = 0, peakCount = 0, troughSum = 0, troughCount = 0;
};

// Peaks and troughs of a profile with hysteresis a; false with fewer than two of either distance.
bool EdgePeriods(const int16_t* v, int n, int a, TPeriods& out) {
    int lastPeak = -1, lastTrough = -1;
    int i = 0;
    bool lookingForPeak = true;
    while (i < n) {
        int best = i;
        int j = i;
        bool confirmed = false;
        for (; j < n; ++j) {
            if (lookingForPeak ? v[j] > v[best] : v[j] < v[best]) best = j;
            // An extreme counts only once the profile has turned back by a. With a at 2, the
            // values 0 3 5 3 1 4 give a peak at index 2, confirmed at 3, and a trough at index 4,
            // confirmed at 5. One still unconfirmed at the end is dropped.
            if (lookingForPeak ? v[j] <= v[best] - a : v[j] >= v[best] + a) {
                confirmed = true;
                break;
            }
        }
        if (!confirmed) break;
        if (lookingForPeak) {
            if (lastPeak >= 0) out.peakSum += best - lastPeak, ++out.peakCount;
            lastPeak = best;
        } else {
            if (lastTrough >= 0) out.troughSum += best - lastTrough, ++out.troughCount;
            lastTrough = best;
        }
        lookingForPeak = !lookingForPeak;
        i = j;
    }
    return out.peakCount >= 2 && out.troughCount >= 2;
}

}  // namespace

bool IsWavyVerticalLine(const CRleImage& image, int32_t r[4], int16_t* buffer, int n, int p) {
    if (buffer == nullptr) return false;
    // The rectangle's part on the page; the run-length queries take 16-bit rectangles, which then
    // hold its coordinates whole.
    int32_t c[4] = {r[0], r[1], r[2], r[3]};
    image.ClipRectToImage(c);
    if (c[2] > INT16_MAX || c[3] > INT16_MAX) return false;
    const int w = c[2] - c[0], H = c[3] - c[1];
    if (w <= 0 || H < 2 * w) return false;
    // The middle rows all hold black.
    const TShortRect middle{int16_t(c[0]), int16_t(c[1] + w / 2), int16_t(c[2]), int16_t(c[3] - w / 2)};
    if (middle.bottom - middle.top > n || middle.bottom <= middle.top) return false;
    int least = 0, most = 0, mean = 0;
    image.GetRowProfile(middle, least, most, mean, buffer, image.RowList());
    if (least == 0) return false;
    // The core: the columns around the tallest one taller than a third of the height.
    if (n < w) return false;
    const TShortRect whole{int16_t(c[0]), int16_t(c[1]), int16_t(c[2]), int16_t(c[3])};
    image.GetColumnProfile(whole, least, most, mean, buffer, image.ColumnList());
    if (most == 0) return false;
    const int c0 = int(std::find(buffer, buffer + w, int16_t(most)) - buffer);
    if (c0 >= w) return false;
    int coreStart = 0, coreEnd = w - 1;
    for (int x = c0; x >= 0; --x)
        if (buffer[x] <= H / 3) {
            coreStart = x + 1;
            break;
        }
    for (int x = c0; x < w; ++x)
        if (buffer[x] <= H / 3) {
            coreEnd = x - 1;
            break;
        }
    // Core columns 6 to 12 give hw 3, a strip from 3 to 15 and a span of 12, so the height must be
    // at least 36.
    const int hw = (coreEnd - coreStart) / 2;
    const int xl = c[0] + coreStart - hw, xr = c[0] + coreEnd + hw;
    const int span = coreEnd + 2 * hw - coreStart;
    if (H < 3 * span) return false;
    // The first and last rows with a run.
    int top = -1;
    for (int y = c[1]; y < c[3] && top < 0; ++y) {
        int a = xl, b = xr;
        if (FindRunInRow(image, a, b, y) && a >= 1 && b >= 1) top = y;
    }
    if (top < 0) return false;
    // Counts the rows below the last one with a run, which makes bottom exclusive. The row at top
    // has a run, so the loop ends there at the latest.
    int passed = 0;
    for (int y = c[3] - 1; y >= top; --y, ++passed) {
        int a = xl, b = xr;
        if (FindRunInRow(image, a, b, y) && a >= 1 && b >= 1) break;
    }
    const int bottom = c[3] - passed;
    const int h = bottom - top;
    // Both edge profiles share the buffer, hence two values for each row.
    if (h < span || h <= 0 || n < 2 * h) return false;
    // The edge profiles.
    int16_t* left = buffer;
    int16_t* right = buffer + h;
    for (int k = 0; k < h; ++k) {
        int a = xl, b = xr;
        FindRunInRow(image, a, b, top + k);
        left[k] = int16_t(a), right[k] = int16_t(b);
    }
    flags::CleanExtentProfile(left, h, 0, false);
    flags::CleanExtentProfile(right, h, 0, false);
    // The outer tenths are left out of the swing only; EdgePeriods still gets the full height.
    const int from = h / 10, to = h - h / 10;
    if (to - from < 2) return false;
    const auto [lMin, lMax] = std::minmax_element(left + from, left + to);
    const auto [rMin, rMax] = std::minmax_element(right + from, right + to);
    const int gL = *lMax - *lMin, gR = *rMax - *rMin;
    if (2 * gL < gR || 2 * gR < gL) return false;
    TPeriods pl, pr;
    if (gL / 4 == 0 || gR / 4 == 0) return false;
    const int aL = std::max(gL / 4, 2), aR = std::max(gR / 4, 2);
    if (!EdgePeriods(left, h, aL, pl) || !EdgePeriods(right, h, aR, pr)) return false;
    const double PL = double(pl.peakSum) / pl.peakCount, TL = double(pl.troughSum) / pl.troughCount;
    const double PR = double(pr.peakSum) / pr.peakCount, TR = double(pr.troughSum) / pr.troughCount;
    auto within2 = [](double x, double y) { return 2 * x >= y && 2 * y >= x; };
    // The peaks of one edge are paired with the troughs of the other, and neither mean may exceed
    // twice its partner.
    if (!within2(PL, TR) || !within2(TL, PR)) return false;
    for (double period : {PL, TL, PR, TR})
        if (period > 1.5 * p) return false;
    const double least4 = 0.8 * h;
    // The distances must account for 80% of the height, with two periods added for the ends, where
    // no whole distance is measured. At h 100, three distances of 18 count as 90 and pass; two
    // count as 72 and fail.
    if (PL * (pl.peakCount + 2) < least4 || TL * (pl.troughCount + 2) < least4 || PR * (pr.peakCount + 2) < least4 ||
        TR * (pr.troughCount + 2) < least4)
        return false;
    r[0] = xl, r[1] = top, r[2] = xr, r[3] = bottom;
    return true;
}
