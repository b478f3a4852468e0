/*
 * Carries one merged system barline into the barline lists of the system's staves.
 * PlaceSystemBarline takes one TSystemPlacement through fixed steps: FindStaveStrokes looks for
 * the stroke in the staves and writes it to a slot past the counted records, StrokesAgree compares
 * the columns found, VoteOnStrokes gathers objections, and CommitPlacement counts the slot in.
 * Until then the lists' counts are unchanged, so the next barline reuses the slot of a refused
 * one. The other tests judge a single stroke by its sides, its ends and the paper beyond them;
 * some of them read the table's current stave, which must be set first.
 */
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

// One system barline placed over the staves first … end - 1 of a bar-connected group: the gap
// list's record `index` gives its columns, `slot` is the record of the staves' barline lists that
// receives it.
struct TSystemPlacement {
    int index = 0;
    int first = 0;
    int end = 0;
    int referenceY = 0;
    int searchMode = 0;  // 0 marks every stave's gap flags
    int staveMode = 0;   // the first stave's placement mode: 1 follows the top line's drift
    int slot = 0;
    int corrections[kMaxStaves] = {};  // the stroke's x minus its predicted x, per stave
    bool corrected[kMaxStaves] = {};   // a stroke was found in the stave
    int Count() const { return end - first; }
};

// The staves' votes on a placed barline: it is refused when the strength falls below 0, or the
// link does while a stroke's ends did not hold.
struct TPlacementVotes {
    int link = 0;
    int strength = 0;
    bool allEnds = true;
};

// 1. to 4. The stroke in every stave, searched around its predicted position. The slot becomes
// the last stave's.
void FindStaveStrokes(CBarlineFinder& r, TSystemPlacement& p) {
    TStaveTable& table = *r.StaveTable();
    const TBarlineList& system = r.GapSegments()->lists[p.first];
    const int i = p.index;
    const TBarlineRecord& sr = system.records[i];
    const int x = sr.left, xr = sr.right, u = r.SmallUnit(), width = r.Geometry().width;
    const bool high = r.Page().HighResolution();
    const bool hasNext = i + 1 < system.Count() && i + 1 < kBarlineListRecords;
    // Holds the last correction found, also across staves without a stroke, so that the search
    // follows a lean that grows from stave to stave.
    int dPrev = 0;
    for (int s = p.first; s < p.end; ++s) {
        r.SetBarlineStave(s);
        TStaveRecord& st = table.records[s];
        TBarlineList& list = r.Barlines()->lists[s];
        const int c = p.slot = std::clamp<int>(list.Count(), 1, kBarlineListRecords - 2);
        const int S = int16_t(st.spacing), T = st.lineThickness;
        if (p.searchMode == 0) st.gapFlags |= 2;
        const TStaffLineSample lines = StaffLinesAt(r, x);
        int topY = FirstLine(lines), botY = LastLine(lines);
        int predicted;
        // Reverses the mapping made when the segments were merged: a segment at 520 with an offset
        // of 20 was stored at 500, so it is expected at 500 + 20 again. Mode 1 turns its sign
        // round in the same way. A barline less than a space from the stave's left end is expected
        // exactly there.
        if (x - st.leftX < S) predicted = st.leftX;
        else if (p.staveMode == 1) predicted = x - PlacementSlopeOffset(st.topLineDrift, topY - p.referenceY);
        else predicted = x + PlacementEndOffset(st, x);
        // The window takes in the merged barline's own columns as well as the expected place: with
        // x 500, xr 504, S 20, predicted 506 and dPrev 2 it runs from 498 to 522.
        int left = std::max(0, std::min(x, dPrev + predicted - S / 2));
        int right = std::min(width, xr + std::max(0, dPrev + S / 2 + predicted - x));
        if (hasNext && system.records[i + 1].left < right) {
            // The window gives way by half of its overlap with the neighbour: if the next barline
            // starts at 512, a window from 498 to 522 moves to 493 to 517.
            const int shift = (right - system.records[i + 1].left + 1) / 2;
            left -= shift;
            right -= shift;
        } else if (i > 1 && system.records[i - 1].right > left) {
            const int newLeft = left + (system.records[i - 1].right - left + 1) / 2;
            right += (system.records[i - 1].right - newLeft + 1) / 2;
            left = newLeft;
        }
        if (lines.lineCount <= 3) topY -= S, botY += S;
        const TStripProfile strip = ColumnStrip(r, left, right, topY - u, botY + u);
        const int M = strip.max;
        // A tall peak sets its own threshold: with S 20, u 4 and a peak of 80 it is 80 - 5 - 4 =
        // 71. For lower peaks it stays at 30.
        const int threshold = M > (high ? 2 * S + S / 2 : 2 * S - S / 2) ? M - M / 16 - u : S + S / 2;
        int sx = 0, sw = 0;
        int kind = r.MeasureSystemStroke(strip.rect, threshold, sx, sw, strip.values);
        TBarlineRecord& record = list.records[c];
        // A stroke within u / 2 of the stave's previous record is the same stroke met again.
        // corrected stays false on this path, so a commit empties the slot.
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
        // The extra test is kept for strokes at least a space from both stave ends and 2 * u clear
        // of the neighbouring barlines, in staves without bar flag 4 or 8. Closer in, other
        // strokes would fall into the strips it measures.
        if (sx - st.leftX >= S && st.rightX - (sx + sw) >= S && !(st.barFlags & 12) &&
            (i <= 1 || x - system.records[i - 1].right >= 2 * u) && (!hasNext || system.records[i + 1].left - xr >= 2 * u)) {
            const TShortRect rect{record.left, record.top, record.right, record.bottom};
            const int answer = r.TestPlacedBarline(st, rect, T / 8 + S);
            if (answer <= 0) {
                record.kind = 0;
                continue;
            }
            record.kind = int16_t(record.kind | answer);
        }
        if (record.kind != 0 && sx < st.leftX + 2 * u) record.kind = kBarlineStart;
        p.corrections[s] = dPrev = sx - predicted;
        p.corrected[s] = true;
    }
}

