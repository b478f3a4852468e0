/*
 * Looks above and below a chord or stem for a small zigzag blob, and tells a plain one (kInverted)
 * from one crossed by a vertical stroke (kMordent). A search walks along one column, traces each
 * black run it meets sideways into one run per column, evens out a central stroke, then scores how
 * the highs and lows of the top and bottom outlines follow one another. m_columns and m_rect carry
 * the blob between these steps, so the columns must be in place before stroke removal, and that
 * must precede scoring. m_tried remembers boxes already scored, and results are left in m_type and
 * m_side.
 */
#include "recognition/stems/MordentAnalyzer.h"

#include <algorithm>
#include <cmath>

#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/StrokeRuns.h"

using qvstroke::ColumnRun;
using TExtremum = CMordentAnalyzer::TExtremum;
using TColumn = CMordentAnalyzer::TColumn;

namespace qvmordent {

using TList = std::vector<TExtremum>;

// The plateaus of one outline (tops or bottoms) that are highs (smaller y than both neighbours,
// or equal) and lows.
void CollectExtrema(const std::vector<int>& edge, TList& highs, TList& lows) {
    const int n = int(edge.size());
    for (int i = 0; i < n;) {
        int j = i;
        while (j + 1 < n && edge[size_t(j + 1)] == edge[size_t(i)]) ++j;
        const int y = edge[size_t(i)];
        // A missing neighbour counts as equal, so the first and last plateaus always qualify,
        // while a step in a staircase is neither high nor low. For {5, 3, 3, 6} the high is {1, 3,
        // 3} and the lows are {0, 1, 5} and {3, 4, 6}. A wholly flat edge gives one record in both
        // lists.
        const bool hasLeft = i > 0, hasRight = j + 1 < n;
        const int left = hasLeft ? edge[size_t(i - 1)] : y, right = hasRight ? edge[size_t(j + 1)] : y;
        if (left >= y && right >= y) highs.push_back({i, j + 1, y});
        if (left <= y && right <= y) lows.push_back({i, j + 1, y});
        i = j + 1;
    }
}

// The last record of the list ending at or before column x, and the first starting at or after x.
int Before(const TList& list, int x) {
    // Both lookups rely on the list being in column order, as CollectExtrema fills it; -1 means
    // there is no such record.
    int found = -1;
    for (int k = 0; k < int(list.size()); ++k)
        if (list[size_t(k)].end <= x) found = k;
    return found;
}
int After(const TList& list, int x) {
    for (int k = 0; k < int(list.size()); ++k)
        if (list[size_t(k)].first >= x) return k;
    return -1;
}

// Record n of `a` leaves its list; of its neighbours in `b`, the one farther from it in y takes in
// its columns and those of the nearer one, which leaves `b`.
void MergeInto(TList& a, int n, TList& b) {
    // Copied, because the erase below removes the original while its columns and y are still
    // needed.
    const TExtremum rec = a[size_t(n)];
    a.erase(a.begin() + n);
    const int p = Before(b, rec.first), q = After(b, rec.end);
    if (p >= 0 && q >= 0) {
        // A tie keeps the earlier record. With rec at y 10 between records at 4 and 8, the
        // distances are 6 and 2, so the one at 4 survives; its y stays and only its columns grow.
        // Each list loses one record, which keeps highs and lows alternating.
        const bool keepBefore = std::abs(b[size_t(p)].y - rec.y) >= std::abs(b[size_t(q)].y - rec.y);
        const int keep = keepBefore ? p : q, drop = keepBefore ? q : p;
        TExtremum& survivor = b[size_t(keep)];
        survivor.first = std::min({survivor.first, rec.first, b[size_t(drop)].first});
        survivor.end = std::max({survivor.end, rec.end, b[size_t(drop)].end});
        b.erase(b.begin() + drop);
    } else if (p >= 0 || q >= 0) {
        // With a neighbour on one side only, `b` loses nothing and that neighbour just widens.
        TExtremum& survivor = b[size_t(p >= 0 ? p : q)];
        survivor.first = std::min(survivor.first, rec.first);
        survivor.end = std::max(survivor.end, rec.end);
    }
}

// Merging narrow record n of `a` against `b`; at the blob's ends the neighbouring record of `b`
// that touches it is merged instead.
void MergeExtremum(TList& a, int n, TList& b, int columns) {
    const TExtremum& rec = a[size_t(n)];
    // Here the first record of `b` is column 0 alone. With {0, 1} in `b` and {1, 2} in `a`, the
    // former is dropped and the latter becomes {0, 2}, so it no longer counts as narrow. The test
    // below mirrors this at the right end.
    if (n == 0 && rec.first == 1 && !b.empty() && b.front().end == rec.first) {
        MergeInto(b, 0, a);
        return;
    }
    if (n == int(a.size()) - 1 && rec.end == columns - 1 && !b.empty() && b.back().first == rec.end) {
        MergeInto(b, int(b.size()) - 1, a);
        return;
    }
    MergeInto(a, n, b);
}

// Narrow records of `a` (one column) whose nearest record of `b` lies closer than
// `limit`, by column (byY false) or by edge y.
void MergeNarrow(TList& a, TList& b, int limit, bool byY, int columns) {
    // A merge shifts indexes in one or both lists, so every pass scans again from the first
    // record. A list down to one record is left alone.
    for (int guard = 0; a.size() >= 2 && guard < columns * 4; ++guard) {
        int found = -1;
        for (int k = 0; k < int(a.size()) && found < 0; ++k) {
            const TExtremum& rec = a[size_t(k)];
            if (rec.end - rec.first > 1) continue;
            const int p = Before(b, rec.first), q = After(b, rec.end);
            for (int r : {p, q}) {
                if (r < 0) continue;
                const TExtremum& o = b[size_t(r)];
                // Touching records have a column gap of 0, so by column a limit of 1 merges just
                // those. By y, a limit of 0 merges nothing.
                const int d = byY ? std::abs(o.y - rec.y) : (r == p ? rec.first - o.end : o.first - rec.end);
                if (d < limit) found = k;
            }
        }
        if (found < 0) return;
        MergeExtremum(a, found, b, columns);
    }
}

// Averages the four lists: three records earn 1, two or four earn 0.5, and any other number
// rejects the whole shape. Sizes 3, 3, 3, 2 give 3.5 / 4 = 0.875.
double CountScore(const TList* lists[4]) {
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        const size_t n = lists[k]->size();
        const double s = n == 3 ? 1.0 : (n == 2 || n == 4) ? 0.5 : 0.0;
        if (s == 0) return 0;
        sum += s;
    }
    return sum / 4;
}

