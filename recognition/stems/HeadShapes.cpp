/*
 * Judges whether the box beside a stem holds a hollow or a filled note head. Both tests turn
 * measurements of the box (width, ink per column, runs through chosen rows and columns) into fuzzy
 * rule rows, and the weighted mean of the rows is compared with a fixed threshold. The hollow test
 * also follows the white hole column by column, in two passes when a staff line splits it, and
 * rates its edges. The helpers read the image through RowRunAt and ColumnRunAt, whose run ends are
 * exclusive. The caller's column profile must not lie in transfer row 5, which the filled test
 * overwrites while it still reads the profile.
 */
#include "recognition/stems/HeadShapes.h"

#include <algorithm>

#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

namespace {

// The widest box the hole trace follows; wider boxes are no heads.
constexpr int kMaxHoleColumns = 256;

// Rule row: weight, left foot, right foot, left shoulder, right shoulder (FuzzyRuleMean's order).
void SetRule(double* rule, double weight, double leftFoot, double leftShoulder, double rightShoulder, double rightFoot,
             double value) {
    // The arguments arrive as left foot, left shoulder, right shoulder, right foot, but the row
    // stores both feet first: 0.66, 0.75, 1.25, 1.5 is laid down as 0.66, 1.5, 0.75, 1.25.
    rule[0] = weight;
    rule[1] = leftFoot;
    rule[2] = rightFoot;
    rule[3] = leftShoulder;
    rule[4] = rightShoulder;
    rule[5] = value;
    rule[6] = 0;
}

// Zero without a stave makes the hollow test's line correction vanish, since (0 + 3) / 10 is 0.
int LineThickness(const CStaveParams& params) { return params.Stave() ? params.Stave()->lineThickness : 0; }

TShortRect ShortRect(int left, int top, int right, int bottom) {
    TShortRect r;
    SetShortRect(r, left, top, right, bottom);
    return r;
}

// The hole of a hollow head, column by column from its first column.
struct THole {
    int first = -1;  // column index of the first hole column (from the box's left)
    int count = 0;
    // Entry k belongs to box column first + k and holds image rows, so a top or bottom can lie
    // outside the box where the white run leaks.
    int top[kMaxHoleColumns] = {};
    int bottom[kMaxHoleColumns] = {};
    // Columns reached only after moving the probe row off ink, or filled in between the two
    // traces; half of them count in favour of the bottom edge.
    int bridged = 0;
    // Upper columns whose bottom was pulled down to the middle row; half of them count in favour
    // of the top edge.
    int adjusted = 0;
};

// Lower part of the hole: left to right from column L + 3 at row B - h/4. False when the hole is
// refused (no hole, or it first opens in the right half).
bool TraceLowerHole(const CRleImage& image, int L, int T, int R, int B, THole& hole) {
    const int w = R - L, h = B - T, ym = (T + B) / 2;
    // With T = 100 and B = 120 the walk starts at row 115, the middle is 110 and `highest` is 110
    // + (5 + 1) / 2 = 113, so an unopened hole is sought no higher than row 113 from one column to
    // the next.
    int y = B - h / 4;
    // Before the hole opens the start row climbs a row per column through a thick outline, but
    // only half way to the middle row: a line through the hole lies beyond.
    const int highest = ym + (y - ym + 1) / 2;
    for (int i = 3; i < w; ++i) {
        const int x = L + i;
        bool retried = false;
        for (;;) {
            int s = 0, e = 0;
            const bool black = ColumnRunAt(image, x, y, s, e);
            if (!black) {
                if (hole.count == 0) {
                    if (i >= w / 2) return false;
                    hole.first = i;
                }
                hole.top[hole.count] = s;
                hole.bottom[hole.count] = e;
                ++hole.count;
                if (retried) ++hole.bridged;
                // The next column starts from the middle of this run, clipped to the box. A run
                // found on the retry that leaves the box does not steer: the row stays where the
                // retry put it.
                const bool inside = s >= T && e <= B;
                if (inside || !retried) y = (std::max(s, T) + std::min(e, B)) / 2;
                break;
            }
            // One step up per column is the limit, and none within two rows of the middle. Ink
            // after that closes a hole already open; before the opening it only moves the walk to
            // the next column.
            if (retried || y <= ym + 2) {
                if (hole.count > 0) return true;
                y = std::max(y, highest);
                break;
            }
            --y;
            retried = true;
        }
    }
    return hole.count > 0;
}

// Upper part of a hole split by a staff line: right to left from column R - 4 at row T + h/4 - 1;
// its tops go into the matching columns of the lower trace, columns beyond it are added.
void TraceUpperHole(const CRleImage& image, int L, int T, int R, int B, THole& hole) {
    const int w = R - L, h = B - T, ym = (T + B) / 2;
    int y = T + h / 4 - 1;
    // Only entries marked in `traced` hold values; the merge below must check the mark before
    // reading them.
    int top[kMaxHoleColumns], bottom[kMaxHoleColumns];
    bool traced[kMaxHoleColumns] = {};
    int firstUpper = -1, lastUpper = -1;  // rightmost and leftmost column indices traced
    for (int i = w - 4; i >= 0; --i) {
        const int x = L + i;
        bool retried = false;
        bool found = false;
        // Several runs may be stepped over in one column, so the tries are bounded by the box
        // height rather than by a single retry.
        for (int tries = 0; tries < h + 4; ++tries) {
            int s = 0, e = 0;
            const bool black = ColumnRunAt(image, x, y, s, e);
            if (!black) {
                // The upper part must open in the right half. Otherwise nothing is merged, and the
                // tops set by the caller stand.
                if (firstUpper < 0 && i <= (w + 1) / 2) return;
                if (firstUpper < 0) firstUpper = i;
                lastUpper = i;
                traced[i] = true;
                top[i] = s;
                bottom[i] = e;
                if (retried) ++hole.bridged;
                const bool inside = s >= T && e <= B;
                if (inside || !retried) y = (std::max(s, T) + std::min(e, B)) / 2;
                found = true;
                break;
            }
            if (e < ym - 2 && e > y) {  // a run ending above the line: step over it
                y = e;
                retried = true;
                continue;
            }
            if (retried || y >= ym - 2) break;
            ++y;
            retried = true;
        }
        if (!found && firstUpper >= 0) break;
    }
    if (firstUpper < 0) return;
    // Fixed before the merge adds columns. Upper columns left of `first` match neither branch and
    // are dropped, so the hole never grows to the left.
    const int lowerLast = hole.first + hole.count - 1;
    for (int i = lastUpper; i <= firstUpper; ++i) {
        const int k = i - hole.first;
        if (!traced[i]) continue;
        // In shared columns the lower trace gives the bottom and the upper trace the top, which
        // joins the two parts across the staff line.
        if (k >= 0 && k < hole.count) {
            hole.top[k] = top[i];
        } else if (i > lowerLast) {
            int b = bottom[i];
            if (b < ym) {
                b = ym;
                ++hole.adjusted;
            }
            // Columns between the two traces: the line's row as their bottom, bridged.
            while (hole.first + hole.count < i && hole.count < kMaxHoleColumns) {
                hole.top[hole.count] = ym;
                hole.bottom[hole.count] = ym;
                ++hole.count;
                ++hole.bridged;
            }
            if (hole.first + hole.count == i && hole.count < kMaxHoleColumns) {
                hole.top[hole.count] = top[i];
                hole.bottom[hole.count] = b;
                ++hole.count;
            }
        }
    }
}

// The edge rules of the hole: its tops (rule 6) walked from the right, its bottoms (rule 7) from
// the left.
double TopEdgeValue(const THole& hole, int T, int h, int w, bool onLine) {
    const int k = (3 * h + 4) / 8;
    // A width of 40 gives m = 2, and only the rightmost compared pair is judged the other way
    // round, where the hole's outline turns; a width of 20 gives m = 1 and no pair is.
    const int m = std::clamp(w / 20, 1, 2);
    int good = (hole.adjusted + 1) / 2, bad = 0, escapes = 0;
    for (int i = hole.count - 2; i >= 0; --i) {
        const int top = hole.top[i], next = hole.top[i + 1];
        // A top too far above the box is an escape, not an edge step: with h = 20 the limit is 64
        // / 8 = 8 rows.
        if (top < T - k) {
            ++escapes;
            continue;
        }
        const bool tail = i >= hole.count - m;
        if (next < top) tail ? ++bad : ++good;
        else if (next > top) tail ? ++good : ++bad;
    }
    // A head on a line starts with an allowance for its disturbed tops: 4 good and 1 bad steps
    // become 6 good, but never more than the hole has columns.
    if (onLine && bad < 3) good = std::min(good + 3 - bad, hole.count);
    return (good - bad - 1.5 * escapes) / h;
}

// Mirrors TopEdgeValue: walking right, a bottom that moves up counts as good. Together the two
// rules favour a hole that slants upward to the right. With h = 20, 8 good steps and 1 bad one
// give 0.35, over the left shoulder of 0.25.
double BottomEdgeValue(const THole& hole, int B, int h, int w) {
    const int k = (3 * h + 4) / 8;
    const int m = std::clamp(w / 20, 1, 2);
    int good = (hole.bridged + 1) / 2, bad = 0, escapes = 0;
    for (int i = 1; i < hole.count; ++i) {
        const int bottom = hole.bottom[i], previous = hole.bottom[i - 1];
        if (bottom > B + k) {
            ++escapes;
            continue;
        }
        const bool head = i < m;
        if (bottom < previous) head ? ++bad : ++good;
        else if (bottom > previous) head ? ++good : ++bad;
    }
    return (good - bad - 1.5 * escapes) / h;
}

// Rows of the box whose inside opens to the outside, at the probe o columns in from the stem side.
int CountLeaks(const CRleImage& image, int L, int T, int R, int B, bool left) {
    const int w = R - L;
    // A width of 20 puts both probes (20 + 3) / 5 = 4 columns inside the box, one near the stem
    // and `far` near the other side.
    const int o = (w + 3) / 5;
    const int probe = left ? R - o : L + o;
    const int far = left ? L + o : R - o;
    const int xm = (L + R) / 2, ym = (T + B) / 2;
    int leaks = 0;
    for (int y = T; y < B; ++y) {
        int s = 0, e = 0;
        const bool black = RowRunAt(image, probe, y, s, e);
        bool leak = false;
        if (!black) {
            if (!left) {
                leak = e > R + 2 || (s < L - 2 && e > xm);
                // White that ends inside the box still leaks when the ink closing it stops short
                // of the far probe: with L = 100 and R = 120, ink ending at column 114 does not
                // reach 116.
                if (!leak && e < far) {
                    int bs = 0, be = 0;
                    leak = RowRunAt(image, e, y, bs, be) && be < far;
                }
            } else {
                leak = s < L - 2 || (e > R + 2 && s < xm);
                if (!leak && s > far) {
                    int bs = 0, be = 0;
                    leak = RowRunAt(image, s - 1, y, bs, be) && bs > far;
                }
            }
        } else if (!left) {
            // Ink at the probe does not settle the row for a head right of the stem: below the
            // middle, ink that starts more than two columns in leaves an opening toward the stem.
            leak = y > ym && s > L + 2;
        }
        leaks += leak ? 1 : 0;
    }
    return leaks;
}

// White runs of row y between L and R.
int CountWhiteRuns(const CRleImage& image, int L, int R, int y) {
    // White margins count too, so one piece of ink with white on both sides gives 2, and a result
    // of 3 means the row's ink is broken.
    int runs = 0;
    for (int x = L; x < R;) {
        int s = 0, e = 0;
        const bool black = RowRunAt(image, x, y, s, e);
        if (!black) ++runs;
        // A run that does not advance would keep the loop on the same column forever.
        if (e <= x) break;
        x = e;
    }
    return runs;
}

}  // namespace

