/*
 * Lengthens the lines of a stave candidate outward over the page's black runs, leftward or
 * rightward. ExtendStaveLines hands the outermost point of a line and its neighbour to
 * ExtendCandidateLineEnd, which looks for a farther end that keeps the line's slope, and then
 * stores the result as a moved or an added point. It repeats this up to nine times a line, so a
 * long gap can be crossed in several steps.
 */
#include <algorithm>
#include <cstdlib>

#include "recognition/staves/StaveFinder.h"

namespace {

// 1024 · dy / dx.
int Slope(int dy, int dx) { return dx == 0 ? 0 : ((dy * 65536) / dx) >> 6; }

}  // namespace

// Searches upward and downward from the old end and writes the chosen point back into `points`,
// returning 1, or leaves them untouched and returns 0. The start row is shifted by points[8].
int CStaveFinder::ExtendCandidateLineEnd(int16_t* points, int side, int mode) {
    const int u = m_page.smallUnit, l = m_page.largeUnit, d = m_page.dpi / 64, height = m_page.geometry.height;
    const bool left = side == 0;
    const int sign = left ? -1 : 1;  // outward
    const int oldX = left ? points[0] : points[2], oldY = left ? points[1] : points[3];
    const int neighbourX = left ? points[4] : points[5], neighbourY = points[6];
    const int patience = m_page.dpi / 32 - m_page.dpi / 128;
    const uint16_t* rows = m_rle.RowList();
    struct TEnd {
        int x, y;
    };
    TEnd ends[2];
    bool moved[2] = {false, false};
    for (int pass = 0; pass < 2; ++pass) {
        const int step = pass == 0 ? -1 : 1;
        TEnd end{oldX, oldY};
        int idle = 0;
        for (int row = oldY + points[8]; row >= 0 && row < height && idle < patience;) {
            const uint16_t* record = m_rle.GetRowRecord(row, rows);
            int runEnd = 0;
            // Looks two pixels inside the end first, for a run that simply continues; the bridged
            // probes farther out are tried when that gains no more than d.
            int length = BlackRunLengthAt(record, end.x - 2 * sign, runEnd);
            int outer = left ? runEnd - length : runEnd;
            bool move = length > d && sign * (outer - end.x) > d;
            const int offsets[3] = {l / 8, l / 2, l};
            const int needed[3] = {l / 2, l / 2, l};
            for (int k = 0; k < 3 && !move; ++k) {
                length = BridgedRunAt(record, end.x + sign * offsets[k], runEnd);
                outer = left ? runEnd - length : runEnd;
                move = length > needed[k] && sign * (outer - end.x) > d;
            }
            if (move) {
                end = {outer, row};
                moved[pass] = true;
                idle = 0;
                continue;
            }
            row += step;
            ++idle;
        }
        ends[pass] = end;
    }
    if (!moved[0] && !moved[1]) return 0;
    const int s0 = Slope(oldY - neighbourY, oldX - neighbourX);
    bool acceptable[2];
    for (int pass = 0; pass < 2; ++pass) {
        const int dx = ends[pass].x - oldX;
        // A gain of at most u gives no reliable slope, so it gets 4095, far from the slope of a
        // nearly level line. Otherwise 2 rows over 200 columns give 10, which passes beside a
        // level line, while 4 rows give 20 and need a mode of 1 or 2 and a long enough reach.
        const int s = std::abs(dx) <= u ? 4095 : Slope(ends[pass].y - oldY, dx);
        const int far = mode == 1 ? 2 * l : mode == 2 ? l : -1;
        acceptable[pass] = std::abs(s - s0) < 15 || (far >= 0 && std::abs(s - s0) < 63 && std::abs(dx) > far);
    }
    int chosen = -1;
    if (acceptable[0] && acceptable[1]) chosen = sign * (ends[0].x - ends[1].x) > 0 ? 0 : 1;
    else if (acceptable[0] && sign * (ends[0].x - ends[1].x) > 0) chosen = 0;
    else if (acceptable[1] && sign * (ends[1].x - ends[0].x) > 0) chosen = 1;
    if (chosen < 0) return 0;
    points[left ? 0 : 2] = int16_t(ends[chosen].x);
    points[left ? 1 : 3] = int16_t(ends[chosen].y);
    return 1;
}

// A line holds its first used word in line[0], the end of its words in line[1], and x, y pairs
// between them. It needs at least two points, since the neighbour of the end point is read as
// well.
int CStaveFinder::ExtendStaveLines(TStaveCandidate& candidate, TLineList&, int mode, int direction) {
    const int u = m_page.smallUnit, l = m_page.largeUnit, m = m_page.dpi / 128 + m_page.dpi / 64;
    for (int r = candidate.FirstLine(); r < candidate.EndLine(); ++r) {
        int16_t* line = candidate.Line(r);
        for (int step = 0; step < 9; ++step) {
            const int first = line[0], end = line[1];
            int16_t points[10] = {line[first], line[first + 1], line[end - 2], line[end - 1], line[first + 2],
                                  line[end - 4], 0, 0, 0, 0};
            if (direction == 1) {
                if (line[end - 2] + m >= 32767) break;
                points[6] = line[end - 3];
                if (!ExtendCandidateLineEnd(points, 2, mode)) break;
                // A small gain, or a line with no room left, moves the last point instead of
                // adding one.
                if (std::abs(points[2] - line[end - 2]) < u || end >= 40) {
                    line[end - 2] = points[2];
                    line[end - 1] = points[3];
                } else {
                    line[end] = points[2];
                    line[end + 1] = points[3];
                    line[1] = int16_t(end + 2);
                }
            } else {
                if (line[first] <= m) break;
                points[6] = line[first + 3];
                if (!ExtendCandidateLineEnd(points, 0, mode)) break;
                const int x1 = line[first], y1 = line[first + 1], x2 = line[first + 2], y2 = line[first + 3];
                const int nx = points[0], ny = points[1];
                bool insert = false;
                // Adding a point in front takes two free words before the first, clear of the
                // bounds in words 0 and 1.
                if (x1 - nx > l && first > 4) {
                    const double s1 = x2 == x1 ? 0.0 : double(y2 - y1) / (x2 - x1);
                    const double s2 = x2 == nx ? 0.0 : double(y1 - ny) / (x2 - nx);
                    insert = std::abs(s1) > std::abs(s1 - s2);
                }
                if (insert) {
                    line[0] = int16_t(first - 2);
                    line[first - 2] = int16_t(nx);
                    line[first - 1] = int16_t(ny);
                } else {
                    line[first] = int16_t(nx);
                    line[first + 1] = int16_t(ny);
                }
            }
        }
    }
    return 0;
}