// Only the end columns of `a` are tested against `b`, so the order of the arguments matters.
bool RangesOverlap(const TExtremum& a, const TExtremum& b) {
    const auto inside = [&](int x) { return x >= b.first && x < b.end; };
    return inside(a.first) || inside(a.end - 1);
}

// Rewards the expected left-to-right sequence bl0, bh0, th0, bl1, tl1, bh1, th1, bl2, tl2, plus
// tl0 before th0 and the closing low-high pairs. The weights add up to 1, and a pair with a
// missing record adds nothing.
double OrderScore(const TList& th, const TList& tl, const TList& bh, const TList& bl) {
    const auto centre = [](const TExtremum& e) { return (e.first + e.end) / 2; };
    double score = 0;
    const auto before = [&](const TList& a, size_t i, const TList& b, size_t j, double add) {
        if (i < a.size() && j < b.size() && centre(a[i]) < centre(b[j])) score += add;
    };
    // These two pairs may share columns: out of order but overlapping still earns half.
    const auto beforeOrOverlap = [&](const TList& a, size_t i, const TList& b, size_t j) {
        if (i >= a.size() || j >= b.size()) return;
        if (centre(a[i]) < centre(b[j])) score += 0.1;
        else if (RangesOverlap(a[i], b[j])) score += 0.05;
    };
    before(tl, 0, th, 0, 0.05);
    before(bl, 0, bh, 0, 0.1);
    before(bh, 0, th, 0, 0.1);
    beforeOrOverlap(th, 0, bl, 1);
    before(bl, 1, tl, 1, 0.1);
    before(tl, 1, bh, 1, 0.1);
    before(bh, 1, th, 1, 0.1);
    beforeOrOverlap(th, 1, bl, 2);
    before(bl, 2, tl, 2, 0.1);
    if (bl.size() >= 3 && bh.size() >= 3) before(bl, bl.size() - 1, bh, bh.size() - 1, 0.1);
    if (tl.size() >= 3 && th.size() >= 3) before(tl, tl.size() - 1, th, th.size() - 1, 0.05);
    return score;
}

}  // namespace qvmordent

