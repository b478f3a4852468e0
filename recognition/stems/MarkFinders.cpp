#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/stems/MarkBits.h"
#include "recognition/stems/StrokeRuns.h"

using qvstroke::ColumnRun;
using qvstroke::IsBlack;
using qvstroke::RowRun;
using qvstroke::ShortRect;

namespace qvmarks {

struct TRun {
    int a = 0, b = 0;  // [a, b)
    bool operator==(const TRun&) const = default;
    int Width() const { return b - a; }
};

// A wedge or arc found by walking down the centre column: its point and the runs of its two arms,
// row by row away from the point (entry 0 is the point's row for both).
struct TArms {
    int px = 0, py = 0;
    std::vector<TRun> left, right;
};

// The first row of the next black run of column x at or after row y (the page's height when none).
int NextBlackInColumn(const CRleImage& image, int x, int y) {
    const int height = image.Geometry().height;
    while (y < height) {
        int s = 0, e = 0;
        if (ColumnRun(image, x, y, s, e)) return y;
        int16_t ws = int16_t(y), we = 0;
        image.GetColumnRunAt(x, ws, we);
        if (we <= y) return height;
        y = we;
    }
    return height;
}

// Sum of an edge's moves over consecutive entries: `out` per pixel outward, `same` when unchanged,
// `in` per pixel inward (sign +1 when outward means a smaller value).
int EdgeScore(const std::vector<int>& edge, int n, int sign, int out, int same, int in) {
    int sum = 0;
    for (int i = 1; i < n; ++i) {
        const int move = (edge[size_t(i - 1)] - edge[size_t(i)]) * sign;
        sum += move > 0 ? move * out : move == 0 ? same : move * in;
    }
    return sum;
}

int RoundedMean(int64_t sum, int count) { return count > 0 ? int((2 * sum + count) / (2 * count)) : 0; }

}  // namespace qvmarks

using qvmarks::TArms;
using qvmarks::TRun;

