/*
 * Works on the finished stave table: reads the current stave's lines at a position, derives the
 * page skew from how far each top line drifts, and fills in missing pair marks. The loops leave
 * the table's cursor fields on the last stave they visited, so a caller that relies on the current
 * stave must set it again.
 */
#include "recognition/staves/StaveTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void TStaveTable::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

int CStaveTableRef::GetStaffLinesAt(TStaffLineSample& sample) const {
    if (!m_table || !*m_table) return 0;
    TStaveTable& table = **m_table;
    const int current = std::clamp(table.currentStave, 0, kMaxStaves - 1);
    return InterpolateStaffLines(sample, table.records[current]);
}

int ComputeStaveTableSkew(TStaveTable& table, int largeUnit) {
    const int count = std::clamp(table.staveCount, 0, kMaxStaves);
    int up = 0, down = 0, notUp = 0, notDown = 0;
    for (int i = 0; i < count; ++i) {
        table.currentRecord = i;
        TStaveRecord& stave = table.records[i];
        const int n = std::clamp(stave.sampleCount, 1, kMaxStaveSamples);
        // A shorter stave keeps the drift already in its record, and that value still takes part
        // in the vote below.
        if (stave.rightX - stave.leftX > 16 * largeUnit)
            stave.topLineDrift = stave.samples[n - 1].y[0] - stave.samples[0].y[0];
        const int d = stave.topLineDrift;
        if (d > 15) ++down;
        if (d < -15) ++up;
        if (d >= -15) ++notUp;
        if (d <= 15) ++notDown;
    }
    int direction = 0;  // 1 down, -1 up
    // Nearly all staves must tilt the same way: four up and one level give -1, while three up and
    // one level give 0.
    if (notUp == 0 && up >= 1) direction = -1;
    else if (notDown == 0 && down >= 1) direction = 1;
    else if ((notUp <= 1 && up > 3) || (notUp <= 2 && up > 6)) direction = -1;
    else if ((notDown <= 1 && down > 3) || (notDown <= 2 && down > 6)) direction = 1;
    int skew = 0;
    if (direction != 0) {
        int64_t sum = 0;
        int tilted = 0;
        for (int i = 0; i < count; ++i) {
            const TStaveRecord& stave = table.records[i];
            const int d = stave.topLineDrift;
            // Skipping these also keeps the divisor below from being zero. A stave 1600 wide with
            // a drift of 20 adds (1600 + 10) / 20 = 80, so a smaller skew value means a steeper
            // page.
            if (direction > 0 ? d <= 15 : d >= -15) continue;
            // d / 2 toward minus infinity before the absolute value.
            sum += (int64_t(stave.rightX) - stave.leftX + std::abs(d >> 1)) / d;
            ++tilted;
        }
        if (tilted > 0) {
            // The mean, rounded half away from zero.
            const int64_t magnitude = (2 * std::abs(sum) + tilted) / (2 * int64_t(tilted));
            skew = int(sum < 0 ? -magnitude : magnitude);
        }
    }
    table.pageSkew = skew;
    return skew;
}

void MarkStaveTablePairs(TStaveTable& table) {
    const int count = std::clamp(table.staveCount, 0, kMaxStaves);
    auto upper = [](int32_t flags) { return (flags & kStaveJoinedBelow) && !(flags & kStaveJoinedAbove); };
    auto lower = [](int32_t flags) { return (flags & kStaveJoinedAbove) && !(flags & kStaveJoinedBelow); };
    for (int i = 0; i < count; ++i)
        if (i % 2 == 0 ? !upper(table.records[i].systemFlags) : !lower(table.records[i].systemFlags)) return;
    int unmarked = 0;
    for (int i = 0; i < count; ++i)
        if (i % 2 == 0 ? !upper(table.records[i].barFlags) : !lower(table.records[i].barFlags)) ++unmarked;
    // Marks are completed only when fewer than half are missing: of six staves, two may lack
    // theirs, but with three the table stays as it is.
    if (unmarked >= count / 2) return;
    for (int i = 0; i < count; ++i) {
        table.currentStave = table.currentRecord = i;
        table.records[i].barFlags |= i % 2 == 0 ? kStaveJoinedBelow : kStaveJoinedAbove;
    }
}
