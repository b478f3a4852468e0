#include <algorithm>
#include <cstdlib>

#include "recognition/barlines/BarlineStrips.h"

namespace {

int PlacementSlopeOffset(int slope, int dy) { return slope == 0 ? 0 : (dy + std::abs(slope >> 1)) / slope; }

int PlacementEndOffset(const TStaveRecord& s, int x) {
    const int span = s.rightX - s.leftX;
    if (span == 0) return 0;
    return int((int64_t(s.leftOffset) * std::max(0, s.rightX - x) + int64_t(s.rightOffset) * std::max(0, x - s.leftX)) /
               span);
}

}  // namespace

int CPageRecognizer::PlaceSystemBarline(int i, int a, int e, int y0, int m) {
    TStaveTable& table = *m_staves;
    TBarlineList& system = m_barlineStage.gaps->lists[a];
    const TBarlineRecord& sr = system.records[i];
    const int x = sr.left, xr = sr.right, u = m_page.smallUnit, width = m_page.geometry.width;
    const bool high = m_page.HighResolution();
    const bool hasNext = i + 1 < system.Count() && i + 1 < kBarlineListRecords;
    const int mode = table.records[a].placementMode;
    const int n = e - a;
    int corrections[kMaxStaves] = {};
    bool corrected[kMaxStaves] = {};
    int dPrev = 0;
    int c = std::max<int>(m_barlineStage.barlines->lists[a].Count(), 1);
    if (c >= kBarlineListRecords - 1) return 0;

    // 1. to 4. The stroke in every stave, searched around its predicted position.
    for (int s = a; s < e; ++s) {
        SetBarlineStave(s);
        TStaveRecord& st = table.records[s];
        TBarlineList& list = m_barlineStage.barlines->lists[s];
        c = std::clamp<int>(list.Count(), 1, kBarlineListRecords - 2);
        const int S = int16_t(st.spacing), T = st.lineThickness;
        if (m == 0) st.gapFlags |= 2;
        const TStaffLineSample lines = StaffLinesAt(*this, x);
        int topY = FirstLine(lines), botY = LastLine(lines);
        int p;
        if (x - st.leftX < S) p = st.leftX;
        else if (mode == 1) p = x - PlacementSlopeOffset(st.topLineDrift, topY - y0);
        else p = x + PlacementEndOffset(st, x);
        int left = std::max(0, std::min(x, dPrev + p - S / 2));
        int right = std::min(width, xr + std::max(0, dPrev + S / 2 + p - x));
        if (hasNext && system.records[i + 1].left < right) {
            const int shift = (right - system.records[i + 1].left + 1) / 2;
            left -= shift;
            right -= shift;
        } else if (i > 1 && system.records[i - 1].right > left) {
            const int newLeft = left + (system.records[i - 1].right - left + 1) / 2;
            right += (system.records[i - 1].right - newLeft + 1) / 2;
            left = newLeft;
        }
        if (lines.lineCount <= 3) topY -= S, botY += S;
        const TStripProfile strip = ColumnStrip(*this, left, right, topY - u, botY + u);
        const int M = strip.max;
        const int threshold = M > (high ? 2 * S + S / 2 : 2 * S - S / 2) ? M - M / 16 - u : S + S / 2;
        int sx = 0, sw = 0;
        int kind = MeasureSystemStroke(strip.rect, threshold, sx, sw, strip.values);
        TBarlineRecord& record = list.records[c];
        if (kind == 0 || (kind == 4 && M < 4 * S - S / 2) || (c >= 2 && std::abs(sx - list.records[c - 1].left) < u / 2)) {
            record.kind = int16_t(kind);
            continue;
        }
        if (sx < st.leftX - u) {
            sx = st.leftX;
            sw = std::max<int>(u, 3);
            kind = 2;
        }
        record = {int16_t(sx), strip.rect.top, int16_t(sx + sw), strip.rect.bottom, int16_t(kind)};
        if (sx - st.leftX >= S && st.rightX - (sx + sw) >= S && !(st.barFlags & 12) &&
            (i <= 1 || x - system.records[i - 1].right >= 2 * u) && (!hasNext || system.records[i + 1].left - xr >= 2 * u)) {
            const TShortRect rect{record.left, record.top, record.right, record.bottom};
            const int answer = TestPlacedBarline(st, rect, T / 8 + S);
            if (answer <= 0) {
                record.kind = 0;
                continue;
            }
            record.kind = int16_t(record.kind | answer);
        }
        if (record.kind != 0 && sx < st.leftX + 2 * u) record.kind = kBarlineStart;
        corrections[s] = dPrev = sx - p;
        corrected[s] = true;
    }
    auto clearMarks = [&] {
        for (int s = a; s < e; ++s)
            m_barlineStage.barlines->lists[s].Word(3) = m_barlineStage.barlines->lists[s].Word(4) = 0;
    };

    // 5. The strokes must agree with their predicted positions.
    int sum = 0, lastWithStroke = e - 1;
    for (int s = a + 1; s < e; ++s) {
        if (corrected[s]) sum += corrections[s];
        if (m_barlineStage.barlines->lists[s].records[c].left != 0) lastWithStroke = s;
    }
    const int S = int16_t(table.records[lastWithStroke].spacing);
    const int mean = sum / n;
    const TBarlineRecord& firstRecord = m_barlineStage.barlines->lists[a].records[c];
    int worst = 0;
    for (int s = a + 1; s < e; ++s) {
        const TStaveRecord& st = table.records[s];
        const TBarlineRecord& r = m_barlineStage.barlines->lists[s].records[c];
        if (r.left == 0) continue;
        const int v = mode == 1 ? PlacementSlopeOffset(st.topLineDrift, r.top - firstRecord.top) : -PlacementEndOffset(st, r.left);
        const int d = (corrected[s] ? corrections[s] : 0) - mean;
        worst = std::max(worst, std::abs(r.left + v - firstRecord.left - d));
    }
    if (worst >= S / 2 + S / 4) {
        clearMarks();
        return 0;
    }

    // 6. Votes over the staves: does the stroke link the staves, and is it strong.
    int link = n / 4, strength = n / 4;
    bool all = true;
    for (int s = a; s < e; ++s) {
        SetBarlineStave(s);
        TStaveRecord& st = table.records[s];
        TBarlineList& list = m_barlineStage.barlines->lists[s];
        const TBarlineRecord& r = list.records[c];
        if (r.kind == 0) continue;
        const int L = r.left, Rr = r.right, Tp = r.top, B = r.bottom, Ss = int16_t(st.spacing), T = st.lineThickness;
        const bool far = L - st.leftX > 2 * Ss;
        // The stroke's columns are counted once in the bands between the rows its tests measure.
        const TColumnBands bands = far || (st.barFlags & 0x10)
                                       ? TColumnBands(*this, L - Ss / 2, Rr + Ss / 2,
                                                      {Tp - u - Ss, Tp - Ss, Tp - u, Tp, B, B + u, B + Ss, B + u + Ss})
                                       : TColumnBands(*this, 0, 0, {});
        auto column = [&](int y1, int y2) { return bands.Strip(L - Ss / 2, Rr + Ss / 2, y1, y2); };
        auto accepts = [&](const TStripProfile& p) { return ClassifyFullStroke(p.rect, T + T / 4, p.max, p.values) != 0; };
        if (st.barFlags & 0x10) {
            link = n / 2 + n / 4;
            const TStripProfile p = column(Tp, B);
            if (p.max > (B - Tp) - 2 * u && !accepts(p)) --link;
        }
        const bool beforeEnd = list.Count() >= c + 2 || st.rightX >= L + 4 * Ss;
        const bool afterPrevious = c < 3 || L > list.records[c - 1].right + u;
        if (far) {
            const TStripProfile up = column(Tp - Ss, B);
            if (up.max <= up.Height() - u - u / 2 || (!accepts(up) && beforeEnd && afterPrevious)) list.Word(3) = 1;
            const TStripProfile down = column(Tp, B + Ss);
            if (down.max <= down.Height() - u - u / 2 || (!accepts(down) && beforeEnd && afterPrevious)) list.Word(4) = 1;

            const bool g8 = st.gapFlags & 8, g4 = st.gapFlags & 4;
            auto empty = [&](int y1, int y2) { return column(y1, y2).max < u; };
            auto position = [&](const TStripProfile& p) {
                return accepts(p) || (list.Count() < c + 2 && st.rightX < L + 4 * Ss) ||
                       (c > 2 && L <= list.records[c - 1].right + u);
            };
            auto runsOn = [&](int y1, int y2, int height) {
                const TStripProfile p = column(y1, y2);
                return p.max > height - u - u / 2 && position(p);
            };
            bool settled = false;
            if (g8 && g4) {
                const TStripProfile p = column(Tp - u - Ss, B + u + Ss);
                settled = p.max > p.Height() - u && accepts(p);
            }
            if (!settled && !g8 && empty(Tp - u - Ss, Tp - u))
                settled = g4 ? runsOn(Tp, B + Ss, B + Ss - Tp) : empty(B + u, B + u + Ss) && runsOn(Tp - u, B + u, B - Tp);
            if (!settled && !g4 && empty(B + u, B + u + Ss))
                settled = g8 ? runsOn(Tp - Ss, B, B - Tp + Ss) : empty(Tp - u - Ss, Tp - u) && runsOn(Tp - u, B + u, B - Tp);
            if (!settled) {
                const TShortRect rect{int16_t(L), int16_t(Tp), int16_t(Rr), int16_t(B)};
                bool ends = g8 || TestStrokeUpperEnd(rect);
                if (g4) {
                    if (!ends) --link;
                } else if (ends) {
                    ends = TestStrokeLowerEnd(rect);
                    if (!ends) --link;
                } else {
                    --link;
                }
                if (!ends) all = false;
            }
        }
        if (high) {
            const int lineCount = std::clamp(st.samples[0].lineCount, 0, 12);
            if (bands.Strip(L - u, Rr + u, Tp, B).max <= (T + 2 * Ss) * lineCount / 5) --strength;
        }
    }

    // 7. Commit the barline into every stave, or leave it. A stroke found in fewer than half of the
    // staves is no system barline (stems and ledger notes reach into single gaps); a stave whose
    // stroke was refused gets an empty record, which the dot pass packs away.
    int accepted = 0;
    for (int s = a; s < e; ++s) accepted += corrected[s];
    const bool commit = !((!all && link < 0) || strength < 0) && 2 * accepted >= n;
    if (commit) {
        for (int s = a; s < e; ++s) {
            TBarlineList& list = m_barlineStage.barlines->lists[s];
            if (!corrected[s]) list.records[c].kind = 0;
            list.Count() = int16_t(std::max<int>(list.Count(), 1) + 1);
            list.Word(1) = int16_t(list.Word(1) + list.Word(3));
            list.Word(2) = int16_t(list.Word(2) + list.Word(4));
        }
    }
    clearMarks();
    return commit ? 1 : 0;
}

