#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"
#include "recognition/stems/StemMeasures.h"

namespace {

// Row of the parameter block that holds the traced edge rows, one per column.
constexpr int32_t kEdgeRow = 4;

int32_t Round(double v) { return int32_t(v + 0.5); }

// Traces on both sides of a stem are one stroke when their slopes differ by less than this: 0.1
// is a stroke's own wobble, 0.8 two different strokes.
constexpr double kCombinedSlopeDifference = 0.5;

// The thin limit: a run thinner than this is no stroke (a staff line or noise).
int32_t ThinLimit(const TStemMeasures& m) {
    return std::max({(3 * m.t + 5) / 10, m.quarterSpace, (m.bt + 1) / 2});
}


// FollowStroke's walk along a stroke's edge, column by column from the stem: the edge rows go to
// `rows`, `n` of them so far.
struct TEdgeFollower {
    TEdgeFollower(const CRleImage& image, const TStemMeasures& m, bool downward, int32_t dx, int16_t* rows)
        : image(image), m(m), downward(downward), dx(dx), rows(rows), jump(m.halfSpace), thin(ThinLimit(m)) {}

    // The edge row at the tip (x0, y0); -1 when no stroke is near it.
    int32_t StartEdge(int32_t x0, int32_t y0) const {
        int16_t a = int16_t(y0), b = 0;
        int32_t edge = y0;
        if (image.GetColumnRunAt(x0, a, b)) {
            // Between two strokes: the nearer one, when it lies within a jump of the tip. A stroke past
            // the tip (above it tracing down from a top end, below it tracing up from a bottom end) is
            // taken within a quarter space only: farther off the stem ends short of another symbol's beam.
            // That one is measured from the tip's last black row, where a top end starts; a bottom end
            // starts on the row past it.
            const int32_t aboveLimit = downward ? m.quarterSpace : jump, belowLimit = downward ? jump : m.quarterSpace;
            const int32_t toAbove = y0 - (a - 1), toBelow = b - (downward ? y0 : y0 - 1);
            const bool above = a > 0 && toAbove <= aboveLimit, below = b < m.height && toBelow <= belowLimit;
            if (above && (!below || toAbove <= toBelow)) edge = downward ? a - 1 : a;
            else if (below) edge = downward ? b : b + 1;
            else return -1;
        }
        return edge;
    }

    // Downward the top of the black run at or below the row, upward the end of the one at or above
    // it; far side = where the run ends the other way.
    int32_t EdgeAt(int32_t x, int32_t from, int32_t& farSide) const {
        int16_t s = int16_t(downward ? from : from - 1), e = 0;
        if (s < 0 || s >= m.height) return -1;
        if (image.GetColumnRunAt(x, s, e)) {
            if (downward ? e >= m.height : s <= 0) return -1;
            s = int16_t(downward ? e : s - 1);
            image.GetColumnRunAt(x, s, e);
        }
        farSide = downward ? e : s;
        return downward ? s : e;
    }

    // The same, past a run thinner than a stroke (noise): the run beyond.
    int32_t StrokeEdgeAt(int32_t x, int32_t from, int32_t& farSide) const {
        const int32_t edge = EdgeAt(x, from, farSide);
        return edge >= 0 && std::abs(farSide - edge) < thin ? EdgeAt(x, farSide, farSide) : edge;
    }

    bool BlackAt(int32_t x, int32_t y) const {
        int16_t s = int16_t(y), e = 0;
        return x >= 0 && x < m.width && y >= 0 && y < m.height && !image.GetColumnRunAt(x, s, e);
    }

    // The black run through the edge row's pixel: its end away from the band (outer) and its end
    // into the band (inner); false where that pixel is white.
    bool RunAtEdge(int32_t x, int32_t edge, int32_t& outer, int32_t& inner) const {
        int16_t s = int16_t(downward ? edge : edge - 1), e = 0;
        if (x < 0 || x >= m.width || s < 0 || s >= m.height || image.GetColumnRunAt(x, s, e)) return false;
        outer = downward ? s : e;
        inner = downward ? e : s;
        return true;
    }

    // A stroke crossing the edge: its run reaches more than a jump past the edge away from the band.
    bool CrossesEdge(int32_t x, int32_t edge) const {
        int32_t outer = 0, inner = 0;
        return RunAtEdge(x, edge, outer, inner) && std::abs(outer - edge) > jump;
    }

