// The dot search of the mark finders: a dot of given sizes in a window of the page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "recognition/stems/MarkFinder.h"
#include "recognition/stems/StrokeRuns.h"

using qvstroke::ColumnRun;
using qvstroke::IsBlack;
using qvstroke::RowRun;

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
    CDotSearch(const CMarkFinder& marks, const CRleImage& rle, const TShortRect& window,
               const int16_t* profile, int m, int M, int g, int pageHeight, TShortRect& out)
        : m_marks(marks), m_rle(rle), m_window(window), m_profile(profile), m(m), M(M), g(g),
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

    const CMarkFinder& m_marks;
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
    if (!m_marks.CrossingStroke(rl, rr + 1, y0, M, a, b) || a != cut.ss || b != cut.se) return false;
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
            if (m_marks.CrossingStroke(sl, sr, y0, M, ss, se) && ss - sl >= std::max(2, (m + 1) / 2) &&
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
            // A flag's tail ending on the dot from above: the dot is tried on the rows below the
            // first row above it whose ink over the dot's columns is a stroke no wider than half
            // the dot, lying within them (white there ends the walk).
            for (int y = y0 - 1; b - a >= m && y > y0 - M; --y) {
                int first = -1, last = -1;
                for (int x = a, ra = 0, rb = 0; x < b; x = std::max(rb, x + 1))
                    if (RowRun(m_rle, x, y, ra, rb)) {
                        if (first < 0) first = ra;
                        last = rb;
                    }
                if (first < 0) break;
                if (2 * (last - first) > b - a) continue;
                if (first < a || last > b) break;
                TDotCut tail;
                tail.above = y;
                if (const int found = TryCandidate(y0, sl, sr, xc, tail)) return found;
                break;
            }
            continue;
        }
        // A dot touching what follows it (the next note's accidental) shares its rows' runs: the
        // dot is tried on its own columns at the run's left end.
        if (a < m_window.left) continue;
        int cut = 0;
        if (m_marks.DotEnd(y0, a, b, M, cut) && cut - a >= m && cut <= m_window.right) {
            TDotCut own;
            own.cl = a;
            own.cr = cut;
            if (const int found = TryCandidate(y0, a, cut, (a + cut - 1) / 2, own)) return found;
            continue;
        }
        // The accidental's stroke drawn over the dot's far side, its bar going on from the stroke:
        // the dot is tried on its columns up to the stroke's far edge, crossed by the stroke.
        int ss = 0, se = 0;
        if (!m_marks.DotUnderStroke(y0, a, b, M, ss, se) || ss - a < std::max(2, (m + 1) / 2) ||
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

int CMarkFinder::FindDot(const TShortRect& search, int16_t* profile, int16_t*, int m, int M, int g,
                             TShortRect& out) {
    TShortRect s;
    if (m < 1 || M < m || !ClipRect(s, search) || !m_rle.RowList()) return 0;
    int mn = 0, mx = 0, mean = 0;
    if (!m_rle.GetRowProfile(s, mn, mx, mean, profile, m_rle.RowList())) return 0;
    return qvmarks::CDotSearch(*this, m_rle, s, profile, m, M, g, m_page.geometry.height, out).Run();
}

int CMarkFinder::FindAugmentationDot(const TShortRect& search, int16_t* profile, int16_t* pairs, int m, int M,
                                         int g, TShortRect& out) {
    const int found = FindDot(search, profile, pairs, m, M, g, out);
    if (found == 0) return 0;
    const int half = (out.bottom - out.top) / 2, middle = (out.top + out.bottom) / 2;
    for (int x = std::max<int>(0, search.left); x < out.left; ++x) {
        int s = 0, e = 0;
        if (ColumnRun(m_rle, x, middle, s, e) && s <= out.top - half && e >= out.bottom + half) return 0;
    }
    return found;
}
