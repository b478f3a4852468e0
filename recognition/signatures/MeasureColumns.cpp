// What stands in a measure besides the staff lines: column runs of the three bands merged into
// one symbol list, each split into vertical segments. Lists are 16-bit: word 0 the end index, word
// 1 the latest batch's first index, entries of four values from index 4.
#include <algorithm>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"

namespace {

// Finds the columns of a measure that hold more ink than the staff lines explain, and records them
// as 16-bit lists in a table of scratch rows. CollectMeasureStrokes starts AnalyzeMeasureColumns,
// which profiles each band, subtracts the excluded rectangles, collects runs in rows 1 to 3 and
// merges them into row 0; SplitSymbolColumns then widens those entries and adds their vertical
// segments. Row 4 holds the working profile, row 5 a second one, and rows 6 and 7 the exclusion
// rectangles, which must be filled beforehand. Each pass appends a new batch behind the earlier
// ones, so the header words must be kept in step.
constexpr int kListLimit = 1000;  // no column list is written at or beyond this index

// A list whose header was never set (all zero) counts as empty.
void EnsureHeader(int16_t* list) {
    // Entries begin at index 4, so a smaller end index would let them overwrite the header. A
    // batch start outside the list becomes its end, which means an empty batch.
    if (list[0] < 4) list[0] = 4;
    if (list[1] < 4 || list[1] > list[0]) list[1] = list[0];
}

int Entries(const int16_t* list) { return std::max(0, (list[0] - 4) / 4); }

}  // namespace

// Callers index the buffer from rect.left, so a rectangle whose left edge would be moved by
// clipping gets zeros and 0 instead of a shifted profile. The width is cut to capacity first.
int CPageRecognizer::ColumnProfileIn(const TShortRect& rect, int& min, int& max, int& mean, int16_t* buffer,
                                     int capacity) const {
    min = max = mean = 0;
    TShortRect r = rect;
    r.right = int16_t(std::min<int>(r.right, r.left + capacity));
    if (capacity <= 0 || !ClipRect(r, r) || r.left != rect.left) {
        if (capacity > 0) std::fill(buffer, buffer + std::clamp(rect.right - rect.left, 0, capacity), int16_t(0));
        return 0;
    }
    return m_rle.GetColumnProfile(r, min, max, mean, buffer, m_rle.ColumnList());
}

// The counterpart for rows: here the top edge must survive clipping, because buffer[0] stands for
// rect.top.
int CPageRecognizer::RowProfileIn(const TShortRect& rect, int& min, int& max, int& mean, int16_t* buffer,
                                  int capacity) const {
    min = max = mean = 0;
    TShortRect r = rect;
    r.bottom = int16_t(std::min<int>(r.bottom, r.top + capacity));
    if (capacity <= 0 || !ClipRect(r, r) || r.top != rect.top) {
        if (capacity > 0) std::fill(buffer, buffer + std::clamp(rect.bottom - rect.top, 0, capacity), int16_t(0));
        return 0;
    }
    return m_rle.GetRowProfile(r, min, max, mean, buffer, m_rle.RowList());
}

// Appends one entry per run of columns at or above the threshold: left column on the page, width,
// peak, and a zero that AnalyzeMeasureColumns replaces with the band's middle row. Returns the
// entries of all batches in the list, not just the new ones.
int CPageRecognizer::FindColumnRuns(int threshold, const TShortRect& rect, const int16_t* profile, int16_t* list) {
    EnsureHeader(list);
    const int width = rect.right - rect.left;
    for (int x = 0; x < width;) {
        if (profile[x] < threshold) {
            ++x;
            continue;
        }
        const int first = x;
        int peak = 0;
        while (x < width && profile[x] >= threshold) peak = std::max<int>(peak, profile[x++]);
        const int at = list[0];
        // A full list ends the search; runs further right are dropped.
        if (at + 4 > kListLimit) break;
        list[at] = int16_t(rect.left + first);
        list[at + 1] = int16_t(x - first);
        list[at + 2] = int16_t(peak);
        list[at + 3] = 0;
        list[0] = int16_t(at + 4);
    }
    return Entries(list);
}

// The rectangles must overlap in both directions for anything to be subtracted. Each profile is
// indexed from its own left edge, and results may fall below zero.
void CPageRecognizer::SubtractColumnProfile(const TShortRect& a, int16_t* profileA, const TShortRect& b,
                                            const int16_t* profileB) {
    TShortRect common{};
    if (!IntersectShortRects(common, a, b)) return;
    for (int x = common.left; x < common.right; ++x) profileA[x - a.left] = int16_t(profileA[x - a.left] - profileB[x - b.left]);
}

