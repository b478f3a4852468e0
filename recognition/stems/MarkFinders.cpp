/*
 * Finds the marks printed around a stem chord by walking the black runs of the page's rows and
 * columns from a few search rectangles. FindChordMarks calls the Find… tests in turn; these place
 * rectangles above and below the chord, measured in multiples of t, and hand them to the tracers.
 * The tracers clip the rectangle to the page and follow strokes pixel by pixel; the wedge and the
 * fermata share WalkWedges, which collects two arms and lets the caller's test accept or refuse
 * them. The two scratch buffers in `rows` are overwritten from one test to the next, so nothing in
 * them outlives a test. A rectangle counts only when its mark bit is returned.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/stems/MarkFinder.h"
#include "recognition/stems/MarkBits.h"
#include "recognition/stems/StrokeRuns.h"

using qvstroke::ColumnRun;
using qvstroke::IsBlack;
using qvstroke::RowRun;
using qvstroke::ShortRect;

namespace qvmarks {

struct TRun {
    // The last pixel is b - 1, which is why edges are read as `b - 1` throughout. The memberwise
    // comparison is how DifferingEntries tells that both arms still run in the same stroke.
    int a = 0, b = 0;  // [a, b)
    bool operator==(const TRun&) const = default;
    int Width() const { return b - a; }
};

// A wedge or arc found by walking down the centre column: its point and the runs of its two arms,
// row by row away from the point (entry 0 is the point's row for both).
struct TArms {
    // The column here is the one the walk followed, not the middle of the point's run, so the
    // balance and straightness checks measure from it.
    int px = 0, py = 0;
    // Entry k lies k rows from the point. The two lists may differ in length, so the checks use
    // only the first n entries, n being at most the shorter size.
    std::vector<TRun> left, right;
};

// The first row of the next black run of column x at or after row y (the page's height when none).
int NextBlackInColumn(const CRleImage& image, int x, int y) {
    // A black pixel at y itself is returned at once, so a caller must pass the end of the run it
    // has handled to move on to the next one.
    const int height = image.Geometry().height;
    while (y < height) {
        int s = 0, e = 0;
        if (ColumnRun(image, x, y, s, e)) return y;
        int16_t ws = int16_t(y), we = 0;
        image.GetColumnRunAt(x, ws, we);
        // A white run that does not end past y would make no progress; the search then ends as if
        // the column held no more black.
        if (we <= y) return height;
        y = we;
    }
    return height;
}

// Sum of an edge's moves over consecutive entries: `out` per pixel outward, `same` when unchanged,
// `in` per pixel inward (sign +1 when outward means a smaller value).
int EdgeScore(const std::vector<int>& edge, int n, int sign, int out, int same, int in) {
    // n entries give n - 1 moves. With weights 8, 1 and 10 and sign +1, the edge 20, 19, 19, 18
    // scores 8 + 1 + 8 = 17; one pixel back inward would take 10 off.
    int sum = 0;
    for (int i = 1; i < n; ++i) {
        const int move = (edge[size_t(i - 1)] - edge[size_t(i)]) * sign;
        sum += move > 0 ? move * out : move == 0 ? same : move * in;
    }
    return sum;
}

// Halves round up for the non-negative sums used here: 7 over 2 gives (14 + 2) / 4 = 4. A count of
// zero gives 0, which the fermata test relies on to refuse arms that never separate.
int RoundedMean(int64_t sum, int count) { return count > 0 ? int((2 * sum + count) / (2 * count)) : 0; }

}  // namespace qvmarks

// Both arguments are kept as references, so the page metrics and the run image must outlive the
// finder.
CMarkFinder::CMarkFinder(const TPageMetrics& page, CRleImage& rle) : m_page(page), m_rle(rle) {}

int CMarkFinder::ClipRect(TShortRect& destination, const TShortRect& source) const {
    return ClipShortRectToPage(m_page.geometry, destination, source);
}

using qvmarks::TArms;
using qvmarks::TRun;

namespace {

// Steps shared by the wedge and the fermata: each black run of the centre column that starts in
// the rectangle and is shorter than 3w leads to the shape's point and its two arms; `accept` decides
// on each candidate and ends the walk with true.
template <typename Accept>
bool WalkWedges(const CMarkFinder& pr, const CRleImage& image, const TShortRect& s, int w, int direction,
                Accept&& accept) {
    // Only the centre column is scanned, so a shape is found only when its stroke crosses that
    // column.
    const int xc = (s.left + s.right) / 2;
    const int height = s.bottom - s.top;
    const int limit = std::max(3 * w, 1);
    const bool down = direction == 1;
    int y = s.top;
    while (y < s.bottom) {
        y = qvmarks::NextBlackInColumn(image, xc, y);
        if (y >= s.bottom) break;
        int rs = 0, re = 0;
        ColumnRun(image, xc, y, rs, re);
        // Moving past the run before any test lets each `continue` below go on with the next run
        // instead of meeting this one again.
        y = re;
        // A run that starts above the rectangle belongs to something reaching in from outside. One
        // that runs out at the bottom is still followed; the callers later check that the shape's
        // middle row is inside.
        if (rs < s.top || re - rs >= limit) continue;
        // Follow the stroke to the point.
        int x = xc, py = down ? re - 1 : rs;
        for (int guard = 0; guard < image.Geometry().height; ++guard) {
            const int ny = down ? py + 1 : py - 1;
            int a = 0, b = 0;
            if (!RowRun(image, x, ny, a, b) || b - a >= limit) break;
            const int c = down ? pr.FindColumnReachingDown(a, b - 1, ny, 0, limit)
                               : pr.FindColumnReachingUp(a, b - 1, ny, 0, limit);
            if (c < 0) break;
            int cs = 0, ce = 0;
            ColumnRun(image, c, ny, cs, ce);
            x = c;
            py = down ? ce - 1 : cs;
        }
        int pa = 0, pb = 0;
        // A point must be narrow: with w = 20 its row may hold at most 10 black pixels, so blunt
        // ends and bars are passed over.
        if (!RowRun(image, x, py, pa, pb) || pb - pa > w / 2) continue;
        const int mid = (pa + pb - 1) / 2;
        if (mid < s.left || mid >= s.right) continue;
        // The arms, row by row away from the point.
        TArms arms;
        arms.px = x;
        arms.py = py;
        bool abandoned = false;
        // Both arms start at the point's column and are walked separately, the left one leaning to
        // its run's left side and the right one to its right side. Near the point they usually
        // share the same runs and part only where the shape opens.
        for (int side = 0; side < 2 && !abandoned; ++side) {
            std::vector<TRun>& entries = side == 0 ? arms.left : arms.right;
            int ax = x;
            for (int k = 0;; ++k) {
                const int row = down ? py - k : py + k;
                int a = 0, b = 0;
                if (!RowRun(image, ax, row, a, b)) break;
                TRun run{a, b};
                const bool wide = b - a > 2 * w;
                // A row far wider than an arm, such as a staff line crossing it, says nothing
                // about the arm's edge. The previous run is repeated and the column kept, so the
                // walk passes straight through. At the point's own row there is no previous run,
                // so the arm stays empty and the candidate is refused below.
                if (wide) {
                    if (k == 0) break;
                    run = entries.back();
                }
                entries.push_back(run);
                // An arm with more rows than the rectangle is high belongs to a larger object, and
                // the whole candidate is given up, not just this arm.
                if (int(entries.size()) > height) {
                    abandoned = true;
                    break;
                }
                if (wide) continue;
                // The next column comes from the outer third of the run, the one reaching furthest
                // away from the point, ties going to the outermost. For a run of columns 10 … 18
                // the left arm looks at 10 … 12 and the right arm at 16 … 18. A run under three
                // pixels still leaves one column to try, since `last` never falls below `first`.
                const int third = run.Width() / 3;
                const int first = side == 0 ? run.a : run.a + 2 * run.Width() / 3;
                const int last = side == 0 ? run.a + std::max(0, third - 1) : run.b - 1;
                const int mode = side == 0 ? -1 : 1;
                const int c = down ? pr.FindColumnReachingUp(first, last, row, mode, limit)
                                   : pr.FindColumnReachingDown(first, last, row, mode, limit);
                // When no column of the third qualifies the old column is kept, and the arm ends
                // at the next row that is white there.
                if (c >= 0) ax = c;
            }
        }
        if (abandoned || arms.left.empty() || arms.right.empty()) continue;
        if (accept(arms)) return true;
    }
    return false;
}

// Checks of the wedge and the fermata on n rows: balance, straight outward edges (each sum at
// least 2n).
bool BalancedAndStraightEdges(const TArms& arms, int n) {
    // A row is balanced when neither arm reaches more than twice as far from the point's column as
    // the other. More than half of the n rows must be, so a single stroke leaning to one side
    // fails. The caller must keep n within both arms.
    int balanced = 0;
    std::vector<int> leftEdge(static_cast<size_t>(n)), rightEdge(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int dl = arms.px - arms.left[size_t(i)].a;
        const int dr = arms.right[size_t(i)].b - 1 - arms.px;
        if (dl <= 2 * dr && dr <= 2 * dl) ++balanced;
        leftEdge[size_t(i)] = arms.left[size_t(i)].a;
        rightEdge[size_t(i)] = arms.right[size_t(i)].b - 1;
    }
    if (2 * balanced <= n) return false;
    // The limit 2n asks for real widening. With n = 8 there are 7 moves: one pixel outward scores
    // 8 + 6 = 14 and fails against 16, two score 16 + 5 = 21 and pass. The right edge takes sign
    // -1 because outward there means a larger column.
    return qvmarks::EdgeScore(leftEdge, n, 1, 8, 1, 10) >= 2 * n &&
           qvmarks::EdgeScore(rightEdge, n, -1, 8, 1, 10) >= 2 * n;
}

// Entries (of the first n) in which the two arms differ, and the arms' mean widths there.
int DifferingEntries(const TArms& arms, int n, int& leftWidth, int& rightWidth) {
    // Rows where both arms hold the same run are one stroke and would falsify the thickness, so
    // the means cover only the rows where the arms are apart. With no such row both widths come
    // out as 0.
    int differ = 0;
    int64_t ls = 0, rs = 0;
    for (int i = 0; i < n; ++i) {
        if (arms.left[size_t(i)] == arms.right[size_t(i)]) continue;
        ++differ;
        ls += arms.left[size_t(i)].Width();
        rs += arms.right[size_t(i)].Width();
    }
    leftWidth = qvmarks::RoundedMean(ls, differ);
    rightWidth = qvmarks::RoundedMean(rs, differ);
    return differ;
}

}  // namespace

namespace {

// Of the columns first … last, the one with the largest reach (negative: not black there): mode -1
// the first, +1 the last, 0 the first strictly largest from the middle outward, left before right.
template <typename Reach>
int BestColumn(int first, int last, int mode, Reach&& reach) {
    // Starting at -1 means a column with a negative reach can never win, while a reach of 0 can.
    // The result stays -1 when no column qualifies.
    int best = -1, bestReach = -1;
    const auto consider = [&](int x, bool onTie) {
        const int r = reach(x);
        if (r > bestReach || (onTie && r >= 0 && r == bestReach)) best = x, bestReach = r;
    };
    if (mode == 0) {
        // For columns 10 … 13 the order is 11, 10, 12, 13, and a later column must reach strictly
        // further, so ties stay near the middle. The middle is tried without a range check, so
        // `first` must not lie beyond `last` in this mode.
        const int middle = (first + last) / 2;
        consider(middle, false);
        for (int d = 1; middle - d >= first || middle + d <= last; ++d) {
            if (middle - d >= first) consider(middle - d, false);
            if (middle + d <= last) consider(middle + d, false);
        }
        return best;
    }
    for (int x = first; x <= last; ++x) consider(x, mode > 0);
    return best;
}

}  // namespace

int CMarkFinder::FindColumnReachingDown(int first, int last, int y, int mode, int limit) const {
    return BestColumn(first, last, mode, [&](int x) {
        int s = 0, e = 0;
        if (!ColumnRun(m_rle, x, y, s, e) || e - s >= limit) return -1;
        // Row y itself is counted, so a qualifying column scores at least 1. For a run of rows 4 …
        // 9 and y = 6 this gives 4; FindColumnReachingUp leaves y out and gives 2.
        return e - std::max(s, y);
    });
}

int CMarkFinder::FindColumnReachingUp(int first, int last, int y, int mode, int limit) const {
    return BestColumn(first, last, mode, [&](int x) {
        int s = 0, e = 0;
        if (!ColumnRun(m_rle, x, y, s, e) || e - s >= limit) return -1;
        // A run that starts at y reaches 0 rows up, which still counts as a find; only white
        // columns and runs of `limit` or more are refused.
        return std::min(e, y) - s;
    });
}

int CMarkFinder::FindRowReachingLeft(int x, int first, int last, int flag, int limit) const {
    int best = -1, bestReach = -1;
    for (int y = first; y <= last; ++y) {
        int s = 0, e = 0;
        if (!RowRun(m_rle, x, y, s, e) || e - s >= limit) continue;
        const int r = x - s;
        // Flag 1 lets a later row replace an equal one, so calling with both flags yields the two
        // ends of a tie, as TraceAccent does when it looks for the middle of a blunt tip.
        if (r > bestReach || (flag == 1 && r == bestReach)) best = y, bestReach = r;
    }
    return best;
}

int CMarkFinder::FindRowReachingRight(int x, int first, int last, int flag, int limit) const {
    int best = -1, bestReach = -1;
    for (int y = first; y <= last; ++y) {
        int s = 0, e = 0;
        if (!RowRun(m_rle, x, y, s, e) || e - s >= limit) continue;
        const int r = e - 1 - x;
        if (r > bestReach || (flag == 1 && r == bestReach)) best = y, bestReach = r;
    }
    return best;
}

bool CMarkFinder::DotEnd(int y, int a, int b, int M, int& cut) const {
    // Column heights through row y from the run's left end: a dot's rise to its tallest column, then
    // its fall to its last column, the first of the lowest ones before a column taller than a dot or
    // a rise.
    const auto height = [&](int x) {
        int s = 0, e = 0;
        return ColumnRun(m_rle, x, y, s, e) ? e - s : 0;
    };
    // An example with M = 5 and column heights 2, 4, 5, 5, 4, 2, 2, 9, 1: the rise ends at the
    // second 5, the fall reaches its lowest value at the first 2 after it, and `cut` is a + 6. The
    // next 2 is the joining bar and the 9 the stroke, one column thick as M/3 allows, so the end
    // is a dot's.
    const int edge = height(a);
    int x = a, h = edge, peak = edge;
    for (int next = 0; x + 1 < b && (next = height(x + 1)) <= M && next >= h; ++x) h = peak = next;
    cut = x + 1;
    // Equal heights let the scan go on but do not move `cut`; only a real drop does. The dot
    // therefore ends at the first of its lowest columns and a level bar behind it is left out.
    for (int next = 0; x + 1 < b && (next = height(x + 1)) <= M && next <= h; ++x) {
        if (next < h) cut = x + 2, h = next;
    }
    // Both sides must be round (a stroke's end is square, a head's side still rising where its stem
    // or a staff line joins it), and the neighbour a thin stroke taller than a dot (not a head), at
    // the cut or at the end of a short bar (a sharp's).
    if (edge > M || cut >= b || 2 * edge > peak || h == peak) return false;
    int reach = cut;
    while (reach < b && reach - cut <= M / 2 && height(reach) <= M) ++reach;
    // The loop may step one column beyond M/3 on purpose: that extra column is what makes the
    // final test refuse a stroke that is too thick.
    int stroke = reach;
    while (stroke < b && stroke - reach <= M / 3 && height(stroke) > M) ++stroke;
    return stroke > reach && stroke - reach <= M / 3;
}

bool CMarkFinder::DotUnderStroke(int y, int a, int b, int M, int& ss, int& se) const {
    // Column heights through row y from the run's left end: a dot's round side rising until a column
    // taller than a dot, a stroke at most M/3 thick, and past it a bar no taller than a dot over M/3
    // columns (the next note's head right of its stem grows taller).
    const auto height = [&](int x) {
        int s = 0, e = 0;
        return ColumnRun(m_rle, x, y, s, e) ? e - s : 0;
    };
    const int edge = height(a);
    int x = a, h = edge;
    for (int next = 0; x + 1 < b && (next = height(x + 1)) <= M && next >= h; ++x) h = next;
    ss = x + 1;
    // The first column must be at most half as tall as the tallest before the stroke, the sign of
    // a round side. `ss` has already been written here, so the outputs mean something only when
    // the answer is true.
    if (ss >= b || 2 * edge > h) return false;
    se = ss;
    while (se < b && height(se) > M) ++se;
    // The stroke must end inside the run, since a run stopping at the stroke has no bar behind it.
    // The bar itself may be shorter than M/3 columns; the check below then covers what there is.
    if (se == ss || se >= b || se - ss > M / 3) return false;
    for (x = se; x < b && x - se < M / 3; ++x)
        if (height(x) > M) return false;
    return true;
}

bool CMarkFinder::CrossingStroke(int a, int b, int y, int M, int& ss, int& se) const {
    // The one range of columns a … b - 1 through row y taller than a dot, at most M/3 columns thick.
    ss = se = 0;
    // `se` also serves as the flag that a range has begun, as it is at least 1 from then on. With
    // tall columns 40 and 41 the range is 40 … 42 exclusive; another tall column at 45 differs
    // from `se` and ends the search with false.
    for (int x = a; x < b; ++x) {
        int s = 0, e = 0;
        if (!ColumnRun(m_rle, x, y, s, e) || e - s <= M) continue;
        if (se != 0 && x != se) return false;
        if (se == 0) ss = x;
        se = x + 1;
    }
    return se > ss && se - ss <= M / 3;
}

int CMarkFinder::TraceWedge(const TShortRect& search, int t, int w, int16_t* const*, int direction,
                                TShortRect& out, int& leftThickness, int& rightThickness) {
    TShortRect s;
    if (!ClipRect(s, search) || !m_rle.RowList()) return 0;
    const bool down = direction == 1;
    return WalkWedges(*this, m_rle, s, w, direction, [&](const TArms& arms) {
        const int a1 = int(arms.left.size()), a2 = int(arms.right.size());
        // The arms may differ in length by at most a third of the longer one. Below, n is rounded
        // down to an even number, so that n / 2 splits the shape, and is at least 2, so that the
        // division by n - 1 is valid.
        if (3 * a2 < 2 * a1 || 3 * a1 < 2 * a2) return false;
        const int n = std::min(a1, a2) & ~1;
        if (n < t || n < 2) return false;
        const TRun& l = arms.left[size_t(n - 1)];
        const TRun& r = arms.right[size_t(n - 1)];
        const int opening = r.b - 1 - l.a;
        // With w = 20 the opening may be 10 to 60 columns, and the point must lie strictly between
        // the outer edges.
        if (2 * opening < w || opening > 3 * w || !(l.a < arms.px && arms.px < r.b - 1)) return false;
        const int middle = down ? arms.py - n / 2 : arms.py + n / 2;
        if (middle < s.top || middle >= s.bottom) return false;
        if (!BalancedAndStraightEdges(arms, n)) return false;
        // Straight arms: the line from the point to the arm's last row runs through its rows.
        for (const std::vector<TRun>* arm : {&arms.left, &arms.right}) {
            const TRun& end = (*arm)[size_t(n - 1)];
            const double endX = (end.a + end.b - 1) / 2.0;
            int on = 0;
            for (int i = 0; i < n; ++i) {
                // Row i is expected on the straight line from the point to the middle of the arm's
                // last run. At least two thirds of the rows must contain that column, which
                // refuses arms that bulge like an arc.
                const int x = int(arms.px + (endX - arms.px) * i / (n - 1) + 0.5);
                if (x >= (*arm)[size_t(i)].a && x < (*arm)[size_t(i)].b) ++on;
            }
            if (3 * on < 2 * n) return false;
        }
        const int top = down ? arms.py - n + 1 : arms.py;
        const TShortRect box = ShortRect(l.a, top, r.b, top + n);
        if (2 * (box.right - box.left) > 3 * (s.right - s.left)) return false;
        int lw = 0, rw = 0;
        const int differ = DifferingEntries(arms, n, lw, rw);
        // When the arms are apart in fewer than three fifths of the rows the shape is reported
        // with thickness -1 rather than refused. With n = 10, 5 differing rows give -1 and 6 give
        // measured widths. The bowing and strong accent tests take only a positive thickness.
        if (5 * differ < 3 * n) {
            leftThickness = rightThickness = -1;
        } else {
            leftThickness = lw;
            rightThickness = rw;
        }
        out = box;
        return true;
    }) ? 1 : 0;
}

int CMarkFinder::TraceFermata(const TShortRect& search, int t, int w, int16_t* const* rows, int direction,
                                  TShortRect& out, int& leftThickness, int& rightThickness) {
    TShortRect s;
    if (!ClipRect(s, search) || !m_rle.RowList()) return 0;
    const bool down = direction == 1;
    return WalkWedges(*this, m_rle, s, w, direction, [&](const TArms& arms) {
        const int a1 = int(arms.left.size()), a2 = int(arms.right.size());
        if (3 * a2 < 2 * a1 || 3 * a1 < 2 * a2) return false;
        const int n = std::min(a1, a2) & ~1;
        if (n < 2 || 2 * n < t) return false;
        const TRun& l = arms.left[size_t(n - 1)];
        const TRun& r = arms.right[size_t(n - 1)];
        const int opening = r.b - 1 - l.a;
        // The arc may be wider than a wedge, from w to 4w, and needs only t / 2 rows, as a fermata
        // is broad and flat.
        if (opening < w || opening > 4 * w || !(l.a < arms.px && arms.px < r.b - 1)) return false;
        const int middle = down ? arms.py - n / 2 : arms.py + n / 2;
        if (middle < s.top || middle >= s.bottom) return false;
        if (!BalancedAndStraightEdges(arms, n)) return false;
        int lw = 0, rw = 0;
        const int differ = DifferingEntries(arms, n, lw, rw);
        // Unlike in the wedge, arms that stay in one stroke are refused outright, so a traced
        // fermata always has two positive thicknesses, neither more than twice the other.
        if (5 * differ < 3 * n || lw <= 0 || rw <= 0 || lw > 2 * rw || rw > 2 * lw) return false;
        const int top = down ? arms.py - n + 1 : arms.py;
        TShortRect box = ShortRect(l.a, top, r.b, top + n);
        // The dot inside the arc, between the arms at its middle row and beyond that row.
        const TRun& ml = arms.left[size_t(n / 2)];
        const TRun& mr = arms.right[size_t(n / 2)];
        // The space searched for the dot runs from the middle row to the open side, between the
        // inner edges of the arms at that row. FindDot uses both scratch buffers, and without a
        // dot the arc is no fermata and the walk goes on.
        const TShortRect inner = down ? ShortRect(ml.b, top, mr.a, middle + 1) : ShortRect(ml.b, middle, mr.a, top + n);
        TShortRect dot;
        if (IsShortRectEmpty(inner) || !FindDot(inner, rows[0], rows[1], 2, box.right - box.left, 0, dot))
            return false;
        // The dot can stick out past the ends of the arms, so the box is stretched to hold it.
        box.bottom = std::max<int16_t>(box.bottom, dot.bottom);
        box.top = std::min<int16_t>(box.top, dot.top);
        out = box;
        leftThickness = lw;
        rightThickness = rw;
        return true;
    }) ? 1 : 0;
}

int CMarkFinder::TraceAccent(const TShortRect& search, int t, int w, int16_t* const*, TShortRect& out) {
    TShortRect s;
    if (!ClipRect(s, search) || !m_rle.RowList()) return 0;
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    const int xc = (s.left + s.right) / 2;
    const int rowLimit = 2 * sh;
    int y = s.top;
    while (y < s.bottom) {
        y = qvmarks::NextBlackInColumn(m_rle, xc, y);
        if (y >= s.bottom) break;
        int rs = 0, re = 0;
        ColumnRun(m_rle, xc, y, rs, re);
        y = re;
        int ta = 0, tb = 0;
        RowRun(m_rle, xc, rs, ta, tb);
        // A run may pass the rectangle's bottom by up to t. A start row wider than twice the
        // rectangle is taken as a long line, not an accent's stroke.
        if (rs < s.top || re > s.bottom + t || tb - ta > 2 * sw) continue;
        // Follow the stroke to the right to the point.
        int x = xc, row = (rs + re - 1) / 2;
        for (;;) {
            int cs = 0, ce = 0;
            ColumnRun(m_rle, x, row, cs, ce);
            // The row reaching furthest right in the current column leads on. Where several tie,
            // the first and the last are compared and the one nearer the run's middle is kept, so
            // the path stays in the centre of the stroke. The column where the path can go no
            // further right is the point.
            const int f0 = FindRowReachingRight(x, cs, ce - 1, 0, rowLimit);
            const int f1 = FindRowReachingRight(x, cs, ce - 1, 1, rowLimit);
            if (f0 >= 0) {
                const int centre2 = cs + ce - 1;
                row = std::abs(2 * f0 - centre2) <= std::abs(2 * f1 - centre2) ? f0 : f1;
            }
            int a = 0, b = 0;
            if (!RowRun(m_rle, x + 1, row, a, b) || b - a > 2 * sw) break;
            ++x;
        }
        const int point = x;
        int ps = 0, pe = 0;
        ColumnRun(m_rle, point, row, ps, pe);
        const int pointRow = (ps + pe - 1) / 2;
        // The two arms, column by column to the left.
        std::vector<TRun> upper, lower;
        bool rejected = false;
        for (int arm = 0; arm < 2 && !rejected; ++arm) {
            std::vector<TRun>& entries = arm == 0 ? upper : lower;
            TRun previous{ps, pe};
            for (int i = 0;; ++i) {
                const int col = point - i;
                // The upper arm looks only in the upper half of the previous column's run and the
                // lower arm in the lower half, which is what makes them part after the point.
                // Picking rows from the previous run keeps each arm connected. An arm ends at a
                // column whose run is at least half the rectangle's height, such as a stem.
                const int middle = (previous.a + previous.b - 1) / 2;
                const int pick = arm == 0 ? FindRowReachingLeft(col, previous.a, middle, 0, rowLimit)
                                          : FindRowReachingLeft(col, middle, previous.b - 1, 1, rowLimit);
                int cs = 0, ce = 0;
                if (pick < 0 || !ColumnRun(m_rle, col, pick, cs, ce) || 2 * (ce - cs) >= sh) break;
                entries.push_back({cs, ce});
                previous = {cs, ce};
                if (int(entries.size()) > 2 * sw) {
                    rejected = true;
                    break;
                }
            }
        }
        if (rejected) continue;
        const int a1 = int(upper.size()), a2 = int(lower.size());
        if (a1 == 0 || a2 == 0 || a1 > 2 * a2 || a2 > 2 * a1) continue;
        // Arms of equal length may be the same stroke walked twice; at least a third of their
        // columns must differ. Arms of unequal length cannot be identical, so they need no such
        // test.
        if (a1 == a2) {
            int differ = 0;
            for (int i = 0; i < a1; ++i) differ += upper[size_t(i)] == lower[size_t(i)] ? 0 : 1;
            if (3 * differ < a1) continue;
        }
        const int n = std::min(a1, a2) & ~1;
        // With w = 20 the shared length must be 15 to 60 columns, in effect 16 because n is even.
        if (n < 2 || n < w - w / 4 || n > 3 * w) continue;
        const int midColumn = point - n / 2;
        if (midColumn < s.left || midColumn >= s.right) continue;
        const TRun& u0 = upper[0];
        const TRun& um = upper[size_t(n / 2)];
        const TRun& un = upper[size_t(n - 1)];
        const TRun& l0 = lower[0];
        const TRun& lm = lower[size_t(n / 2)];
        const TRun& ln = lower[size_t(n - 1)];
        // The upper arm must climb from the point to its middle and again to its end, and the
        // lower arm must descend likewise; this refuses a level bar and arms that turn back.
        if (!(um.a < u0.a && um.a > un.a)) continue;
        if (!(lm.b > l0.b && lm.b < ln.b)) continue;
        std::vector<int> tops(static_cast<size_t>(n)), bottoms(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) tops[size_t(i)] = upper[size_t(i)].a, bottoms[size_t(i)] = lower[size_t(i)].b - 1;
        // With n = 10 there are 9 moves: one row upward scores 12 + 16 = 28 and fails against 30,
        // two score 24 + 14 = 38 and pass.
        if (qvmarks::EdgeScore(tops, n, 1, 12, 2, 14) <= 3 * n) continue;
        if (qvmarks::EdgeScore(bottoms, n, -1, 11, 2, 12) <= 3 * n) continue;
        bool straight = true;
        for (const std::vector<TRun>* arm : {&upper, &lower}) {
            const TRun& e1 = (*arm)[size_t(n - 2)];
            const TRun& e2 = (*arm)[size_t(n - 1)];
            // The end of the arm is the mean middle of its last two columns, which evens out a
            // ragged last pixel. Three quarters of the columns must then lie on the line, a
            // stricter share than the wedge's.
            const double endRow = (e1.a + e1.b - 1 + e2.a + e2.b - 1) / 4.0;
            int on = 0;
            for (int i = 0; i < n; ++i) {
                const int r = int(pointRow + (endRow - pointRow) * i / (n - 1) + 0.5);
                if (r >= (*arm)[size_t(i)].a && r < (*arm)[size_t(i)].b) ++on;
            }
            if (4 * on < 3 * n) straight = false;
        }
        if (!straight) continue;
        out = ShortRect(point - n, un.a, point, ln.b);
        return 1;
    }
    return 0;
}

int CMarkFinder::TraceDownBow(const TShortRect& search, int, int w, int16_t* const* rows, TShortRect& out) {
    TShortRect s;
    if (!ClipRect(s, search) || !m_rle.RowList() || !m_rle.ColumnList()) return 0;
    int mn = 0, mx = 0, mean = 0;
    if (!m_rle.GetRowProfile(s, mn, mx, mean, rows[0], m_rle.RowList())) return 0;
    const int sw = s.right - s.left;
    // The scan goes upward from the note's side, so the lowest band that passes the tests wins.
    // Every band is passed over completely before it is tested, so a `continue` goes on above it.
    int y = s.bottom - 1;
    while (y >= s.top) {
        // The next band of rows at least half the rectangle wide, from the bottom up.
        while (y >= s.top && 2 * rows[0][y - s.top] < sw) --y;
        if (y < s.top) break;
        const int barBottom = y;
        while (y >= s.top && 2 * rows[0][y - s.top] >= sw) --y;
        const int barTop = y + 1;
        const int barH = barBottom - barTop + 1;
        // The bar's columns, from the middle outward.
        const TShortRect wide =
            ShortRect(s.left - sw / 3, barTop, s.right + sw / 3, barBottom + 1);
        TShortRect band;
        if (!ClipRect(band, wide)) continue;
        if (!m_rle.GetColumnProfile(band, mn, mx, mean, rows[1], m_rle.ColumnList())) continue;
        const int centre = (s.left + s.right) / 2 - band.left;
        // A column belongs to the bar when at least half of the bar's rows are black in it, which
        // bridges small nicks in the edge.
        const auto inBar = [&](int i) { return 2 * rows[1][i] >= barH; };
        if (!inBar(centre)) continue;
        int bl = centre, br = centre;
        while (bl > 0 && inBar(bl - 1)) --bl;
        while (br + 1 < band.right - band.left && inBar(br + 1)) ++br;
        const int left = band.left + bl, right = band.left + br;
        const int length = right - left + 1;
        if (length < w) continue;
        // Legs reaching down from the bar's middle row by more than twice its height.
        const int barMid = (barTop + barBottom) / 2;
        const auto legEnd = [&](int x) {
            int a = 0, b = 0;
            if (!ColumnRun(m_rle, x, barMid, a, b)) return -1;
            // A leg is measured from the bar's top. With a bar of 4 rows starting at row 100 the
            // run must end beyond 108.
            return b - barTop > 2 * barH ? b : -1;
        };
        // The left leg is sought from the first quarter outward and the right leg from the third
        // quarter outward, so a stroke hanging from the middle of the bar is not taken for a leg.
        const int quarter = left + length / 4, threeQuarter = left + 3 * length / 4;
        int leftLeg = -1, leftEnd = -1, rightEnd = -1;
        for (int x = quarter; x >= left; --x)
            if ((leftEnd = legEnd(x)) >= 0) {
                leftLeg = x;
                break;
            }
        for (int x = threeQuarter; x <= right; ++x)
            if ((rightEnd = legEnd(x)) >= 0) break;
        if (leftLeg < 0 || rightEnd < 0) continue;
        bool clear = true;
        for (int x = leftLeg + 1; x < threeQuarter && clear; ++x) {
            int a = 0, b = 0;
            if (!ColumnRun(m_rle, x, barMid, a, b)) continue;
            // Between the left leg and the third quarter no stroke may hang down like a leg or
            // rise more than a bar's height above the bar; a crossing stem or letter is refused
            // this way.
            if (b - barTop > 2 * barH || a < barTop - barH) clear = false;
        }
        if (!clear) continue;
        out = ShortRect(left, barTop, right + 1, std::max(leftEnd, rightEnd));
        return 1;
    }
    return 0;
}

int CMarkFinder::TraceTenuto(const TShortRect& search, int t, int w, int16_t* const* rows, TShortRect& out,
                                 int direction) {
    TShortRect s, wide;
    if (!ClipRect(s, search) || !m_rle.RowList() || !m_rle.ColumnList()) return 0;
    // The window is widened by half a head on each side so that a line running on past the
    // rectangle shows up as longer than a tenuto.
    if (!ClipRect(wide, ShortRect(s.left - w / 2, s.top, s.right + w / 2, s.bottom))) return 0;
    int mn = 0, mx = 0, mean = 0;
    if (!m_rle.GetRowProfile(wide, mn, mx, mean, rows[0], m_rle.RowList())) return 0;
    const int ww = wide.right - wide.left;
    const int height = wide.bottom - wide.top;
    int16_t* rowCount = rows[0];
    // Rows black over the whole window, give or take two columns, are staff lines or the like;
    // setting them to 0 keeps them from starting or joining a band.
    for (int i = 0; i < height; ++i)
        if (rowCount[i] >= ww - 2) rowCount[i] = 0;
    // The rows are taken from the chord outward, so the nearest fitting bar is the one reported.
    const int step = direction == 1 ? 1 : -1;
    const int margin = w / 3 + 1;
    int i = direction == 1 ? 0 : height - 1;
    while (i >= 0 && i < height) {
        if (rowCount[i] <= w / 2) {
            i += step;
            continue;
        }
        // The first row is above w / 2 and the band goes on down to w / 2 itself, so the loop
        // below always advances at least once.
        const int first = i;
        while (i >= 0 && i < height && rowCount[i] >= w / 2) i += step;
        const int bandTop = wide.top + std::min(first, i - step);
        const int bandBottom = wide.top + std::max(first, i - step);
        const int bandH = bandBottom - bandTop + 1;
        // With t = 18 a bar may be 2 to 12 rows thick; a single row is treated as noise.
        if (bandH < 2 || 3 * bandH > 2 * t) continue;
        const TShortRect band = ShortRect(wide.left, bandTop, wide.right, bandBottom + 1);
        if (!m_rle.GetColumnProfile(band, mn, mx, mean, rows[1], m_rle.ColumnList())) continue;
        const int16_t* cols = rows[1];
        // The profile's maximum nearest the middle, then out while above (max + 3 min) / 4.
        const int middle = ww / 2;
        int peak = -1;
        for (int d = 0; d <= ww && peak < 0; ++d)
            for (int c : {middle - d, middle + d})
                if (c >= 0 && c < ww && cols[c] == mx && peak < 0) peak = c;
        // With column counts from 0 to 8 the level is 2, and the bar spreads from its peak over
        // the neighbours with 3 or more black rows.
        const int level = (mx + 3 * mn) / 4;
        int bl = peak, br = peak;
        while (bl > 0 && cols[bl - 1] > level) --bl;
        while (br + 1 < ww && cols[br + 1] > level) ++br;
        const int left = wide.left + bl, right = wide.left + br;
        const int length = right - left + 1;
        if (length < w - w / 4 || length > 2 * w) continue;
        const int mid = (left + right) / 2;
        if (mid < s.left || mid >= s.right) continue;
        if (left < s.left - margin || right > s.right - 1 + margin) continue;
        // Nothing may run through the bar.
        bool through = false;
        for (int y = bandTop; y <= bandBottom && !through; ++y) {
            int a = 0, b = 0;
            if (RowRun(m_rle, mid, y, a, b) && (b - a > 2 * w || a < left - margin || b - 1 > right + margin))
                through = true;
        }
        // Each column of the bar is checked through the middle row: its run may be neither thicker
        // than two thirds of t nor stick out beyond the margin, so a bar touched by a stem or slur
        // is refused.
        const int bandMid = (bandTop + bandBottom) / 2;
        int64_t columnSum = 0;
        for (int x = left; x <= right && !through; ++x) {
            columnSum += cols[x - wide.left];
            int a = 0, b = 0;
            if (ColumnRun(m_rle, x, bandMid, a, b) &&
                (3 * (b - a) > 2 * t || a < bandTop - margin || b - 1 > bandBottom + margin))
                through = true;
        }
        // The four corners are tested too, because a thin line joined at an edge row need not pass
        // through the middle column checked above.
        for (int x : {left, right})
            for (int y : {bandTop, bandBottom}) {
                int a = 0, b = 0;
                if (RowRun(m_rle, x, y, a, b) && (a < left - margin || b - 1 > right + margin)) through = true;
            }
        if (through) continue;
        // More than two thirds of the box must be black: a bar of 4 rows and 30 columns needs over
        // 80 of its 120 pixels.
        if (2 * bandH * length >= 3 * columnSum) continue;
        out = ShortRect(left, bandTop, right + 1, bandBottom + 1);
        return 1;
    }
    return 0;
}

int CMarkFinder::FindFermatas(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                                  TShortRect& above, TShortRect& below) {
    int bits = 0, lt = 0, rt = 0;
    // A fermata is sought only outside both the chord and the stave, so each search starts at
    // whichever of the two edges lies further out.
    const int upper = std::min<int>(r.top, yT), lower = std::max<int>(r.bottom, yB);
    if (TraceFermata(ShortRect(r.left, upper - 6 * t, r.right, upper), t, w, rows, 0, above, lt, rt) && lt > 0)
        bits |= kMarkFermataAbove;
    if (TraceFermata(ShortRect(r.left, lower, r.right, lower + 6 * t), t, w, rows, 1, below, lt, rt) && lt > 0)
        bits |= kMarkFermataBelow;
    return bits;
}

int CMarkFinder::FindBowings(const TShortRect& r, int t, int w, int yT, int16_t* const* rows,
                                 TShortRect& downBow, TShortRect& upBow) {
    int bits = 0, lt = 0, rt = 0;
    // The down-bow must lie above the stave as well as the chord, while the up-bow's rectangle
    // reaches down to the chord's top. Its wedge has the point at the bottom, which sets it apart
    // from the strong accent above.
    const int upper = std::min<int>(r.top, yT);
    if (TraceDownBow(ShortRect(r.left, upper - 6 * t, r.right, upper), t, w, rows, downBow)) bits |= kMarkDownBow;
    if (TraceWedge(ShortRect(r.left, upper - 6 * t, r.right, r.top), t, w, rows, 1, upBow, lt, rt) && lt > 0)
        bits |= kMarkUpBow;
    return bits;
}

int CMarkFinder::FindAccents(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                                 TShortRect& above, TShortRect& below) {
    int bits = 0;
    // The search begins right at the chord and ends 6t beyond the stave or the chord, so an accent
    // printed between the staff lines is found as well.
    const int upper = std::min<int>(r.top, yT), lower = std::max<int>(r.bottom, yB);
    if (TraceAccent(ShortRect(r.left, upper - 6 * t, r.right, r.top), t, w, rows, above)) bits |= kMarkAccentAbove;
    if (TraceAccent(ShortRect(r.left, r.bottom, r.right, lower + 6 * t), t, w, rows, below)) bits |= kMarkAccentBelow;
    return bits;
}

int CMarkFinder::FindStrongAccents(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                                       TShortRect& above, TShortRect& below) {
    int bits = 0, lt = 0, rt = 0;
    const int upper = std::min<int>(r.top, yT), lower = std::max<int>(r.bottom, yB);
    // The wedge points away from the chord on either side: down below it, up above it. The
    // rectangle may be written for a single-stroke shape whose bit is not set.
    if (TraceWedge(ShortRect(r.left, r.bottom, r.right, lower + 6 * t), t, w, rows, 1, below, lt, rt) && lt > 0)
        bits |= kMarkStrongAccentBelow;
    if (TraceWedge(ShortRect(r.left, upper - 6 * t, r.right, r.top), t, w, rows, 0, above, lt, rt) && lt > 0)
        bits |= kMarkStrongAccentAbove;
    return bits;
}

int CMarkFinder::FindTenutos(const TShortRect& r, int t, int w, int16_t* const* rows, TShortRect& above,
                                 TShortRect& below) {
    int bits = 0;
    // Both searches cover 3t from the chord, and the direction makes each start at the chord's
    // edge.
    if (TraceTenuto(ShortRect(r.left, r.bottom, r.right, r.bottom + 3 * t), t, w, rows, below, 1))
        bits |= kMarkTenutoBelow;
    if (TraceTenuto(ShortRect(r.left, r.top - 3 * t, r.right, r.top), t, w, rows, above, 0)) bits |= kMarkTenutoAbove;
    return bits;
}

int CMarkFinder::FindStaccatos(const TShortRect& r, int t, int16_t* const* rows, TShortRect& above,
                                   TShortRect& below) {
    // With t = 20 the dot is sought within 30 rows of the chord, in sizes 4 to 15; with t = 40
    // within 60 rows, in sizes 5 to 30. The smallest size stays 4 up to t = 28, where (28 + 4) / 8
    // gives the same value, so there is no jump.
    const int e = t + (t + 1) / 2;
    const int m = t < 28 ? 4 : (t + 4) / 8;
    const int M = t - (t + 2) / 4;
    if (FindDot(ShortRect(r.left, r.bottom, r.right, r.bottom + e), rows[0], rows[1], m, M, m, below))
        return kMarkStaccatoBelow;
    if (FindDot(ShortRect(r.left, r.top - e, r.right, r.top), rows[0], rows[1], m, M, m, above))
        return kMarkStaccatoAbove;
    return 0;
}

int CMarkFinder::FindChordMarks(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                                    bool bowings, TShortRect rects[12]) {
    // Each test's pair of bits with the slots of its upper and lower rectangle.
    int marks = FindFermatas(r, t, w, yT, yB, rows, rects[2], rects[3]);
    // The slots are passed as 1, then 0, because FindBowings takes the down-bow's rectangle first
    // while its bit, 0x2, is the second one.
    if (bowings) marks |= FindBowings(r, t, w, yT, rows, rects[1], rects[0]);
    marks |= FindAccents(r, t, w, yT, yB, rows, rects[4], rects[5]);
    marks |= FindStrongAccents(r, t, w, yT, yB, rows, rects[6], rects[7]);
    marks |= FindTenutos(r, t, w, rows, rects[8], rects[9]);
    // A fermata holds a dot.
    if ((marks & (kMarkFermataAbove | kMarkFermataBelow)) == 0)
        marks |= FindStaccatos(r, t, rows, rects[10], rects[11]);
    return marks;
}