    // A white column between the stem and its stroke (a beam ending a pixel short of the stem):
    // the stroke in the column beyond gives the row of both. A staff line crossing that column at
    // the tip leaves it white but for a run thinner than a stroke.
    void BridgeWhiteColumn(int32_t& x, int32_t previous, int32_t& next) {
        const int32_t row = downward ? previous : previous - 1;
        bool lineOnly = false;
        if (BlackAt(x, row) && (next < 0 || std::abs(next - previous) > jump)) {
            int16_t s = int16_t(row), e = 0;
            lineOnly = !image.GetColumnRunAt(x, s, e) && e - s < thin;
        }
        if ((!BlackAt(x, row) || lineOnly) && BlackAt(x + dx, row)) {
            int32_t beyondFar = 0;
            const int32_t beyond = StrokeEdgeAt(x + dx, previous, beyondFar);
            if (beyond >= 0 && beyond < m.height && std::abs(beyond - previous) <= jump && n + 1 < kTraceColumns) {
                next = beyond;
                rows[n++] = int16_t(next);
                x += dx;
            }
        }
    }

    // Another symbol's stem reaching into the beam from outside crosses the edge, stands alone
    // a jump outside it and ends within half a space past the band's far side. When the edge
    // goes on beside it, within a quarter space, its columns keep the edge's row. The column
    // before it may hold the stem's other column, white above the band where the stem's foot
    // moved a column on: black there apart from the band, with white beyond.
    void PassCrossingStem(int32_t& x, int32_t previous, int32_t& next) {
        int32_t outer = 0, inner = 0, bandOuter = 0, bandInner = 0;
        const int32_t outside = downward ? previous - jump : previous - 1 + jump;
        const auto standsAlone = [&] {
            if (!BlackAt(x - dx, outside)) return true;
            const bool apart = downward ? bandOuter > outside : bandOuter <= outside;
            return apart && !BlackAt(x - 2 * dx, outside);
        };
        if (n >= 2 && next >= 0 && std::abs(next - previous) > jump && RunAtEdge(x, previous, outer, inner) &&
            std::abs(outer - previous) > jump && RunAtEdge(x - dx, previous, bandOuter, bandInner) &&
            (downward ? inner - bandInner : bandInner - inner) <= jump && standsAlone()) {
            for (int32_t k = 1; k <= m.quarterSpace && n + k < kTraceColumns; ++k) {
                const int32_t beside = x + k * dx;
                if (beside < 0 || beside >= m.width) break;
                if (CrossesEdge(beside, previous)) continue;
                int32_t besideFar = 0;
                const int32_t edge = StrokeEdgeAt(beside, previous, besideFar);
                if (edge >= 0 && edge < m.height && std::abs(edge - previous) <= jump && !BlackAt(beside, outside)) {
                    if (crossingEnd == 0 || n - crossingEnd >= jump) crossingStart = n;
                    for (; x != beside; x += dx) rows[n++] = int16_t(previous);
                    crossingEnd = n;
                    next = edge;
                }
                break;
            }
        }
    }

    // Whether the edge goes on to `next`; false where it jumps off.
    bool PassJump(int32_t x, int32_t previous, int32_t next, bool pinholes, bool& passed) {
        if (std::abs(next - previous) > jump ||
            (n >= 2 && std::abs(next - (previous + (previous - rows[n - 2]))) > jump)) {
            // A single column off the edge into the band whose stroke still holds the edge row of
            // the column before it (a pinhole splitting the run there, its part at the edge thinner
            // than a stroke) is passed when this column lies within a quarter space of that row.
            const int32_t kept = n >= 3 ? rows[n - 2] : 0;
            if (!pinholes || n < 3 || std::abs(next - kept) > m.quarterSpace ||
                (downward ? previous <= kept : previous >= kept) || !BlackAt(x - dx, downward ? kept : kept - 1))
                return false;
            rows[n - 1] = int16_t((kept + next) / 2);
            passed = true;
        }
        return true;
    }