namespace {

// Steps shared by the wedge and the fermata: each black run of the centre column that starts in
// the rectangle and is shorter than 3w leads to the shape's point and its two arms; `accept` decides
// on each candidate and ends the walk with true.
template <typename Accept>
bool WalkWedges(const CPageRecognizer& pr, const CRleImage& image, const TShortRect& s, int w, int direction,
                Accept&& accept) {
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
        y = re;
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
        if (!RowRun(image, x, py, pa, pb) || pb - pa > w / 2) continue;
        const int mid = (pa + pb - 1) / 2;
        if (mid < s.left || mid >= s.right) continue;
        // The arms, row by row away from the point.
        TArms arms;
        arms.px = x;
        arms.py = py;
        bool abandoned = false;
        for (int side = 0; side < 2 && !abandoned; ++side) {
            std::vector<TRun>& entries = side == 0 ? arms.left : arms.right;
            int ax = x;
            for (int k = 0;; ++k) {
                const int row = down ? py - k : py + k;
                int a = 0, b = 0;
                if (!RowRun(image, ax, row, a, b)) break;
                TRun run{a, b};
                const bool wide = b - a > 2 * w;
                if (wide) {
                    if (k == 0) break;
                    run = entries.back();
                }
                entries.push_back(run);
                if (int(entries.size()) > height) {
                    abandoned = true;
                    break;
                }
                if (wide) continue;
                const int third = run.Width() / 3;
                const int first = side == 0 ? run.a : run.a + 2 * run.Width() / 3;
                const int last = side == 0 ? run.a + std::max(0, third - 1) : run.b - 1;
                const int mode = side == 0 ? -1 : 1;
                const int c = down ? pr.FindColumnReachingUp(first, last, row, mode, limit)
                                   : pr.FindColumnReachingDown(first, last, row, mode, limit);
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
    return qvmarks::EdgeScore(leftEdge, n, 1, 8, 1, 10) >= 2 * n &&
           qvmarks::EdgeScore(rightEdge, n, -1, 8, 1, 10) >= 2 * n;
}

// Entries (of the first n) in which the two arms differ, and the arms' mean widths there.
int DifferingEntries(const TArms& arms, int n, int& leftWidth, int& rightWidth) {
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
    int best = -1, bestReach = -1;
    const auto consider = [&](int x, bool onTie) {
        const int r = reach(x);
        if (r > bestReach || (onTie && r >= 0 && r == bestReach)) best = x, bestReach = r;
    };
    if (mode == 0) {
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

int CPageRecognizer::FindColumnReachingDown(int first, int last, int y, int mode, int limit) const {
    return BestColumn(first, last, mode, [&](int x) {
        int s = 0, e = 0;
        if (!ColumnRun(m_rle, x, y, s, e) || e - s >= limit) return -1;
        return e - std::max(s, y);
    });
}

int CPageRecognizer::FindColumnReachingUp(int first, int last, int y, int mode, int limit) const {
    return BestColumn(first, last, mode, [&](int x) {
        int s = 0, e = 0;
        if (!ColumnRun(m_rle, x, y, s, e) || e - s >= limit) return -1;
        return std::min(e, y) - s;
    });
}

int CPageRecognizer::FindRowReachingLeft(int x, int first, int last, int flag, int limit) const {
    int best = -1, bestReach = -1;
    for (int y = first; y <= last; ++y) {
        int s = 0, e = 0;
        if (!RowRun(m_rle, x, y, s, e) || e - s >= limit) continue;
        const int r = x - s;
        if (r > bestReach || (flag == 1 && r == bestReach)) best = y, bestReach = r;
    }
    return best;
}

int CPageRecognizer::FindRowReachingRight(int x, int first, int last, int flag, int limit) const {
    int best = -1, bestReach = -1;
    for (int y = first; y <= last; ++y) {
        int s = 0, e = 0;
        if (!RowRun(m_rle, x, y, s, e) || e - s >= limit) continue;
        const int r = e - 1 - x;
        if (r > bestReach || (flag == 1 && r == bestReach)) best = y, bestReach = r;
    }
    return best;
}

bool CPageRecognizer::DotEnd(int y, int a, int b, int M, int& cut) const {
    // Column heights through row y from the run's left end: a dot's rise to its tallest column, then
    // its fall to its last column, the first of the lowest ones before a column taller than a dot or
    // a rise.
    const auto height = [&](int x) {
        int s = 0, e = 0;
        return ColumnRun(m_rle, x, y, s, e) ? e - s : 0;
    };
    const int edge = height(a);
    int x = a, h = edge, peak = edge;
    for (int next = 0; x + 1 < b && (next = height(x + 1)) <= M && next >= h; ++x) h = peak = next;
    cut = x + 1;
    for (int next = 0; x + 1 < b && (next = height(x + 1)) <= M && next <= h; ++x) {
        if (next < h) cut = x + 2, h = next;
    }
    // Both sides must be round (a stroke's end is square, a head's side still rising where its stem
    // or a staff line joins it), and the neighbour a thin stroke taller than a dot (not a head), at
    // the cut or at the end of a short bar (a sharp's).
    if (edge > M || cut >= b || 2 * edge > peak || h == peak) return false;
    int reach = cut;
    while (reach < b && reach - cut <= M / 2 && height(reach) <= M) ++reach;
    int stroke = reach;
    while (stroke < b && stroke - reach <= M / 3 && height(stroke) > M) ++stroke;
    return stroke > reach && stroke - reach <= M / 3;
}

bool CPageRecognizer::DotUnderStroke(int y, int a, int b, int M, int& ss, int& se) const {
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
    if (ss >= b || 2 * edge > h) return false;
    se = ss;
    while (se < b && height(se) > M) ++se;
    if (se == ss || se >= b || se - ss > M / 3) return false;
    for (x = se; x < b && x - se < M / 3; ++x)
        if (height(x) > M) return false;
    return true;
}

bool CPageRecognizer::CrossingStroke(int a, int b, int y, int M, int& ss, int& se) const {
    // The one range of columns a … b - 1 through row y taller than a dot, at most M/3 columns thick.
    ss = se = 0;
    for (int x = a; x < b; ++x) {
        int s = 0, e = 0;
        if (!ColumnRun(m_rle, x, y, s, e) || e - s <= M) continue;
        if (se != 0 && x != se) return false;
        if (se == 0) ss = x;
        se = x + 1;
    }
    return se > ss && se - ss <= M / 3;
}

namespace qvmarks {

// Where a dot candidate is cut: to columns cl … cr - 1 when it touches a neighbour (every row run is
// cut there); crossed by a stroke over columns ss … se - 1 (only the rows whose runs leave the
// stroke count); grown upward no higher than the row below `above`.
struct TDotCut {
    int cl = INT32_MIN, cr = INT32_MAX;
    int ss = INT32_MAX, se = INT32_MIN;
    int above = -1;
    bool Crossed() const { return ss < se; }
};

// The steps of a candidate's outline: outward (convex), inward (concave, in pixels), and the rows
// wider than a dot.
struct TDotOutline {
    int convex = 0, concave = 0, overWide = 0;
};

// The dot search of FindDot in a window clipped to the page, with the window's row profile: the
// window's bands of rows, each probed at its middle row for candidates, each candidate grown over
// its rows and measured.
class CDotSearch {
public:
    CDotSearch(const CPageRecognizer& recognizer, const CRleImage& rle, const TShortRect& window,
               const int16_t* profile, int m, int M, int g, int pageHeight, TShortRect& out)
        : m_recognizer(recognizer), m_rle(rle), m_window(window), m_profile(profile), m(m), M(M), g(g),
          m_pageHeight(pageHeight), m_out(out) {}

    // The first dot of the window's bands: its largest right x, 0 when there is none.
    int Run();

private:
    static constexpr int kMaxRows = 512;  // no dot is taller; a taller candidate fails the size test anyway

    // The candidates of one row, left to right: the dot's largest right x, 0 when none.
    int ProbeRow(int y0);
    // A candidate met on row y0 over columns sl … sr - 1, measured along its centre column xc.
    int TryCandidate(int y0, int sl, int sr, int xc, const TDotCut& cut = {});
    // The run of row y through column x inside the cut; false when it lies within the stroke.
    bool CutRun(const TDotCut& cut, int x, int y, int& a, int& b) const;
    // The last row reached from y0 toward `stop` (step -1 up, +1 down) through runs of a dot's width.
    int Grow(const TDotCut& cut, int y0, int sl, int sr, int step, int stop) const;
    // The candidate's rows top … bottom: grown, tightened to the rows whose centre run is no wider
    // than a dot, a crossing stroke going on past them, as many as a dot has.
    bool FindRows(const TDotCut& cut, int y0, int sl, int sr, int xc, int& top, int& bottom) const;
    // The rows' edges into m_leftEdge and m_rightEdge with the outline's steps walking down; false
    // when a row leaves the centre column or too many rows (any, when crossed) are wider than a dot.
    bool TraceRows(const TDotCut& cut, int xc, int top, int bottom, TDotOutline& outline);
    // The box of the second extreme edges; false when one row has no second edges.
    bool RobustBox(int H, int& rl, int& rr) const;
    // The box is about square, the middle row centred in it and nearly as wide, of a dot's size,
    // and g left of the window's right side.
    bool HasDotProportions(int top, int bottom, int rl, int rr) const;
    // A crossed dot: no other stroke in the box (a natural's bar between its two strokes), and off
    // the stroke the rows above and below the dot are white (a bowl's end at its stem).
    bool StrokeAloneCrosses(const TDotCut& cut, int y0, int top, int bottom, int rl, int rr) const;
    // The column outline from a robust edge toward the centre (leftSide: from the left edge).
    void WalkColumns(int from, int to, int step, bool leftSide, int top, int bottom, TDotOutline& outline) const;
    // A round outline: no inward step, or few against many outward ones for the perimeter P.
    static bool IsRound(const TDotOutline& outline, int P);
    // A row black across three quarters of the window is a line crossing it, never a dot's row.
    bool IsCrossingRow(int y) const { return 4 * m_profile[y - m_window.top] >= 3 * (m_window.right - m_window.left); }

    const CPageRecognizer& m_recognizer;
    const CRleImage& m_rle;
    const TShortRect m_window;
    const int16_t* m_profile;
    const int m, M, g;
    const int m_pageHeight;
    TShortRect& m_out;
    int m_leftEdge[kMaxRows] = {}, m_rightEdge[kMaxRows] = {};
};

bool CDotSearch::CutRun(const TDotCut& cut, int x, int y, int& a, int& b) const {
    if (x < cut.cl || x >= cut.cr || !RowRun(m_rle, x, y, a, b)) return false;
    a = std::max(a, cut.cl);
    b = std::min(b, cut.cr);
    return a < cut.ss || b > cut.se;
}

int CDotSearch::Grow(const TDotCut& cut, int y0, int sl, int sr, int step, int stop) const {
    int edge = y0, spanL = sl, spanR = sr;
    for (int y = y0 + step; y != stop; y += step) {
        bool met = false;
        int newL = spanL, newR = spanR;
        for (int x = spanL; x < spanR;) {
            int a = 0, b = 0;
            if (!CutRun(cut, x, y, a, b)) {
                x = qvstroke::WhiteRowEnd(m_rle, x, y);
                continue;
            }
            const int width = b - a;
            if (width > 2) {
                if (width >= m && width <= M) newL = a, newR = b;
                if (2 * width > m) {
                    met = true;
                    break;
                }
            }
            x = b;
        }
        if (!met) break;
        edge = y;
        spanL = newL;
        spanR = newR;
    }
    return edge;
}

bool CDotSearch::FindRows(const TDotCut& cut, int y0, int sl, int sr, int xc, int& top, int& bottom) const {
    const int h = m_window.bottom - m_window.top;
    top = Grow(cut, y0, sl, sr, -1, std::max({cut.above, -1, m_window.top - h - 1}));
    bottom = Grow(cut, y0, sl, sr, 1, std::min(m_pageHeight, m_window.bottom + h));
    const auto narrowAt = [&](int y) {
        int a = 0, b = 0;
        return CutRun(cut, xc, y, a, b) && b - a <= M;
    };
    while (top < y0 && !narrowAt(top)) ++top;
    while (bottom > y0 && !narrowAt(bottom)) --bottom;
    if (!narrowAt(top) || !narrowAt(bottom)) return false;
    if (cut.Crossed()) {
        // The stroke goes on beyond the dot's rows on both sides: it crosses the dot.
        int a = 0, b = 0;
        if (!ColumnRun(m_rle, cut.ss, y0, a, b) || a > top - m || b <= bottom + m) return false;
    }
    const int H = bottom - top + 1;
    return H >= m && H <= M && H <= kMaxRows;
}

bool CDotSearch::TraceRows(const TDotCut& cut, int xc, int top, int bottom, TDotOutline& outline) {
    const int midRow = (top + bottom) / 2;
    int pl = xc, pr = xc;
    for (int y = top; y <= bottom; ++y) {
        int a = 0, b = 0;
        if (!CutRun(cut, xc, y, a, b)) return false;
        int l = a, r = b - 1;
        if (b - a > M) {
            ++outline.overWide;
            l = pl;
            r = pr;
        }
        const bool upper = y <= midRow;
        const int outL = pl - l, outR = r - pr;  // positive when the edge moved outward
        for (int move : {outL, outR}) {
            if (move == 0) continue;
            if ((move > 0) == upper) ++outline.convex;
            else outline.concave += std::abs(move);
        }
        m_leftEdge[y - top] = l;
        m_rightEdge[y - top] = r;
        pl = l;
        pr = r;
    }
    // A dot crossed by a stroke has no line across it.
    const int H = bottom - top + 1;
    return 2 * outline.overWide < H && !(cut.Crossed() && outline.overWide > 0);
}

bool CDotSearch::RobustBox(int H, int& rl, int& rr) const {
    int l1 = INT32_MAX, l2 = INT32_MAX, r1 = INT32_MIN, r2 = INT32_MIN;
    for (int i = 0; i < H; ++i) {
        const int l = m_leftEdge[i], r = m_rightEdge[i];
        if (l < l1) l2 = l1, l1 = l;
        else if (l < l2) l2 = l;
        if (r > r1) r2 = r1, r1 = r;
        else if (r > r2) r2 = r;
    }
    // One row has no second edges: too small a mark.
    if (l2 == INT32_MAX || r2 == INT32_MIN) return false;
    rl = l2;
    rr = r2;
    return true;
}

bool CDotSearch::HasDotProportions(int top, int bottom, int rl, int rr) const {
    const int H = bottom - top + 1;
    const int W = rr - rl + 1;
    const int centre = (rl + rr) / 2;
    if (W < 1 || std::max(W, H) >= 2 * std::min(W, H)) return false;
    const int midRow = (top + bottom) / 2;
    const int ml = m_leftEdge[midRow - top], mr = m_rightEdge[midRow - top];
    const int halfL = centre - ml, halfR = mr - centre;
    if (2 * std::min(halfL, halfR) < std::max(halfL, halfR)) return false;
    if (2 * W >= 3 * (mr - ml + 1)) return false;
    if (W < m || W > M) return false;
    return !(g > 0 && rr >= m_window.right - g);
}

bool CDotSearch::StrokeAloneCrosses(const TDotCut& cut, int y0, int top, int bottom, int rl, int rr) const {
    int a = 0, b = 0;
    if (!m_recognizer.CrossingStroke(rl, rr + 1, y0, M, a, b) || a != cut.ss || b != cut.se) return false;
    for (int x = rl; x <= rr; ++x)
        if ((x < cut.ss || x >= cut.se) && (IsBlack(m_rle, x, top - 1) || IsBlack(m_rle, x, bottom + 1)))
            return false;
    return true;
}

void CDotSearch::WalkColumns(int from, int to, int step, bool leftSide, int top, int bottom,
                             TDotOutline& outline) const {
    const int midRow = (top + bottom) / 2;
    bool first = true;
    int pt = 0, pb = 0;
    for (int c = from; c != to + step; c += step) {
        int colTop = -1, colBottom = -1;
        for (int y = top; y <= bottom; ++y) {
            const bool reaches = leftSide ? m_leftEdge[y - top] <= c : m_rightEdge[y - top] >= c;
            if (!reaches) continue;
            if (y <= midRow) {
                if (colTop < 0) colTop = y;
            } else {
                colBottom = y;
            }
        }
        if (colTop < 0 && colBottom < 0) {
            outline.concave += 2;
            continue;
        }
        if (colTop < 0) colTop = colBottom;
        if (colBottom < 0) colBottom = colTop;
        if (!first) {
            for (int move : {pt - colTop, colBottom - pb}) {
                if (move > 0) ++outline.convex;
                else if (move < 0) outline.concave -= move;
            }
        }
        first = false;
        pt = colTop;
        pb = colBottom;
    }
}

bool CDotSearch::IsRound(const TDotOutline& outline, int P) {
    const int convex = outline.convex, concave = outline.concave;
    return concave == 0 ||
           (10 * concave <= 3 * P && 100 * convex >= 16 * P && 100 * (convex - concave) >= 5 * P);
}

int CDotSearch::TryCandidate(int y0, int sl, int sr, int xc, const TDotCut& cut) {
    int top = 0, bottom = 0;
    if (!FindRows(cut, y0, sl, sr, xc, top, bottom)) return 0;
    TDotOutline outline;
    if (!TraceRows(cut, xc, top, bottom, outline)) return 0;
    const int H = bottom - top + 1;
    int rl = 0, rr = 0;
    if (!RobustBox(H, rl, rr) || !HasDotProportions(top, bottom, rl, rr)) return 0;
    if (cut.Crossed() && !StrokeAloneCrosses(cut, y0, top, bottom, rl, rr)) return 0;
    const int centre = (rl + rr) / 2;
    WalkColumns(rl, centre, 1, true, top, bottom, outline);
    if (centre + 1 <= rr) WalkColumns(rr, centre + 1, -1, false, top, bottom, outline);
    if (!IsRound(outline, 2 * ((rr - rl) + (bottom - top)) + 4)) return 0;
    m_out = {int16_t(rl), int16_t(top), int16_t(rr), int16_t(bottom + 1)};
    int right = 0;
    for (int i = 0; i < H; ++i) right = std::max(right, m_rightEdge[i]);
    return std::max(right, 1);
}

int CDotSearch::ProbeRow(int y0) {
    int previous = -1;
    for (int x = m_window.left + m - 1; x < m_window.right - m; x += m) {
        int a = 0, b = 0;
        if (!RowRun(m_rle, x, y0, a, b)) continue;
        if (a == previous) continue;
        previous = a;
        const int sl = std::max<int>(a, m_window.left), sr = std::min<int>(b, m_window.right);
        const int xc = (sl + sr - 1) / 2;
        if (const int found = TryCandidate(y0, sl, sr, xc)) return found;
        if (b - a <= M) {
            // A dot crossed by one thin stroke (the left stroke of the next note's accidental,
            // drawn over it) grows along the stroke; it is tried on the rows where it leaves the
            // stroke, when most of what leaves it lies on the left (an accidental's own strokes
            // and bowls leave it to the right).
            int ss = 0, se = 0;
            if (m_recognizer.CrossingStroke(sl, sr, y0, M, ss, se) && ss - sl >= std::max(2, (m + 1) / 2) &&
                ss - sl > sr - se) {
                TDotCut crossed;
                crossed.ss = ss;
                crossed.se = se;
                if (const int found = TryCandidate(y0, sl, sr, xc, crossed)) return found;
            }
            // A dot hanging from the next note's accidental grows into its lower bar: the dot is
            // tried on the rows below the bar, the first row above it no wider than a dot that
            // begins right of the dot's left side and goes on a dot's width past its right side
            // (a run narrower than a dot, a pinhole's side, is no dot's row; a wide row, a line
            // or a beam, ends the walk).
            for (int y = y0 - 1; b - a >= m && y > y0 - M; --y) {
                int ra = 0, rb = 0;
                if (!RowRun(m_rle, xc, y, ra, rb)) break;
                if (rb - ra <= b - a) continue;
                if (rb - ra > M) break;
                if (ra <= a || rb - b < m) continue;
                TDotCut below;
                below.above = y;
                if (const int found = TryCandidate(y0, sl, sr, xc, below)) return found;
                break;
            }
            continue;
        }
        // A dot touching what follows it (the next note's accidental) shares its rows' runs: the
        // dot is tried on its own columns at the run's left end.
        if (a < m_window.left) continue;
        int cut = 0;
        if (m_recognizer.DotEnd(y0, a, b, M, cut) && cut - a >= m && cut <= m_window.right) {
            TDotCut own;
            own.cl = a;
            own.cr = cut;
            if (const int found = TryCandidate(y0, a, cut, (a + cut - 1) / 2, own)) return found;
            continue;
        }
        // The accidental's stroke drawn over the dot's far side, its bar going on from the stroke:
        // the dot is tried on its columns up to the stroke's far edge, crossed by the stroke.
        int ss = 0, se = 0;
        if (!m_recognizer.DotUnderStroke(y0, a, b, M, ss, se) || ss - a < std::max(2, (m + 1) / 2) ||
            se > m_window.right)
            continue;
        const TDotCut under{a, se, ss, se};
        if (const int found = TryCandidate(y0, a, se, (a + se - 1) / 2, under)) return found;
    }
    return 0;
}

int CDotSearch::Run() {
    for (int y = m_window.top; y < m_window.bottom;) {
        if (m_profile[y - m_window.top] < m) {
            ++y;
            continue;
        }
        const int ys = y;
        while (y < m_window.bottom && m_profile[y - m_window.top] >= m) ++y;
        if (y - ys < m) continue;
        if (const int found = ProbeRow((ys + y - 1) / 2)) return found;
        // A neighbour entering the window can join a dot's rows to a line's, and the band's middle
        // row is then the line's: the stretches between the line's rows are probed on their own.
        for (int t = ys; t < y;) {
            if (IsCrossingRow(t)) {
                ++t;
                continue;
            }
            const int ts = t;
            while (t < y && !IsCrossingRow(t)) ++t;
            if (ts == ys && t == y) break;
            if (t - ts < m) continue;
            if (const int found = ProbeRow((ts + t - 1) / 2)) return found;
        }
        // A band taller than a dot, no line crossing it: the next note's accidental (a flat's bowl)
        // entering the window below the dot's rows joins them, and the dot's rows begin the band.
        if (y - ys > M) {
            if (const int found = ProbeRow(ys + (m + M) / 4); found && m_out.top >= ys) return found;
        }
    }
    return 0;
}

}  // namespace qvmarks

int CPageRecognizer::FindDot(const TShortRect& search, int16_t* profile, int16_t*, int m, int M, int g,
                             TShortRect& out) {
    TShortRect s;
    if (m < 1 || M < m || !ClipRect(s, search) || !m_rle.RowList()) return 0;
    int mn = 0, mx = 0, mean = 0;
    if (!m_rle.GetRowProfile(s, mn, mx, mean, profile, m_rle.RowList())) return 0;
    return qvmarks::CDotSearch(*this, m_rle, s, profile, m, M, g, m_geometry.height, out).Run();
}

int CPageRecognizer::TraceWedge(const TShortRect& search, int t, int w, int16_t* const*, int direction,
                                TShortRect& out, int& leftThickness, int& rightThickness) {
    TShortRect s;
    if (!ClipRect(s, search) || !m_rle.RowList()) return 0;
    const bool down = direction == 1;
    return WalkWedges(*this, m_rle, s, w, direction, [&](const TArms& arms) {
        const int a1 = int(arms.left.size()), a2 = int(arms.right.size());
        if (3 * a2 < 2 * a1 || 3 * a1 < 2 * a2) return false;
        const int n = std::min(a1, a2) & ~1;
        if (n < t || n < 2) return false;
        const TRun& l = arms.left[size_t(n - 1)];
        const TRun& r = arms.right[size_t(n - 1)];
        const int opening = r.b - 1 - l.a;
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

int CPageRecognizer::TraceFermata(const TShortRect& search, int t, int w, int16_t* const* rows, int direction,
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
        if (opening < w || opening > 4 * w || !(l.a < arms.px && arms.px < r.b - 1)) return false;
        const int middle = down ? arms.py - n / 2 : arms.py + n / 2;
        if (middle < s.top || middle >= s.bottom) return false;
        if (!BalancedAndStraightEdges(arms, n)) return false;
        int lw = 0, rw = 0;
        const int differ = DifferingEntries(arms, n, lw, rw);
        if (5 * differ < 3 * n || lw <= 0 || rw <= 0 || lw > 2 * rw || rw > 2 * lw) return false;
        const int top = down ? arms.py - n + 1 : arms.py;
        TShortRect box = ShortRect(l.a, top, r.b, top + n);
        // The dot inside the arc, between the arms at its middle row and beyond that row.
        const TRun& ml = arms.left[size_t(n / 2)];
        const TRun& mr = arms.right[size_t(n / 2)];
        const TShortRect inner = down ? ShortRect(ml.b, top, mr.a, middle + 1) : ShortRect(ml.b, middle, mr.a, top + n);
        TShortRect dot;
        if (IsShortRectEmpty(inner) || !FindDot(inner, rows[0], rows[1], 2, box.right - box.left, 0, dot))
            return false;
        box.bottom = std::max<int16_t>(box.bottom, dot.bottom);
        box.top = std::min<int16_t>(box.top, dot.top);
        out = box;
        leftThickness = lw;
        rightThickness = rw;
        return true;
    }) ? 1 : 0;
}

int CPageRecognizer::TraceAccent(const TShortRect& search, int t, int w, int16_t* const*, TShortRect& out) {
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
        if (rs < s.top || re > s.bottom + t || tb - ta > 2 * sw) continue;
        // Follow the stroke to the right to the point.
        int x = xc, row = (rs + re - 1) / 2;
        for (;;) {
            int cs = 0, ce = 0;
            ColumnRun(m_rle, x, row, cs, ce);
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
        if (a1 == a2) {
            int differ = 0;
            for (int i = 0; i < a1; ++i) differ += upper[size_t(i)] == lower[size_t(i)] ? 0 : 1;
            if (3 * differ < a1) continue;
        }
        const int n = std::min(a1, a2) & ~1;
        if (n < 2 || n < w - w / 4 || n > 3 * w) continue;
        const int midColumn = point - n / 2;
        if (midColumn < s.left || midColumn >= s.right) continue;
        const TRun& u0 = upper[0];
        const TRun& um = upper[size_t(n / 2)];
        const TRun& un = upper[size_t(n - 1)];
        const TRun& l0 = lower[0];
        const TRun& lm = lower[size_t(n / 2)];
        const TRun& ln = lower[size_t(n - 1)];
        if (!(um.a < u0.a && um.a > un.a)) continue;
        if (!(lm.b > l0.b && lm.b < ln.b)) continue;
        std::vector<int> tops(static_cast<size_t>(n)), bottoms(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) tops[size_t(i)] = upper[size_t(i)].a, bottoms[size_t(i)] = lower[size_t(i)].b - 1;
        if (qvmarks::EdgeScore(tops, n, 1, 12, 2, 14) <= 3 * n) continue;
        if (qvmarks::EdgeScore(bottoms, n, -1, 11, 2, 12) <= 3 * n) continue;
        bool straight = true;
        for (const std::vector<TRun>* arm : {&upper, &lower}) {
            const TRun& e1 = (*arm)[size_t(n - 2)];
            const TRun& e2 = (*arm)[size_t(n - 1)];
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

int CPageRecognizer::TraceDownBow(const TShortRect& search, int, int w, int16_t* const* rows, TShortRect& out) {
    TShortRect s;
    if (!ClipRect(s, search) || !m_rle.RowList() || !m_rle.ColumnList()) return 0;
    int mn = 0, mx = 0, mean = 0;
    if (!m_rle.GetRowProfile(s, mn, mx, mean, rows[0], m_rle.RowList())) return 0;
    const int sw = s.right - s.left;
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
            return b - barTop > 2 * barH ? b : -1;
        };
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
            if (b - barTop > 2 * barH || a < barTop - barH) clear = false;
        }
        if (!clear) continue;
        out = ShortRect(left, barTop, right + 1, std::max(leftEnd, rightEnd));
        return 1;
    }
    return 0;
}

int CPageRecognizer::TraceTenuto(const TShortRect& search, int t, int w, int16_t* const* rows, TShortRect& out,
                                 int direction) {
    TShortRect s, wide;
    if (!ClipRect(s, search) || !m_rle.RowList() || !m_rle.ColumnList()) return 0;
    if (!ClipRect(wide, ShortRect(s.left - w / 2, s.top, s.right + w / 2, s.bottom))) return 0;
    int mn = 0, mx = 0, mean = 0;
    if (!m_rle.GetRowProfile(wide, mn, mx, mean, rows[0], m_rle.RowList())) return 0;
    const int ww = wide.right - wide.left;
    const int height = wide.bottom - wide.top;
    int16_t* rowCount = rows[0];
    for (int i = 0; i < height; ++i)
        if (rowCount[i] >= ww - 2) rowCount[i] = 0;
    const int step = direction == 1 ? 1 : -1;
    const int margin = w / 3 + 1;
    int i = direction == 1 ? 0 : height - 1;
    while (i >= 0 && i < height) {
        if (rowCount[i] <= w / 2) {
            i += step;
            continue;
        }
        const int first = i;
        while (i >= 0 && i < height && rowCount[i] >= w / 2) i += step;
        const int bandTop = wide.top + std::min(first, i - step);
        const int bandBottom = wide.top + std::max(first, i - step);
        const int bandH = bandBottom - bandTop + 1;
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
        const int bandMid = (bandTop + bandBottom) / 2;
        int64_t columnSum = 0;
        for (int x = left; x <= right && !through; ++x) {
            columnSum += cols[x - wide.left];
            int a = 0, b = 0;
            if (ColumnRun(m_rle, x, bandMid, a, b) &&
                (3 * (b - a) > 2 * t || a < bandTop - margin || b - 1 > bandBottom + margin))
                through = true;
        }
        for (int x : {left, right})
            for (int y : {bandTop, bandBottom}) {
                int a = 0, b = 0;
                if (RowRun(m_rle, x, y, a, b) && (a < left - margin || b - 1 > right + margin)) through = true;
            }
        if (through) continue;
        if (2 * bandH * length >= 3 * columnSum) continue;
        out = ShortRect(left, bandTop, right + 1, bandBottom + 1);
        return 1;
    }
    return 0;
}

int CPageRecognizer::FindFermatas(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                                  TShortRect& above, TShortRect& below) {
    int bits = 0, lt = 0, rt = 0;
    const int upper = std::min<int>(r.top, yT), lower = std::max<int>(r.bottom, yB);
    if (TraceFermata(ShortRect(r.left, upper - 6 * t, r.right, upper), t, w, rows, 0, above, lt, rt) && lt > 0)
        bits |= kMarkFermataAbove;
    if (TraceFermata(ShortRect(r.left, lower, r.right, lower + 6 * t), t, w, rows, 1, below, lt, rt) && lt > 0)
        bits |= kMarkFermataBelow;
    return bits;
}

int CPageRecognizer::FindBowings(const TShortRect& r, int t, int w, int yT, int16_t* const* rows,
                                 TShortRect& downBow, TShortRect& upBow) {
    int bits = 0, lt = 0, rt = 0;
    const int upper = std::min<int>(r.top, yT);
    if (TraceDownBow(ShortRect(r.left, upper - 6 * t, r.right, upper), t, w, rows, downBow)) bits |= kMarkDownBow;
    if (TraceWedge(ShortRect(r.left, upper - 6 * t, r.right, r.top), t, w, rows, 1, upBow, lt, rt) && lt > 0)
        bits |= kMarkUpBow;
    return bits;
}

int CPageRecognizer::FindAccents(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                                 TShortRect& above, TShortRect& below) {
    int bits = 0;
    const int upper = std::min<int>(r.top, yT), lower = std::max<int>(r.bottom, yB);
    if (TraceAccent(ShortRect(r.left, upper - 6 * t, r.right, r.top), t, w, rows, above)) bits |= kMarkAccentAbove;
    if (TraceAccent(ShortRect(r.left, r.bottom, r.right, lower + 6 * t), t, w, rows, below)) bits |= kMarkAccentBelow;
    return bits;
}

int CPageRecognizer::FindStrongAccents(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                                       TShortRect& above, TShortRect& below) {
    int bits = 0, lt = 0, rt = 0;
    const int upper = std::min<int>(r.top, yT), lower = std::max<int>(r.bottom, yB);
    if (TraceWedge(ShortRect(r.left, r.bottom, r.right, lower + 6 * t), t, w, rows, 1, below, lt, rt) && lt > 0)
        bits |= kMarkStrongAccentBelow;
    if (TraceWedge(ShortRect(r.left, upper - 6 * t, r.right, r.top), t, w, rows, 0, above, lt, rt) && lt > 0)
        bits |= kMarkStrongAccentAbove;
    return bits;
}

int CPageRecognizer::FindTenutos(const TShortRect& r, int t, int w, int16_t* const* rows, TShortRect& above,
                                 TShortRect& below) {
    int bits = 0;
    if (TraceTenuto(ShortRect(r.left, r.bottom, r.right, r.bottom + 3 * t), t, w, rows, below, 1))
        bits |= kMarkTenutoBelow;
    if (TraceTenuto(ShortRect(r.left, r.top - 3 * t, r.right, r.top), t, w, rows, above, 0)) bits |= kMarkTenutoAbove;
    return bits;
}

int CPageRecognizer::FindStaccatos(const TShortRect& r, int t, int16_t* const* rows, TShortRect& above,
                                   TShortRect& below) {
    const int e = t + (t + 1) / 2;
    const int m = t < 28 ? 4 : (t + 4) / 8;
    const int M = t - (t + 2) / 4;
    if (FindDot(ShortRect(r.left, r.bottom, r.right, r.bottom + e), rows[0], rows[1], m, M, m, below))
        return kMarkStaccatoBelow;
    if (FindDot(ShortRect(r.left, r.top - e, r.right, r.top), rows[0], rows[1], m, M, m, above))
        return kMarkStaccatoAbove;
    return 0;
}

int CPageRecognizer::FindChordMarks(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                                    bool bowings, TShortRect rects[12]) {
    // Each test's pair of bits with the slots of its upper and lower rectangle.
    int marks = FindFermatas(r, t, w, yT, yB, rows, rects[2], rects[3]);
    if (bowings) marks |= FindBowings(r, t, w, yT, rows, rects[1], rects[0]);
    marks |= FindAccents(r, t, w, yT, yB, rows, rects[4], rects[5]);
    marks |= FindStrongAccents(r, t, w, yT, yB, rows, rects[6], rects[7]);
    marks |= FindTenutos(r, t, w, rows, rects[8], rects[9]);
    // A fermata holds a dot.
    if ((marks & (kMarkFermataAbove | kMarkFermataBelow)) == 0)
        marks |= FindStaccatos(r, t, rows, rects[10], rects[11]);
    return marks;
}