bool RowRunAt(const CRleImage& image, int x, int y, int& start, int& end) {
    // The lookup works on 16-bit positions, so x must fit one; s takes the column in and brings
    // the run's start back.
    int16_t s = int16_t(x), e = 0;
    const int white = image.GetRowRunAt(s, e, y);
    start = s;
    end = e;
    // Left alone, this empty run would be reported as black with no width. Stretched to the
    // image's edge, it reads as the white margin it is.
    if (white == 0 && s == e) {  // past the row's last black run
        end = image.Geometry().width;
        return false;
    }
    return white == 0;
}

bool ColumnRunAt(const CRleImage& image, int x, int y, int& start, int& end) {
    int16_t s = int16_t(y), e = 0;
    const int white = image.GetColumnRunAt(x, s, e);
    start = s;
    end = e;
    // The same trailing white as in RowRunAt, here reaching down to the image height.
    if (white == 0 && s == e) {
        end = image.Geometry().height;
        return false;
    }
    return white == 0;
}

// Works in two stages: width, ink, balance and leaks must average at least 0.75 before the hole is
// traced. A box refused by its size leaves `score` untouched, and one refused for want of a hole
// keeps the first stage's mean, so callers must go by the return value, not by the score.
int TestHollowHeadShape(const CRleImage& image, const CStaveParams& params, const THeadBox& box,
                        const int16_t* profile, double& score) {
    const int L = box.rect[0], T = box.rect[1], R = box.rect[2], B = box.rect[3];
    const int w = R - L, h = B - T;
    const int wh = params.HollowHeadWidth();
    // The width limit also protects the fixed column arrays of THole and the traces.
    if (w <= 1 || h <= 1 || wh <= 1 || w > kMaxHoleColumns) return 0;
    const bool onLine = box.position % 2 == 0;
    double rules[8][7];
    SetRule(rules[0], 1, 0.66, 0.75, 1.25, 1.5, double(w) / wh);

    // Ink per column, and the balance of the two halves.
    const int q = w / 8;
    // The outer eighths are left out: w = 21 gives q = 2 and sums 8 columns left and 9 right of
    // the middle, so each half is divided by its own column count.
    int leftSum = 0, rightSum = 0;
    for (int i = q; i < w - q; ++i) (i < w / 2 ? leftSum : rightSum) += profile[i];
    int total = leftSum + rightSum;
    // Takes the staff line's ink off each counted column, 2 * q - w being minus their number: a
    // thickness of 12 gives (12 + 3) / 10 = 1 pixel per column.
    if (onLine) total = std::max(0, total + ((LineThickness(params) + 3) / 10) * (2 * q - w));
    const int span = w - 2 * q;
    SetRule(rules[1], 1, 0.2, 0.25, 0.75, 0.9, double((total + span / 2) / span) / h);
    const int leftColumns = w / 2 - q, rightColumns = w - w / 2 - q;
    const double leftMean = leftColumns > 0 ? double(leftSum) / leftColumns : 0;
    const double rightMean = rightColumns > 0 ? double(rightSum) / rightColumns : 0;
    double balance = 0;
    // Column means of 6 and 8 give 0.75. An empty half leaves the balance at 0 and avoids a
    // division by zero.
    if (leftMean > 0 && rightMean > 0) balance = std::min(leftMean, rightMean) / std::max(leftMean, rightMean);
    SetRule(rules[2], 1, 0.44, 0.66, 1.0, 1.0, balance);
    SetRule(rules[3], 1, 0, 0, 0.25, 0.33, double(CountLeaks(image, L, T, R, B, box.left)) / h);
    score = FuzzyRuleMean(rules, 5);
    if (score < 0.75) return 0;

    if (w <= 3) return 0;
    THole hole;
    if (!TraceLowerHole(image, L, T, R, B, hole)) return 0;
    const int ym = (T + B) / 2;
    if (onLine) {
        // The lower trace saw only up to the staff line, so its tops are replaced by the middle
        // row before the upper trace overwrites those it can reach.
        for (int i = 0; i < hole.count; ++i) hole.top[i] = ym;
        TraceUpperHole(image, L, T, R, B, hole);
    }
    int closed = 0;
    // Each column has two votes, one per edge, hence the halving. With w = 20 and 14 closed
    // columns the closure is 0.7, or (14 + 3) / 20 = 0.85 on a line.
    for (int i = 0; i < hole.count; ++i) closed += (hole.bottom[i] <= B + 2 ? 1 : 0) + (hole.top[i] >= T - 2 ? 1 : 0);
    closed /= 2;
    const double closure = onLine ? std::min(0.95, double(closed + (w + 4) / 8) / w) : double(closed) / w;
    SetRule(rules[4], 1, 0.33, 0.5, 0.95, 1.0, closure);
    SetRule(rules[5], 1, 0.1, 0.25, 1.0, 1.0, TopEdgeValue(hole, T, h, w, onLine));
    SetRule(rules[6], 1, 0.1, 0.25, 1.0, 1.0, BottomEdgeValue(hole, B, h, w));
    score = FuzzyRuleMean(rules, 8);
    return score > 0.9 ? 1 : 0;
}