    const CRleImage& image;
    const TStemMeasures& m;
    const bool downward;
    const int32_t dx;
    int16_t* const rows;
    const int32_t jump;
    const int32_t thin;
    int32_t n = 1;
    // Columns followed up to the last crossing stroke passed, and where the first of the strokes
    // before it with less than half a space between them starts.
    int32_t crossingEnd = 0, crossingStart = 0;
};

}  // namespace

TStemMeasures::TStemMeasures(const CStaveParams& params, const CRleImage& image) {
    const TStaveRecord* stave = params.Stave();
    H = params.Height();
    s = stave != nullptr ? stave->spacing : 0;
    t = stave != nullptr ? stave->lineThickness : 0;
    lines = stave != nullptr ? std::clamp(stave->samples[0].lineCount, 0, 12) : 0;
    wf = params.FilledHeadWidth();
    bt = std::max(params.BeamThickness(), 1);
    width = image.Geometry().width;
    height = image.Geometry().height;
    if (lines < 4) {
        halfSpace = (s + 1) / 2;
        quarterSpace = (s + 2) / 4;
    } else {
        halfSpace = (H + lines - 1) / (2 * lines - 2);
        quarterSpace = (H + 2 * lines - 2) / (4 * lines - 4);
    }
}

void LeastSquaresLine(double firstX, double step, int count, const int16_t* values, double& slope, double& intercept) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < count; ++i) {
        const double x = firstX + step * i;
        sx += x;
        sy += values[i];
        sxx += x * x;
        sxy += x * values[i];
    }
    const double denominator = count * sxx - sx * sx;
    if (std::fabs(denominator) < 0.000001) return;
    slope = (count * sxy - sx * sy) / denominator;
    intercept = (sy * sxx - sx * sxy) / denominator;
}

// Traces.

int TStrokeTracer::TraceFromStem(int32_t x0, int32_t y0, int32_t xTo, int32_t yTo, CStaveParams& params) {
    found = 0;
    if (context == nullptr || context->Image() == nullptr || params.Stave() == nullptr) return 0;
    const TStemMeasures m(params, *context->Image());
    x1 = x0;
    y1 = y0;
    const int32_t dx = x0 < xTo ? 1 : -1;
    const bool downward = y0 < yTo;
    int16_t* rows = params.GetTransferRow(kEdgeRow);
    // A trace that passed a pinhole column and then fails is traced again stopping there.
    bool passed = false;
    const auto trace = [&](bool pinholes) -> int32_t {
        int32_t n = FollowStroke(x0, y0, dx, downward, rows, params, pinholes, passed);
        if (n < m.H / 3) return 0;
        if (!MeasureStrokeLines(x0, dx, downward, n, rows, params) || n < m.H / 3) return 0;
        if (!FitStrokeLine(x0, dx, n, rows, params) || n < m.H / 3) return 0;
        return n;
    };
    int32_t n = trace(true);
    if (n == 0 && passed) n = trace(false);
    if (n == 0) return 0;
    const int32_t twoSpaces = m.lines < 3 ? 2 * m.s : m.H / ((m.lines - 1) / 2);
    if (n > twoSpaces) params.AddBeamThicknessSample(thickness, lineCount);
    x2 = x0 + (n - 1) * dx;
    y2 = (Round(dx * slope * (n - 1)) + y0 + rows[n - 1] + 1) / 2;
    if (!downward) thickness = -thickness;
    found = 1;
    return 1;
}

int32_t TStrokeTracer::FollowStroke(int32_t x0, int32_t y0, int32_t dx, bool downward, int16_t* rows,
                                    CStaveParams& params, bool pinholes, bool& passed) {
    passed = false;
    const CRleImage& image = *context->Image();
    const TStemMeasures m(params, image);
    if (x0 < 0 || x0 >= m.width || y0 < 0 || y0 >= m.height) return 0;
    TEdgeFollower follower(image, m, downward, dx, rows);
    const int32_t edge = follower.StartEdge(x0, y0);
    if (edge < 0) return 0;
    rows[0] = int16_t(edge);
    int32_t& n = follower.n;
    for (int32_t x = x0 + dx; x >= 0 && x < m.width && n < kTraceColumns; x += dx) {
        const int32_t previous = rows[n - 1];
        int32_t farSide = 0;
        int32_t next = follower.StrokeEdgeAt(x, previous, farSide);
        if (n == 1) follower.BridgeWhiteColumn(x, previous, next);
        follower.PassCrossingStem(x, previous, next);
        if (next < 0 || next >= m.height) break;
        if (!follower.PassJump(x, previous, next, pinholes, passed)) break;
        rows[n++] = int16_t(next);
    }
    // A band ending within half a space past crossing strokes is theirs (a sharp's bar between its
    // two stems): the trace stops at the first of them.
    if (follower.crossingEnd > 0 && n - follower.crossingEnd < follower.jump) n = follower.crossingStart;
    return n;
}

