// Crescendo and diminuendo hairpins: two thin straight lines meeting at the apex, traced from a seed
// on the upper line, with an empty space between them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/locate/LocContext.h"
#include "recognition/long/LongRuns.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

using qvlong::ColumnRun;
using qvlong::RowRun;
using qvlong::TRun;

namespace {

// Turns a seed, a long black run in one row, into a hairpin. The upper line is traced row by row
// down to the apex, then the lower line is sought from the apex back toward the wide end.
// FindCrescendo and FindDiminuendo do this in mirror image and pass the pair to KeepHairpin, which
// stores it in m_arcs if stave, lengths and the white space between the lines agree. A line is
// four numbers, x and y of its left end and then of its right end once the hairpin is built.
// TopAt, BottomAt and m_index refer to the stave being searched, so one must be bound first.
int32_t LineYAt(const int32_t line[4], int32_t x) {
    // Two ends in one column would divide by zero, so the second end's row stands for the whole
    // line.
    if (line[0] == line[2]) return line[3];
    // The offset is cut toward zero, and x may lie beyond the ends. For {0, 0, 10, 5} and x = 4
    // the slope is 0.5, the offset -3 and the result row 2.
    return line[3] + int32_t(double(line[1] - line[3]) / double(line[0] - line[2]) * double(x - line[2]));
}

double LineLength(const int32_t line[4]) {
    return std::hypot(double(line[2] - line[0]), double(line[3] - line[1]));
}

// The edge stagnation of a line trace: true when the trace must stop.
struct TLineStall {
    int32_t count = 0;
    int32_t left = 0, right = 0;  // the remembered edges

    // A thin sloping line shifts both edges by at least b from one row to the next, while a stem
    // or a thick blob keeps them in place. The first slow row stores the edges it came from, and
    // later rows are measured against those, so slow drift adds up and can still reset the count.
    bool Step(int32_t oldLeft, int32_t oldRight, int32_t newLeft, int32_t newRight, int32_t b, double limit) {
        if (std::abs(newLeft - oldLeft) >= b && std::abs(newRight - oldRight) >= b) {
            count = 0;
        } else if (count == 0) {
            left = oldLeft, right = oldRight;
            count = 1;
        } else if (std::abs(newLeft - left) >= b && std::abs(newRight - right) >= b) {
            count = 0;
        } else {
            ++count;
            const bool still = std::abs(newLeft - left) < b && std::abs(newRight - right) < b;
            // A narrow run stops at the second slow row: with b = 4 and a run staying at 100 to
            // 103, count reaches 2, the width 3 is below 8 and both edges are still. Wider or
            // half-moving runs get until count exceeds limit.
            if ((newRight - newLeft < 2 * b && still) || count > limit) return true;
        }
        return false;
    }
};

}  // namespace

int32_t CArcheInfo::GetLine1YAt(int32_t x) const { return LineYAt(line1, x); }
int32_t CArcheInfo::GetLine2YAt(int32_t x) const { return LineYAt(line2, x); }

// Follows a line down by the left edges of its runs, over gaps shorter than a fifth of a head.
bool CLongSymbols::TraceLineByLeftEdge(int32_t p[2], const int32_t q[2]) const {
    const CRleImage& image = *m_context->Image();
    const int32_t b = int32_t(0.2 * HeadWidth()), startRow = p[1];
    int32_t left = p[0], right = q[0] + 1;
    const TRun first = RowRun(image, p[0], p[1]);
    if (first.IsBlack()) left = first.start, right = first.end;
    TLineStall stall;
    for (int32_t row = p[1] + 1;; ++row) {
        // The column of the last left edge is looked up in the next row, so a line falling to the
        // left is met again inside its own longer or shifted run.
        TRun run = RowRun(image, left, row);
        if (run.IsEmpty()) return p[1] > startRow;
        if (!run.black) {
            // White under the edge means that the ink begins further right. Closer than b it is
            // taken as the same line, otherwise the line has ended.
            if (run.end - left >= b) return p[1] > startRow;
            run = RowRun(image, run.end, row);
            if (!run.IsBlack()) return p[1] > startRow;
        } else {
            const TRun gap = RowRun(image, run.start - 1, row);
            if (gap.IsWhite() && gap.Width() < b) {
                const TRun beyond = RowRun(image, gap.start - 1, row);
                // Only the start is moved, so the run now spans the gap as well and the next row
                // is looked up from the far piece.
                if (beyond.IsBlack()) run.start = beyond.start;
            }
        }
        if (stall.Step(left, right, run.start, run.end, b, 0.6 * BeamThickness())) return false;
        left = run.start, right = run.end;
        p[0] = left, p[1] = row;
    }
}

