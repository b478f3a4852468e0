/*
 * Moves the ends of staff lines to where their ink stops, judged from row and column ink counts.
 * For a candidate, ReachStaveEnd sets a window around the end of the reference line named in the
 * header cluster, may let ImproveStaveEnd shift that end and window, and then looks for each line
 * as a peak in the row counts. The clusters must therefore be filled beforehand. Both methods
 * share one projection buffer, and each new profile overwrites the last, so results are copied out
 * first. FindEndRegion does a similar job for a finished stave record, with a buffer from its
 * caller.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "recognition/staves/StaveFinder.h"
#include "recognition/driver/RecognitionMessages.h"

namespace {

constexpr int kCaptionReachEnds = 24645;    // "ReachStaveEnds\nlock small proj. buff"
constexpr int kCaptionImproveEnds = 24644;  // "ImproveEnds\nlock small proj. buff"
constexpr int kLeftLine = kLeftCluster + 2;
constexpr int kRightLine = kRightCluster + 2;
constexpr int kSecondLeftLine = kSecondLeftCluster + 2;
constexpr int kSecondRightLine = kSecondRightCluster + 2;

// Indices 0 and 1 hold the bounds themselves, so points start at 2 or later. At least one (x, y)
// pair must fit inside the 40 words, or the first and last point accessors would read outside the
// record.
bool ValidLine(const int16_t* line) { return line[0] >= 2 && line[0] + 2 <= line[1] && line[1] <= 40; }

bool ValidCandidate(const TStaveCandidate& c) {
    const int first = c.records[0][0], end = c.records[0][1];
    // The header range is checked before the loop uses it to index records. The end may be 15, one
    // past the last line record.
    if (first < 1 || end > kCandidateLines + 1 || first >= end || c.records[0][2] < 1) return false;
    for (int i = first; i < end; ++i)
        if (!ValidLine(c.Line(i))) return false;
    return true;
}

}  // namespace

// Allocates the buffer on first use and keeps it for later calls. On failure it reports the
// caption and returns null, which the callers turn into a result of 0.
int16_t* CStaveFinder::SmallProjection(int captionId) {
    if (m_staveSearch.smallProjection.empty()) {
        try {
            m_staveSearch.smallProjection.assign(kSmallProjectionValues, 0);
        } catch (const std::bad_alloc&) {
            ShowRecognitionMessage(m_messages, 24643, "Memory", captionId);
            return nullptr;
        }
    }
    return m_staveSearch.smallProjection.data();
}

// On entry position is half a spacing before the expected row; on return it is the first entry
// found above the level, not the summit. The result is the width of the run, or 0 with position
// and peak cleared.
int CStaveFinder::FindProfilePeak(int& position, int& peak, int v, int level0, int floor, const int16_t* profile,
                                     int length) const {
    const int centre = position + (v + 1) / 2;
    const int drop = std::max(v / 2, 1);
    position = 0;
    peak = 0;
    // Starting high lets a strong peak win over a weaker one nearer the centre. With v = 20,
    // smallUnit 3, level0 150 and floor 40 the levels run 144, 134 and so on to 54, as the next is
    // not above 50.
    for (int level = level0 - std::max(2 * m_page.smallUnit, 4); level > floor + v / 2 && level > v / 2; level -= drop) {
        if (level > 8 * v) continue;
        for (int step = 0; step <= v / 2; ++step) {
            for (const int at : {centre + step, centre - step}) {
                if (at < 0 || at >= length || profile[at] <= level) continue;
                const int direction = at >= centre ? 1 : -1;
                int width = 0, top = 0;
                // The run is followed away from the centre, and may go further than the v / 2
                // searched for its start.
                for (int k = at; k >= 0 && k < length && profile[k] > level; k += direction) {
                    ++width;
                    top = std::max<int>(top, profile[k]);
                }
                position = at;
                peak = top;
                return width;
            }
        }
    }
    return 0;
}

// Position comes in as a distance from the window's inner edge and goes out as a column index from
// the left. With length 160, side 0 and position 60 the walk starts at column 99. If no column is
// white it ends just outside the window.
void CStaveFinder::FindWhiteStretch(int& position, int length, int side, const int16_t* profile) const {
    const int white = std::max<int>(m_page.smallUnit, 2);
    if (side != 0) {
        int i = std::max(position, 0);
        while (i < length && profile[i] >= white) ++i;
        position = i;
    } else {
        int i = std::min(length - 1 - position, length - 1);
        while (i >= 0 && profile[i] >= white) --i;
        position = i;
    }
}

int CStaveFinder::ImproveStaveEnd(TStaveCandidate& c, int& newEndX, TShortRect& window, int, int side) {
    // On failure the caller is left with the inner window edge as the end, so its own estimate
    // further out can replace it.
    newEndX = side ? window.left : window.right;
    if (!SmallProjection(kCaptionImproveEnds)) return 0;
    if (!ValidCandidate(c)) return 0;
    int16_t* header = c.records[0];
    const int first = header[0], end = header[1], v = header[2];
    const int reference = header[side ? kRightLine : kLeftLine];
    if (reference < first || reference >= end) return 0;
    const int16_t* line = c.Line(reference);
    const int endY = side ? LastY(line) : FirstY(line);
    const int height = m_page.geometry.height, width = m_page.geometry.width, u = m_page.smallUnit;
    window.top = int16_t(std::clamp(endY - v * (reference - first) - v / 4, 0, height));
    window.bottom = int16_t(std::clamp(endY + v * (end - 1 - reference) + v / 4 + 1, 0, height));
    const int columns = window.right - window.left;
    if (columns <= 0 || columns > int(m_staveSearch.smallProjection.size()) || window.top >= window.bottom)
        return 0;
    int16_t* profile = m_staveSearch.smallProjection.data();
    int min = 0, max = 0, mean = 0;
    m_rle.GetColumnProfile(window, min, max, mean, profile, m_rle.ColumnList());
    window.top = int16_t(std::max(0, window.top - v / 2));
    window.bottom = int16_t(std::min(height, window.bottom + v / 2));
    // No column is empty enough to mark an end. The window has already grown by half a spacing at
    // top and bottom.
    if (min >= u) return 0;

    // The walk starts one spacing inside the recorded end, so a gap just before that end is found
    // too.
    int position = side ? header[kRightCluster] - window.left - v : window.right - header[kLeftCluster] - v;
    FindWhiteStretch(position, columns, side, profile);
    const int x = position + window.left;
    const int cluster = side ? kRightCluster : kLeftCluster;
    const int second = side ? kSecondRightCluster : kSecondLeftCluster;
    const bool beyond = side ? header[cluster] > x : header[cluster] < x;
    // The recorded end lies past the white stretch, so the second cluster, if it has lines, takes
    // over with its count and line number.
    if (beyond && header[second + 1] > 0) std::copy(header + second, header + second + 3, header + cluster);
    header[cluster] = int16_t(x);
    // Read again, since the copy above may have changed the reference line.
    const int line2 = header[side ? kRightLine : kLeftLine];
    if (line2 >= first && line2 < end) {
        int16_t* l = c.Line(line2);
        (side ? l[l[1] - 2] : l[l[0]]) = int16_t(x);
    }
    newEndX = x;
    const int oldLeft = window.left, oldRight = window.right;
    if (side == 0) {
        // The new window reaches 2 * v beyond the end and at least 6 * v into the stave, unless
        // the page edge cuts it. With v = 20, x = 300 and an old right edge of 380 it spans 260 to
        // 420.
        window.left = int16_t(std::max(0, x - 2 * v));
        window.right = int16_t(std::min(width, std::max(x - 2 * v + 8 * v, oldRight - 2 * v)));
    } else {
        window.right = int16_t(std::min(width, x + 2 * v));
        window.left = int16_t(std::max(0, std::min(x + 2 * v - 8 * v, oldLeft + 2 * v)));
    }
    return 1;
}

// Returns 1 if the end counts as reached or was improved without a conflicting estimate, and 0
// otherwise, also for unusable input. Lines may have been changed in either case.
int CStaveFinder::ReachStaveEnd(TStaveCandidate& c, TLineList&, int mode, int side) {
    if (!ValidCandidate(c)) return 0;
    int16_t* header = c.records[0];
    const int first = header[0], end = header[1], v = header[2], count = end - first;
    const int reference = header[side ? kRightLine : kLeftLine];
    // The cluster's line number may be stale after lines were dropped, so it is checked before
    // use.
    if (reference < first || reference >= end) return 0;
    const int width = m_page.geometry.width, height = m_page.geometry.height, u = m_page.smallUnit;
    const int16_t* referenceLine = c.Line(reference);
    const int x0 = side ? LastX(referenceLine) : FirstX(referenceLine);
    const int y0 = side ? LastY(referenceLine) : FirstY(referenceLine);
    TShortRect window{int16_t(std::clamp(x0 - 4 * v, 0, width)),
                      int16_t(std::clamp(y0 - v * (reference - first + 2), 0, height)),
                      int16_t(std::clamp(x0 + 4 * v, 0, width)),
                      int16_t(std::clamp(y0 + v * (end - reference + 1), 0, height))};
    if (!SmallProjection(kCaptionReachEnds)) return 0;
    int result = 0, newX = x0;
    if (mode == 0) {
        if (side == 0) {
            // Mode 0 skips the improvement and shifts the window inwards instead, to 2 * v outside
            // the end and 6 * v inside.
            window.left = int16_t(std::min(window.left + 2 * v, width));
            window.right = int16_t(std::min(window.right + 2 * v, width));
        } else {
            window.left = int16_t(std::max(window.left - 2 * v, 0));
            window.right = int16_t(std::max(window.right - 2 * v, 0));
        }
    } else {
        result = ImproveStaveEnd(c, newX, window, mode, side);
        window.top = int16_t(std::max(0, window.top - v / 2));
        window.bottom = int16_t(std::min(height, window.bottom + v / 2));
    }
    const int columns = window.right - window.left, rows = window.bottom - window.top;
    const int capacity = int(m_staveSearch.smallProjection.size());
    // The buffer takes one value per row and, in mode 1, later one per column, so both sizes must
    // fit.
    if (columns <= 0 || rows <= 0 || columns > capacity || rows > capacity) return 0;

    int16_t* profile = m_staveSearch.smallProjection.data();
    int min = 0, max = 0, mean = 0;
    m_rle.GetRowProfile(window, min, max, mean, profile, m_rle.RowList());
    const int floor = mean - min / 4;
    bool found[kCandidateLines + 1] = {};
    int row[kCandidateLines + 1] = {}, peak[kCandidateLines + 1] = {};
    auto locate = [&](int line, int expected) {
        // FindProfilePeak adds (v + 1) / 2 back, so the search is centred on the expected row.
        int position = std::clamp(expected, 0, rows - 1) - (v + 1) / 2, top = 0;
        if (FindProfilePeak(position, top, v, max, floor, profile, rows) <= 0) return false;
        found[line] = true;
        row[line] = position;
        peak[line] = top;
        return true;
    };
    locate(reference, y0 - window.top);
    const int anchor = found[reference] ? row[reference] : y0 - window.top;
    // Going up, each line is sought one spacing above the last one found, and the first miss ends
    // the search. Going down, a missed line is assumed at its expected row and the search goes on.
    for (int j = reference - 1, at = anchor; j >= first; --j) {
        if (!locate(j, at - v)) break;
        at = row[j];
    }
    for (int j = reference + 1, at = anchor; j < end; ++j) at = locate(j, at + v) ? row[j] : at + v;

    int foundCount = 0, sum = 0, smallest = INT_MAX;
    for (int j = first; j < end; ++j)
        if (found[j]) {
            ++foundCount;
            sum += peak[j];
            smallest = std::min(smallest, peak[j]);
        }
    if (foundCount > 0) {
        if (mode == 1) {
            int cmin = 0, cmax = 0, cmean = 0;
            m_rle.GetColumnProfile(window, cmin, cmax, cmean, profile, m_rle.ColumnList());
            // Even the emptiest column holds ink, so the lines run through the whole window and
            // the estimate becomes its outer edge.
            if (cmin > 3 * u / 2) smallest = columns;
        }
        // The shortest peak is laid off from the inner edge: on the right, a left edge of 500 and
        // a peak of 90 give 590.
        const int estimate = side ? window.left + smallest : window.right - smallest;
        if (std::abs(estimate - newX) > u) {
            // The end moves only outwards here. Any difference above u sets the result to -1,
            // which cancels an earlier improvement: even a reached end then returns 0.
            if (side ? estimate > newX : estimate < newX) newX = estimate;
            result = -1;
        }
    }
    // Dividing by count makes missing lines weigh as zero. With v = 20, 160 columns and four of
    // five lines at 90, the mean is 72, below 80, so the end is reached. On the left two lines may
    // be missing.
    const bool reached = sum / count < (std::min(8 * v, columns) + 1) / 2 ||
                         (mode == 0 && (side == 0 ? window.left <= u : window.right + u <= width)) ||
                         foundCount < count - (side == 0 ? 2 : 0);
    if (reached) {
        ++result;
    } else if (mode == 1 && side == 0 && foundCount <= 4) {
        // Too few lines to move the end: straighten the lines' first segments along their slopes.
        if (referenceLine[1] - referenceLine[0] >= 4 && referenceLine[referenceLine[0] + 2] - x0 > 16 * v)
            for (int j = first; j < end; ++j) {
                int16_t* l = c.Line(j);
                if (l[1] - l[0] < 4) continue;
                const int dx = l[l[0] + 2] - l[l[0]];
                // The slope is in 1/1024 row per column: slope 32 over 320 columns moves the
                // second point 10 rows from the first.
                l[l[0] + 3] = int16_t(l[l[0] + 1] + l[3] * dx / 1024);
            }
        result = 0;
    } else {
        for (int j = first; j < end; ++j) {
            if (!found[j]) continue;
            int16_t* l = c.Line(j);
            const int y = window.top + row[j];
            if (side == 0) {
                // A row more than (v - 1) / 2 away means the points traced beyond the seed went
                // astray. They are dropped and the seed's outer point is overwritten instead.
                if (std::abs(y - FirstY(l)) > (v - 1) / 2) l[0] = kSeedFirst;
                l[l[0]] = int16_t(newX);
                l[l[0] + 1] = int16_t(y);
            } else {
                if (std::abs(y - LastY(l)) > (v - 1) / 2) l[1] = kSeedEnd;
                l[l[1] - 2] = int16_t(newX);
                l[l[1] - 1] = int16_t(y);
            }
        }
    }
    return result > 0 ? 1 : 0;
}

// Returns 1 when an end region was set. The profile must hold a value for each row and each column
// of the window, which is not checked here.
int CStaveFinder::FindEndRegion(TStaveRecord& stave, int16_t* profile, int extension) {
    const int width = m_page.geometry.width, height = m_page.geometry.height, u = m_page.smallUnit, l = m_page.largeUnit;
    const int n = std::clamp(stave.sampleCount, 1, kMaxStaveSamples);
    TStaffLineSample& last = stave.samples[n - 1];
    const int s = stave.spacing, lines = std::clamp(last.lineCount, 1, 12);
    const int x = std::clamp(last.x, 0, width);
    TShortRect w{int16_t(std::max(0, x - 4 * l)), int16_t(std::clamp(last.y[0] - 2 * s, 0, height)),
                 int16_t(x), int16_t(std::clamp(last.y[lines - 1] + 2 * s, 0, height))};
    if (IsShortRectEmpty(w)) return 0;
    int min = 0, max = 0, mean = 0;
    m_rle.GetRowProfile(w, min, max, mean, profile, m_rle.RowList());
    // Rows filled almost to the full width suggest that the window holds little but solid ink, so
    // it is widened to the left, at most twice.
    for (int k = 0; k < 2 && w.left > 0 && mean + (s + 1) / 2 >= w.right - w.left; ++k) {
        w.left = int16_t(std::max(0, w.left - 4 * l));
        m_rle.GetRowProfile(w, min, max, mean, profile, m_rle.RowList());
    }
    w.right = int16_t(std::min(width, x + extension));
    // From here on a return of 0 leaves these fields cleared; the earlier return leaves them as
    // they were.
    stave.word15 = stave.word16 = stave.endRegionLeft = stave.endRegionRight = 0;
    const int columns = w.right - w.left, rows = w.bottom - w.top;
    if (columns <= 0) return 0;
    m_rle.GetColumnProfile(w, min, max, mean, profile, m_rle.ColumnList());
    const int needed = std::min((u + 1) / 2, 3);
    int c = columns - 1, met = 0;
    // Counts columns that are not solid from the right until enough are met; they need not be
    // adjacent. With u = 4 the second one stops the scan.
    for (; c >= 0; --c)
        if (profile[c] + 1 < rows && ++met >= std::max(needed, 1)) break;
    // With every column solid the region takes the whole window: the lines end at or before it.
    const int i = w.left + std::max(c, 0);
    if (w.right - i > 2 * s) {
        stave.endRegionLeft = i;
        int k = i - w.left;
        // Goes left to the nearest column that holds more ink than each of the three after it. The
        // stave's right end is then set just past that column.
        while (k >= 0 && !(k + 3 < columns && profile[k] > profile[k + 1] && profile[k] > profile[k + 2] &&
                           profile[k] > profile[k + 3]))
            --k;
        const int right = k >= 0 ? w.left + k + 1 : i + 1;  // nothing stands out: the region's start
        stave.endRegionRight = stave.rightX = last.x = right;
        return 1;
    }
    // With an extension and no wide solid block, the window's right edge is recorded and the
    // stave's end stays as it was.
    if (extension != 0) {
        stave.endRegionLeft = w.right;
        stave.endRegionRight = stave.rightX;
        return 1;
    }
    // The column profile has overwritten the buffer and the three figures, so the rows are
    // measured again.
    m_rle.GetRowProfile(w, min, max, mean, profile, m_rle.RowList());
    if (min <= 2 * s && mean <= 4 * s) return 0;
    const int right0 = w.right;
    int left = right0 - mean, right = right0 - s;
    left -= std::max(0, right - mean - left - s);
    w.left = int16_t(std::max(0, left));
    w.right = int16_t(std::max(0, right));
    if (IsShortRectEmpty(w)) return 0;
    m_rle.GetRowProfile(w, min, max, mean, profile, m_rle.RowList());
    const int span = w.right - w.left;
    // The rows must be filled to about seven eighths: for a span of 80 the mean must exceed 70.
    if (mean <= span - (span + 4) / 8) return 0;
    stave.endRegionRight = w.right - (max + mean + 1) / 2;
    stave.endRegionLeft = w.right - (min + mean + 1) / 2;
    // The stave ends two spacings before the region, but never further right than before nor left
    // of its own start. With w.right 780, max 80, mean 76 and s = 20 the region's right is 702 and
    // the limit 662.
    stave.rightX = last.x = std::max(stave.leftX, std::min(stave.endRegionRight - 2 * s, stave.rightX));
    return 1;
}