// Merges the latest batch of each band list into the latest batch of out, widening the runs by
// about half a small unit on either side and joining those that come close.
int CPageRecognizer::MergeColumnLists(int16_t* out, const int16_t* upper, const int16_t* stave, const int16_t* lower) {
    EnsureHeader(out);
    // Drops whatever the current batch held and rebuilds it; the caller must have opened a new
    // batch to keep the earlier entries.
    out[0] = out[1];
    const int u = std::max<int>(m_page.smallUnit, 1);
    const int e = u & ~1;
    const int g = e < 3 ? 2 : u >> 1;
    // Consumed in order of x; on equal x the stave list first, then the lower, then the upper.
    const int16_t* lists[3] = {stave, lower, upper};
    int at[3];
    for (int i = 0; i < 3; ++i) at[i] = std::clamp<int>(lists[i][1], 4, std::max<int>(lists[i][0], 4));
    // 32767 marks a used-up list and sorts behind real columns, so the loop ends when all three
    // report it.
    const auto x = [&](int i) { return at[i] + 4 <= std::min<int>(lists[i][0], kListLimit) ? lists[i][at[i]] : 32767; };
    for (;;) {
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (x(i) < x(best)) best = i;
        if (x(best) == 32767) break;
        const int16_t* p = lists[best] + at[best];
        at[best] += 4;
        const int last = out[0] - 4;
        // The previous entry is already padded. With u = 4 and g = 2, a run at 100 of width 5 is
        // stored as 98 to 107; a run starting at 105 gives 105 + 4 - 107 = 2 and joins, while one
        // at 106 gives 3 and starts a new entry.
        if (last >= out[1] && p[0] + u - (out[last] + out[last + 1]) <= g) {
            int16_t* q = out + last;
            const int left = std::min<int>(q[0], p[0] - (u >> 1));
            const int right = std::max<int>(q[0] + q[1], p[0] + p[1] + e);
            q[0] = int16_t(left);
            q[1] = int16_t(right - left);
            q[2] = int16_t(std::max<int>(q[2], p[2] >> 2));
            continue;
        }
        if (out[0] + 4 > kListLimit) break;
        int16_t* q = out + out[0];
        q[0] = int16_t(p[0] - (u >> 1));
        q[1] = int16_t(p[1] + e);
        // The third word becomes a quarter of the peak, but at least two small units; the fourth
        // keeps the middle row of the band whose run came first.
        q[2] = int16_t(std::max(p[2] >> 2, 2 * u));
        q[3] = p[3];
        out[0] = int16_t(out[0] + 4);
    }
    return Entries(out);
}

// Takes the ink of the listed rectangles out of the band's profile. The band must already be
// clipped to the image, and scratch must not be the profile itself, since it receives each
// rectangle's own column counts.
void CPageRecognizer::SubtractExclusions(const TShortRect& band, int16_t* profile, const int16_t* list,
                                         int16_t* scratch, int capacity, int reach) {
    const int s = std::max(StaveSpacing(), 0);
    const int end = std::min<int>(list[0], kListLimit);
    int previousRight = -32768;
    bool first = true;
    for (int i = 4; i + 4 <= end; i += 4) {
        TShortRect r{list[i], list[i + 1], list[i + 2], list[i + 3]};
        // reach 1: from the band's top down; 2: down to the band's bottom.
        if (reach == 1) r.top = band.top;
        if (reach == 2) r.bottom = band.bottom;
        TShortRect meet{};
        if (!IntersectShortRects(meet, r, band)) continue;
        InflateRectInImage(r, s, 0);
        // Neighbouring rectangles can overlap once widened by s; starting right of the previous
        // one keeps the same ink from being subtracted twice. This relies on the list being
        // ordered by left edge, as InsertSortedRect leaves it.
        if (!first) r.left = int16_t(std::max<int>(r.left, previousRight + s));
        first = false;
        previousRight = r.right;
        TShortRect cut{};
        if (!IntersectShortRects(cut, r, band)) continue;
        int min = 0, max = 0, mean = 0;
        ColumnProfileIn(cut, min, max, mean, scratch, capacity);
        SubtractColumnProfile(band, profile, cut, scratch);
    }
}

