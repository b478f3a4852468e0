// Ossia staves: a small five-line stave over a measure, found in the band above the stave.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "recognition/locate/LocContext.h"
#include "recognition/staves/StaveTable.h"

// Looks for five long, evenly spaced rows in the region's row profile and records them as a stave
// of their own, before `index` when `insert` is set, else after the last stave. The table needs a
// free record, and `profile` a value for each row searched. On false, region, rightLimit and table
// are left unchanged.
bool CLocContext::DetectOssiaStave(int S, TShortRect& region, int16_t& rightLimit, TStaveTable& table, int index,
                                   bool insert, int16_t* profile, int length) {
    if (m_image == nullptr || profile == nullptr || S <= 0) return false;
    const int count = table.staveCount;
    if (count < 0 || count >= kMaxStaves || index < 0 || (insert && index >= count)) return false;
    // The search ends a staff space above the stave's top line.
    TShortRect r = region;
    r.bottom = int16_t(r.bottom - S);
    if (r.right <= r.left || r.bottom <= r.top || r.bottom - r.top > length) return false;
    int least = 0, most = 0, mean = 0;
    m_image->GetRowProfile(r, least, most, mean, profile, m_image->RowList());
    // A row counts as a line from 70% of the region's width, and that length must itself come to
    // five spaces.
    const int e = int(0.7 * (r.right - r.left));
    if (e < 5 * S || most < e) return false;
    // The first row of each line at least e long, lines more than a quarter space apart.
    int rows[5] = {};
    int found = 0;
    for (int y = r.top; y < r.bottom && found < 5; ++y) {
        if (profile[y - r.top] < e) continue;
        if (found == 0 || y - rows[found - 1] > S / 4) rows[found++] = y;
    }
    if (found < 5) return false;
    for (int k = 1; k < 4; ++k) {
        const int before = rows[k] - rows[k - 1], gap = rows[k + 1] - rows[k];
        // Each gap may differ from the one before it by a fifth: after 8, a gap of 9 passes and 10
        // does not.
        if (std::abs(gap - before) > 0.2 * before) return false;
    }
    r.top = int16_t(rows[0]);
    r.bottom = int16_t(rows[4]);
    m_image->GrowRectSideways(r);
    if (r.right - r.left < 5 * S) return false;

    TStaveRecord added{};
    if (insert) {
        // Frees the slot at index by moving the later records up one place; the ranges overlap,
        // hence memmove.
        std::memmove(&table.records[index + 1], &table.records[index], sizeof(TStaveRecord) * size_t(count - index));
        added = table.records[index];
        added.systemFlags |= kStaveJoinedBelow;
        TStaveRecord& next = table.records[index + 1];
        // The stave pushed down is now joined to the new one; if it was already joined above, the
        // new stave carries that link on to the stave before.
        if ((next.systemFlags & kStaveJoinedAbove) == 0) next.systemFlags |= kStaveJoinedAbove;
        else added.systemFlags |= kStaveJoinedAbove;
    } else {
        index = count;
        added = table.records[index];
        added.systemFlags |= kStaveJoinedAbove;
    }
    added.lineThickness = 2;
    added.spacing = rows[4] - rows[3];
    added.leftX = r.left;
    added.rightX = r.right;
    added.ossiaMark = 1;
    added.sampleCount = 2;
    for (int k = 0; k < 2; ++k) {
        TStaffLineSample& sample = added.samples[k];
        sample.x = k == 0 ? r.left : r.right;
        sample.lineCount = 5;
        for (int j = 0; j < 5; ++j) sample.y[j] = r.top + (rows[j] - rows[0]);
    }
    table.records[index] = added;
    ++table.staveCount;
    rightLimit = r.right;
    region = r;
    return true;
}