// `score` is written only by the nearly solid shortcut and by the final mean; the early refusals
// leave it as the caller had it.
int TestFilledHeadShape(const CRleImage& image, const CStaveParams& params, const THeadBox& box,
                        const int16_t* profile, double& score) {
    const int L = box.rect[0], T = box.rect[1], R = box.rect[2], B = box.rect[3];
    const int w = R - L, h = B - T;
    const int wf = params.FilledHeadWidth();
    const int H = params.Height();
    if (w <= 1 || h <= 1 || wf <= 1) return 0;

    int sum = 0;
    for (int i = 1; i <= w - 3; ++i) sum += profile[i];
    // The sum covers w - 3 columns: with w = 20 and h = 16 that is 272 pixels, so 266 black ones
    // accept the box at once and fewer than 136 refuse it.
    if (w > 3 && sum > 0.975 * (w - 3) * h) {
        score = 1.0;
        return 1;
    }
    if (sum < 0.5 * (w - 3) * h) return 0;

    double rules[8][7];
    // Narrow boxes are penalised beyond their plain ratio: H = 80, wf = 22 and w = 15 give 15 /
    // 26, about 0.58, instead of 15 / 22. The divisor is back at wf when w is H / 4 - 1, so the
    // two formulas join smoothly.
    const double widthRatio = w < H / 4 ? double(w) / (H / 4 + wf - w - 1) : double(w) / wf;
    SetRule(rules[0], 1.15, 0.6, 0.75, 1.3, 1.55, widthRatio);
    if (w < (3 * h) / 4 || w < H / 6) return 0;

    // Column profile: rising toward the middle from both ends.
    int good = 0, bad = 0;
    // Equal neighbours count neither way, so an evenly filled box scores 0, still above the left
    // shoulder of -0.15.
    const int middle = w / 2;
    for (int i = 1; i <= middle; ++i) {
        if (profile[i] > profile[i - 1]) ++good;
        else if (profile[i] < profile[i - 1]) ++bad;
    }
    for (int i = w - 2; i >= middle; --i) {
        if (profile[i] > profile[i + 1]) ++good;
        else if (profile[i] < profile[i + 1]) ++bad;
    }
    SetRule(rules[1], 1.0, -0.2, -0.15, 1.0, 1.0, double(good - bad) / w);

    // One buffer serves the profiles taken below, each overwriting the last; a result must be used
    // up before the next call.
    int16_t* scratch = params.GetTransferRow(5);
    const uint16_t* rows = image.RowList();
    const uint16_t* columns = image.ColumnList();
    int lo = 0, hi = 0, mean = 0;

    // Row profile: widening down to the turning row, narrowing below it.
    {
        const int inset = (h + 5) / 8;
        const int top = T + inset, n = B - inset - top;
        good = bad = 0;
        if (n > 1 && image.GetRowProfile(ShortRect(L, top, R, top + n), lo, hi, mean, scratch, rows) >= 0) {
            // With n = 12 the turning row is 4 for a head right of the stem and 8 for one on its
            // left.
            const int turn = box.left ? n - (3 * n) / 8 : (3 * n) / 8;
            const int mid = n / 2;
            for (int i = 1; i < n; ++i) {
                const int d = scratch[i] - scratch[i - 1];
                if (d == 0) continue;
                const bool above = i <= turn;
                // Steps against the trend are held against the head only on the shorter side of
                // the turning row; on the longer side they are ignored.
                if ((above && d > 0) || (!above && d < 0)) ++good;
                else if ((turn < mid && above) || (turn > mid && !above)) ++bad;
            }
        }
        if (bad < 3) good += 3 - bad;
        SetRule(rules[2], 1.0, -0.15, 0, 1.0, 1.0, double(good - 2 * bad) / h);
    }

    // Central and core fill.
    {
        const int from = w / 4, to = w - w / 4;
        int central = 0;
        for (int i = from; i < to; ++i) central += profile[i];
        SetRule(rules[3], 0.5, 0.6, 0.8, 1.0, 1.0, to > from ? double(central) / (double(h) * (to - from)) : 0);
        // The core is the middle half of the columns without the outer rows: h = 16 and w = 20
        // leave 8 rows by 10 columns, of which 77 pixels must be black to reach 0.96. It carries
        // the test's largest weight.
        const int top = T + 2 * (h / 8), bottom = B - 2 * (h / 8);
        double core = 0;
        if (to > from && bottom > top) {
            image.GetRowProfile(ShortRect(L + from, top, L + to, bottom), lo, hi, mean, scratch, rows);
            int64_t black = 0;
            for (int y = 0; y < bottom - top; ++y) black += scratch[y];
            core = double(black) / (double(to - from) * (bottom - top));
        }
        SetRule(rules[4], 1.75, 0.91, 0.96, 1.0, 1.0, core);
    }

    // Bars beside the head and broken rows.
    const int width = image.Geometry().width, height = image.Geometry().height;
    const int wl = std::max(0, L - w / 8), wr = std::min(width, R + w / 8);
    const int reach = box.hidesFlag ? 0 : h / 2;
    const int wt = std::max(0, T - reach), wb = std::min(height, B + reach);
    {
        int bars = 0;
        const int ww = wr - wl, wHeight = wb - wt;
        if (ww > 0 && wHeight > 0) {
            image.GetColumnProfile(ShortRect(wl, wt, wr, wb), lo, hi, mean, scratch, columns);
            const int tall = (7 * wHeight + 4) / 8;
            // The bounds keep i - 2 and i + 1 inside the profile.
            for (int i = std::max((w + 2) / 4 + 1, 2); i < ww - (w + 2) / 4 && i + 1 < ww; ++i) {
                // Only a column taller than its left neighbour can count, so an even bar is
                // counted once, at its left edge. With h = 16 the average must jump by more than 8
                // pixels there.
                if (scratch[i] < tall || scratch[i - 1] >= scratch[i]) continue;
                if ((scratch[i - 1] + scratch[i - 2]) / 2.0 + h / 2 < (scratch[i] + scratch[i + 1]) / 2.0) bars += 2;
            }
        }
        for (int y = T; y < B; ++y) bars += CountWhiteRuns(image, L, R, y) >= 3 ? 1 : 0;
        SetRule(rules[5], 1.0, 0, 0, 2.5, 1.5, bars);
    }

    // Gaps on the stem side.
    {
        int gaps = 0;
        const int probe = box.left ? R - w / 4 : L + w / 4;
        for (int y = T; y < B; ++y) {
            int s = 0, e = 0;
            bool black = RowRunAt(image, probe, y, s, e);
            // A flag's wedge hidden in the head leaves a one-pixel seam against the head's ink.
            int s1 = 0, e1 = 0;
            if (!black && box.hidesFlag && RowRunAt(image, probe + 1, y, s1, e1) &&
                RowRunAt(image, probe - 1, y, s, e)) {
                black = true;
                // s already holds the start of the ink left of the seam, so taking e1 makes one
                // run of both pieces for the edge check below.
                e = e1;
            }
            if (!black) ++gaps;
            else if (box.left ? e < R - 1 : s > L + 2) ++gaps;
        }
        const int ym = (wt + wb) / 2, margin = (h + 4) / 8;
        const int from = box.left ? R - w / 4 : L;
        for (int x = from; x <= from + w / 4; ++x) {
            int s = 0, e = 0;
            ColumnRunAt(image, x, ym, s, e);
            // The run's colour does not matter: a hole in the ink and a short piece of ink within
            // white both show that the column is not solid near the stem.
            if (s > T + margin && e < B - margin) gaps += 2;
        }
        SetRule(rules[6], 1.15, 0, 0, 0.425, 0.525, double(gaps) / h);
    }
    score = FuzzyRuleMean(rules, 8);
    return score > 0.85 ? 1 : 0;
}