int CPageRecognizer::StaveSpacing() const {
    if (m_signatureWork.table == nullptr) return 0;
    return m_signatureWork.CurrentStave().spacing;
}

int CPageRecognizer::AnalyzeMeasureColumns(int16_t* const* rows, int capacity, const TMeasureBands& bands) {
    if (IsShortRectEmpty(bands.upper) || m_signatureWork.table == nullptr || capacity < kListLimit) return 0;
    const TStaveRecord& stave = m_signatureWork.CurrentStave();
    const int s = stave.spacing;
    const int t = stave.lineThickness;
    for (int r = 0; r < 4; ++r) EnsureHeader(rows[r]);
    for (int r = 6; r < 8; ++r) EnsureHeader(rows[r]);
    const TShortRect* order[3] = {&bands.upper, &bands.stave, &bands.lower};
    for (int b = 0; b < 3; ++b) {
        int16_t* list = rows[1 + b];
        // Opens an empty batch before the band can be skipped, so the merge does not pick up an
        // earlier measure's runs.
        list[1] = list[0];
        TShortRect band{};
        if (!ClipRect(band, *order[b])) continue;
        band.right = int16_t(std::min<int>(band.right, band.left + capacity));
        int min = 0, max = 0, mean = 0;
        ColumnProfileIn(band, min, max, mean, rows[4], capacity);
        SubtractExclusions(band, rows[4], rows[b < 2 ? 6 : 7], rows[5], capacity, 0);
        // The band's mean is taken before the exclusions are subtracted. On the lines the line
        // thickness stands in for it, as staff-line ink would raise the mean: with s = 10 and t =
        // 2 the threshold is 2 + 10 + 5 = 17.
        const int threshold = (b == 1 ? t : mean) + s + s / 2;
        const int from = list[0];
        FindColumnRuns(threshold, band, rows[4], list);
        for (int i = from; i + 4 <= list[0]; i += 4) list[i + 3] = int16_t((band.top + band.bottom) >> 1);
    }
    // Moves the batch start to the end so that MergeColumnLists, which rewinds to it, leaves
    // earlier batches alone.
    rows[0][1] = rows[0][0];
    MergeColumnLists(rows[0], rows[1], rows[2], rows[3]);
    SplitSymbolColumns(rows, capacity, bands);
    return 1;
}

