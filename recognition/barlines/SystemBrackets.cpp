/*
 * Searches the area left of the staves' starts for the brackets and braces that group them. The
 * column profiles of a stave and of the gap above it are split into runs from right to left, and
 * the level counts of a run are fitted against the curve of a brace. All staves are measured
 * first, since the flags are then set for neighbouring pairs: flag 4 on the upper stave and flag 8
 * on the lower one. A bracket needs a narrow stroke in the gap, a brace its curve in both staves
 * and the gap.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognition/barlines/BarlineStrips.h"

namespace {

// The brace shape of a run's level counts: a falling line or a flat parabola within the limits.
struct TShapeLimits {
    float slopeLow, bHigh, dHigh;
};

int BraceShape(const CRleImage& rle, const TShortRect& region, const int16_t* c, const TShapeLimits& limits) {
    const int H = region.bottom - region.top;
    // The line test below reads c[1], so a single row is not enough.
    if (H <= 1) return 0;
    float slope = 0, intercept = 0, lineResidual = 0;
    const int j = rle.FitLine(c, H, slope, intercept, lineResidual);
    if (j > H / 4 && slope > limits.slopeLow && slope < -0.1f) {
        const float f = std::abs(intercept - float(c[1])), r = lineResidual;
        // An intercept 5 away from c[1] passes with a residual of 2 and fails with 3.
        if ((f < 4 && r < 4) || f + r < 8) return 1;
    }
    float a = 0, b = 0, d = 0, residual = 0;
    const int k = rle.FitQuadratic(c, H, a, b, d, residual);
    // The parabola is accepted only where it fits better than the line did.
    return k > H / 4 && lineResidual > residual && a > 0 && a < 0.05f && b > -1.2f && b < limits.bHigh && d > 10 && d < limits.dHigh
               ? 1
               : 0;
}

}  // namespace

int CBarlineFinder::IsBraceStaveShape(const TShortRect& region, const int16_t* levels) const {
    return BraceShape(m_rle, region, levels, {-0.55f, -0.2f, 30});
}

int CBarlineFinder::IsBraceGapShape(const TShortRect& region, const int16_t* levels) const {
    return BraceShape(m_rle, region, levels, {-0.5f, -0.12f, 40});
}

// Fills runs from its end downwards, two entries a run: runs[p - 1] is the last column of the run
// and runs[p - 2] the column just before its first. The scan moves left from startColumn, with i
// as the page column and j as the same place in the profile. Starting from p = 10 it stores at
// most four runs and leaves entries 0 and 1 to the caller.
int CBarlineFinder::SplitProfileRuns(int16_t* runs, const int16_t* v, int& p, const TShortRect& region, int,
                                      int startColumn, int threshold) const {
    const int n = region.right - region.left;
    int i = startColumn, j = startColumn - region.left;
    auto sagsRight = [&](int m) {
        // A column sags when it lies below the mean of the two before it, as 6 does after 10 and
        // 8. The run also goes on when one of the next two columns sags.
        return 2 * v[m] < v[m - 1] + v[m - 2] || (m + 1 < n && 2 * v[m + 1] < v[m - 1] + v[m]) ||
               (m + 2 < n && 2 * v[m + 2] < v[m + 1] + v[m]);
    };
    auto sagsLeft = [&](int g) {
        return 2 * v[g] < v[g + 1] + v[g + 2] || (g - 1 >= 0 && 2 * v[g - 1] < v[g + 1] + v[g]) ||
               (g - 2 >= 0 && 2 * v[g - 2] < v[g - 1] + v[g]);
    };
    while (j >= 0 && j < n && p >= 3) {
        while (j >= 0 && v[j] < threshold) --j, --i;
        if (j < 0) {
            // Nothing more reaches the threshold: a run without width at the left edge marks this,
            // and dropEdge takes it away again.
            runs[p - 1] = runs[p - 2] = region.left;
            p -= 2;
            break;
        }
        int right = i;
        // The right end follows the profile while it keeps sagging.
        int m = j + 2;
        if (m < n) {
            const int from = m;
            while (m < n && sagsRight(m)) ++m;
            if (m > from) {
                right = region.left + m - 1;
                if (v[m - 1] >= v[m - 2]) --right;
            }
        }
        runs[p - 1] = int16_t(right);
        while (j >= 0 && v[j] >= threshold) --j, --i;
        int g = j - 2;
        if (g >= 0) {
            const int from = g;
            while (g >= 0 && sagsLeft(g)) --g;
            if (g < from) {
                i = region.left + g + 1;
                if (v[g + 1] >= v[g + 2]) ++i;
                j = i - region.left;
            }
        }
        runs[p - 2] = int16_t(i);
        p -= 2;
    }
    if (p & 1) runs[--p] = region.left;
    return 1;
}

int CBarlineFinder::FindSystemBrackets() {
    if (!m_staves) return 1;
    TStaveTable& table = *m_staves;
    const int count = std::clamp(table.staveCount, 0, kMaxStaves), u = m_page.smallUnit, width = m_page.geometry.width;
    // Entry 0 of a row holds the index of the leftmost run kept, entry 1 that of the leftmost run
    // found by the retry, and entries 2 to 9 hold the runs themselves.
    int16_t staveRuns[kMaxStaves][10] = {}, gapRuns[kMaxStaves][10] = {};
    int staveShape[kMaxStaves] = {}, gapShape[kMaxStaves] = {};
    std::vector<int16_t> profile(size_t(width) + 1), levels(size_t(m_page.geometry.height) + 1);
    auto heightOf = [](const TStaveRecord& s) {
        const TStaffLineSample& a = s.samples[0];
        return a.y[std::clamp(a.lineCount, 1, 12) - 1] - a.y[0];
    };

    // The runs of a region's profile right to left, their shapes, and a retry at a lower level.
    auto examine = [&](int16_t* runs, const TShortRect& region, int w, int high, int low, bool gap) {
        const int n = region.right - region.left;
        if (n <= 0 || region.bottom <= region.top) return 0;
        const TStripProfile s = ColumnStrip(*this, region);
        std::copy(s.values, s.values + n, profile.begin());
        auto shape = [&](const int16_t* c) { return gap ? IsBraceGapShape(region, c) : IsBraceStaveShape(region, c); };
        auto dropEdge = [&](int& p) {
            if (p < 10 && runs[p + 1] == region.left) {
                runs[p] = runs[p + 1] = 0;
                p += 2;
            }
        };
        int p = 10;
        SplitProfileRuns(runs, profile.data(), p, region, w, region.right - 1, high);
        dropEdge(p);
        if (p < 10) runs[0] = int16_t(p);
        int result = 0;
        for (int pos = runs[0]; pos >= 2 && pos <= 8 && !result; pos += 2) {
            if (runs[pos] == 0 && runs[pos + 1] == 0) continue;
            CRleImage::CountProfileLevels(region, runs[pos] + 1, runs[pos + 1] + 1, profile.data(), levels.data());
            if (shape(levels.data())) {
                result = 1;
                if (gap) {
                    // A brace found in a gap is taken out of the runs, so that the bracket test
                    // does not count it as a stroke.
                    runs[pos] = runs[pos + 1] = 0;
                    if (runs[0] == pos) runs[0] = int16_t(pos + 2 <= 8 ? pos + 2 : 0);
                }
            }
        }
        const int kept = runs[0];
        if (result || runs[1] != 0 || p <= 2 || (kept != 0 && runs[kept] <= region.left + 3)) return result;
        // The retry carries on leftwards from the kept run at the lower level. With the kept run
        // at entry 8 and a new one at entry 6, the shape is then judged only on the columns
        // between their left ends.
        int q = p;
        SplitProfileRuns(runs, profile.data(), q, region, w, kept ? runs[kept] : region.right - 1, low);
        dropEdge(q);
        if (kept == 0 || q < kept) runs[1] = int16_t(q);
        if (kept == 0) runs[0] = int16_t(q < 8 && runs[8] + 2 * u >= table.records[w].leftX ? 8 : 10);
        const int w0 = runs[0];
        const int X = runs[1] != 0 ? runs[std::clamp(w0 - 2, 0, 9)] : runs[std::clamp<int>(w0, 0, 9)];
        const int Y = w0 >= 1 && w0 <= 9 && runs[w0] < region.right ? runs[w0] : region.right;
        for (int k = 0; k < n; ++k)
            if (region.left + k < X || region.left + k >= Y) profile[size_t(k)] = 0;
        CRleImage::CountProfileLevels(region, region.left, region.right, profile.data(), levels.data());
        return shape(levels.data());
    };

    for (int w = 0; w < count; ++w) {
        table.currentStave = table.currentRecord = w;
        TStaveRecord& stave = table.records[w];
        stave.bracketFlags = stave.outerFlags = stave.braceFlags = stave.word6 = 0;
        const TStaffLineSample& first = stave.samples[0];
        const int h = heightOf(stave), x1 = first.x;
        const TShortRect region = ClampedStrip(*this, x1 - h, first.y[0], x1 + u, first.y[0] + h);
        // A stave 80 rows high is searched at level 70 first and at level 20 on the retry.
        staveShape[w] = examine(staveRuns[w], region, w, h - (h + 4) / 8, (h + 2) / 4, false);
        if (w > 0 && (stave.systemFlags & 8)) {
            const TStaveRecord& above = table.records[w - 1];
            const int X = std::max(x1, above.samples[0].x), M = std::max(h, heightOf(above));
            const TShortRect gap = ClampedStrip(*this, X - M, above.samples[0].y[0] + heightOf(above) + u, X + u,
                                                first.y[0] - u);
            const int H = gap.bottom - gap.top;
            gapShape[w] = examine(gapRuns[w], gap, w, H - (H + 4) / 8, (H + 2) / 4, true);
        }
    }

    // Square brackets: a narrow stroke through the gap left of both starts, or next to the opening
    // line.
    for (int v = 1; v < count; ++v) {
        TStaveRecord& lower = table.records[v];
        TStaveRecord& upper = table.records[v - 1];
        if (!(lower.systemFlags & 8)) continue;
        const int16_t* g = gapRuns[v];
        if (g[0] < 1 || g[0] > 8) continue;
        const int q = std::max((heightOf(lower) + 2) / 4, (heightOf(upper) + 2) / 4);
        auto nearStart = [&](int x) { return std::abs(x - lower.leftX) <= u || std::abs(x - upper.leftX) <= u; };
        bool linked = false;
        if (nearStart(g[8]) || nearStart(g[9])) {
            // The rightmost run is the opening line here, so the bracket is the run beside it,
            // entries 6 and 7: at most q wide and ending at most q before the line. Staves 80 and
            // 72 rows high give q = 20.
            linked = g[0] <= 6 && g[8] - g[7] <= q && g[7] - g[6] > 0 && g[7] - g[6] <= q;
        } else {
            linked = g[9] < lower.leftX && g[9] < upper.leftX && g[9] - g[8] > 0 && g[9] - g[8] <= q;
        }
        if (linked) {
            upper.bracketFlags |= 4;
            lower.bracketFlags |= 8;
        }
    }
    // Braces: the curve in both staves and in the gap between them.
    for (int i = 1; i < count; ++i) {
        // gapShape is set only for a stave joined to the one above, so a brace never reaches from
        // one system into the next.
        if (staveShape[i - 1] && staveShape[i] && gapShape[i]) {
            table.records[i - 1].braceFlags |= 4;
            table.records[i].braceFlags |= 8;
        }
    }
    return 1;
}