CMordentAnalyzer::CMordentAnalyzer(const CRleImage& image, const CStaveParams& params)
    : m_image(image), m_params(params) {
    // Without a stave neither value is set here; SearchColumn gives up when the spacing is not
    // positive.
    if (const TStaveRecord* stave = params.Stave()) {
        m_s = stave->spacing;
        m_t = stave->lineThickness;
    }
}

// Tries upward from the chord's top, then downward from its bottom, and only then the stem end.
// The boxes in m_tried are shared by these searches, so a blob rejected by one is not scored again
// by the next.
bool CMordentAnalyzer::FindAtChord(const int32_t chord[4], const int32_t stem[4], int32_t a) {
    m_type = kNothing;
    const int x0 = (chord[0] + chord[2]) / 2;
    bool found = false;
    if (SearchColumn(x0, chord[1], -1)) {
        m_side = 1;
        found = true;
    } else if (SearchColumn(x0, chord[3], 1)) {
        m_side = 0;
        found = true;
    } else {
        int32_t measured[4];
        MeasureStemEnd(stem, a, measured);
        // When the measured box equals the given one, the stem search is skipped.
        if (!std::equal(measured, measured + 4, stem)) found = FindFrom(measured, a, false);
    }
    m_tried.clear();
    return found;
}

// The sign of `a` picks the direction: negative searches up only, positive down only, and 0 tries
// up, then down. With `keep` set, m_tried survives, so a following call passes over the same
// boxes.
bool CMordentAnalyzer::FindFrom(const int32_t rect[4], int32_t a, bool keep) {
    m_type = kNothing;
    const int x0 = (rect[0] + rect[2]) / 2;
    if (a <= 0 && SearchColumn(x0, rect[1], -1)) {
        m_side = 1;
        if (!keep) m_tried.clear();
        return true;
    }
    if (a >= 0 && SearchColumn(x0, rect[3], 1)) m_side = 0;
    if (!keep) m_tried.clear();
    // The downward result is read from m_type, which was reset on entry and is set only by a
    // successful search.
    return m_type == kInverted || m_type == kMordent;
}

// Replaces one end of the stem, the top for -1 and otherwise the bottom, by the farthest reach of
// the black runs crossing its middle row. If no column is black there, that end stays at the
// middle.
void CMordentAnalyzer::MeasureStemEnd(const int32_t stem[4], int32_t a, int32_t out[4]) const {
    std::copy(stem, stem + 4, out);
    const int m = (stem[1] + stem[3]) / 2;
    if (a == -1) out[1] = m;
    else out[3] = m;
    for (int x = stem[0]; x < stem[2]; ++x) {
        int s = 0, e = 0;
        if (!ColumnRun(m_image, x, m, s, e)) continue;
        if (a == -1) out[1] = std::min(out[1], s);
        else out[3] = std::max(out[3], e);
    }
}

bool CMordentAnalyzer::SearchColumn(int x0, int y0, int d) {
    if (m_s <= 0) return false;
    // A spacing of 20 lets the search go 54 rows from y0.
    const int reach = int(2.7 * m_s);
    const int lo = y0 - reach, hi = y0 + reach;
    m_rect[0] = m_rect[2] = x0;
    m_rect[1] = m_rect[3] = y0;
    for (int y = y0;;) {
        const int f = NextRunInColumn(x0, y, d, lo, hi);
        if (f < 0) return false;
        if (TraceBlob(x0, f) && !WasTried()) {
            // Recorded before scoring, so that a rejected blob is also skipped later.
            m_tried.push_back({m_rect[0], m_rect[1], m_rect[2], m_rect[3]});
            const bool stroke = RemoveVerticalStroke();
            const double score = ScoreZigzag();
            m_columns.clear();
            // At least three of the four lists must hold exactly three records: two lists at 0.5
            // give a count of 0.75, and even a perfect order then yields only 0.875.
            if (score >= 0.89) {
                m_type = stroke ? kMordent : kInverted;
                return true;
            }
        }
        m_columns.clear();
        // Continuing from the run just examined moves strictly in direction d, so the loop ends at
        // the window's edge at the latest.
        y = f;
    }
}

