/*
 * Turns strokes found in the gaps between staves into barlines that run through whole systems.
 * TestGapSegment grades one stroke of a gap. MergeGapSegments maps the graded segments of a system
 * onto its first stave and merges them into that stave's gap list. BarlinesFromGapSegments then
 * tries to place the merged barlines in the staves' own lists and settles which gaps stay linked,
 * so it has to run after the merge. Record 0 of a list is a header with the count and some work
 * words: records start at 1, and an empty list has a count of 1.
 */
#include <algorithm>
#include <array>
#include <cstdlib>

#include "recognition/barlines/BarlineStrips.h"

namespace {

int TopLineRow(const TStaffLineSample& s) { return s.y[0]; }
const TStaffLineSample& EndSample(const TStaveRecord& s) {
    return s.samples[std::clamp(s.sampleCount, 1, kMaxStaveSamples) - 1];
}

// Columns per pixel of top-line drift; 0 (first stave) or 0x7fff when the line does not drift.
int TopLineSlope(const TStaveRecord& s, bool first) {
    const int delta = TopLineRow(EndSample(s)) - TopLineRow(s.samples[0]);
    // For row distances from 0 up to 0x3fff, SlopeOffset divides by 0x7fff down to 0, so both
    // values leave the column where it is.
    if (delta == 0) return first ? 0 : 0x7fff;
    return (s.rightX - s.leftX + std::abs(delta >> 1)) / delta;
}

// The offset that maps column x of a stave onto the first stave of its system by the stave ends.
int EndOffset(const TStaveRecord& s, int x) {
    const int span = s.rightX - s.leftX;
    if (span == 0) return 0;
    // Weights the two end offsets by the distance from the opposite end: with offsets 10 and 30 at
    // columns 100 and 1100, column 600 gets 20. The 64-bit products cannot overflow on wide
    // staves.
    return int((int64_t(s.leftOffset) * std::max(0, s.rightX - x) + int64_t(s.rightOffset) * std::max(0, x - s.leftX)) /
               span);
}

// The offset of a row y against the reference row along a slope.
int SlopeOffset(int slope, int dy) { return slope == 0 ? 0 : (dy + std::abs(slope >> 1)) / slope; }

// The end of the system that begins at stave a: one past its last stave.
int SystemEnd(const TStaveTable& table, int a, int count) {
    // Flag 8 joins a stave to the one above it, so stave a belongs to the system whatever its own
    // flag says.
    int e = a + 1;
    while (e < count && (table.records[e].systemFlags & 8)) ++e;
    return e;
}

}  // namespace