// 5. The strokes must agree with their predicted positions: each stave's offset from the first
// stave's stroke, less the mean correction, stays under three quarters of a space.
bool StrokesAgree(CBarlineFinder& r, const TSystemPlacement& p) {
    const TStaveTable& table = *r.StaveTable();
    const TBarlineTable& barlines = *r.Barlines();
    const int c = p.slot;
    int sum = 0, lastWithStroke = p.end - 1;
    for (int s = p.first + 1; s < p.end; ++s) {
        if (p.corrected[s]) sum += p.corrections[s];
        if (barlines.lists[s].records[c].left != 0) lastWithStroke = s;
    }
    const int S = int16_t(table.records[lastWithStroke].spacing);
    const int mean = sum / p.Count();
    const TBarlineRecord& firstRecord = barlines.lists[p.first].records[c];
    int worst = 0;
    for (int s = p.first + 1; s < p.end; ++s) {
        const TStaveRecord& st = table.records[s];
        const TBarlineRecord& rec = barlines.lists[s].records[c];
        if (rec.left == 0) continue;
        // v carries the stroke back to its column on the first stave, the reverse of the
        // prediction.
        const int v = p.staveMode == 1 ? PlacementSlopeOffset(st.topLineDrift, rec.top - firstRecord.top)
                                       : -PlacementEndOffset(st, rec.left);
        const int d = (p.corrected[s] ? p.corrections[s] : 0) - mean;
        worst = std::max(worst, std::abs(rec.left + v - firstRecord.left - d));
    }
    // With S 20 a deviation of 14 passes and 15 fails.
    return worst < S / 2 + S / 4;
}