int TStrokeTracer::MeasureStrokeLines(int32_t x0, int32_t dx, bool downward, int32_t& n, const int16_t* rows,
                                      CStaveParams& params) {
    const CRleImage& image = *context->Image();
    const TStemMeasures m(params, image);
    const int32_t least = std::min(4, (m.t + 3) / 5);
    const int32_t thin = ThinLimit(m);
    const int32_t bt = m.bt;
    int32_t sums[5] = {}, counts[5] = {};
    int32_t bad = 0, misses = 0;
    for (int32_t i = 1; i < n; ++i) {
        const int32_t x = x0 + i * dx;
        const int32_t row = downward ? rows[i] : rows[i] - 1;
        int16_t s = int16_t(row), e = 0;
        if (row < 0) return 0;
        if (image.GetColumnRunAt(x, s, e)) {
            if (i == 1) continue;  // the white column the trace passed beside the stem
            return 0;
        }
        int32_t thick = e - s;
        if (thick < (3 * least + 1) / 2) {
            // A thin run and a gap of at most 2 rows: the next run belongs to the stroke.
            int16_t gs = int16_t(downward ? e : s - 1), ge = 0;
            if ((downward ? e < m.height : s > 0) && image.GetColumnRunAt(x, gs, ge) && ge - gs <= 2) {
                int16_t ns = int16_t(downward ? ge : gs - 1), ne = 0;
                if ((downward ? ge < m.height : gs > 0) && !image.GetColumnRunAt(x, ns, ne)) thick += ne - ns;
            }
        }
        if (thick >= thin) {
            int32_t k = (thick + (thick < bt ? bt / 3 + 1 : bt / 2)) / bt;
            if (k > 2) k = (3 * bt + 4 * thick) / (5 * bt);
            if (k >= 1 && k <= 4) {
                sums[k] += thick;
                ++counts[k];
                misses = 0;
            }
            continue;
        }
        if (++misses == 3) {
            n = i + 1;
            bad -= 1;
            break;
        }
        ++bad;
    }
    if (bad > n / 16) return 0;
    for (int k = 1; k <= 4; ++k)
        if (counts[k] > 4) {
            lineCount = int16_t(k);
            thickness = Round(double(sums[k]) / counts[k]) / k;
            return 1;
        }
    return 0;
}

int TStrokeTracer::FitStrokeLine(int32_t x0, int32_t dx, int32_t& n, const int16_t* rows, CStaveParams& params) {
    slope = intercept = 0;
    if (n < 17) return 1;
    const TStemMeasures m(params, *context->Image());
    double first = 0, firstIntercept = 0;
    LeastSquaresLine(x0 + 2.0 * dx, dx, 5, rows + 2, first, firstIntercept);
    double low = first, high = first, slopeSum = 0, interceptSum = 0;
    int accepted = 0, rejected = 0;
    int32_t last = 2;
    for (int32_t i = 2; i + 1 < n; i += 2) {
        const int count = int(std::min<int32_t>(5, n - i));
        double windowSlope = 0, windowIntercept = 0;
        LeastSquaresLine(x0 + double(i) * dx, dx, count, rows + i, windowSlope, windowIntercept);
        if (std::fabs(windowSlope - first) <= 1 && std::fabs(windowSlope - low) <= 1 &&
            std::fabs(windowSlope - high) <= 1) {
            slopeSum += windowSlope;
            interceptSum += windowIntercept;
            low = std::min(low, windowSlope);
            high = std::max(high, windowSlope);
            ++accepted;
            rejected = 0;
            last = i;
        } else if (++rejected == 3) {
            break;
        }
    }
    if (accepted == 0) return 0;
    slope = slopeSum / accepted;
    intercept = interceptSum / accepted;
    // The end: the first column back from the last window's end that lies on the fitted edge.
    const int32_t from = std::min(last + 4, n - 1);
    const int32_t tolerance = (m.bt + 1) / 2;
    int32_t end = from;
    for (int32_t c = from; c >= std::max(from - 5, 2); --c)
        if (std::abs(rows[c] - (rows[2] + slope * (c - 2) * dx)) <= tolerance) {
            end = c;
            break;
        }
    n = end + 1;
    return 1;
}