// Grades the run whose start and width are runs[k] and runs[k + 1], in the gap above the current
// stave. 0 refuses it, 1 to 4 sort clear strokes by width and length, 5 and 6 stand for irregular
// ones. The current stave must have a stave above it; it is switched to that one for reading its
// lines and then set back.
int CBarlineFinder::TestGapSegment(int k, int l, int S, TBarlineRecord& record) {
    (void)l;
    TStaveTable& table = *m_staves;
    const int16_t* runs = m_barlineStage.runs;
    const int u = m_page.smallUnit, X = runs[k], W = runs[k + 1], width = m_page.geometry.width;
    const bool firstRun = k <= 2, lastRun = k >= runs[0];
    const int prevEnd = firstRun ? 0 : runs[k - 2] + runs[k - 1];
    const int nextStart = lastRun ? width : runs[k + 2];
    int left = std::max(X - S / 2, prevEnd), right = std::min({X + W + S / 2, width, nextStart});
    // Close neighbours can make the two limits cross; with left 100, right 98 and u 4 the window
    // becomes 96 to 102.
    if (right <= left) {
        const int J = std::max(1, u / 2), oldLeft = left;
        left = right - J;
        right = oldLeft + J;
    }
    const int lower = table.currentStave;
    TStaveRecord& lowerStave = table.records[lower];
    table.currentStave = table.currentRecord = lower - 1;
    const int upperBottom = LastLine(StaffLinesAt(*this, X));
    const int upperSpacing = int16_t(table.records[lower - 1].spacing);
    table.currentStave = table.currentRecord = lower;
    const int lowerTop = FirstLine(StaffLinesAt(*this, X));
    const TShortRect strip = ClampedStrip(*this, left, upperBottom + u, right, lowerTop - u);

    const bool apart = (firstRun || X > prevEnd + 2) && (lastRun || nextStart - (X + W) > 2);
    TStripProfile s = ColumnStrip(*this, strip);
    // The link test measures other strips in the profile area: the window's values are kept aside
    // (measured again when too wide to keep).
    std::array<int16_t, 256> kept;
    if (apart) {
        const bool keep = s.Width() <= int(kept.size());
        if (keep) std::copy(s.values, s.values + std::max(s.Width(), 0), kept.begin());
        if (TestStaveLink(lowerStave, s, (upperSpacing + S) / 2) != 1) return 0;
        if (keep) s.values = kept.data();
        else s = ColumnStrip(*this, strip);
    }
    if (IsWavyStroke(s.rect)) return 0;
    const int m0 = s.min, M = s.max, a = s.mean, Hg = s.Height();
    // The record is filled before the shape tests, so it has changed even when they answer 0. Its
    // bottom is the top plus the longest column count, not a row that was measured.
    record.left = int16_t(X);
    record.top = s.rect.top;
    record.right = int16_t(X + W);
    record.bottom = int16_t(s.rect.top + M);
    // A peak under a quarter of the gap, a floor above half the peak or a nearly flat profile
    // shows no distinct stroke. At high resolution a gap of 80 rows also needs a peak of at least
    // 50.
    if (M < Hg / 4 || M / 2 < m0 || (a > 2 * m0 && a > 3 * M / 4) || (m_page.HighResolution() && M < Hg / 2 + Hg / 8)) return 0;
    const int g = u < 2 ? 4 : 2 * u;
    const int n = s.Width(), at = X - s.rect.left;
    auto value = [&](int i) { return i >= 0 && i < n ? int(s.values[i]) : 0; };
    if (Hg - M < Hg / 4) {
        int columns = 0;
        for (int i = at + 1; value(i) > M / 2; ++i) ++columns;
        for (int i = at; value(i) > M / 2; --i) ++columns;
        // With u 4, up to 8 columns give 2, up to 20 give 4, and more give 0.
        if (columns <= g) return 2;
        return columns > std::max<int>(u, 3) + 2 * g ? 0 : 4;
    }
    if (M < 6 * u) return 0;
    int walked = 0, high = 0, half = 0;
    auto walk = [&](int i, int step) {
        for (; i >= 0 && i < n && !(value(i) <= M / 2 && value(i) <= 2 * u); i += step) {
            ++walked;
            high += value(i) > M - 2 * u;
            half += value(i) > M / 2;
        }
    };
    walk(at + 1, 1);
    walk(at, -1);
    // A stroke with steep sides has nearly equal counts: with u 4, 12 columns walked but only 7
    // near the peak make it irregular.
    if (walked - high > u || std::abs(high - half) + std::abs(half - walked) + std::abs(high - walked) > 2 * u) return 5;
    if (high <= 2 * u && half <= 2 * u && walked <= 2 * u) return W > 4 * u ? 3 : 1;
    auto between = [&](int v) { return v > 2 * u && v <= 4 * u; };
    if (between(high) && between(half) && between(walked)) return W > 4 * u ? 3 : 2;
    return 6;
}