// 6. Votes over the staves: does the stroke link the staves, and is it strong. Marks the lists
// whose stroke does not run on above (word 3) or below (word 4) its stave.
TPlacementVotes VoteOnStrokes(CBarlineFinder& r, const TSystemPlacement& p) {
    TStaveTable& table = *r.StaveTable();
    const int n = p.Count(), c = p.slot, u = r.SmallUnit();
    const bool high = r.Page().HighResolution();
    // Both votes begin with an allowance of a quarter of the staves: with 8 staves two objections
    // are borne, and a third takes the vote below 0.
    TPlacementVotes votes{n / 4, n / 4, true};
    int& link = votes.link;
    for (int s = p.first; s < p.end; ++s) {
        r.SetBarlineStave(s);
        TStaveRecord& st = table.records[s];
        TBarlineList& list = r.Barlines()->lists[s];
        const TBarlineRecord& rec = list.records[c];
        if (rec.kind == 0) continue;
        const int L = rec.left, Rr = rec.right, Tp = rec.top, B = rec.bottom, Ss = int16_t(st.spacing), T = st.lineThickness;
        const bool far = L - st.leftX > 2 * Ss;
        // The stroke's columns are counted once in the bands between the rows its tests measure.
        const TColumnBands bands = far || (st.barFlags & 0x10)
                                       ? TColumnBands(r, L - Ss / 2, Rr + Ss / 2,
                                                      {Tp - u - Ss, Tp - Ss, Tp - u, Tp, B, B + u, B + Ss, B + u + Ss})
                                       : TColumnBands(r, 0, 0, {});
        auto column = [&](int y1, int y2) { return bands.Strip(L - Ss / 2, Rr + Ss / 2, y1, y2); };
        auto accepts = [&](const TStripProfile& prof) {
            return r.ClassifyFullStroke(prof.rect, T + T / 4, prof.max, prof.values) != 0;
        };
        if (st.barFlags & 0x10) {
            link = n / 2 + n / 4;
            const TStripProfile prof = column(Tp, B);
            if (prof.max > (B - Tp) - 2 * u && !accepts(prof)) --link;
        }
        const bool beforeEnd = list.Count() >= c + 2 || st.rightX >= L + 4 * Ss;
        const bool afterPrevious = c < 3 || L > list.records[c - 1].right + u;
        if (far) {
            const TStripProfile up = column(Tp - Ss, B);
            // To run on above, the longest column may miss fewer than u + u / 2 rows of the
            // extended strip: of 100 rows with u 4 it must fill 95. A refusal by
            // ClassifyFullStroke counts only when no other stroke or stave end is close.
            if (up.max <= up.Height() - u - u / 2 || (!accepts(up) && beforeEnd && afterPrevious)) list.Word(3) = 1;
            const TStripProfile down = column(Tp, B + Ss);
            if (down.max <= down.Height() - u - u / 2 || (!accepts(down) && beforeEnd && afterPrevious)) list.Word(4) = 1;

            const bool g8 = st.gapFlags & 8, g4 = st.gapFlags & 4;
            auto empty = [&](int y1, int y2) { return column(y1, y2).max < u; };
            auto position = [&](const TStripProfile& prof) {
                return accepts(prof) || (list.Count() < c + 2 && st.rightX < L + 4 * Ss) ||
                       (c > 2 && L <= list.records[c - 1].right + u);
            };
            auto runsOn = [&](int y1, int y2, int height) {
                const TStripProfile prof = column(y1, y2);
                return prof.max > height - u - u / 2 && position(prof);
            };
            // Clear cases come first: a stroke through both linked gaps, or one that ends in blank
            // paper on a side without a link. Only an unsettled stave goes on to the end tests,
            // where a linked gap above counts as an upper end that holds. These tests take at most
            // one vote from link for a stave.
            bool settled = false;
            if (g8 && g4) {
                const TStripProfile prof = column(Tp - u - Ss, B + u + Ss);
                settled = prof.max > prof.Height() - u && accepts(prof);
            }
            if (!settled && !g8 && empty(Tp - u - Ss, Tp - u))
                settled = g4 ? runsOn(Tp, B + Ss, B + Ss - Tp) : empty(B + u, B + u + Ss) && runsOn(Tp - u, B + u, B - Tp);
            if (!settled && !g4 && empty(B + u, B + u + Ss))
                settled = g8 ? runsOn(Tp - Ss, B, B - Tp + Ss) : empty(Tp - u - Ss, Tp - u) && runsOn(Tp - u, B + u, B - Tp);
            if (!settled) {
                const TShortRect rect{int16_t(L), int16_t(Tp), int16_t(Rr), int16_t(B)};
                bool ends = g8 || r.TestStrokeUpperEnd(rect);
                if (g4) {
                    if (!ends) --link;
                } else if (ends) {
                    ends = r.TestStrokeLowerEnd(rect);
                    if (!ends) --link;
                } else {
                    --link;
                }
                if (!ends) votes.allEnds = false;
            }
        }
        if (high) {
            const int lineCount = std::clamp(st.samples[0].lineCount, 0, 12);
            // With T 3, S 20 and five lines, a longest column of 43 rows or fewer is a vote
            // against the strength.
            if (bands.Strip(L - u, Rr + u, Tp, B).max <= (T + 2 * Ss) * lineCount / 5) --votes.strength;
        }
    }
    return votes;
}