int CMordentAnalyzer::NextRunInColumn(int x, int y, int d, int lo, int hi) const {
    const int height = m_image.Geometry().height;
    if (x < 0 || x >= m_image.Geometry().width) return -1;
    int r = y + d;
    int s = 0, e = 0;
    // When the next pixel is black, the rest of that run is jumped over, so the run the search
    // starts on is never returned as the next one.
    if (ColumnRun(m_image, x, r, s, e)) r = d > 0 ? e : s - 1;
    for (; r >= 0 && r < height && r >= lo && r <= hi; r += d)
        if (qvstroke::IsBlack(m_image, x, r)) return r;
    return -1;
}

// Grows the blob left and then right from the run at row f. It fails if the blob becomes too large
// or spans less than one spacing, and then leaves m_columns empty.
bool CMordentAnalyzer::TraceBlob(int x0, int f) {
    m_columns.clear();
    int s = 0, e = 0;
    if (!ColumnRun(m_image, x0, f, s, e)) return false;
    m_columns.push_back({int16_t(s), int16_t(e)});
    m_rect[0] = m_rect[2] = x0;
    m_rect[1] = s;
    m_rect[3] = e;
    if (ExtendBlob(-1) && ExtendBlob(1) && m_rect[2] - m_rect[0] >= m_s) {
        // While growing, m_rect[2] is the last column itself; from here on it is one past it,
        // matching the half-open rows and the size of m_columns.
        m_rect[2] += 1;
        return true;
    }
    m_columns.clear();
    return false;
}

// Returns true when the blob ends naturally, at the image border, a white gap or a staff line, and
// false when it outgrows the limits. Both directions widen the same m_rect, so the limits apply to
// the whole blob: 50 columns by 42 rows at a spacing of 20.
bool CMordentAnalyzer::ExtendBlob(int dx) {
    const int maxWidth = int(2.5 * m_s), maxHeight = int(2.1 * m_s);
    const int width = m_image.Geometry().width;
    int x = dx < 0 ? m_rect[0] : m_rect[2];
    TColumn current = dx < 0 ? m_columns.front() : m_columns.back();
    for (;;) {
        const int nx = x + dx;
        if (nx < 0 || nx >= width) return true;
        const int c = current.top, b = current.bottom;
        // Following the run through the middle row keeps the trace on one band where a column
        // holds several runs.
        const int middle = (c + b) / 2;
        int s = 0, e = 0;
        if (!ColumnRun(m_image, nx, middle, s, e)) {
            // The run ending just above the white gap, else the one starting just below it, when
            // it overlaps the current run's rows.
            int row = -1;
            for (int y = middle - 1; y >= c; --y)
                if (qvstroke::IsBlack(m_image, nx, y)) {
                    row = y;
                    break;
                }
            if (row < 0)
                for (int y = middle + 1; y < b; ++y)
                    if (qvstroke::IsBlack(m_image, nx, y)) {
                        row = y;
                        break;
                    }
            if (row < 0) return true;
            ColumnRun(m_image, nx, row, s, e);
        }
        // Tested before the run is added, so a staff line leaving the blob sideways does not
        // stretch it.
        if (IsStaffLinePiece(nx, s, e)) return true;
        const TColumn run{int16_t(s), int16_t(e)};
        // Inserting at the front on the left side keeps m_columns[k] matched to image column
        // m_rect[0] + k.
        if (dx < 0) m_columns.insert(m_columns.begin(), run);
        else m_columns.push_back(run);
        m_rect[0] = std::min(m_rect[0], nx);
        m_rect[2] = std::max(m_rect[2], nx);
        m_rect[1] = std::min(m_rect[1], s);
        m_rect[3] = std::max(m_rect[3], e);
        x = nx;
        current = run;
        if (m_rect[2] - m_rect[0] > maxWidth || m_rect[3] - m_rect[1] > maxHeight) return false;
    }
}

bool CMordentAnalyzer::IsStaffLinePiece(int x, int top, int bottom) const {
    const TStaveRecord* stave = m_params.Stave();
    if (stave == nullptr || stave->sampleCount < 1) return false;
    TStaffLineSample sample;
    sample.x = x;
    InterpolateStaffLines(sample, *stave);
    const int lines = std::clamp(sample.lineCount, 0, 12);
    // Only thin runs can be staff line. With m_t 15, five lines and spacing 20, the allowance is 3
    // + 1 = 4 rows; a run of 5 is kept as part of the blob even if a line crosses it.
    if (lines == 0 || bottom - top > m_t / lines + int(0.05 * m_s)) return false;
    for (int k = 0; k < lines; ++k)
        if (sample.y[k] >= top && sample.y[k] < bottom) return true;
    return false;
}