// Works like a merge of sorted lists: the staves after the first keep a cursor in Word(1) of their
// gap lists, and each round takes the segment whose mapped position F is leftmost. It relies on
// the records of a list running from left to right. Systems of a single stave are passed over.
int CBarlineFinder::MergeGapSegments() {
    if (!m_staves || !m_barlineStage.gaps) return 0;
    TStaveTable& table = *m_staves;
    const int count = std::clamp(table.staveCount, 0, kMaxStaves), u = m_page.smallUnit;
    for (int a = 0; a < count - 1;) {
        const int e = SystemEnd(table, a, count);
        if (e - a < 2) {
            a = e;
            continue;
        }
        TStaveRecord& first = table.records[a];
        first.leftOffset = first.rightOffset = 0;
        first.topLineDrift = TopLineSlope(first, true);
        first.placementMode = 2;
        int prevLeft = 0, prevRight = 0, leftUp = 0, leftDown = 0, rightUp = 0, rightDown = 0, maxLeft = 0, maxRight = 0;
        for (int i = a + 1; i < e; ++i) {
            TStaveRecord& s = table.records[i];
            m_barlineStage.gaps->lists[i].Word(1) = 1;
            s.leftOffset = s.leftX - first.leftX;
            s.rightOffset = s.rightX - first.rightX;
            s.topLineDrift = TopLineSlope(s, false);
            const int m = s.leftOffset - prevLeft, o = s.rightOffset - prevRight;
            prevLeft = s.leftOffset;
            prevRight = s.rightOffset;
            // From a step of 2 * u at either end between neighbouring staves, mode 1 maps columns
            // by the top line's drift instead of interpolating between the stave ends.
            if (std::abs(m) >= 2 * u || std::abs(o) >= 2 * u) first.placementMode = 1;
            leftUp += m > 0, leftDown += m < 0, rightUp += o > 0, rightDown += o < 0;
            maxLeft = std::max(maxLeft, std::abs(m));
            maxRight = std::max(maxRight, std::abs(o));
        }
        const int t = e >= 4 ? e / 4 : 1;
        if ((leftUp > t && leftDown > t && maxLeft > 2 * u) || (rightUp > t && rightDown > t && maxRight > 2 * u))
            first.placementMode = 1;
        const int mode = first.placementMode;
        const int tol = e - a >= 3 ? u + u / 2 : u;
        const int yr = TopLineRow(first.samples[0]) - u;
        auto mapped = [&](const TStaveRecord& s, const TBarlineRecord& r) {
            return mode == 1 ? r.left + SlopeOffset(s.topLineDrift, r.top - yr) : r.left - EndOffset(s, r.left);
        };

        TBarlineList& system = m_barlineStage.gaps->lists[a];
        int merged = 0, lastF = 0;
        for (;;) {
            int candidate = -1, candidateF = 0;
            for (int i = a + 1; i < e; ++i) {
                TBarlineList& list = m_barlineStage.gaps->lists[i];
                const TStaveRecord& s = table.records[i];
                int cursor = list.Word(1);
                for (; cursor < list.Count() && cursor < kBarlineListRecords; ++cursor) {
                    const TBarlineRecord& r = list.records[cursor];
                    // Irregular segments (5, 6: heads and stems in the gap) seed no system barline.
                    if (r.kind == 0 || r.kind == 5 || r.kind == 6 || r.right < s.leftX) continue;
                    const int F = mapped(s, r);
                    // Segments within tol of the barline merged last belong to it. This also
                    // passes over the segment just taken, because its cursor was left standing on
                    // it.
                    if (merged > 0 && std::abs(F - lastF) < tol) continue;
                    // Within the tolerance of the candidate: the same barline, and the leftmost wins.
                    if (candidate >= 0 && std::abs(F - candidateF) < tol && F >= candidateF) continue;
                    if (candidate < 0 || F < candidateF) candidate = i, candidateF = F;
                    break;
                }
                list.Word(1) = int16_t(cursor);
            }
            if (candidate < 0 || merged + 2 >= kBarlineListRecords) break;
            const TBarlineList& from = m_barlineStage.gaps->lists[candidate];
            // records[0].top is the word that Word(1) writes, so this fetches the record under the
            // candidate's cursor.
            TBarlineRecord r = from.records[from.records[0].top];
            const int D = r.left - candidateF;
            const int shift = r.top - yr;
            r.top = int16_t(yr);
            r.bottom = int16_t(r.bottom - shift);
            // The record stands where the segment maps onto the first stave, from which the
            // placement predicts every stave's stroke; widened around its own column instead, the
            // record of a leaning system reaches the neighbour of a close pair.
            r.left = int16_t(r.left - D);
            r.right = int16_t(r.right - D);
            r.kind = kBarlineThick;
            // When barlines start less than 8 * u apart, a lean widens their distance by u: the
            // earlier one moves left for a negative D, the new one right for a positive D.
            if (merged > 0 && r.left - system.records[merged].left < 8 * u) {
                TBarlineRecord& previous = system.records[merged];
                if (D < 0) previous.left = int16_t(previous.left - u), previous.right = int16_t(previous.right - u);
                if (D > 0) r.left = int16_t(r.left + u), r.right = int16_t(r.right + u);
            }
            system.records[++merged] = r;
            system.Word(1) = int16_t(merged);
            lastF = candidateF;
        }
        if (merged > 0 && merged + 2 < kBarlineListRecords) {
            // A closing barline that crosses no gap (each part ends its staves on its own) still
            // ends the system: a stroke over the first stave's height at its right end.
            const int S = int16_t(first.spacing);
            const TBarlineRecord last = system.records[merged];
            if (first.rightX - last.right > 4 * S) {
                SetBarlineStave(a);
                const TStaffLineSample lines = StaffLinesAt(*this, first.rightX - S / 2);
                const int top = FirstLine(lines), bottom = LastLine(lines);
                const TStripProfile end = ColumnStrip(*this, first.rightX - S, first.rightX + u, top, bottom);
                int x = -1, w = 0;
                for (int i = 0; i < end.Width(); ++i)
                    if (end.values[i] >= bottom - top - u) {
                        if (x < 0) x = end.rect.left + i;
                        w = end.rect.left + i + 1 - x;
                    }
                if (x >= 0) {
                    TBarlineRecord r = last;
                    r.left = int16_t(x);
                    r.right = int16_t(x + w);
                    system.records[++merged] = r;
                    system.Word(1) = int16_t(merged);
                }
            }
        }
        if (merged > 0) system.Count() = int16_t(merged + 1);
        a = e;
    }
    return 1;
}

