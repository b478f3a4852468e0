#include <algorithm>
#include <cstdlib>

#include "recognition/barlines/BarlineStrips.h"

namespace {

int Candidate(CPageRecognizer& r, int k, int l, int b, TBarlineRecord& record, bool c, bool d, bool single) {
    TStaveTable& table = *r.StaveTable();
    const TStaveRecord& stave = table.Current();
    const int16_t* runs = r.BarlineRuns();
    const int u = r.SmallUnit(), S = int16_t(stave.spacing), T = stave.lineThickness;
    const int L0 = stave.leftX, R1 = stave.rightX, Wd = r.Geometry().width;
    const bool high = r.Page().HighResolution();
    const int X = runs[k], W = runs[k + 1];
    const bool first = k <= 2, last = k >= runs[0];
    const int prevEnd = first ? -32768 : runs[k - 2] + runs[k - 1];
    const int nextStart = last ? Wd : runs[k + 2];
    const TStaffLineSample lines = StaffLinesAt(r, X);
    const int topY = FirstLine(lines), botY = LastLine(lines);
    TStrokeTests t{r, u, S, T, topY, botY};
    TBarlineList* list = r.CurrentBarlines();

    // 1. The measuring strip around the run.
    int aLeft = std::max(X - b / 2, prevEnd), aRight = std::min(X + W + b / 2, nextStart);
    if (aRight <= aLeft) {
        const int J = std::max(1, u / 2);
        const int oldLeft = aLeft;
        aLeft = aRight - J;
        aRight = oldLeft + J;
    }
    const TShortRect a = ClampedStrip(r, aLeft, topY - u, aRight, botY + u);
    const int HA = a.bottom - a.top;
    int ms = -1;

    // 2. A stroke over the full stave height, well right of the stave start.
    if (L0 + 4 * b < X) {
        const int m1 = ColumnStrip(r, X - b / 2, X + W + b / 2, topY, botY).max;
        ms = m1;
        const TStripProfile s2 = ColumnStrip(r, X - b / 2, X + W + b / 2, topY - b, botY + b);
        if (s2.max >= HA - u - u / 2 && s2.max <= HA + u + u / 2 && m1 >= HA - 3 * u && m1 <= HA - u) {
            const int threshold = single ? T + T / 4 : std::max(T + T / 4, s2.mean);
            int sx = 0, sw = 0;
            const int found = r.MeasureFullStroke(s2.rect, threshold, s2.max, sx, sw, s2.values);
            if (found != 0) {
                record = {int16_t(sx), int16_t(topY - u), int16_t(sx + sw), int16_t(botY + u), record.kind};
                if (l > 1 && list && std::abs(sx - list->records[l - 1].left) < u) return 0;
                return found;
            }
        }
    }

    // 3. The stroke in the measuring strip.
    if (a.right - a.left >= 2000) return 0;
    const TStripProfile sa = ColumnStrip(r, a);
    int threshold = 2 * T - T / 4 + (S < T ? u / 2 : 0);
    if (high) threshold = std::max(threshold, 2 * S);
    int x = 0, w = 0;
    int found = r.MeasureStroke(sa.rect, threshold, sa.max, sa.mean, x, w, sa.values);
    if (found < 0 && !single) return 0;
    found = std::max(found, 0);
    const int M = sa.max;
    record = {int16_t(x), int16_t(topY - u), int16_t(x + w), int16_t(a.top + M), record.kind};
    const int q = x, qr = x + w;
    if (single) {
        int16_t top[2] = {}, bottom[2] = {};
        TShortRect trace = ClampedStrip(r, x - u, topY - u, x + w + u, botY + u);
        const int traced = r.RleImage().TraceVerticalStroke(trace, S / 2, top, bottom) ? bottom[1] - top[1] : 0;
        if (traced < 4 * S - S / 2) found = 0;
    }

    // 4. and 5. Near the stave start.
    int kind;
    if (single) {
        if (x - 2 * u < L0 && w >= 4 * u) kind = 4;
        else if (found == 0) return 0;
        else kind = found;
    } else if (x - 4 * u < L0) {
        kind = w < std::max(T / 2, 2 * u) ? 2 : 4;
    } else {
        if (found == 0) return 0;
        kind = found;
    }
    if (x - 2 * u < L0) return M >= T + 2 * S ? kind : 1;

    // 6. and 7. Tall enough, and not just right of the start.
    if (M < S / 2 + T + S) {
        if (kind != 2) return 0;
        kind = 1;
    }
    if (!(M >= HA / 2 - HA / 8 && (x <= L0 + S / 2 || x >= L0 + 2 * S))) return 0;

    // 8. The stroke stops above and below the stave.
    const int e = u < 4 ? 2 : u / 2;
    if (!c && !HasEmptyRow(r, std::max(0, q - u), qr + e, topY - 8 * u, topY + u)) return 0;
    if (!d && !HasEmptyRow(r, q - u, qr + e, botY - u, botY + 8 * u)) return 0;
    if (!high) return kind;

    // 9. Above 192 dpi: no run on beyond the outer lines.
    if (!c && !d) {
        const TStripProfile above = ColumnStrip(r, q, qr, topY - u - S, topY);
        const int g1 = above.Height() - above.max;
        const TStripProfile below = ColumnStrip(r, q, qr, botY, botY + u + S);
        const int g2 = below.Height() - below.max;
        ms = below.max;
        if (u >= std::min(g1, g2)) return 0;
    }

    // 10. The side strips.
    const int sideTop = single ? topY + u : topY - (u + 1) / 2, sideBottom = single ? botY - u : botY + (u + 1) / 2;
    const TStripProfile ls = ColumnStrip(r, q - 2 * u, q, sideTop, sideBottom);
    const int lMin = ls.min, lMax = ls.max;
    const TStripProfile rs = ColumnStrip(r, qr, qr + 2 * u, sideTop, sideBottom);
    const int rMin = rs.min, rMax = rs.max;
    const int diff = std::abs(rMin - lMin);
    // The three rules of free-standing sides: at the stave's end, weak, or too unequal.
    auto freeSides = [&](int& result) {
        if (diff < u) return true;
        if (std::abs(qr - R1) < 2 * u) {
            result = S + T + T / 2 < ColumnStrip(r, q - u / 2, qr + u / 2, topY, botY).max ? kind : 0;
            return false;
        }
        if (diff <= u + u / 2) {
            if (std::max(lMax, rMax) < (botY - topY) / 2) kind = 1;
        } else if (T - diff / 4 - u < std::max(lMin, rMin)) {
            result = 0;
            return false;
        }
        return true;
    };
    int result = 0;
    if (single) {
        if (std::max(lMin, rMin) > T + T / 2) return 0;
        if (!freeSides(result)) return result;
    } else {
        const int K = std::max((6 * T + 3) / 5, (4 * S + 3) / 5), g = u + (u + 1) / 2;
        const int prevGap = first ? 0 : X - prevEnd, nextGap = last ? 0 : nextStart - X - W;
        const bool prevClose = !first && prevGap < g, nextClose = !last && nextGap < g;
        if (lMin > (prevClose ? std::max(T, S) : K) || rMin > (nextClose ? std::max(T, S) : K)) return 0;
        if (prevClose) {
            if (rMin - lMin > 0 && rMin - lMin < S && rMin - lMin >= u) return 0;
        } else if (nextClose) {
            if (lMin - rMin > 0 && lMin - rMin < S && lMin - rMin >= u) return 0;
        } else {
            int p = (T < 1 || T > (S + 1) / 2) ? 2 * u : (T + 3) / 5;
            p = std::max(p, u + u / 2);
            if (diff >= p && std::abs(X - R1) > u && std::abs(X + W - R1) > u) return 0;
            if (!freeSides(result)) return result;
        }
    }

    // 11. Balance of the upper and lower sides.
    if (!t.SideBalance(q, qr, single)) return 0;

    // 12. Halves.
    const int mid = (topY + botY) / 2;
    if (single || !(last && std::abs(X + W - R1) <= u)) {
        int l1, r1, s1, l2, r2, s2;
        t.Half(q, qr, topY, mid, l1, r1, s1);
        t.Half(q, qr, mid, botY, l2, r2, s2);
        ms = s2;
        const bool upperOk = std::abs(l1 - r1) <= u && s1 - std::max(l1, r1) >= 2 * u;
        const bool lowerSides = std::abs(l2 - r2) <= T / 2, lowerStroke = s2 - std::max(l2, r2) > T / 2;
        if (single) {
            if (!(upperOk && lowerSides && lowerStroke)) return 0;
        } else {
            const int y = (mid + botY) / 2;
            const bool n = std::abs(ColumnStrip(r, qr, qr + u, y, botY).min - ColumnStrip(r, q - u, q, y, botY).min) > T / 2;
            if (!upperOk || ((!lowerSides || !lowerStroke) && n)) return 0;
        }
    }

    // 13. Quarters.
    return t.Quarters(q, qr, ms < 0 ? M : ms) ? kind : 0;
}

}  // namespace

int CPageRecognizer::TestBarlineCandidate(int k, int l, int tolerance, TBarlineRecord& record, bool openAbove,
                                          bool openBelow) {
    return Candidate(*this, k, l, tolerance, record, openAbove, openBelow, false);
}

int CPageRecognizer::TestSingleStaveBarline(int k, int l, int tolerance, TBarlineRecord& record) {
    return Candidate(*this, k, l, tolerance, record, false, false, true);
}