void TStrokeTracer::MergeSlope(const TStrokeTracer& other) {
    const double a = std::abs(x2 - x1), b = std::abs(other.x2 - other.x1);
    const double weight = a <= 0 ? 0 : b > 0 ? a / (a + b) : 1;
    slope = slope * weight + other.slope * (1 - weight);
    intercept = intercept * weight + other.intercept * (1 - weight);
}

int32_t TStrokeTracer::Combine(const TStrokeTracer& left, const TStrokeTracer& right) {
    CLocContext* kept = context;
    found = 0;
    if (left.found && !right.found) *this = left;
    else if (right.found && !left.found) *this = right;
    else if (left.found && right.found && std::fabs(left.slope - right.slope) < kCombinedSlopeDifference) {
        TStrokeTracer merged = left;
        merged.MergeSlope(right);
        slope = merged.slope;
        intercept = merged.intercept;
        const bool leftward = left.x2 < left.x1, rightward = right.x2 > right.x1;
        if (leftward && rightward && (left.thickness < 0) == (right.thickness < 0)) {
            x1 = left.x2;
            y1 = left.y2;
            x2 = right.x2;
            y2 = right.y2;
            thickness = (left.thickness + right.thickness + 1) / 2;
            lineCount = std::max(left.lineCount, right.lineCount);
            found = 1;
        }
    }
    context = kept;
    return found;
}

void TStrokeTracer::AdjustLineCount(CStaveParams& params) {
    const int32_t bt = std::max(params.BeamThickness(), 1);
    const int32_t total = lineCount * std::abs(thickness);
    int32_t count = lineCount;
    if (count * bt > total + bt / 2) --count;
    else if (count * bt < total - bt / 2) ++count;
    if (count == lineCount || count <= 0) return;
    const int32_t per = (total + count / 2) / count;
    thickness = thickness < 0 ? -per : per;
    lineCount = int16_t(count);
}

// The chord's ends.

int CLocStem::FindWhiteGapAcross(int mode, int32_t from, int32_t to, int32_t x0, int32_t x1, int32_t& first,
                                 int32_t& last) const {
    if (std::abs(from - to) <= 1) return 0;
    const CRleImage* image = context != nullptr ? context->Image() : nullptr;
    first = last = -1;
    if (image == nullptr) return 0;
    const int32_t step = from < to ? 1 : -1;
    const int32_t xc = (x0 + x1 + 1) / 2;
    for (int walk = 0; walk < (mode == 0 ? 2 : 1); ++walk) {
        bool seenDark = false;
        int32_t runFirst = -1, runLength = 0;
        for (int32_t y = from + step; y != to; y += step) {
            int16_t s = int16_t(x0), e = 0;
            const int white = image->GetRowRunAt(s, e, y);
            const bool isWhite = walk == 0 ? white && e >= x1 : (white ? e > xc : e < xc);
            if (isWhite) {
                if (runLength++ == 0) runFirst = y;
                continue;
            }
            if (seenDark && runLength >= 2) {
                first = runFirst;
                last = y - step;
                return 1;
            }
            seenDark = true;
            runLength = 0;
        }
    }
    return 0;
}