// 7. Commits the barline into every stave, or leaves it. A stroke found in fewer than half of the
// staves is no system barline (stems and ledger notes reach into single gaps); a stave whose
// stroke was refused gets an empty record, which the dot pass packs away.
bool CommitPlacement(CBarlineFinder& r, const TSystemPlacement& p, const TPlacementVotes& votes) {
    int accepted = 0;
    for (int s = p.first; s < p.end; ++s) accepted += p.corrected[s];
    const bool commit = !((!votes.allEnds && votes.link < 0) || votes.strength < 0) && 2 * accepted >= p.Count();
    if (!commit) return false;
    for (int s = p.first; s < p.end; ++s) {
        TBarlineList& list = r.Barlines()->lists[s];
        if (!p.corrected[s]) list.records[p.slot].kind = 0;
        // The count rises in staves without a stroke too, which keeps a barline's slot number the
        // same throughout the system.
        list.Count() = int16_t(std::max<int>(list.Count(), 1) + 1);
        // These sums run over all barlines of the system, and SpreadSystemBarlines weighs them
        // once the last one is placed.
        list.Word(1) = int16_t(list.Word(1) + list.Word(3));
        list.Word(2) = int16_t(list.Word(2) + list.Word(4));
    }
    return true;
}

// The run-on marks of steps 6 and 7 are the placement's own: cleared whatever it decided.
void ClearPlacementMarks(CBarlineFinder& r, const TSystemPlacement& p) {
    for (int s = p.first; s < p.end; ++s) r.Barlines()->lists[s].Word(3) = r.Barlines()->lists[s].Word(4) = 0;
}

}  // namespace

// Places record i of stave a's gap list over the staves a to e - 1 and answers 1 if it was
// committed. y0 is the row of the first stave's top line, from which mode 1 measures the drift; m
// = 0 also marks the staves' gap flags. When the first stave's list is full the barline is refused
// before anything is written.
int CBarlineFinder::PlaceSystemBarline(int i, int a, int e, int y0, int m) {
    TSystemPlacement placement;
    placement.index = i;
    placement.first = a;
    placement.end = e;
    placement.referenceY = y0;
    placement.searchMode = m;
    placement.staveMode = m_staves->records[a].placementMode;
    placement.slot = std::max<int>(m_barlineStage.barlines->lists[a].Count(), 1);
    if (placement.slot >= kBarlineListRecords - 1) return 0;
    FindStaveStrokes(*this, placement);
    if (!StrokesAgree(*this, placement)) {
        ClearPlacementMarks(*this, placement);
        return 0;
    }
    // The marks may be cleared only after the commit, which adds them to the running sums.
    const bool commit = CommitPlacement(*this, placement, VoteOnStrokes(*this, placement));
    ClearPlacementMarks(*this, placement);
    return commit ? 1 : 0;
}

