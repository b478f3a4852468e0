/*
 * Gathers the long horizontal black segments of a page from its run-length row records and thins
 * them towards staff lines, editing one fixed list in place. CollectLines fills it through
 * TrackLineBand, RefineLineEnds pulls the ends outward, and DropShortLines, MergeLineSegments and
 * EstimateSpacingAndDropIsolated compact it. CollectLines has to come first: it leaves the count
 * one past the last segment's index, and the later steps loop on that convention. They also
 * compare neighbours, so they depend on the list running from the top of the page down.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "recognition/staves/StaveFinder.h"

namespace {

constexpr int kHeaderWords = 8;

// The black runs of a row record around column x, read in place (empty pairs, such as the closing
// one, left out): run `index`, the first ending after x, with the two before and the two after it.
struct TRunsAround {
    int count = 0;       // the runs up to `index` and the ones after it read (at most two)
    int index = -1;      // -1 when no run ends after x
    int firstStart = 0;  // the start of the record's first run
    int start[5] = {}, end[5] = {};  // runs index - 2 to index + 2

    // Reads from the left and stops two runs after `index`, so on a long row `count` can be less
    // than the record's total. Slots that no run reached stay 0, so index and count must be
    // checked before Start or End is used.
    TRunsAround(const uint16_t* record, int x) {
        for (int w = kHeaderWords; w + 1 < record[0]; w += 2) {
            if (record[w + 1] <= record[w]) continue;
            if (count == 0) firstStart = record[w];
            if (index < 0) {
                // The newest run at 2, the two before it at 0 and 1.
                for (int k = 0; k < 2; ++k) start[k] = start[k + 1], end[k] = end[k + 1];
                start[2] = record[w], end[2] = record[w + 1];
                if (record[w + 1] > x) index = count;
            } else {
                // With index 3, run 4 goes to slot 3 and run 5 to slot 4; count is then 6, and 6 -
                // 3 ends the loop.
                start[2 + count - index] = record[w], end[2 + count - index] = record[w + 1];
            }
            ++count;
            if (index >= 0 && count - index == 3) break;
        }
    }
    int Start(int k) const { return start[k - index + 2]; }
    int End(int k) const { return end[k - index + 2]; }
    int Length(int k) const { return End(k) - Start(k); }
};

// The segments that make a stave with others: five or more with ends alike (within a large unit),
// evenly spaced (a spacing above the small unit and at most the large one, each gap within a quarter
// of it). A short stave keeps its lines through the length filters, which are made to drop beams,
// text and slurs beside long staves.
std::vector<uint8_t> StaffLikeSegments(TLineList& list, int u, int l) {
    const int count = list.Header(kListCount);
    std::vector<uint8_t> staff(size_t(std::max(count, 1)), 0);
    auto alike = [&](const int16_t* a, const int16_t* b) {
        return std::abs(a[kLineLeft] - b[kLineLeft]) <= l && std::abs(a[kLineRight] - b[kLineRight]) <= l;
    };
    // An unmarked segment is tried as a stave's top line, and a later one as its second line,
    // which sets the spacing for the rest of the chain.
    for (int i = 1; i < count; ++i) {
        if (staff[size_t(i)]) continue;
        const int16_t* top = list.Segment(i);
        for (int j = i + 1; j < count; ++j) {
            const int spacing = list.Segment(j)[kLineRow] - top[kLineRow];
            // Counts on rows that grow down the list: past this distance no later segment is
            // expected to come nearer.
            if (spacing > l) break;
            if (spacing <= u || !alike(top, list.Segment(j))) continue;
            // For a spacing of 20 the slack is 5: gaps of 15 to 25 extend the chain, a smaller one
            // is stepped over as a stray segment, and 26 ends the chain.
            const int slack = std::max(1, spacing / 4);
            std::vector<int> chain{i, j};
            for (int k = j + 1; k < count && chain.size() < 13; ++k) {
                const int gap = list.Segment(k)[kLineRow] - list.Segment(chain.back())[kLineRow];
                if (gap > spacing + slack) break;
                // Gaps are measured from the last line taken, so small errors do not add up, while
                // ends are compared with the top line, so they cannot drift from line to line.
                if (std::abs(gap - spacing) <= slack && alike(top, list.Segment(k))) chain.push_back(k);
            }
            // Too short a chain marks nothing; the next j is tried as second line, in case a stray
            // segment gave the wrong spacing.
            if (chain.size() < 5) continue;
            for (int k : chain) staff[size_t(k)] = 1;
            break;
        }
    }
    return staff;
}

}  // namespace

// Gives the length of the run that covers x, with no bridging, and its exclusive end clipped to
// the page width. On a white pixel, a null record or an x off the page it returns 0 and leaves
// `end` as it was, so callers must test the length first.
int CStaveFinder::BlackRunLengthAt(const uint16_t* record, int x, int& end) const {
    const int width = m_page.geometry.width;
    if (!record || x < 0 || x >= width) return 0;
    for (int w = kHeaderWords; w + 1 < record[0]; w += 2) {
        if (x < record[w]) return 0;
        if (x < record[w + 1]) {
            end = std::min<int>(record[w + 1], width);
            return end - record[w];
        }
    }
    return 0;
}

// Like BlackRunLengthAt, but joins up to two runs on either side across narrow white gaps, so a
// line with small breaks reads as one piece. It also accepts an x that lies in such a gap. The
// run's start is end minus the returned length.
int CStaveFinder::BridgedRunAt(const uint16_t* record, int x, int& end) const {
    const int width = m_page.geometry.width;
    if (!record || x < 0 || x >= width) return 0;
    const TRunsAround runs(record, x);
    // n counts the runs read: all of them, or up to two after run i, which is all the tests below
    // tell apart.
    const int n = runs.count;
    if (n == 0 || x < runs.firstStart) return 0;
    const int d = m_page.dpi / 8;
    const int i = runs.index;
    if (i < 0) return 0;
    auto s = [&](int k) { return runs.Start(k); };
    auto e = [&](int k) { return runs.End(k); };
    auto len = [&](int k) { return runs.Length(k); };
    if (x < s(i)) {
        // In the gap before run i.
        if (i < 2 || i > n - 3) return 0;
        // At 200 dpi d is 25, so a gap must be under 6 pixels; a gap of 4 also needs at least 8
        // black pixels on both sides. The bounds test above guarantees that run i - 1 exists.
        const int gap = s(i) - e(i - 1);
        if (gap < d / 4 && len(i - 1) >= 2 * gap && len(i) >= 2 * gap && len(i - 1) + len(i) >= 3 * gap) {
            end = std::min(e(i), width);
            return std::max(0, end - s(i - 1));
        }
        return 0;
    }
    int first = s(i), last = e(i);
    // A run already longer than d needs no bridging. The index tests make sure two runs were read
    // on both sides, since the code below uses i - 2 to i + 2 unchecked.
    if (len(i) > d || i < 2 || i > n - 3) {
        end = std::min(last, width);
        return std::max(0, end - first);
    }
    int white = 0, black = len(i);
    // Backward.
    const int gapBefore = s(i) - e(i - 1);
    // A gap is crossed when it is short both absolutely and against the runs beside it. The second
    // step back also asks for a bridged run of at least d / 2, so a chain of specks does not carry
    // the line on.
    if (gapBefore < d / 2 && gapBefore < 2 * len(i) && gapBefore < 2 * len(i - 1)) {
        first = s(i - 1);
        white += gapBefore;
        black += len(i - 1);
        const int gap2 = s(i - 1) - e(i - 2);
        if (len(i - 1) >= d / 2 && gap2 < d / 2 && gap2 < 2 * len(i - 1)) {
            first = s(i - 2);
            white += gap2;
            black += len(i - 2);
        }
    }
    // Forward.
    const int gapAfter = s(i + 1) - e(i);
    if (gapAfter < d / 4 && gapAfter < 2 * len(i) && gapAfter < 2 * len(i + 1)) {
        last = e(i + 1);
        white += gapAfter;
        black += len(i + 1);
        const int gap2 = s(i + 2) - e(i + 1);
        if (len(i + 2) >= d / 2 && gap2 < 2 * len(i + 1) && gap2 < d / 2 && gap2 < 2 * len(i + 2)) {
            last = e(i + 2);
            white += gap2;
            black += len(i + 2);
        }
    }
    // Bridging that adds up to at least as much white as black is undone. Three runs of 3 pixels
    // with gaps of 5 can pass the single tests at 400 dpi, but 10 white against 9 black falls back
    // to the middle run.
    if (white >= black) {
        first = s(i);
        last = e(i);
    }
    end = std::min(last, width);
    return std::max(0, end - first);
}

// Follows a dark band down from firstRow, for at most l / 8 rows, through a window 2q wide
// starting at c, and adds one segment for it. Returns the rows used, which is 0 when the first row
// is not dark enough, or -1 after emptying the list when it is full.
int CStaveFinder::TrackLineBand(int firstRow, TLineList& list, int q, int c) {
    const int height = m_page.geometry.height, u = m_page.smallUnit, l = m_page.largeUnit;
    const uint16_t* rows = m_rle.RowList();
    int16_t* segment = nullptr;
    bool split = false;
    int y = firstRow;
    for (; y < height && y < firstRow + l / 8; ++y) {
        const uint16_t* record = m_rle.GetRowRecord(y, rows);
        int k = CRleImage::CountBlackInRange(c, c + 2 * q, record);
        const int t = CRleImage::CountBlackInRange(c - q, c + 3 * q, record);
        // When the window of double width holds more than twice the black of the inner one, the
        // ink lies mostly outside the centre. From then on the wide count may keep the band going,
        // so a line broken at the centre is not lost.
        if (2 * k < t) split = true;
        if (!(k > q || (t > q && split))) break;
        if (k <= q) k = t / 2;
        // The span is centred in the window and as wide as the black count, not measured at real
        // edges: with c 0, q 100 and k 150 it runs from 25 to 175. The true ends are looked for
        // below.
        const int left = c + (2 * q - k) / 2, right = c + 2 * q - (2 * q - k) / 2;
        if (!segment) {
            const int index = list.Header(kListCount) + 1;
            if (index > kMaxLineSegments) {
                list.Header(kListCount) = 0;
                return -1;
            }
            segment = list.Segment(index);
            std::fill(segment, segment + 10, int16_t(0));
            segment[kLineLeft] = segment[kLineWideLeft] = int16_t(left);
            segment[kLineRight] = segment[kLineWideRight] = int16_t(right);
            segment[kLineLeftRow] = segment[kLineRightRow] = segment[kLineRow] = segment[kLineFirstRow] = int16_t(y);
            list.Header(kListCount) = int16_t(index);
        } else if (right - left > segment[kLineWideRight] - segment[kLineWideLeft]) {
            segment[kLineLeft] = segment[kLineWideLeft] = int16_t(left);
            segment[kLineRight] = segment[kLineWideRight] = int16_t(right);
            segment[kLineLeftRow] = segment[kLineRightRow] = segment[kLineRow] = int16_t(y);
        }
    }
    const int consumed = y - firstRow;
    if (!segment) return consumed;
    // Follows both ends outward over the band's rows.
    for (int row = firstRow; row <= segment[kLineRow] + u && row < height; ++row) {
        const uint16_t* record = m_rle.GetRowRecord(row, rows);
        for (int side = 0; side < 2; ++side) {
            const int base = side == 0 ? c : c + 2 * q;
            const int sign = side == 0 ? -1 : 1;
            int best = 0, bestEnd = 0;
            for (int offset : {u, q / 4, q / 2}) {
                int end = 0;
                const int length = BridgedRunAt(record, base + sign * offset, end);
                if (length > best) {
                    best = length;
                    bestEnd = end;
                }
                // A long run just outside the window settles this side; the farther probes serve
                // rows where the line is broken there.
                if (offset == u && length > q) break;
            }
            if (best <= q) continue;
            const int start = bestEnd - best;
            if (start < segment[kLineLeft]) {
                segment[kLineLeft] = int16_t(start);
                segment[kLineLeftRow] = int16_t(row);
            }
            if (bestEnd > segment[kLineRight]) {
                segment[kLineRight] = int16_t(bestEnd);
                segment[kLineRightRow] = int16_t(row);
            }
        }
    }
    // When both ends lie to the same side of the band, the row moves to their middle. With u 3,
    // band row 100 and ends at 102 and 103, the product is 6 and the row becomes 102.
    if ((segment[kLineLeftRow] - segment[kLineRow]) * (segment[kLineRightRow] - segment[kLineFirstRow]) >= u)
        segment[kLineRow] = segment[kLineFirstRow] = int16_t((segment[kLineRightRow] + segment[kLineLeftRow]) / 2);
    return consumed;
}

// Scans the page twice, first through a window at the centre and then around the longest run of
// rows the first scan left out, and merges the results. Returns the count, which is one more than
// the number of segments, 0 when there are none, or -1 when the centre scan overflows the list.
int CStaveFinder::CollectLines(TLineList& list, const uint16_t* rowList) {
    const int width = m_page.geometry.width, height = m_page.geometry.height, u = m_page.smallUnit, l = m_page.largeUnit;
    if (!rowList) return 0;
    auto black = [&](int y) { return int(m_rle.GetRowRecord(y, rowList)[2]); };
    auto dark = [&](int y) { return 4 * black(y) > 3 * width; };
    // Nearly black rows at the top, such as a scan's dark border, are skipped before tracking
    // starts, but not beyond l + 2 * u.
    int y = 4 * u;
    while (y < l + 2 * u && y < height && dark(y)) ++y;
    const int firstRow = y;
    // The rows whose band was followed from the centre window.
    std::vector<uint8_t> followed(size_t(std::max(height, 0)), 0);
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass carries on from where the first stopped, through the foot of the page,
        // where rows more than three quarters black are passed over as well.
        const int stop = pass == 0 ? height - 2 * u - l : height - u;
        while (y < stop) {
            if (black(y) < l || (pass == 1 && dark(y))) {
                ++y;
                continue;
            }
            const int before = list.Header(kListCount);
            const int consumed = TrackLineBand(y, list, 2 * l, width / 2 - 2 * l);
            if (consumed < 0) return -1;
            // Rows are marked when a segment came of them, so a row that failed at the centre
            // stays open to the scan around its longest run.
            if (list.Header(kListCount) != before)
                std::fill(followed.begin() + y, followed.begin() + std::min(height, y + consumed + 1), uint8_t(1));
            y += consumed + 1;
        }
    }
    // Staves that do not reach the centre (a one-measure piece, an incipit, a short closing system):
    // a row whose longest run reaches four large units, or two where it holds most of the row's ink,
    // is followed around that run, as long as the list has room; these segments never fail the page.
    // (A turned page's rows hold many short pieces of its lines: none of them is most of its row.)
    const int centreCount = list.Header(kListCount);
    const int window = 2 * l;
    for (y = firstRow; y < height - u && list.Header(kListCount) < kMaxLineSegments; ++y) {
        if (followed[size_t(y)] || black(y) < window || dark(y)) continue;
        const uint16_t* record = m_rle.GetRowRecord(y, rowList);
        int start = 0, longest = 0;
        for (int w = kHeaderWords; w + 1 < record[0]; w += 2)
            if (record[w + 1] > record[w] && record[w + 1] - record[w] > longest) {
                start = record[w];
                longest = record[w + 1] - record[w];
            }
        if (longest < 2 * window) {
            if (2 * longest < black(y)) continue;
            // A short run still black an eighth of a large unit below is a beam, not a staff line:
            // its rows are passed over.
            int below = y;
            const auto thick = [&](int row) {
                return row < height &&
                       2 * CRleImage::CountBlackInRange(start, start + longest, m_rle.GetRowRecord(row, rowList)) > longest;
            };
            while (thick(below + l / 8)) ++below;
            // With l 80 and a beam on rows 100 to 113, `below` stops at 104 and y becomes 114, the
            // first row no longer mostly black; the loop then goes on at 115.
            if (below > y) {
                y = below + l / 8;
                continue;
            }
        }
        // The band's window is the middle of the run, no longer than the centre pass's.
        const int q = std::min(2 * l, longest / 2);
        // The clamp keeps the window on the page when the run lies near a margin. The room test in
        // the loop head keeps this call from meeting a full list, which would wipe the centre
        // segments too.
        const int consumed = TrackLineBand(y, list, q, std::clamp(start + longest / 2 - q, 0, width - 2 * q));
        if (consumed < 0) return -1;
        y += consumed;
    }
    // The segments of both passes merged in row order, each pass keeping its own order.
    const int count = list.Header(kListCount);
    if (count > centreCount) {
        std::vector<std::array<int16_t, 10>> merged;
        merged.reserve(size_t(count));
        int a = 1, b = centreCount + 1;
        while (a <= centreCount || b <= count) {
            // On equal first rows the centre segment goes first. The merge goes through a copy
            // because both halves lie in the list that is being rewritten.
            const bool takeA = b > count || (a <= centreCount && list.Segment(a)[kLineFirstRow] <= list.Segment(b)[kLineFirstRow]);
            const int16_t* segment = list.Segment(takeA ? a++ : b++);
            merged.emplace_back();
            std::copy(segment, segment + 10, merged.back().begin());
        }
        for (int i = 1; i <= count; ++i) std::copy(merged[size_t(i - 1)].begin(), merged[size_t(i - 1)].end(), list.Segment(i));
    }
    // From here the count covers the header entry too: 12 segments give 13, and loops run from 1
    // while i < count. An empty list stays at 0.
    if (list.Header(kListCount) >= 1) ++list.Header(kListCount);
    list.Header(kListCollected) = list.Header(kListCount);
    return list.Header(kListCount);
}

// Walks up and then down from one end, side 0 being the left, and moves it to the farther of the
// two points reached. Returns 1 if the end moved.
int CStaveFinder::ExtendLineEnd(int16_t* segment, int side) {
    const int u = m_page.smallUnit, l = m_page.largeUnit, height = m_page.geometry.height;
    const int endWord = side == 0 ? kLineLeft : kLineRight, rowWord = side == 0 ? kLineLeftRow : kLineRightRow;
    const int sign = side == 0 ? -1 : 1;
    int bestX = segment[endWord], bestRow = segment[rowWord];
    for (int step : {-1, 1}) {
        int x = segment[endWord], endRow = segment[rowWord];
        int row = endRow, idle = 0;
        while (row >= 0 && row < height && idle < u) {
            const uint16_t* record = m_rle.GetRowRecord(row, m_rle.RowList());
            bool moved = false;
            for (int probe = 0; probe < 3 && !moved; ++probe) {
                int end = 0;
                const int length = BlackRunLengthAt(record, x + sign * probe * (l / 2), end);
                // The probes lie at the end itself, half a large unit out and a full one out. The
                // farthest has to find a longer run, as it jumps the widest gap.
                if (length > (probe < 2 ? l / 2 : l)) {
                    const int outer = side == 0 ? end - length : end;
                    // Demanding strict progress lets the same row be tried again after a move
                    // without looping for ever. A walk gives up after u rows in a row without
                    // progress.
                    if (sign * (outer - x) > 0) {
                        x = outer;
                        endRow = row;
                        moved = true;
                    }
                }
            }
            if (moved) {
                idle = 0;
                continue;
            }
            row += step;
            ++idle;
        }
        // Equal reaches keep the upward walk's row, since it runs first.
        if (sign * (x - bestX) > 0) {
            bestX = x;
            bestRow = endRow;
        }
    }
    const bool moved = bestX != segment[endWord];
    segment[endWord] = int16_t(bestX);
    segment[rowWord] = int16_t(bestRow);
    return moved ? 1 : 0;
}

// Bit 1 of flags asks for the right ends and bit 2 for the left ones.
int CStaveFinder::RefineLineEnds(TLineList& list, int flags) {
    const int count = list.Header(kListCount);
    bool moved = false;
    for (int i = 1; i < count; ++i) {
        // The call stands before `|| moved` on purpose: the other way round, the first end that
        // moved would stop the remaining ones from being extended.
        if (flags & 1) moved = ExtendLineEnd(list.Segment(i), 2) || moved;
        if (flags & 2) moved = ExtendLineEnd(list.Segment(i), 0) || moved;
    }
    // The mean length is stored even when no end moved: the segments of a clean page already reach
    // their ends, and the length filters after this read it.
    if (count > 0) {
        int64_t sum = 0;
        for (int i = 1; i < count; ++i) sum += list.Segment(i)[kLineRight] - list.Segment(i)[kLineLeft];
        list.Header(kListMeanLength) = int16_t(sum / count);
    }
    return moved ? 1 : 0;
}

// Keeps segments strictly longer than `length`, and shorter ones that form a stave with others.
// The marks are taken before anything is moved, because they go by the old indices.
int CStaveFinder::DropShortLines(TLineList& list, int length) {
    const int count = list.Header(kListCount);
    const std::vector<uint8_t> staff = StaffLikeSegments(list, m_page.smallUnit, m_page.largeUnit);
    int kept = 0;
    for (int i = 1; i < count; ++i) {
        const int16_t* segment = list.Segment(i);
        if (segment[kLineRight] - segment[kLineLeft] > length || staff[size_t(i)]) {
            ++kept;
            // `kept` does not run ahead of i, so copying down the list overwrites no segment still
            // to be read.
            if (kept != i) std::copy(segment, segment + 10, list.Segment(kept));
        }
    }
    list.Header(kListCount) = int16_t(kept + 1);
    return list.Header(kListCount);
}

// Finds the commonest distance between neighbouring long segments and returns about three quarters
// of it, or 0 when no pair qualifies. The distance is the mean of the gaps at the left and right
// ends, which evens out a slight tilt.
int CStaveFinder::EstimateSegmentGap(TLineList& list) {
    const int count = list.Header(kListCount), width = m_page.geometry.width, u = m_page.smallUnit;
    struct TGroup {
        int value, count;
    };
    std::vector<TGroup> groups;
    for (int i = 1; i + 1 < count && groups.size() < 20; ++i) {
        const int16_t* a = list.Segment(i);
        const int16_t* b = list.Segment(i + 1);
        if (a[kLineRight] - a[kLineLeft] <= width / 4 || b[kLineRight] - b[kLineLeft] <= width / 4) continue;
        const int e = ((b[kLineRightRow] - a[kLineRightRow]) + (b[kLineLeftRow] - a[kLineLeftRow])) / 2;
        if (!(u < e && e < m_page.dpi / 8)) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const TGroup& g) { return std::abs(g.value - e) <= (u + 1) / 2; });
        if (group != groups.end()) {
            // The group moves halfway to the new gap, rounded up, so recent gaps weigh more: 20
            // followed by 21 gives 21.
            group->value = (group->value + e + 1) / 2;
            ++group->count;
        } else {
            groups.push_back({e, 1});
        }
    }
    // Sorted by value, so that among equally common gaps the smallest wins in the strict
    // comparison below.
    std::stable_sort(groups.begin(), groups.end(), [](const TGroup& a, const TGroup& b) { return a.value < b.value; });
    const TGroup* best = nullptr;
    for (const TGroup& g : groups)
        if (g.value + (g.value + 1) / 2 > u && (!best || g.count > best->count)) best = &g;
    // A gap of 20 returns 20 - 22 / 4 = 15.
    return best ? best->value - (best->value + 2) / 4 : 0;
}

// Joins neighbouring segments that are too close to be separate staff lines, keeping the longer
// one's entry whole. The distance comes from EstimateSegmentGap, or from the resolution when that
// finds nothing.
int CStaveFinder::MergeLineSegments(TLineList& list) {
    const int dpi = m_page.dpi, u = m_page.smallUnit;
    const int estimate = EstimateSegmentGap(list);
    int b = estimate - u;
    list.Header(kListMergeDistance) = int16_t(estimate);
    if (estimate == 0) {
        const int k = dpi < 206 ? -2 : dpi < 306 ? 0 : dpi < 513 ? (dpi / 64) & ~3 : (dpi / 64) & ~7;
        // At 300 dpi this is 2 + 9 - 0 = 11, at 400 dpi 3 + 12 - 4 = 11.
        b = dpi / 128 + dpi / 32 - k;
        list.Header(kListMergeDistance) = int16_t(b);
    }
    const int m = std::max(b - b / 4, 5);
    const int count = list.Header(kListCount);
    if (count < 2) return count;
    int kept = 1;
    for (int i = 2; i < count; ++i) {
        int16_t* keptSegment = list.Segment(kept);
        const int16_t* next = list.Segment(i);
        int score = 0;
        for (int word : {kLineLeftRow, kLineRightRow, kLineRow}) {
            const int difference = next[word] - keptSegment[word];
            // The rows at the left end, the right end and the middle are scored apart. With b 11
            // and m 9, differences of 11, 12 and 9 score 5 and stay separate, while 11, 12 and 8
            // score 4 and merge. A negative difference, where lines cross, scores 0.
            score += difference < m ? 0 : difference < b ? 1 : 2;
        }
        if (score < 5) {
            if (next[kLineRight] - next[kLineLeft] > keptSegment[kLineRight] - keptSegment[kLineLeft])
                std::copy(next, next + 10, keptSegment);
        } else {
            ++kept;
            if (kept != i) std::copy(next, next + 10, list.Segment(kept));
        }
    }
    list.Header(kListCount) = int16_t(kept + 1);
    return list.Header(kListCount);
}

// Groups the gaps between neighbours, stores the commonest as the stave spacing (0 when none is
// common enough), then drops segments too far from their neighbours.
int CStaveFinder::EstimateSpacingAndDropIsolated(TLineList& list) {
    const int u = m_page.smallUnit, l = m_page.largeUnit, dpi = m_page.dpi;
    const int count = list.Header(kListCount);
    const int t = std::max(u, 3);
    struct TGroup {
        int value, count;
    };
    std::vector<TGroup> groups;
    for (int i = 1; i + 1 < count; ++i) {
        const int16_t* a = list.Segment(i);
        const int16_t* b = list.Segment(i + 1);
        const int d[3] = {b[kLineLeftRow] - a[kLineLeftRow], b[kLineRightRow] - a[kLineRightRow], b[kLineRow] - a[kLineRow]};
        const int sum = d[0] + d[1] + d[2];
        auto group = std::find_if(groups.begin(), groups.end(), [&](const TGroup& g) {
            return std::abs(d[0] - g.value) <= t && std::abs(d[1] - g.value) <= t && std::abs(d[2] - g.value) <= t;
        });
        if (group != groups.end()) {
            // A running mean weighted by the count, so one odd gap hardly shifts a large group.
            group->value = ((sum + 1) / 3 + group->value * group->count) / (group->count + 1);
            ++group->count;
            continue;
        }
        // With ten groups held, the one with the fewest gaps makes way for the new one.
        if (groups.size() == 10) {
            auto fewest = std::min_element(groups.begin(), groups.end(),
                                           [](const TGroup& x, const TGroup& y) { return x.count < y.count; });
            groups.erase(fewest);
        }
        groups.push_back({(sum + 1) / 3, 1});
    }
    int best = -1, second = -1;
    for (int g = 0; g < int(groups.size()); ++g) {
        if (best < 0 || groups[size_t(g)].count >= groups[size_t(best)].count) {
            second = best;
            best = g;
        } else if (second < 0 || groups[size_t(g)].count >= groups[size_t(second)].count) {
            second = g;
        }
    }
    auto qualifies = [&](int g) {
        // A spacing needs at least five gaps behind it and must lie strictly between the small and
        // the large unit.
        return g >= 0 && groups[size_t(g)].count > 4 && u < groups[size_t(g)].value && groups[size_t(g)].value < l;
    };
    int s = qualifies(best) ? groups[size_t(best)].value : 0;
    if (qualifies(second)) list.Header(kListSmallerDistance) = int16_t(std::min(s, groups[size_t(second)].value));
    list.Header(kListSpacing) = int16_t(s);
    // At 300 dpi with a spacing of 25 the limit is 37 + 18 = 55 rows; the resolution term keeps it
    // usable when no spacing was found.
    const int g = std::max(s, dpi / 8) + dpi / 16;
    if (count < 3) {
        list.Header(kListCount) = 0;
        return 0;
    }
    // Lone lines at the top go.
    int first = 1;
    while (first + 1 < count && list.Segment(first + 1)[kLineRow] - list.Segment(first)[kLineRow] > g) ++first;
    // If even the last pair is too far apart, `first` ends on the last segment, so one segment is
    // kept and kept.back() is valid.
    std::vector<int> kept{first};
    for (int i = first + 1; i < count; ++i) {
        const int row = list.Segment(i)[kLineRow];
        const int previous = list.Segment(kept.back())[kLineRow];
        if (i + 1 < count) {
            const int next = list.Segment(i + 1)[kLineRow];
            // A segment far from the one kept above stays if the next is near, since it may open a
            // new stave.
            if (row - previous > g && next - row > g) continue;
        } else if (row - previous > g) {
            continue;
        }
        kept.push_back(i);
    }
    for (size_t k = 0; k < kept.size(); ++k)
        if (kept[k] != int(k) + 1) std::copy(list.Segment(kept[k]), list.Segment(kept[k]) + 10, list.Segment(int(k) + 1));
    list.Header(kListCount) = int16_t(kept.size() + 1);
    return list.Header(kListCount);
}
