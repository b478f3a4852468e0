#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "recognition/barlines/BarlineStrips.h"

namespace {

// One run of the current run list tested as a barline of the current stave: what the tests read
// and what they hand on. Each step answers the test's result when it decides, else nothing.
struct TBarlineCandidate {
    CBarlineFinder& r;
    TBarlineRecord& record;
    int k = 0;             // the run's index in the run list
    int l = 0;             // the record's index in the stave's list
    int b = 0;             // the tolerance: a line thickness / 8 and a space
    bool openAbove = false;  // the stroke may run on above the stave
    bool openBelow = false;  // ... below it
    bool single = false;     // a stave of no bar-connected system
    int u = 0, S = 0, T = 0;
    int L0 = 0, R1 = 0;  // the stave's left and right ends
    bool high = false;
    int X = 0, W = 0;    // the run's columns
    bool first = false, last = false;
    int prevEnd = 0, nextStart = 0;  // the runs beside it
    int topY = 0, botY = 0;          // the stave's outer lines at the run
    TShortRect a{};                  // the measuring strip
    int HA = 0;
    int ms = -1;                     // the stroke's maximum measured last
    int found = 0;
    int M = 0;                       // the stroke's height in the measuring strip
    int q = 0, qr = 0;               // the stroke's columns
    int kind = 0;
};

using TStepAnswer = std::optional<int>;

TBarlineCandidate CandidateOf(CBarlineFinder& r, int k, int l, int b, TBarlineRecord& record, bool c, bool d,
                              bool single) {
    const TStaveRecord& stave = r.StaveTable()->Current();
    const int16_t* runs = r.BarlineRuns();
    TBarlineCandidate cand{r, record, k, l, b, c, d, single};
    cand.u = r.SmallUnit();
    cand.S = int16_t(stave.spacing);
    cand.T = stave.lineThickness;
    cand.L0 = stave.leftX;
    cand.R1 = stave.rightX;
    cand.high = r.Page().HighResolution();
    cand.X = runs[k];
    cand.W = runs[k + 1];
    cand.first = k <= 2;
    cand.last = k >= runs[0];
    cand.prevEnd = cand.first ? -32768 : runs[k - 2] + runs[k - 1];
    cand.nextStart = cand.last ? r.Geometry().width : runs[k + 2];
    const TStaffLineSample lines = StaffLinesAt(r, cand.X);
    cand.topY = FirstLine(lines);
    cand.botY = LastLine(lines);
    return cand;
}

// 1. The measuring strip around the run.
void SetMeasuringStrip(TBarlineCandidate& c) {
    const int u = c.u;
    int aLeft = std::max(c.X - c.b / 2, c.prevEnd), aRight = std::min(c.X + c.W + c.b / 2, c.nextStart);
    if (aRight <= aLeft) {
        const int J = std::max(1, u / 2);
        const int oldLeft = aLeft;
        aLeft = aRight - J;
        aRight = oldLeft + J;
    }
    c.a = ClampedStrip(c.r, aLeft, c.topY - u, aRight, c.botY + u);
    c.HA = c.a.bottom - c.a.top;
}

// 2. A stroke over the full stave height, well right of the stave start.
TStepAnswer FullStaveStroke(TBarlineCandidate& c) {
    const int X = c.X, W = c.W, b = c.b, u = c.u, T = c.T, HA = c.HA;
    if (!(c.L0 + 4 * b < X)) return std::nullopt;
    const int m1 = ColumnStrip(c.r, X - b / 2, X + W + b / 2, c.topY, c.botY).max;
    c.ms = m1;
    const TStripProfile s2 = ColumnStrip(c.r, X - b / 2, X + W + b / 2, c.topY - b, c.botY + b);
    if (!(s2.max >= HA - u - u / 2 && s2.max <= HA + u + u / 2 && m1 >= HA - 3 * u && m1 <= HA - u))
        return std::nullopt;
    const int threshold = c.single ? T + T / 4 : std::max(T + T / 4, s2.mean);
    int sx = 0, sw = 0;
    const int found = c.r.MeasureFullStroke(s2.rect, threshold, s2.max, sx, sw, s2.values);
    if (found == 0) return std::nullopt;
    c.record = {int16_t(sx), int16_t(c.topY - u), int16_t(sx + sw), int16_t(c.botY + u), c.record.kind};
    const TBarlineList* list = c.r.CurrentBarlines();
    if (c.l > 1 && list && std::abs(sx - list->records[c.l - 1].left) < u) return 0;
    return found;
}

// 3. The stroke in the measuring strip, into the record; a lone stave's stroke must be traced
// over four spaces.
TStepAnswer StripStroke(TBarlineCandidate& c) {
    const int u = c.u, S = c.S, T = c.T;
    if (c.a.right - c.a.left >= 2000) return 0;
    const TStripProfile sa = ColumnStrip(c.r, c.a);
    int threshold = 2 * T - T / 4 + (S < T ? u / 2 : 0);
    if (c.high) threshold = std::max(threshold, 2 * S);
    int x = 0, w = 0;
    int found = c.r.MeasureStroke(sa.rect, threshold, sa.max, sa.mean, x, w, sa.values);
    if (found < 0 && !c.single) return 0;
    found = std::max(found, 0);
    c.M = sa.max;
    c.record = {int16_t(x), int16_t(c.topY - u), int16_t(x + w), int16_t(c.a.top + c.M), c.record.kind};
    c.q = x;
    c.qr = x + w;
    if (c.single) {
        int16_t top[2] = {}, bottom[2] = {};
        TShortRect trace = ClampedStrip(c.r, x - u, c.topY - u, x + w + u, c.botY + u);
        const int traced = c.r.RleImage().TraceVerticalStroke(trace, S / 2, top, bottom) ? bottom[1] - top[1] : 0;
        if (traced < 4 * S - S / 2) found = 0;
    }
    c.found = found;
    return std::nullopt;
}

// 4. and 5. The kind, and near the stave start the answer.
TStepAnswer StartKind(TBarlineCandidate& c) {
    const int u = c.u, T = c.T, x = c.q, w = c.qr - c.q;
    if (c.single) {
        if (x - 2 * u < c.L0 && w >= 4 * u) c.kind = 4;
        else if (c.found == 0) return 0;
        else c.kind = c.found;
    } else if (x - 4 * u < c.L0) {
        c.kind = w < std::max(T / 2, 2 * u) ? 2 : 4;
    } else {
        if (c.found == 0) return 0;
        c.kind = c.found;
    }
    if (x - 2 * u < c.L0) return c.M >= T + 2 * c.S ? c.kind : 1;
    return std::nullopt;
}

// 6. and 7. Tall enough, and not just right of the start.
TStepAnswer TallEnough(TBarlineCandidate& c) {
    const int S = c.S, M = c.M;
    if (M < S / 2 + c.T + S) {
        if (c.kind != 2) return 0;
        c.kind = 1;
    }
    if (!(M >= c.HA / 2 - c.HA / 8 && (c.q <= c.L0 + S / 2 || c.q >= c.L0 + 2 * S))) return 0;
    return std::nullopt;
}

// 8. The stroke stops above and below the stave; 9. above 192 dpi it does not run on beyond the
// outer lines. Below that resolution these are the last tests.
TStepAnswer StopsAtStave(TBarlineCandidate& c) {
    const int u = c.u, q = c.q, qr = c.qr, topY = c.topY, botY = c.botY;
    const int e = u < 4 ? 2 : u / 2;
    if (!c.openAbove && !HasEmptyRow(c.r, std::max(0, q - u), qr + e, topY - 8 * u, topY + u)) return 0;
    if (!c.openBelow && !HasEmptyRow(c.r, q - u, qr + e, botY - u, botY + 8 * u)) return 0;
    if (!c.high) return c.kind;
    if (!c.openAbove && !c.openBelow) {
        const TStripProfile above = ColumnStrip(c.r, q, qr, topY - u - c.S, topY);
        const int g1 = above.Height() - above.max;
        const TStripProfile below = ColumnStrip(c.r, q, qr, botY, botY + u + c.S);
        const int g2 = below.Height() - below.max;
        c.ms = below.max;
        if (u >= std::min(g1, g2)) return 0;
    }
    return std::nullopt;
}

// 10. The side strips: their minima beside the stroke, compared with its neighbours' gaps.
TStepAnswer SideStrips(TBarlineCandidate& c) {
    const int u = c.u, S = c.S, T = c.T, q = c.q, qr = c.qr, R1 = c.R1, topY = c.topY, botY = c.botY;
    const int sideTop = c.single ? topY + u : topY - (u + 1) / 2, sideBottom = c.single ? botY - u : botY + (u + 1) / 2;
    const TStripProfile ls = ColumnStrip(c.r, q - 2 * u, q, sideTop, sideBottom);
    const int lMin = ls.min, lMax = ls.max;
    const TStripProfile rs = ColumnStrip(c.r, qr, qr + 2 * u, sideTop, sideBottom);
    const int rMin = rs.min, rMax = rs.max;
    const int diff = std::abs(rMin - lMin);
    // The three rules of free-standing sides: at the stave's end, weak, or too unequal.
    auto freeSides = [&]() -> TStepAnswer {
        if (diff < u) return std::nullopt;
        if (std::abs(qr - R1) < 2 * u)
            return S + T + T / 2 < ColumnStrip(c.r, q - u / 2, qr + u / 2, topY, botY).max ? c.kind : 0;
        if (diff <= u + u / 2) {
            if (std::max(lMax, rMax) < (botY - topY) / 2) c.kind = 1;
        } else if (T - diff / 4 - u < std::max(lMin, rMin)) {
            return 0;
        }
        return std::nullopt;
    };
    if (c.single) {
        if (std::max(lMin, rMin) > T + T / 2) return 0;
        return freeSides();
    }
    const int X = c.X, W = c.W;
    const int K = std::max((6 * T + 3) / 5, (4 * S + 3) / 5), g = u + (u + 1) / 2;
    const int prevGap = c.first ? 0 : X - c.prevEnd, nextGap = c.last ? 0 : c.nextStart - X - W;
    const bool prevClose = !c.first && prevGap < g, nextClose = !c.last && nextGap < g;
    if (lMin > (prevClose ? std::max(T, S) : K) || rMin > (nextClose ? std::max(T, S) : K)) return 0;
    if (prevClose) {
        if (rMin - lMin > 0 && rMin - lMin < S && rMin - lMin >= u) return 0;
    } else if (nextClose) {
        if (lMin - rMin > 0 && lMin - rMin < S && lMin - rMin >= u) return 0;
    } else {
        int p = (T < 1 || T > (S + 1) / 2) ? 2 * u : (T + 3) / 5;
        p = std::max(p, u + u / 2);
        if (diff >= p && std::abs(X - R1) > u && std::abs(X + W - R1) > u) return 0;
        return freeSides();
    }
    return std::nullopt;
}

// 12. The upper and lower halves of the stave show the stroke against its sides (not needed for
// the last run at the stave's end of a system's stave).
bool HalvesHold(TBarlineCandidate& c, TStrokeTests& t) {
    const int u = c.u, T = c.T, q = c.q, qr = c.qr, topY = c.topY, botY = c.botY;
    const int mid = (topY + botY) / 2;
    if (!c.single && c.last && std::abs(c.X + c.W - c.R1) <= u) return true;
    int l1, r1, s1, l2, r2, s2;
    t.Half(q, qr, topY, mid, l1, r1, s1);
    t.Half(q, qr, mid, botY, l2, r2, s2);
    c.ms = s2;
    const bool upperOk = std::abs(l1 - r1) <= u && s1 - std::max(l1, r1) >= 2 * u;
    const bool lowerSides = std::abs(l2 - r2) <= T / 2, lowerStroke = s2 - std::max(l2, r2) > T / 2;
    if (c.single) return upperOk && lowerSides && lowerStroke;
    const int y = (mid + botY) / 2;
    const bool n = std::abs(ColumnStrip(c.r, qr, qr + u, y, botY).min - ColumnStrip(c.r, q - u, q, y, botY).min) > T / 2;
    return upperOk && !((!lowerSides || !lowerStroke) && n);
}

int Candidate(CBarlineFinder& r, int k, int l, int b, TBarlineRecord& record, bool c, bool d, bool single) {
    TBarlineCandidate cand = CandidateOf(r, k, l, b, record, c, d, single);
    TStrokeTests t{r, cand.u, cand.S, cand.T, cand.topY, cand.botY};
    SetMeasuringStrip(cand);
    for (TStepAnswer (*step)(TBarlineCandidate&) : {FullStaveStroke, StripStroke, StartKind, TallEnough, StopsAtStave,
                                                     SideStrips})
        if (const TStepAnswer answer = step(cand)) return *answer;
    // 11. Balance of the upper and lower sides.
    if (!t.SideBalance(cand.q, cand.qr, single)) return 0;
    if (!HalvesHold(cand, t)) return 0;
    // 13. Quarters.
    return t.Quarters(cand.q, cand.qr, cand.ms < 0 ? cand.M : cand.ms) ? cand.kind : 0;
}

}  // namespace

int CBarlineFinder::TestBarlineCandidate(int k, int l, int tolerance, TBarlineRecord& record, bool openAbove,
                                          bool openBelow) {
    return Candidate(*this, k, l, tolerance, record, openAbove, openBelow, false);
}

int CBarlineFinder::TestSingleStaveBarline(int k, int l, int tolerance, TBarlineRecord& record) {
    return Candidate(*this, k, l, tolerance, record, false, false, true);
}