// The mirror: by the right edges (the point is the run's last column), gaps crossed rightward.
bool CLongSymbols::TraceLineByRightEdge(const int32_t p[2], int32_t q[2]) const {
    const CRleImage& image = *m_context->Image();
    const int32_t b = int32_t(0.2 * HeadWidth()), startRow = q[1];
    int32_t left = p[0], right = q[0] + 1;
    const TRun first = RowRun(image, q[0], q[1]);
    if (first.IsBlack()) left = first.start, right = first.end;
    TLineStall stall;
    for (int32_t row = q[1] + 1;; ++row) {
        TRun run = RowRun(image, right - 1, row);
        if (run.IsEmpty()) return q[1] > startRow;
        if (!run.black) {
            if (right - run.start >= b) return q[1] > startRow;
            run = RowRun(image, run.start - 1, row);
            if (!run.IsBlack()) return q[1] > startRow;
        } else {
            const TRun gap = RowRun(image, run.end, row);
            if (gap.IsWhite() && gap.Width() < b) {
                const TRun beyond = RowRun(image, gap.end, row);
                if (beyond.IsBlack()) run.end = beyond.end;
            }
        }
        if (stall.Step(left, right, run.start, run.end, b, BeamThickness() / 2)) return false;
        left = run.start, right = run.end;
        q[0] = right - 1, q[1] = row;
    }
}

// The lower line from the apex (ax, ay): toward the right (direction +1) or the left, traced from
// the rows where the apex's column run lies, else from two rows below the apex. `line` becomes the
// line's point at the apex, then its far end.
bool CLongSymbols::FindLowerLine(int32_t ax, int32_t ay, int32_t direction, int32_t reach,
                                 int32_t line[4]) const {
    const CRleImage& image = *m_context->Image();
    const int32_t w = HeadWidth(), b = BeamThickness();
    const TRun column = ColumnRun(image, ax, ay);
    bool found = false;
    int32_t best = 0;
    // Rows further than 0.8 of a beam from the apex are not tried. The loop starts at the top of
    // the column run, so a run beginning higher than that ends it at once.
    for (int32_t row = column.start; column.IsBlack() && row < column.end && std::abs(row - ay) <= 0.8 * b;
         ++row) {
        const TRun run = RowRun(image, ax, row);
        if (!run.IsBlack()) continue;
        int32_t end[2] = {direction > 0 ? run.end - 1 : run.start, row};
        const int32_t apex[2] = {ax, row};
        const bool traced = direction > 0 ? TraceLineByRightEdge(apex, end) : TraceLineByLeftEdge(end, apex);
        const int32_t distance = (end[0] - ax) * direction;
        if (!traced || distance <= 0 || (found && distance <= best)) continue;
        found = true;
        best = distance;
        line[0] = ax, line[1] = row, line[2] = end[0], line[3] = end[1];
    }
    if (found) return true;
    // The second attempt is for an apex whose lower line is detached. It is refused when the
    // apex's ink itself reaches the row ay + 2, and for an upper line no longer than three heads.
    if ((column.IsBlack() && column.end - 1 >= ay + 2) || (reach - ax) * direction <= 3 * w) return false;
    TRun run = RowRun(image, ax, ay + 2);
    // If that row is white at the apex, the next run toward the wide end is taken instead.
    if (run.IsWhite()) run = RowRun(image, direction > 0 ? run.end : run.start - 1, ay + 2);
    if (!run.IsBlack()) return false;
    // A run that already extends more than a head from the apex is not accepted as the beginning
    // of a lower line.
    if (direction > 0 ? run.end - ax > w : ax - run.start > w) return false;
    const int32_t near[2] = {direction > 0 ? run.start : run.end - 1, ay + 2};
    int32_t end[2] = {direction > 0 ? run.end - 1 : run.start, ay + 2};
    if (!(direction > 0 ? TraceLineByRightEdge(near, end) : TraceLineByLeftEdge(end, near))) return false;
    line[0] = near[0], line[1] = near[1], line[2] = end[0], line[3] = end[1];
    return true;
}