int CPageRecognizer::TestStrokeSides(TStaveRecord& R, const TShortRect& k, int b) {
    const int u = m_page.smallUnit, T = R.lineThickness, S = int16_t(R.spacing);
    const int lm = ColumnStrip(*this, k.left - 2 * u, k.left, k.top + u, k.bottom - u).min;
    const int rm = ColumnStrip(*this, k.right, k.right + 2 * u, k.top + u, k.bottom - u).min;
    const int larger = std::max(lm, rm), diff = std::abs(lm - rm);
    if (larger > T) {
        if (larger < T + (T + 1) / 2) return -2;
        if (diff < u) return -1;
    }
    if (diff >= u) {
        if (std::abs(k.right - R.rightX) < 2 * u)
            return ColumnStrip(*this, k.left - u / 2, k.right + u / 2, k.top, k.bottom).max > T + T / 2 + b ? 1 : 0;
        if (diff > u + u / 2 && T - diff / 4 - u < larger) return 0;
    }
    const int mid = (k.top + k.bottom) / 2;
    TStrokeTests t{*this, u, S, T, k.top, k.bottom};
    int l = 0, r = 0, stroke = 0;
    t.Half(k.left, k.right, k.top, mid, l, r, stroke);
    if (std::abs(l - r) > 3 * u) return 0;
    if (std::abs(l - r) > 2 * u &&
        std::abs(ColumnStrip(*this, k.left - u / 2, k.right + u / 2, k.top - 2 * u, k.bottom + 2 * u).max - 4 * S) > u)
        return 0;
    if (stroke - std::max(l, r) < 2 * u) return 0;
    t.Half(k.left, k.right, mid, k.bottom, l, r, stroke);
    if (std::abs(l - r) > T / 2) return 0;
    return stroke - std::max(l, r) > T / 2 ? 1 : 0;
}