// Starts the stave lists afresh, with only their headers. A system is spread with mode 0 when a
// stave below its first has gap flag 8. Otherwise its link flags are cleared, and only the last
// system of the table, if it has two staves or more, is spread with mode 1.
int CBarlineFinder::BarlinesFromGapSegments() {
    if (!m_staves || !m_barlineStage.barlines) return 0;
    TStaveTable& table = *m_staves;
    const int count = std::clamp(table.staveCount, 0, kMaxStaves);
    for (int a = 0; a < count;) {
        const int e = SystemEnd(table, a, count);
        bool segments = false;
        for (int s = a; s < e; ++s) {
            m_barlineStage.barlines->lists[s].Count() = 1;
            segments = segments || (s > a && (table.records[s].gapFlags & 8));
        }
        if (segments) {
            SpreadSystemBarlines(a, e, 0);
            // The count includes the header, so less than 4 means fewer than three barlines.
            for (int s = a; s < e; ++s)
                if (m_barlineStage.barlines->lists[s].Count() < 4) table.records[s].gapFlags &= ~2;
        } else {
            for (int s = a; s < e; ++s) {
                table.records[s].barFlags &= ~0x1C;
                table.records[s].gapFlags &= ~0xE;
            }
            if (e == count && e - a >= 2) SpreadSystemBarlines(a, e, 1);
        }
        a = e;
    }
    return 1;
}

// Places the merged barlines of stave a's gap list, then weighs what the placements reported. In
// the stave lists Word(1) and Word(2) add up the barlines that do not run on above and below the
// stave, so they must start at 0 here. They are weighed only when the first stave has bar flag
// 0x10.
int CBarlineFinder::SpreadSystemBarlines(int a, int e, int m) {
    TStaveTable& table = *m_staves;
    TBarlineList& system = m_barlineStage.gaps->lists[a];
    SetBarlineStave(a);
    const int y0 = FirstLine(StaffLinesAt(*this, system.records[1].left));
    for (int s = a; s < e; ++s)
        m_barlineStage.barlines->lists[s].Word(1) = m_barlineStage.barlines->lists[s].Word(2) = 0;
    for (int i = 1; i < std::min<int>(system.Count(), kBarlineListRecords); ++i)
        if (system.records[i].kind != 0) PlaceSystemBarline(i, a, e, y0, m);
    if (table.records[a].barFlags & 0x10) {
        for (int s = a; s < e; ++s) {
            TStaveRecord& st = table.records[s];
            TBarlineList& list = m_barlineStage.barlines->lists[s];
            int k2 = list.Used();
            if (st.systemFlags != 0) --k2, st.systemFlags |= 2;
            if (st.barFlags != 0) --k2, st.barFlags |= 2;
            if (k2 < 1) {
                for (int z = a; z < e; ++z) {
                    table.records[z].barFlags &= ~0x1C;
                    table.records[z].gapFlags &= ~0xE;
                }
                break;
            }
            // Out of 6 barlines, 4 that stop at the top of the stave break the link. The gap above
            // is noted twice, as flag 8 here and flag 4 on the stave above, so both are cleared
            // together.
            if (list.Word(1) > k2 / 2) {
                st.gapFlags &= ~8;
                st.barFlags &= ~8;
                if (s > a) table.records[s - 1].gapFlags &= ~4, table.records[s - 1].barFlags &= ~4;
            }
            if (list.Word(2) > k2 / 2) {
                st.gapFlags &= ~4;
                st.barFlags &= ~4;
                if (s + 1 < e) table.records[s + 1].gapFlags &= ~8, table.records[s + 1].barFlags &= ~8;
            }
        }
    }
    ClassifyBarlineWidths(a, e);
    return 1;
}