// A crescendo: the seed lies on its upper line near the wide end at the right.
bool CLongSymbols::FindCrescendo(const TSeed& seed) {
    const int32_t m = (seed.left + seed.right) / 2, w = HeadWidth();
    // A seed strictly between the stave's outer lines is not taken for a hairpin.
    if (TopAt(m) < seed.y && seed.y < BottomAt(m)) return false;
    int32_t a[2] = {seed.left, seed.y};
    const int32_t q[2] = {seed.right, seed.y};
    if (!TraceLineByLeftEdge(a, q)) return false;
    if (a[1] - seed.y < 1 || seed.right - a[0] < 2 * w) return false;
    auto hairpin = std::make_unique<CArcheInfo>();
    const int32_t upper[4] = {a[0], a[1], seed.right, seed.y};
    std::copy(upper, upper + 4, hairpin->line1);
    int32_t lower[4] = {};
    if (!FindLowerLine(a[0], a[1], 1, seed.right, lower)) return false;
    std::copy(lower, lower + 4, hairpin->line2);
    // The lines may end at different columns, so the box stops at the shorter one and both rows
    // are computed there. An opening below 0.6 of a line's thickness is no hairpin.
    const int32_t j = std::min(seed.right, lower[2]);
    const int32_t u = hairpin->GetLine1YAt(j), l = hairpin->GetLine2YAt(j);
    if (j - a[0] < 2 * w || l - u < 0.6 * LineThickness()) return false;
    hairpin->inner = {a[0], u, j, l};
    hairpin->kind = kLongCrescendo;
    return KeepHairpin(std::move(hairpin));
}

// A diminuendo: the mirror, the seed near the wide end at the left.
bool CLongSymbols::FindDiminuendo(const TSeed& seed) {
    const int32_t m = (seed.left + seed.right) / 2, w = HeadWidth();
    if (TopAt(m) < seed.y && seed.y < BottomAt(m)) return false;
    const int32_t p[2] = {seed.left, seed.y};
    int32_t a[2] = {seed.right - 1, seed.y};
    if (!TraceLineByRightEdge(p, a)) return false;
    if (a[1] - seed.y < 1 || a[0] - seed.left < 2 * w) return false;
    auto hairpin = std::make_unique<CArcheInfo>();
    const int32_t upper[4] = {seed.left, seed.y, a[0], a[1]};
    // Here the upper line goes into line2 and the lower into line1, the opposite of a crescendo.
    // IsHairpinShape picks them by kind, so the two must stay in step.
    std::copy(upper, upper + 4, hairpin->line2);
    int32_t lower[4] = {};
    if (!FindLowerLine(a[0], a[1], -1, seed.left, lower)) return false;
    // FindLowerLine puts the apex first, which is the right end here, so the ends are swapped to
    // run from left to right.
    const int32_t line1[4] = {lower[2], lower[3], lower[0], lower[1]};
    std::copy(line1, line1 + 4, hairpin->line1);
    const int32_t j = std::max(seed.left, line1[0]);
    const int32_t u = hairpin->GetLine2YAt(j), l = hairpin->GetLine1YAt(j);
    if (a[0] - j < 2 * w || l - u < 0.6 * LineThickness()) return false;
    hairpin->inner = {j, u, a[0], l};
    hairpin->kind = kLongDiminuendo;
    return KeepHairpin(std::move(hairpin));
}

// The stave, the lines' lengths alike and the space between them empty; a diminuendo found before
// with the same box is not kept twice.
bool CLongSymbols::KeepHairpin(std::unique_ptr<CArcheInfo> hairpin) {
    if (!AssignHairpinStave(*hairpin)) return false;
    hairpin->length1 = LineLength(hairpin->line1);
    hairpin->length2 = LineLength(hairpin->line2);
    // With a head of 20, lengths of 100 and 138 pass because 0.4 of the shorter allows 40, while
    // 100 and 145 fail.
    const double q = std::max<double>(HeadWidth(), 0.4 * std::min(hairpin->length1, hairpin->length2));
    if (std::abs(hairpin->length1 - hairpin->length2) > q) return false;
    const bool crescendo = hairpin->kind == kLongCrescendo;
    if (!(crescendo ? IsHairpinShape(*hairpin, 0.45, 0.25) : IsHairpinShape(*hairpin, 0.25, 0.35)))
        return false;
    if (!crescendo)
        for (const auto& arc : m_arcs)
            if (arc->IsSame(*hairpin)) return true;
    m_arcs.push_back(std::move(hairpin));
    return true;
}