int CPageRecognizer::TestPlacedBarline(TStaveRecord& R, const TShortRect& k, int b) {
    const int u = m_page.smallUnit, S = int16_t(R.spacing), e = u <= 3 ? 2 : u / 2;
    if (!HasEmptyRow(*this, k.left - u, k.right + e, k.top - 8 * u, k.top + u) ||
        !HasEmptyRow(*this, k.left - u, k.right + e, k.bottom - u, k.bottom + 8 * u))
        return -1;
    if (!m_page.HighResolution()) return 1;
    const TStripProfile above = ColumnStrip(*this, k.left, k.right, k.top - u - S, k.top);
    const int g1 = above.Height() - above.max;
    const TStripProfile below = ColumnStrip(*this, k.left, k.right, k.bottom, k.bottom + u + S);
    const int g2 = below.Height() - below.max, ms = below.max;
    if (u >= std::min(g1, g2)) return 0;
    const int sides = TestStrokeSides(R, k, b);
    if (sides == -1 || sides == 0) return 0;
    const TStaffLineSample lines = StaffLinesAt(*this, k.left);
    TStrokeTests t{*this, u, S, R.lineThickness, FirstLine(lines), LastLine(lines)};
    if (!t.SideBalance(k.left, k.right, false) || !t.Quarters(k.left, k.right, ms)) return 0;
    return sides;
}