// Works on the latest batch of row 0 in two passes over the full height of the three bands: the
// first widens and joins entries in place, the second inserts segments.
void CPageRecognizer::SplitSymbolColumns(int16_t* const* rows, int capacity, const TMeasureBands& bands) {
    const TStaveRecord& stave = m_signatureWork.CurrentStave();
    const int s = stave.spacing;
    int16_t* list = rows[0];
    const int16_t* listA = rows[6];
    const int16_t* listB = rows[7];
    TShortRect r{std::min(bands.upper.left, bands.lower.left), bands.upper.top,
                 std::max(bands.upper.right, bands.lower.right), bands.lower.bottom};
    if (!ClipRect(r, r)) return;
    r.right = int16_t(std::min<int>(r.right, r.left + capacity));
    int16_t* profile = rows[4];
    int min = 0, max = 0, mean = 0;
    ColumnProfileIn(r, min, max, mean, profile, capacity);
    // Row 6 rectangles are cleared from the top of the area down to their bottom, row 7 rectangles
    // from their top to the bottom of the area, so ink beyond them does not count either.
    SubtractExclusions(r, profile, listA, rows[5], capacity, 1);
    SubtractExclusions(r, profile, listB, rows[5], capacity, 2);
    // A quarter of the way from mean to peak, but at least a line thickness and a space: mean 20
    // and peak 60 give 30.
    const int threshold = std::max(stave.lineThickness + s, mean + (max - mean) / 4);
    const auto at = [&](int x) { return x >= r.left && x < r.right ? int(profile[x - r.left]) : 0; };

    // Widen the entries over the columns at or above the threshold; entries meeting the previous
    // one merge with it.
    int out = list[1];
    // Writing in place is possible because out never passes i: an entry is either copied down or
    // absorbed.
    for (int i = list[1]; i + 4 <= list[0]; i += 4) {
        int left = list[i];
        int right = list[i] + list[i + 1];
        while (right < r.right && at(right) >= threshold) ++right;
        while (left > r.left && at(left - 1) >= threshold) --left;
        if (out > list[1]) {
            int16_t* q = list + out - 4;
            const int qRight = q[0] + q[1];
            if ((left >= q[0] && left < qRight) || (right > q[0] && right <= qRight)) {
                q[0] = int16_t(std::min<int>(q[0], left));
                q[1] = int16_t(std::max(qRight, right) - q[0]);
                q[2] = std::max(q[2], list[i + 2]);
                continue;
            }
        }
        list[out] = int16_t(left);
        list[out + 1] = int16_t(right - left);
        list[out + 2] = list[i + 2];
        list[out + 3] = list[i + 3];
        out += 4;
    }
    list[0] = int16_t(out);

    // Vertical segments of every column entry, inserted in front of it.
    const int shortest = s - s / 2;
    int16_t* rowProfile = rows[5];
    for (int i = list[1]; i + 4 <= list[0]; i += 4) {
        TShortRect column{std::max(list[i], r.left), r.top, std::min<int16_t>(int16_t(list[i] + list[i + 1]), r.right),
                          r.bottom};
        if (column.left >= column.right) continue;
        for (int a = 4; a + 4 <= std::min<int>(listA[0], kListLimit); a += 4) {
            const TShortRect x{listA[a], listA[a + 1], listA[a + 2], listA[a + 3]};
            TShortRect meet{};
            // The same exclusions now cut the column itself: row 6 rectangles push its top down,
            // row 7 rectangles pull its bottom up.
            if (IntersectShortRects(meet, x, column)) column.top = std::max(column.top, x.bottom);
        }
        for (int b = 4; b + 4 <= std::min<int>(listB[0], kListLimit); b += 4) {
            const TShortRect x{listB[b], listB[b + 1], listB[b + 2], listB[b + 3]};
            TShortRect meet{};
            if (IntersectShortRects(meet, x, column)) column.bottom = std::min(column.bottom, x.top);
        }
        if (column.top >= column.bottom) continue;
        RowProfileIn(column, min, max, mean, rowProfile, capacity);
        const int height = std::min(column.bottom - column.top, capacity);
        int start = -1, lastBlack = -1;
        // Runs one step past the last row so that a segment touching the bottom is closed too.
        for (int y = 0; y <= height; ++y) {
            const bool black = y < height && rowProfile[y] > 0;
            if (black) {
                if (start < 0) start = y;
                lastBlack = y;
                continue;
            }
            // One white row is bridged; a second one (or the end) closes the segment.
            if (start < 0 || (y < height && y - lastBlack < 2)) continue;
            const int length = lastBlack - start + 1;
            start += column.top;
            const int end = lastBlack + column.top;
            if (length > shortest && list[0] + 4 <= kListLimit) {
                // Shifts the column entry and all behind it by one place, then copies its left
                // edge and width into the gap. Segments thus stand top to bottom in front of their
                // column.
                std::copy_backward(list + i, list + list[0], list + list[0] + 4);
                list[i] = list[i + 4];
                list[i + 1] = list[i + 5];
                list[i + 2] = int16_t(length);
                list[i + 3] = int16_t((start + end) >> 1);
                list[0] = int16_t(list[0] + 4);
                // Keeps i on the column entry, which has just moved, so the next segment goes in
                // behind this one and the outer loop goes on with the next column.
                i += 4;
            }
            start = -1;
        }
    }
}

// Keeps the list ordered by first and then second value, with equal entries in order of arrival. A
// full list gets no entry and yields 0.
int CPageRecognizer::InsertSortedRect(const int16_t* entry, int16_t* list) {
    EnsureHeader(list);
    if (list[0] + 4 > kScratchRowValues) return 0;
    int at = 4;
    while (at < list[0] && (list[at] < entry[0] || (list[at] == entry[0] && list[at + 1] <= entry[1]))) at += 4;
    std::copy_backward(list + at, list + list[0], list + list[0] + 4);
    std::copy(entry, entry + 4, list + at);
    list[0] = int16_t(list[0] + 4);
    // Here word 1 is the index of the entry just inserted, not the start of a batch.
    list[1] = int16_t(at);
    return 1;
}

// The results stay in the scratch table, with the merged list in row 0; a table that has not been
// allocated makes this a no-op.
void CPageRecognizer::CollectMeasureStrokes(const TMeasureBands& area) {
    m_locContext->Note("CollectMeasureStrokes");
    if (m_symbolMemory.scratchTable[0] == nullptr) return;
    AnalyzeMeasureColumns(m_symbolMemory.scratchTable, kScratchRowValues, area);
}
