/*
 * Splits a group of linked staves into a left and a right group where a tall white gap runs
 * through it. Records are linked by their joined-below and joined-above bits, so these must be in
 * place first. A coarse pass over row profiles picks a stretch of the group, a column profile
 * finds the gap's edges in it, and the group's records are then doubled in the table and trimmed
 * on either side.
 */
#include <algorithm>
#include <new>
#include <vector>

#include "recognition/staves/StaveFinder.h"

// Returns 0 only when the profile buffer cannot be allocated, and 1 otherwise, split or not. The
// first split ends the call, so at most one group is divided.
int CStaveFinder::SplitStaves() {
    if (!m_staves) return 1;
    std::vector<int16_t> profile;
    try {
        profile.assign(10'000, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    TStaveTable& table = *m_staves;
    const int u = m_page.smallUnit, l = m_page.largeUnit, height = m_page.geometry.height;
    const int count = std::clamp(table.staveCount, 0, kMaxStaves);
    int min = 0, max = 0, mean = 0;
    for (int g0 = 0; g0 < count;) {
        int g1 = g0;
        while (g1 + 1 < count && (table.records[g1].systemFlags & kStaveJoinedBelow) &&
               (table.records[g1 + 1].systemFlags & kStaveJoinedAbove))
            ++g1;
        const int size = g1 - g0 + 1;
        const TStaveRecord& first = table.records[g0];
        const TStaveRecord& last = table.records[g1];
        const int left = std::max(first.leftX, last.leftX), right = std::min(first.rightX, last.rightX);
        int top = 32767, bottom = 0;
        for (int k = 0; k < std::clamp(first.sampleCount, 0, kMaxStaveSamples); ++k) top = std::min(top, first.samples[k].y[0]);
        for (int k = 0; k < std::clamp(last.sampleCount, 0, kMaxStaveSamples); ++k)
            bottom = std::max(bottom, last.samples[k].y[std::clamp(last.samples[k].lineCount, 1, 12) - 1]);
        const int16_t rowTop = int16_t(std::max(0, top - u)), rowBottom = int16_t(std::min(height, bottom + u));
        // Windows 4L wide from the left: two neighbours with 8U of white between them hold a gap.
        int mark = -1, markWhite = 0, end = -1;
        for (int x = left; x < right && end < 0; x += 4 * l) {
            const TShortRect window{int16_t(x), rowTop, int16_t(std::min(x + 4 * l, right)), rowBottom};
            const int w = window.right - window.left;
            if (w > int(profile.size()) || (rowBottom - rowTop) > int(profile.size())) break;
            m_rle.GetRowProfile(window, min, max, mean, profile.data(), m_rle.RowList());
            const int white = w - min;
            if (mark >= 0) {
                // With u = 5, white of 30 and then 10 makes 40 = 8 * 5, and the stretch takes in
                // the second window. White of 38 and then 2 also passes, but stops at that
                // window's left edge because 2 < u.
                if (markWhite + white >= 8 * u) {
                    end = white < u ? window.left : window.right;
                    break;
                }
                mark = -1;
            }
            if (white >= u) {
                mark = x;
                markWhite = white;
            }
        }
        int gapLeft = -1, gapRight = -1;
        if (mark >= 0 && end > mark && end - mark <= int(profile.size())) {
            const TShortRect window{int16_t(mark), rowTop, int16_t(end), rowBottom};
            m_rle.GetColumnProfile(window, min, max, mean, profile.data(), m_rle.ColumnList());
            const int w = end - mark;
            for (int from = 0; from < w;) {
                int g = from;
                while (g < w && profile[size_t(g)] != 0) ++g;
                int f = g;
                while (f < w && profile[size_t(f)] == 0) ++f;
                if (g >= w || f >= w) break;
                // Low marks between the white and the next tall column count as gap. With max = 40
                // the tall column holds more than 30, and the edge is set just before the columns
                // above 20 that lead up to it.
                int r = f;
                while (r < w && 4 * profile[size_t(r)] <= 3 * max) ++r;
                if (r < w && r - f <= 16 * u && 2 * profile[size_t(r)] > max) {
                    int k = r - 1;
                    while (k > f && 2 * profile[size_t(k)] > max) --k;
                    f = k;
                }
                if (f - g >= 2 * u) {
                    gapLeft = mark + g;
                    gapRight = mark + f;
                    break;
                }
                // The edge can step back until f equals g, so at least one column is added or the
                // loop would not end.
                from = std::max(f, from + 1);
            }
        }
        if (gapLeft >= 0 && gapLeft >= first.leftX + 4 * l && gapRight <= first.rightX - 4 * l &&
            gapRight - gapLeft >= 2 * l && table.staveCount + size <= kMaxStaves) {
            // A copy of the group after it: the left parts end at the gap, the right parts begin behind it.
            std::copy_backward(table.records + g1 + 1, table.records + table.staveCount,
                               table.records + table.staveCount + size);
            // The tail has to move first, because the copy overwrites the records behind the
            // group. With g0 = 2, g1 = 3 and six staves, records 4 and 5 go to 6 and 7 and the
            // copies land in 4 and 5.
            std::copy(table.records + g0, table.records + g1 + 1, table.records + g1 + 1);
            table.staveCount += size;
            for (int i = 0; i < size; ++i) {
                TStaveRecord& leftPart = table.records[g0 + i];
                TStaveRecord& rightPart = table.records[g1 + 1 + i];
                const int n = std::clamp(leftPart.sampleCount, 1, kMaxStaveSamples);
                // With samples at x = 100, 500, 900 and a gap from 600 to 700, the left part keeps
                // all three with the last moved to 600. The right part gets 700 and 900, both with
                // the line rows of the sample at 900.
                int cut = 0;
                while (cut < n - 1 && leftPart.samples[cut].x < gapLeft) ++cut;
                leftPart.rightX = gapLeft;
                leftPart.samples[cut].x = gapLeft;
                for (int k = cut + 1; k < n; ++k) leftPart.samples[k] = {};
                leftPart.sampleCount = cut + 1;
                // Bit 1 marks a left part, 2 the group's first stave and 4 its last; right parts
                // use the same bits shifted up by four. A lone stave gets 7 and 0x70.
                leftPart.splitFlags = 1 | (i == 0 ? 2 : 0) | (i == size - 1 ? 4 : 0);
                int from = 0;
                while (from < n - 1 && rightPart.samples[from].x < gapRight) ++from;
                TStaffLineSample samples[kMaxStaveSamples] = {};
                samples[0] = rightPart.samples[from];
                samples[0].x = gapRight;
                int m = 1;
                for (int k = from; k < n && m < kMaxStaveSamples; ++k) samples[m++] = rightPart.samples[k];
                std::copy(samples, samples + kMaxStaveSamples, rightPart.samples);
                rightPart.sampleCount = m;
                rightPart.leftX = gapRight;
                rightPart.splitFlags = 0x10 | (i == 0 ? 0x20 : 0) | (i == size - 1 ? 0x40 : 0);
            }
            return 1;
        }
        g0 = g1 + 1;
    }
    return 1;
}