// Compares the two sides of a stroke by the lowest column count in a strip beside each. 1 means
// that the stroke stands out from them and 0 that it does not; -1 and -2 mean that a side is
// itself too full. With T 4, a larger side of 5 gives -2.
int CBarlineFinder::TestStrokeSides(TStaveRecord& R, const TShortRect& k, int b) {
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
    // Sides more than 2 * u but no more than 3 * u apart pass only if the stroke is 4 * S long to
    // within u, which is the height of a five-line stave.
    if (std::abs(l - r) > 2 * u &&
        std::abs(ColumnStrip(*this, k.left - u / 2, k.right + u / 2, k.top - 2 * u, k.bottom + 2 * u).max - 4 * S) > u)
        return 0;
    if (stroke - std::max(l, r) < 2 * u) return 0;
    t.Half(k.left, k.right, mid, k.bottom, l, r, stroke);
    if (std::abs(l - r) > T / 2) return 0;
    return stroke - std::max(l, r) > T / 2 ? 1 : 0;
}

// Asks for an empty row across the stroke's columns near each end, from 8 * u outside to u inside;
// without one the answer is -1. At low resolution nothing more is needed. At high resolution the
// stroke must also stop at both ends, stand out from its sides and pass the balance and quarter
// tests.
int CBarlineFinder::TestPlacedBarline(TStaveRecord& R, const TShortRect& k, int b) {
    const int u = m_page.smallUnit, S = int16_t(R.spacing), e = u <= 3 ? 2 : u / 2;
    if (!HasEmptyRow(*this, k.left - u, k.right + e, k.top - 8 * u, k.top + u) ||
        !HasEmptyRow(*this, k.left - u, k.right + e, k.bottom - u, k.bottom + 8 * u))
        return -1;
    if (!m_page.HighResolution()) return 1;
    const TStripProfile above = ColumnStrip(*this, k.left, k.right, k.top - u - S, k.top);
    const int g1 = above.Height() - above.max;
    const TStripProfile below = ColumnStrip(*this, k.left, k.right, k.bottom, k.bottom + u + S);
    const int g2 = below.Height() - below.max, ms = below.max;
    // g1 and g2 are the rows that the longest column leaves blank beyond each end; u or fewer at
    // one end means that the stroke runs on there.
    if (u >= std::min(g1, g2)) return 0;
    const int sides = TestStrokeSides(R, k, b);
    // An answer of -2 goes on to the tests below, yet FindStaveStrokes refuses it in the end, as
    // it takes only positive answers.
    if (sides == -1 || sides == 0) return 0;
    const TStaffLineSample lines = StaffLinesAt(*this, k.left);
    TStrokeTests t{*this, u, S, R.lineThickness, FirstLine(lines), LastLine(lines)};
    if (!t.SideBalance(k.left, k.right, false) || !t.Quarters(k.left, k.right, ms)) return 0;
    return sides;
}

namespace {

// The upper (down = false) or lower end of a placed stroke against the current stave.
int StrokeEnd(CBarlineFinder& r, const TShortRect& k, bool down) {
    // Works on the current stave, so SetBarlineStave must have been called for the stave that
    // holds the stroke. 1 means that the end holds, 0 that it does not.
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
        // Ink in all three strips shows that the stroke continues below. It then holds only if one
        // column fills nearly all rows from 4 * S above its top to just past its bottom: 150 of
        // 160 rows.
        if (filled(bottom, bottom + S) && filled(bottom + u, bottom + 2 * S + u) && filled(bottom + u, bottom + 4 * S + u))
            return final(top - 4 * S, bottom + u);
        // The checks that follow reach up into the gap above, so they apply only to a stave linked
        // to it.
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
    // A column that fills 75 of 120 rows is enough here.
    if (inner.max >= h - (h + 4) / 8 - (h + 2) / 4) return 1;
    const int centre = (left + right) / 2;
    const int lm = ColumnStrip(r, left - 2 * u, centre, top - S / 2, bottom + S / 2).min;
    const int rm = ColumnStrip(r, centre, right + 2 * u, top - S / 2, bottom + S / 2).min;
    if (std::abs(lm - rm) > 4 * u) return 0;
    return down ? final(top - 4 * S, bottom + u) : final(top - u, bottom + 4 * S);
}

}  // namespace

int CBarlineFinder::TestStrokeUpperEnd(const TShortRect& stroke) { return StrokeEnd(*this, stroke, false); }

int CBarlineFinder::TestStrokeLowerEnd(const TShortRect& stroke) { return StrokeEnd(*this, stroke, true); }