namespace {

// The upper (down = false) or lower end of a placed stroke against the current stave.
int StrokeEnd(CPageRecognizer& r, const TShortRect& k, bool down) {
    const TStaveRecord& st = r.StaveTable()->Current();
    const int u = r.SmallUnit(), S = int16_t(st.spacing);
    const int left = k.left, right = k.right, top = k.top, bottom = k.bottom;
    auto column = [&](int y1, int y2) { return ColumnStrip(r, left - u, right + u, y1, y2); };
    if (!r.Page().HighResolution()) {
        const bool rowFull = down ? !HasEmptyRow(r, left - S, right + S, bottom + u, bottom + 2 * u)
                                  : !HasEmptyRow(r, left - S, right + S, top - 2 * u, top);
        const TStripProfile p = down ? column(bottom + u, bottom + 2 * S + u) : column(top - 2 * S - u, top - u);
        return rowFull && p.max > p.Height() / 4 ? 0 : 1;
    }
    auto filled = [&](int y1, int y2) {
        const TStripProfile p = column(y1, y2);
        return p.max > p.Height() / 2;
    };
    auto final = [&](int y1, int y2) {
        const TStripProfile p = column(y1, y2);
        return p.max >= p.Height() - p.Height() / 16 ? 1 : 0;
    };
    if (down) {
        if (filled(bottom, bottom + S) && filled(bottom + u, bottom + 2 * S + u) && filled(bottom + u, bottom + 4 * S + u))
            return final(top - 4 * S, bottom + u);
        if (!(st.gapFlags & 8)) return 1;
    } else {
        if (filled(top - S, top) && filled(top - 2 * S - u, top - u) && filled(top - 4 * S - u, top - u) &&
            !HasEmptyRow(r, left - S, right + S, top - 2 * u, top + 2 * u))
            return final(top - u, bottom + 4 * S);
        if (!(st.gapFlags & 4)) return 1;
    }
    const TStripProfile inner = down ? ColumnStrip(r, left - 2 * u, right + u, top - 3 * S, bottom - S)
                                     : column(top + S, bottom + 3 * S);
    const int h = inner.Height();
    if (inner.max >= h - (h + 4) / 8 - (h + 2) / 4) return 1;
    const int centre = (left + right) / 2;
    const int lm = ColumnStrip(r, left - 2 * u, centre, top - S / 2, bottom + S / 2).min;
    const int rm = ColumnStrip(r, centre, right + 2 * u, top - S / 2, bottom + S / 2).min;
    if (std::abs(lm - rm) > 4 * u) return 0;
    return down ? final(top - 4 * S, bottom + u) : final(top - u, bottom + 4 * S);
}

}  // namespace

int CPageRecognizer::TestStrokeUpperEnd(const TShortRect& stroke) { return StrokeEnd(*this, stroke, false); }

int CPageRecognizer::TestStrokeLowerEnd(const TShortRect& stroke) { return StrokeEnd(*this, stroke, true); }