// The middle between the lines is white, walking from the wide end toward the apex: black or
// stray white streaks no longer than a head, their share limited; near the apex, where the lines
// close in, the walk ends; the columns left over with the lines still apart are limited too.
bool CLongSymbols::IsHairpinShape(const CArcheInfo& h, double shareLimit, double leftOverLimit) const {
    const CRleImage& image = *m_context->Image();
    const int32_t w = HeadWidth(), b = BeamThickness();
    const TLongBox& box = h.inner;
    const int32_t width = box.right - box.left;
    if (width <= 0) return false;
    const bool crescendo = h.kind == kLongCrescendo;
    const int32_t step = crescendo ? -1 : 1;
    const auto upperAt = [&](int32_t x) { return crescendo ? h.GetLine1YAt(x) : h.GetLine2YAt(x); };
    const auto lowerAt = [&](int32_t x) { return crescendo ? h.GetLine2YAt(x) : h.GetLine1YAt(x); };
    const bool wide = width > 3 * w;
    int32_t black = 0, miss = 0, bad = 0;
    bool clean = false;
    const int32_t from = crescendo ? box.right - 1 : box.left, to = crescendo ? box.left - 1 : box.right;
    int32_t c = from;
    for (; c != to; c += step) {
        const int32_t u = upperAt(c), l = lowerAt(c);
        const TRun column = ColumnRun(image, c, (u + l) / 2);
        // An empty run, as outside the page, counts as black.
        const bool isBlack = !column.IsWhite();
        if (isBlack && clean && wide && l - u <= 2.0 * b / 3) break;
        if (!isBlack) {
            bad += black;
            black = 0;
            // The white run must end within half a beam of both lines. Such a column does not
            // reset miss, so strays on either side of it add up until a black column moves them to
            // bad.
            if (column.start >= u - b / 2 && column.end <= l + b / 2) {
                clean = true;
            } else if (++miss > w) {
                return false;
            }
        } else {
            bad += miss;
            miss = 0;
            if (++black > w) return false;
        }
    }
    const int32_t walked = crescendo ? box.right - c : c - box.left;
    if (walked > 0 && double(bad + black + miss) / walked > shareLimit) return false;
    while (c != to && lowerAt(c) - upperAt(c) > 0) c += step;
    // c now stands where the computed lines meet, or just past the box. Used up completely, a
    // crescendo gives -1 here, hence the clamp to zero below.
    const int32_t leftOver = crescendo ? c - box.left : box.right - c;
    return double(std::max(leftOver, 0)) / width <= leftOverLimit;
}

bool CLongSymbols::AssignHairpinStave(CArcheInfo& h) {
    const TLongBox& box = h.inner;
    const int32_t m = (box.left + box.right) / 2, s = int32_t(0.1 * StaffSpace());
    const int32_t middle = (box.top + box.bottom) / 2;
    // A box reaching below the stave's bottom line must lie wholly in the space beneath it, and
    // otherwise wholly in the space above. The margin s is a tenth of a staff space.
    if (BottomAt(m) < box.bottom) {
        const int32_t u = BottomAt(m) + s;
        if (m_index + 1 >= m_count) {
            if (box.top <= u) return false;
            h.stave = m_index;
            return true;
        }
        const int32_t v = m_context->GetStave(m_index + 1).Params().TopLineAt(m) - s;
        if (box.top <= u || box.bottom >= v) return false;
        // The nearer stave wins. With u = 200 and v = 260 a middle of 225 stays with m_index, and
        // 230, equally far from both, goes to the lower stave, as it does in the case above the
        // stave.
        h.stave = std::abs(u - middle) < std::abs(v - middle) ? m_index : m_index + 1;
        return true;
    }
    const int32_t v = TopAt(m) - s;
    if (m_index == 0) {
        if (box.bottom >= v) return false;
        h.stave = m_index;
        return true;
    }
    const CStaveParams& above = m_context->GetStave(m_index - 1).Params();
    const int32_t u = above.TopLineAt(m) + above.Height() + s;
    if (box.top <= u || box.bottom >= v) return false;
    h.stave = std::abs(u - middle) < std::abs(v - middle) ? m_index - 1 : m_index;
    return true;
}
