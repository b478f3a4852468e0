/*
 * Sets up and measures the lines of a stave under construction. A new line starts as four points
 * from a found segment; later the line ends are grouped into clusters in the header, where the end
 * search looks up its reference line. The line count is then trimmed or padded. Everything works
 * in place on the candidate, whose first and end line words bound a half-open range, so a record
 * written outside it counts once the bound has moved.
 */
#include "recognition/staves/StaveCandidate.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/staves/StaveFinder.h"

int LineYAt(int x, const int16_t* line) {
    const int first = line[0], end = line[1];
    // At or before the first point the line is level. Between (100, 50) and (200, 57), x = 150
    // gives 50 + 7 * 50 / 100 = 53.
    if (x <= line[first]) return line[first + 1];
    for (int p = first + 2; p + 1 < end; p += 2)
        if (x <= line[p]) {
            const int x0 = line[p - 2], y0 = line[p - 1], x1 = line[p], y1 = line[p + 1];
            return x1 == x0 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
    return line[end - 1];
}

void CStaveFinder::InitCandidateLine(int16_t* line, const TLineList& list, int segmentIndex, int a) {
    const int16_t* s = list.entries[segmentIndex];
    std::fill(line, line + 40, int16_t(0));
    line[0] = kSeedFirst;
    line[1] = kSeedEnd;
    line[2] = int16_t(segmentIndex);
    line[3] = s[kLineSlope];
    // Where the wide end and the line end nearly coincide, the outer point is pushed out by a, so
    // that the two points at that end keep distinct x values.
    const bool outLeft = std::abs(s[kLineWideLeft] - s[kLineLeft]) <= a / 2;
    const bool outRight = std::abs(s[kLineWideRight] - s[kLineRight]) <= a / 2;
    const int16_t points[8] = {int16_t(s[kLineLeft] - (outLeft ? a : 0)), s[kLineLeftRow], s[kLineWideLeft], s[kLineRow],
                               s[kLineWideRight], s[kLineRow], int16_t(s[kLineRight] + (outRight ? a : 0)),
                               s[kLineRightRow]};
    std::copy(points, points + 8, line + kSeedFirst);
}

void CStaveFinder::UpdateEndStatistics(TStaveCandidate& candidate, int side) {
    const int t = (m_page.smallUnit + 1) / 2 + 1;
    struct TCluster {
        int x, count, line;
    };
    const int empty = side == 0 ? 32767 : 0;
    const int sign = side == 0 ? -1 : 1;  // outward
    TCluster best{empty, 0, 0}, second{empty, 0, 0};
    for (int i = candidate.FirstLine(); i < candidate.EndLine(); ++i) {
        const int16_t* line = candidate.Line(i);
        const int e = side == 0 ? FirstX(line) : LastX(line);
        // A cluster keeps the x of the line that founded it, and its line word names the last line
        // to join. With t = 3, left ends 100, 102, 90, 101 give best x = 90 with one line and
        // second x = 100 with three.
        if (std::abs(e - best.x) <= t) {
            ++best.count;
            best.line = i;
        } else if (std::abs(e - second.x) <= t) {
            ++second.count;
            second.line = i;
        } else if (sign * (e - best.x) > t) {
            // An end further out than the best one founds a new best, and the old best moves down;
            // the former second is lost.
            second = best;
            best = {e, 1, i};
        } else if (sign * (e - second.x) > t) {
            second = {e, 1, i};
        }
    }
    int16_t* header = candidate.records[0];
    const int at = side == 0 ? kLeftCluster : kRightCluster;
    const int secondAt = side == 0 ? kSecondLeftCluster : kSecondRightCluster;
    header[at] = int16_t(best.x);
    header[at + 1] = int16_t(best.count);
    header[at + 2] = int16_t(best.line);
    header[secondAt] = int16_t(second.x);
    header[secondAt + 1] = int16_t(second.count);
    header[secondAt + 2] = int16_t(second.line);
}

// Samples every second column over the extent of the widest line, so a short line is also judged
// beyond its own ends, at its end rows.
int CStaveFinder::LineInk(TStaveCandidate& candidate, int index) const {
    int left = 0, right = 0;
    for (int i = candidate.FirstLine(); i < candidate.EndLine(); ++i) {
        const int16_t* line = candidate.Line(i);
        if (LastX(line) - FirstX(line) > right - left) {
            left = FirstX(line);
            right = LastX(line);
        }
    }
    const int16_t* line = candidate.Line(index);
    const int reach = std::max(1, candidate.Spacing() / 5);
    int inked = 0;
    for (int x = std::max(left, 0); x < std::min(right, int(m_page.geometry.width)); x += 2) {
        const int y = LineYAt(x, line);
        if (y < 0 || y >= m_page.geometry.height) continue;
        int16_t start = int16_t(y), end = 0;
        // With spacing 20 the reach is 4: a sample also counts if the run ends at most 4 rows
        // below y or starts less than 4 above it.
        if (m_rle.GetColumnRunAt(x, start, end) == 0 || end - y <= reach || y - start < reach) ++inked;
    }
    return inked;
}

// Drops outer lines until at most five remain, then, if pad is set, adds shifted copies up to
// seven. The end clusters are not updated, so their line numbers can fall outside the new range.
int CStaveFinder::AdjustLineCount(TStaveCandidate& candidate, int pad) {
    auto extent = [&](int i) { return LastX(candidate.Line(i)) - FirstX(candidate.Line(i)); };
    while (candidate.LineCount() > 5) {
        int first = extent(candidate.FirstLine()), last = extent(candidate.EndLine() - 1);
        int longest = 0;
        for (int i = candidate.FirstLine(); i < candidate.EndLine(); ++i) longest = std::max(longest, extent(i));
        // Two lines the tracing followed alike or hardly at all (a padded line over empty paper,
        // a line the scan left dotted): the one with ink along the stave stays.
        if (first == last || 2 * std::max(first, last) < longest) {
            first = LineInk(candidate, candidate.FirstLine());
            last = LineInk(candidate, candidate.EndLine() - 1);
        }
        if (first < last) {
            ++candidate.FirstLine();
        } else if (first > last) {
            --candidate.EndLine();
        } else {
            // A tie normally costs the bottom line. Both go only from eight lines up, so eight
            // become six and the count cannot fall below five.
            if (candidate.LineCount() > 7) ++candidate.FirstLine();
            --candidate.EndLine();
        }
    }
    if (pad == 0) return candidate.LineCount();
    const int u = m_page.smallUnit, v = candidate.Spacing(), width = m_page.geometry.width, height = m_page.geometry.height;
    // A copy of a line's seed points `shift` rows away.
    auto copyLine = [&](int from, int to, int shift) {
        const int16_t* source = candidate.Line(from);
        int16_t* line = candidate.Line(to);
        std::fill(line, line + 40, int16_t(0));
        line[0] = kSeedFirst;
        line[1] = kSeedEnd;
        // The slope is taken over, but the segment word stays 0.
        line[3] = source[3];
        int16_t* p = line + kSeedFirst;
        for (int k = 0; k < 4; ++k) {
            p[2 * k] = source[kSeedFirst + 2 * k];
            p[2 * k + 1] = int16_t(source[kSeedFirst + 2 * k + 1] + shift);
        }
        int low = p[1], high = p[1];
        for (int k = 1; k < 4; ++k) {
            low = std::min<int>(low, p[2 * k + 1]);
            high = std::max<int>(high, p[2 * k + 1]);
        }
        // A seed that strays more than u rows is not trusted at its outer points: they move to u
        // beyond the inner ones, on the same rows.
        if (high - low > u) {
            p[0] = int16_t(p[2] - u);
            p[1] = p[3];
            p[6] = int16_t(p[4] + u);
            p[7] = p[5];
        } else {
            // Around the page centre, or the line's own middle where it ends short of the centre.
            const int first = FirstX(source), last = LastX(source);
            // The clamp needs its lower bound not above the upper one, hence the test for 4 * v.
            // With width 1000, v = 20 and a line from 600 to 900, mid is 640 and the points lie at
            // 600, 620, 660 and 680.
            const int mid = first + 4 * v <= last ? std::clamp(width / 2, first + 2 * v, last - 2 * v) : (first + last) / 2;
            const int xs[4] = {mid - 2 * v, mid - v, mid + v, mid + 2 * v};
            for (int k = 0; k < 4; ++k) p[2 * k] = int16_t(xs[k]);
        }
    };
    while (candidate.LineCount() < 7) {
        bool added = false;
        const int first = candidate.FirstLine();
        // Each pass tries one line above and one below. If one side has no room on the page or in
        // the records, the other may supply both.
        if (first > 1 && candidate.Line(first)[kSeedFirst + 3] - v > u) {
            copyLine(first, first - 1, -v);
            --candidate.FirstLine();
            added = true;
        }
        const int last = candidate.EndLine() - 1;
        if (candidate.LineCount() < 7 && last < 12 && candidate.Line(last)[kSeedFirst + 3] + v < height - u) {
            copyLine(last, last + 1, v);
            ++candidate.EndLine();
            added = true;
        }
        if (!added) break;
    }
    return candidate.LineCount();
}