int CLocStem::DetectEndStrokes(CStaveParams& params) {
    const CRleImage* image = context != nullptr ? context->Image() : nullptr;
    if (image == nullptr || params.Stave() == nullptr || stem.IsEmpty()) return 0;
    const TStemMeasures m(params, *image);
    const int32_t L = stem.left, T = stem.top, R = stem.right, B = stem.bottom;
    const int32_t hs = 3 * (B - T) / 4;
    const int32_t yb = std::min(m.height, B);
    const int32_t rightLimit = std::min(m.width, R + m.wf);
    const int32_t leftLimit = std::max(0, L - m.wf);
    const int32_t yt = std::max(0, T);
    const auto traceEnd = [&](int end, int32_t y, int32_t towardY) {
        TStrokeTracer left(context), right(context);
        const int r = right.TraceFromStem(R, y, rightLimit, towardY, params);
        const int l = left.TraceFromStem(L, y, leftLimit, towardY, params);
        return (l || r) && tracers[end].Combine(left, right);
    };
    int32_t first = 0, last = 0;
    // The scanner bridges white rows: a stroke traced at an end past a white gap across the stem a
    // quarter space high or more, with about the stroke's own thickness of ink between the gap and
    // the end, running on past the stem on both sides and with no stroke meeting the stem at the
    // gap, is another symbol's (the next stave's beam over a lower voice's stem). The stem then ends
    // at the gap, where a stroke past its tip is taken as at any tip. A stroke ending at the stem is
    // its own (a beam ends at a stem; poor prints show such gaps under a beam's outer line at its
    // end stem), one at the gap the next line of its own beam; much less ink is a hole inside the
    // stroke, much more a broken stem going on to its own stroke.
    const uint16_t* columns = image->ColumnList();
    const auto cutAtGap = [&](int end) {
        const TStrokeTracer kept = tracers[end];
        const int32_t from = end == 0 ? T - 1 : B, to = end == 0 ? B : T - 1;
        if (columns == nullptr || !FindWhiteGapAcross(1, from, to, L, R, first, last) ||
            std::abs(last - first) + 1 < m.quarterSpace)
            return false;
        const int32_t ink = end == 0 ? first - T : B - 1 - first;
        const int32_t stroke = std::abs(kept.thickness) * kept.lineCount;
        if (std::abs(ink - stroke) > (stroke + 3) / 4) return false;
        const int32_t inkTop = end == 0 ? T : first + 1;
        for (const int32_t x : {L - 1 - m.quarterSpace, R + m.quarterSpace}) {
            if (x < 0 || x >= m.width) return false;
            const int black =
                CRleImage::CountBlackInRange(inkTop, inkTop + ink, image->GetColumnRecord(x, columns));
            if (2 * black < ink) return false;
        }
        const int32_t tip = end == 0 ? last + 1 : last;
        tracers[end].found = 0;
        if (traceEnd(end, tip, end == 0 ? tip + hs : tip - hs)) {
            tracers[end] = kept;
            return false;
        }
        (end == 0 ? stem.top : stem.bottom) = tip;
        return true;
    };
    // An end's stroke at the tip, or else past a white gap across the stem near the end, more than
    // three rows and less than a third of the stem from it; none where the stroke at the tip was cut
    // off as another symbol's.
    const auto strokeAtEnd = [&](int end) {
        if (end == 0 ? traceEnd(0, yt, yt + hs) : traceEnd(1, yb, yb - hs)) return !cutAtGap(end);
        const int32_t from = end == 0 ? T : B, to = end == 0 ? B : T;
        if (!FindWhiteGapAcross(1, from, to, L, R, first, last)) return false;
        const int32_t depth = std::abs(last - from);
        if (depth <= 3 || depth >= (B - T) / 3 || !traceEnd(end, last, end == 0 ? last + hs : last - hs)) return false;
        (end == 0 ? stem.top : stem.bottom) = last;
        return true;
    };
    const bool top = strokeAtEnd(0);
    const bool bottom = strokeAtEnd(1);
    if (!top && !bottom) return 0;
    for (int end = 0; end < 2; ++end) {
        TStrokeTracer& tracer = tracers[end];
        if (!(end == 0 ? top : bottom)) continue;
        if (tracer.x2 < tracer.x1) {
            std::swap(tracer.x1, tracer.x2);
            std::swap(tracer.y1, tracer.y2);
        }
        if (tracer.thickness < 0) {
            tracer.y1 = std::max(0, tracer.y1 + tracer.thickness);
            tracer.y2 = std::max(0, tracer.y2 + tracer.thickness);
            tracer.thickness = -tracer.thickness;
        }
    }
    return 1;
}

void CLocStem::AdjustEndLineCount(CStaveParams& params, int32_t end) {
    if (end < 0 || end > 1) return;
    TStrokeTracer& tracer = tracers[end];
    if (tracer.found && tracer.lineCount > 1 && tracer.thickness != 0) tracer.AdjustLineCount(params);
}