bool CMordentAnalyzer::WasTried() const {
    for (const std::vector<int32_t>& r : m_tried)
        if (std::equal(r.begin(), r.end(), m_rect)) return true;
    return false;
}

// Leaves the state a trace would, with columns counted from 0. `top` and `bottom` should be the
// extremes of the columns, since stroke removal compares the runs with them.
void CMordentAnalyzer::SetColumns(const std::vector<TColumn>& columns, int32_t top, int32_t bottom) {
    m_columns = columns;
    m_rect[0] = 0;
    m_rect[2] = int32_t(columns.size());
    m_rect[1] = top;
    m_rect[3] = bottom;
}

bool CMordentAnalyzer::RemoveVerticalStroke() {
    const int n = int(m_columns.size());
    const int tb = m_rect[1], bm = m_rect[3];
    // One end of the stroke must reach the box exactly and the other may stop short by this much:
    // 2 rows for a box 40 high.
    const int e = int(0.05 * (bm - tb));
    int i = -1;
    // Only the central part is searched: columns 10 to 17 of 30.
    for (int k = int(0.35 * n); k < int(0.6 * n) && i < 0; ++k) {
        const TColumn& c = m_columns[size_t(k)];
        if ((c.top == tb && c.bottom >= bm - e) || (c.top <= tb + e && c.bottom == bm)) i = k;
    }
    if (i < 0) return false;
    const auto touches = [&](int k) { return m_columns[size_t(k)].top == tb || m_columns[size_t(k)].bottom == bm; };
    const auto top = [&](int k) { return m_columns[size_t(k)].top; };
    const auto bottom = [&](int k) { return m_columns[size_t(k)].bottom; };
    // Walks left off the stroke while columns touch the box's top or bottom or their tops do not
    // rise, then steps back over a flat stretch to its column nearest the stroke. The right side
    // below does the same with bottoms.
    int k = i;
    while (k > 0 && (touches(k - 1) || top(k - 1) >= top(k))) --k;
    while (k < i && top(k + 1) == top(k) && !touches(k + 1)) ++k;
    int q = i;
    while (q + 1 < n && (touches(q + 1) || bottom(q + 1) <= bottom(q))) ++q;
    while (q > i && bottom(q) == bottom(q - 1) && !touches(q - 1)) --q;
    // Columns k and q stay as they are, and those between get their mean. Runs 10 to 14 and 20 to
    // 26 give 15 to 20. m_rect is not changed.
    const TColumn average{int16_t((top(k) + top(q)) / 2), int16_t((bottom(k) + bottom(q)) / 2)};
    for (int c = k + 1; c < q; ++c) m_columns[size_t(c)] = average;
    return true;
}

double CMordentAnalyzer::ScoreZigzag() const {
    using qvmordent::TList;
    const int n = int(m_columns.size());
    std::vector<int> tops(size_t(n), 0), bottoms(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        tops[size_t(i)] = m_columns[size_t(i)].top;
        bottoms[size_t(i)] = m_columns[size_t(i)].bottom;
    }
    TList th, tl, bh, bl;
    qvmordent::CollectExtrema(tops, th, tl);
    qvmordent::CollectExtrema(bottoms, bh, bl);
    // byX is at least 1, so touching one-column records merge at any spacing, whereas byY
    // truncates to 0 for spacings under 20 and then merges nothing.
    const int byX = std::max(1, int(0.05 * m_s)), byY = int(0.05 * m_s);
    for (auto [highs, lows] : {std::pair<TList*, TList*>{&th, &tl}, std::pair<TList*, TList*>{&bh, &bl}}) {
        // Highs and lows are each cleaned against the other, first by column and then by y; later
        // passes see lists already thinned by the earlier ones.
        qvmordent::MergeNarrow(*highs, *lows, byX, false, n);
        qvmordent::MergeNarrow(*lows, *highs, byX, false, n);
        qvmordent::MergeNarrow(*highs, *lows, byY, true, n);
        qvmordent::MergeNarrow(*lows, *highs, byY, true, n);
    }
    const TList* lists[4] = {&th, &tl, &bh, &bl};
    const double count = qvmordent::CountScore(lists);
    const double order = qvmordent::OrderScore(th, tl, bh, bl);
    // Either half below 0.5 rejects the shape, so a good count cannot make up for a poor order, or
    // the reverse.
    if (count < 0.5 || order < 0.5) return 0;
    return (count + order) / 2;
}
