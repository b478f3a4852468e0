/*
 * Flattens the per-stave barline lists into one vector kept ordered by stave, then left x. The
 * page pass hands each barline, then the gap segments near it, to a sorted insert. It adds to what
 * the vector already holds and clears nothing.
 */
#include <algorithm>
#include <cstdlib>

#include "recognition/barlines/BarlineStage.h"
#include "recognition/staves/StaveTable.h"

void RegisterBarline(TBarlineStage& stage, int32_t stave, const int32_t rect[4]) {
    TRegisteredBarline item{stave, {rect[0], rect[1], rect[2], rect[3]}};
    // The binary search needs the vector already in this order, so nothing may be appended to it
    // unsorted.
    const auto at = std::lower_bound(stage.registered.begin(), stage.registered.end(), item,
                                     [](const TRegisteredBarline& a, const TRegisteredBarline& b) {
                                         return a.stave != b.stave ? a.stave < b.stave : a.rect[0] < b.rect[0];
                                     });
    stage.registered.insert(at, item);
}

void RegisterPageBarlines(const TStaveTable& table, int smallUnit, TBarlineStage& stage) {
    const int reach = 2 * smallUnit;
    const int staves = std::clamp(table.staveCount, 0, kMaxStaves);
    for (int i = 0; i < staves; ++i) {
        const TBarlineList& list = stage.barlines->lists[i];
        // Record 0 holds the count in its left field, itself included: 3 means records 1 and 2.
        const int count = std::clamp<int>(list.records[0].left, 0, kBarlineListRecords);
        const TBarlineList* gaps = stage.gaps ? &stage.gaps->lists[i] : nullptr;
        const int gapCount = gaps != nullptr ? std::clamp<int>(gaps->records[0].left, 0, kBarlineListRecords) : 0;
        for (int j = 1; j < count; ++j) {
            const TBarlineRecord& barline = list.records[j];
            const int x = barline.left;
            const int32_t rect[4] = {barline.left, barline.top, barline.right, barline.bottom};
            RegisterBarline(stage, i, rect);
            for (int k = 1; k < gapCount; ++k) {
                const TBarlineRecord& gap = gaps->records[k];
                // Stopping here relies on gaps ascending by left x. With a small unit of 4, a
                // barline at 100 takes gaps from 92 to 108.
                if (gap.left > x + reach) break;
                if (std::abs(gap.left - x) > reach) continue;
                const int32_t gapRect[4] = {gap.left, gap.top, gap.right, gap.bottom};
                RegisterBarline(stage, i, gapRect);
            }
        }
    }
}
