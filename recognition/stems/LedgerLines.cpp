// The ledger lines beside a stem beyond its stave, which place the heads that stand on or between
// them.
#include <algorithm>
#include <cstdlib>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/HeadSearch.h"
#include "recognition/stems/LocStem.h"

namespace {

int32_t StaveLineThickness(const CStaveParams& params) { return params.Stave() ? params.Stave()->lineThickness : 0; }

}  // namespace

int CLocStem::FindLedgerLines(const int32_t window[4], const TStaffLineSample& lines, int32_t* ys, int32_t& count,
                              int32_t& topCode, TRect& rect, int32_t capacity, const TRect& strokes,
                              CStaveParams& params) {
    count = 0;
    topCode = 0;
    rect = TRect{};
    int32_t left = window[0], top = window[1], right = window[2], bottom = window[3];
    if (right - left <= 3 || bottom - top <= 3) return 0;
    const int n = std::clamp(lines.lineCount, 0, 12);
    if (n == 0) return 0;
    const int32_t f = n >= 2 ? (lines.y[n - 1] - lines.y[0] + 2) / (n - 1) : lines.extra;
    if (f <= 0) return 0;
    if (lines.y[n - 1] + f / 4 < top) top = lines.y[n - 1] + f / 4;
    if (lines.y[0] - f / 4 > bottom) bottom = lines.y[0] - f / 4;
    const CRleImage& image = qvheads::ImageOf(context);
    const int32_t width = right - left + 1, rows = bottom - top + 1;
    if (top < 0 || bottom >= image.Geometry().height) return 0;

    // Rows more than half black, each the peak of its run of such rows, long enough for a line. A
    // run as thin as a line counts longer, here and when rows compete: a beam of the same width is
    // not a ledger line.
    int16_t* profile = params.GetTransferRow(5);
    int16_t* kept = params.GetTransferRow(4);
    TShortRect r;
    SetShortRect(r, left, top, right + 1, bottom + 1);
    int lo = 0, hi = 0, mean = 0;
    image.GetRowProfile(r, lo, hi, mean, profile, image.RowList());
    const int32_t t = StaveLineThickness(params);
    std::fill(kept, kept + rows, int16_t(0));
    for (int32_t y = 0; y < rows;) {
        if (profile[y] * 2 <= width) {
            ++y;
            continue;
        }
        int32_t e = y;
        while (e < rows && profile[e] * 2 > width) ++e;
        const int32_t run = e - y;
        // A run reaching into the rows of the end strokes is one of the stem's own beam lines, no
        // ledger line: the walk goes on a line's spacing from the last, as it does where it finds
        // none. Taken as a ledger line, the innermost beam line set the spacing of the head's window.
        if (strokes.top < strokes.bottom && top + y < strokes.bottom && top + e > strokes.top) {
            y = e;
            continue;
        }
        // The local maxima of the run; a plateau keeps its middle row.
        for (int32_t k = y; k < e;) {
            int32_t m = k;
            while (m + 1 < e && profile[m + 1] == profile[k]) ++m;
            const bool rise = k == y || profile[k - 1] < profile[k];
            const bool fall = m + 1 == e || profile[m + 1] < profile[k];
            if (rise && fall) {
                const int32_t value = profile[k] + (run < (2 * t + 6) / 5 ? (width + 3) / 6 : 0);
                if (value >= (5 * width + 3) / 6) kept[(k + m) / 2] = int16_t(value);
            }
            k = m + 1;
        }
        y = e;
    }
    auto best = [&](int32_t from, int32_t to) {
        from = std::max(from, top);
        to = std::min(to, bottom);
        int32_t row = -1, value = 0;
        for (int32_t y = from; y <= to; ++y)
            if (kept[y - top] > value) {
                value = kept[y - top];
                row = y;
            }
        return row;
    };
    int32_t seen = 0;
    auto see = [&](int32_t y) {
        ++seen;
        rect = UnionLocRects(rect, TRect{left, y, right + 1, y + 1});
    };

    // Above the stave, found walking up, stored from the top.
    int32_t above[qvheads::kLedgerCapacity];
    int32_t aboveCount = 0;
    for (int32_t previous = lines.y[0]; aboveCount < qvheads::kLedgerCapacity;) {
        const int32_t from = std::max(previous - 4 * f / 3 - 1, top), to = std::min(previous - (3 * f + 2) / 4 + 1, bottom);
        if (from > to) break;
        int32_t row = best(from, to);
        if (row >= 0) see(row);
        else row = previous - f;
        if (row < top) break;
        if (row <= bottom) above[aboveCount++] = row;
        previous = row;
    }
    for (int32_t k = aboveCount - 1; k >= 0 && count < capacity; --k) {
        if (count == 0) topCode = n + 131 + 2 * (k + 1);
        ys[count++] = above[k];
    }
    for (int32_t i = 0; i < n && count < capacity; ++i) {
        if (lines.y[i] < top || lines.y[i] > bottom) continue;
        if (count == 0) topCode = n + 131 - 2 * i;
        ys[count++] = lines.y[i];
    }
    int32_t code = 131 - n;
    for (int32_t previous = lines.y[n - 1]; count < capacity; code -= 2) {
        const int32_t from = std::max(previous + (3 * f + 2) / 4 - 1, top), to = std::min(previous + 4 * f / 3 + 1, bottom);
        if (from > to) break;
        int32_t row = best(from, to);
        if (row >= 0) see(row);
        else row = previous + f;
        if (row > bottom) break;
        if (row >= top) {
            if (count == 0) topCode = code;
            ys[count++] = row;
        }
        previous = row;
    }
    return seen;
}
