#include "recognition/stems/BeamLineCount.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"
#include "recognition/stems/StemMeasures.h"
#include "recognition/stems/StrokeRuns.h"

namespace {

constexpr int32_t kEdgeRow = 4;

// A half added, then truncated: below zero this goes toward zero, as the windows and traces along
// a band take their rows.
int32_t RoundHalfUp(double v) { return int32_t(v + 0.5); }

// To the nearest, halves away from zero: a shift one way mirrors the same shift the other way.
int32_t RoundAway(double v) { return v < 0 ? -int32_t(-v + 0.5) : int32_t(v + 0.5); }

}  // namespace

void BandColumnProfile(const CRleImage& image, int32_t x0, int32_t y0, int32_t count, int32_t height, double slope,
                       int16_t* buffer, int32_t& min, int32_t& max, int32_t& mean, int64_t* sum) {
    const int32_t width = image.Geometry().width, pageHeight = image.Geometry().height;
    min = height;
    max = 0;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = x0 + i;
        const int32_t top = std::clamp(y0 + RoundHalfUp(i * slope), 0, pageHeight);
        const int32_t bottom = std::clamp(y0 + RoundHalfUp(i * slope) + height, 0, pageHeight);
        int32_t value = 0;
        if (x >= 0 && x < width && image.ColumnList() != nullptr)
            value = CRleImage::CountBlackInRange(top, bottom, image.GetColumnRecord(x, image.ColumnList()));
        buffer[i] = int16_t(value);
        min = std::min(min, value);
        max = std::max(max, value);
        total += value;
    }
    mean = count > 0 ? int32_t((total + count / 2) / count) : 0;
    if (sum != nullptr) *sum = total;
}

int32_t TraceBandLength(const CRleImage& image, int32_t x0, int32_t y, int32_t thickness, double slope,
                        int32_t direction, CStaveParams&, bool leadingHole) {
    const int32_t width = image.Geometry().width, height = image.Geometry().height;
    const int32_t least = 3 * std::abs(thickness) / 4;
    // A single failing column between two that hold the band (a pinhole at its middle row, where a
    // staff line crosses it) is passed and counted with them.
    int32_t count = 0, hole = 0;
    for (int32_t x = x0 + direction; x >= 0 && x < width; x += direction) {
        const int32_t row = y + RoundHalfUp((x - x0) * slope);
        if (row < 0 || row >= height) break;
        int16_t s = int16_t(row), e = 0;
        if (image.GetColumnRunAt(x, s, e) || e - s < least) {
            if (hole > 0 || (count == 0 && (!leadingHole || x != x0 + direction))) break;
            hole = 1;
            continue;
        }
        count += 1 + hole;
        hole = 0;
    }
    return count;
}

bool LeavesBeamSlope(const CRleImage& image, int32_t x0, int32_t direction, int32_t row, int32_t ad, double slope,
                     int32_t span) {
    int32_t firstTop = 0, firstBottom = 0, lastTop = 0, lastBottom = 0, measured = 0;
    for (int32_t i = 1; i <= span; ++i) {
        const int32_t x = x0 + direction * i, shift = RoundAway(i * direction * slope);
        int s = 0, e = 0;
        if (!qvstroke::ColumnRun(image, x, row + shift, s, e)) {
            if (measured == 0 && i == 1) continue;
            break;
        }
        if (e - s > ad + std::max<int32_t>(2, ad / 4)) continue;  // a crossing stroke or a merged line
        if (measured++ == 0) {
            firstTop = s - shift;
            firstBottom = e - shift;
        }
        lastTop = s - shift;
        lastBottom = e - shift;
    }
    const int32_t top = lastTop - firstTop, bottom = lastBottom - firstBottom;
    const int32_t least = std::max<int32_t>(2, (ad + 1) / 2);
    return 2 * measured >= span && int64_t(top) * bottom > 0 && std::min(std::abs(top), std::abs(bottom)) >= least;
}

int FindStrokeBand(const CRleImage& image, int32_t& y0, int32_t& y1, int32_t& farEdge, int32_t x0, int32_t x1,
                   double slope, CStaveParams& params) {
    if (std::abs(y0 - y1) < 4 || std::abs(x0 - x1) < 4) return 0;
    const int32_t pageHeight = image.Geometry().height, pageWidth = image.Geometry().width;
    int16_t* profile = params.GetTransferRow(kEdgeRow);
    // Followed from the smaller x, the ys moved to the band's place there.
    const int32_t shift = x1 < x0 ? RoundAway((x1 - x0) * slope) : 0;
    const bool fromStemRightward = x0 < x1;
    const int32_t xs = std::min(x0, x1);
    const int32_t columns = std::min(std::abs(x1 - x0), kTraceColumns);
    int32_t a = std::clamp(y0 + shift, 0, pageHeight - 1);
    int32_t b = y1 + shift;
    const int32_t D = b - a + (b > a ? 2 : -2);
    const int32_t q = D / 4;
    const int32_t u = std::abs(D / 4);
    if (u == 0) return 0;
    const int32_t base = D < 0 ? a + q : a;
    int32_t means[21] = {};
    int64_t ink[21] = {};
    bool started = false;
    int32_t start = a, far = 0;
    const int32_t needed = (12 * u + 4) / 5;
    const int64_t neededInk = int64_t(12 * u - 5 * (u / 3)) * columns;
    for (int t = 0; t < 21; ++t) {
        const int32_t window = base + (t / 2) * q + (t % 2 ? D / 8 : 0);
        int32_t mn = 0, mx = 0;
        BandColumnProfile(image, xs, window, columns, u, slope, profile, mn, mx, means[t], &ink[t]);
        // A band a row or two thinner than the windows expect (a fractional beam stub) cannot fill
        // four fifths of them once it leans across their rows or leaves a white column at the
        // stem: its ink counts when it reaches four fifths less a row per nine rows of window.
        const bool dark = t >= 4 && (means[t] + means[t - 2] + means[t - 4] >= needed ||
                                     5 * (ink[t] + ink[t - 2] + ink[t - 4]) >= neededInk);
        if (dark) {
            if (!started) start = q < 1 ? window - 3 * q : window - 2 * q;
            started = true;
            far = D < 0 ? window : window + u;
        } else if (started) {
            break;
        }
    }
    if (!started) return 0;
    const int32_t moved = b + (start - a);
    const int32_t thickness = std::abs(moved - start);
    // Along the band, from the stem outward over twice the search length.
    const int32_t spanEnd = std::clamp(2 * x1 - x0, 0, pageWidth - 1);
    const int32_t from = std::min(x0, spanEnd), length = std::min(std::abs(spanEnd - x0), kTraceColumns);
    if (length > 0 && thickness > 0) {
        int32_t mn = 0, mx = 0, mean = 0;
        const int32_t top = std::min(start, moved) + (from < xs ? RoundAway((from - xs) * slope) : 0);
        BandColumnProfile(image, from, top, length, thickness, slope, profile, mn, mx, mean);
        int32_t counted = 0, thinRun = 0;
        bool ended = false;
        for (int32_t k = 0; k < length; ++k) {
            const int32_t value = profile[fromStemRightward ? k : length - 1 - k];
            if (!ended) {
                if (value < (thickness + 1) / 2) {
                    // The column beside the stem may be the gap of a line that ends a column short of
                    // it, when the next column holds ink.
                    const bool splitGap = k == 0 && length > 1 && profile[fromStemRightward ? 1 : length - 2] > 0;
                    if (!splitGap && ++thinRun == 2) {
                        if (k < length / 3) return 0;
                        ended = true;
                        --counted;  // the pair ends the band: its first column was no gap
                    } else {
                        ++counted;
                    }
                } else {
                    thinRun = 0;
                }
            } else if (value > thickness / 2) {
                ++counted;
            }
        }
        if (counted > (length + 4) / 8) return 0;
    }
    y0 = start - shift;
    y1 = moved - shift;
    farEdge = far - shift;
    return 1;
}

namespace {

// How far a line's near and far sides may lie from where the lines before put them: three and four
// fifths of its thickness `ad`.
int32_t NearSideTolerance(int32_t ad) { return (3 * ad + 3) / 5; }
int32_t FarSideTolerance(int32_t ad) { return (4 * ad + 3) / 5; }

// True when `holds` holds for at least half of the `columns` columns beside the stem from x0 in the
// direction.
template <class Holds>
bool HalfTheColumnsBeside(int32_t x0, int32_t direction, int32_t columns, const Holds& holds) {
    if (columns <= 0) return false;
    int32_t count = 0;
    for (int32_t i = 1; i <= columns; ++i)
        if (holds(x0 + direction * i)) ++count;
    return 2 * count >= columns;
}

// The rows of the stave's lines at column x between rows a and b (either order, both included), and
// their count.
int32_t StaffLineRowsBetween(const TStaveRecord& stave, int32_t x, int32_t a, int32_t b, int32_t (&rows)[12]) {
    if (stave.sampleCount <= 0) return 0;
    TStaffLineSample sample{};
    sample.x = x;
    InterpolateStaffLines(sample, stave);
    const int32_t lines = std::clamp(sample.lineCount, 0, 12);
    int32_t count = 0;
    for (int32_t l = 0; l < lines; ++l)
        if (sample.y[l] >= std::min(a, b) && sample.y[l] <= std::max(a, b)) rows[count++] = sample.y[l];
    return count;
}

// True when one of the stave's lines at column x crosses it between rows a and b (either order, both
// included).
bool StaffLineBetween(const TStaveRecord& stave, int32_t x, int32_t a, int32_t b) {
    int32_t rows[12];
    return StaffLineRowsBetween(stave, x, a, b, rows) > 0;
}

// A beam line lying on one of the stave's lines between rows a and b (either order) at column xm:
// in at least half of the `columns` columns beside the stem from x0 in the direction, the run
// through the line is taller than the line by 3/4 of the beam thickness `ad` and at most one and a
// half, and stays clear of `inner`, the counted line's inner edge (`toward` +1: the run lies below
// it, -1: above it).
bool BeamLineOnStaffLine(const CRleImage& image, const TStaveRecord& stave, int32_t xm, int32_t a, int32_t b,
                         int32_t x0, int32_t direction, int32_t columns, int32_t ad, int32_t lineThickness,
                         int32_t inner, int32_t toward) {
    int32_t rows[12];
    const int32_t lines = StaffLineRowsBetween(stave, xm, a, b, rows);
    const int32_t least = lineThickness + 3 * ad / 4, most = lineThickness + 3 * ad / 2;
    for (int32_t l = 0; l < lines; ++l) {
        const int32_t y = rows[l];
        if (HalfTheColumnsBeside(x0, direction, columns, [&](int32_t x) {
                int s = 0, e = 0;
                if (!qvstroke::ColumnRun(image, x, y, s, e)) return false;
                const bool clearOfInner = toward > 0 ? s >= inner : e <= inner;
                return e - s >= least && e - s <= most && clearOfInner;
            }))
            return true;
    }
    return false;
}

// A staff line filling the gap between the counted line (inner edge `inner`) and the next, expected
// from row `expected`, joins the next line's near side and cuts the measure of its far side short
// (a fractional stub just past the line): the band is measured again from the staff line's far edge,
// and `start` and `moved` take its rows when its far side then lies where the line's thickness puts
// it, its near side by the staff line's far edge or by the expected row, and `moved` is `inside`.
template <class Inside>
bool RemeasureBeyondStaffLine(const CRleImage& image, const TStaveRecord& stave, int32_t xm, int32_t inner,
                              int32_t expected, int32_t d, int32_t lineThickness, int32_t x0, int32_t x1,
                              double slope, const Inside& inside, CStaveParams& params, int32_t& start,
                              int32_t& moved) {
    int32_t rows[12];
    if (StaffLineRowsBetween(stave, xm, inner, expected, rows) != 1) return false;
    const int32_t half = (lineThickness + 1) / 2;
    const int32_t edge = rows[0] + (d < 0 ? -half : half);
    int32_t y0 = edge, y1 = y0 + d, far = 0;
    if (!FindStrokeBand(image, y0, y1, far, x0, x1, slope, params)) return false;
    const int32_t ad = std::abs(d), near = NearSideTolerance(ad);
    if (std::abs(far - (y0 + d)) >= FarSideTolerance(ad) || !inside(y1)) return false;
    if (std::abs(y0 - edge) > near && std::abs(y0 - expected) > near) return false;
    start = y0;
    moved = y1;
    return true;
}

// The band from `start`, `d` rows, continuing the counted line (inner edge `inner`) in one run in at
// least half of the `columns` columns beside the stem from x0 in the direction, and ending within a
// staff line's thickness and half a line past that edge, is the rest of the counted line (a line
// thicker than recorded, a staff line along its edge): `edge` takes the first white row past the runs.
bool ContinuesCountedLine(const CRleImage& image, int32_t x0, int32_t direction, int32_t columns, int32_t inner,
                          int32_t start, int32_t d, int32_t lineThickness, int32_t& edge) {
    const int32_t reach = lineThickness + std::abs(d) / 2, back = d < 0 ? inner + 2 : inner - 2;
    const int32_t middle = start + d / 2;
    int32_t far = inner;
    const bool joined = HalfTheColumnsBeside(x0, direction, columns, [&](int32_t x) {
        int s = 0, e = 0;
        if (!qvstroke::ColumnRun(image, x, middle, s, e) || back < s || back >= e) return false;
        const int32_t past = d < 0 ? s - 1 : e;
        if (std::abs(past - inner) > reach) return false;
        far = d < 0 ? std::min(far, past) : std::max(far, past);
        return true;
    });
    if (!joined || far == inner) return false;
    edge = far;
    return true;
}

// The band from `start`, `d` rows, joined in one run with the counted line (inner edge `inner`) in at
// least half of the `columns` columns beside the stem from x0 in the direction: the run through the
// band's middle row reaches the counted line's middle row, and no staff line lies between them.
// Beam lines stand apart, so such a band is a stroke glued to the line (an accidental's bar under a
// beam at the stem), not a further line.
bool JoinsCountedLine(const CRleImage& image, const TStaveRecord& stave, int32_t xm, int32_t x0, int32_t direction,
                      int32_t columns, int32_t inner, int32_t start, int32_t d) {
    const int32_t middle = start + d / 2, counted = inner - d / 2;
    if (StaffLineBetween(stave, xm, counted, middle)) return false;
    return HalfTheColumnsBeside(x0, direction, columns, [&](int32_t x) {
        int s = 0, e = 0;
        if (!qvstroke::ColumnRun(image, x, middle, s, e)) return false;
        return d < 0 ? e > counted : s <= counted;
    });
}

// The band from `start`, `d` rows, ends short of where counting stops (`inside` its far side) by its
// runs through its middle row, followed along the slope, in at least half of the `columns` columns
// beside the stem from x0 in the direction. The windows put the far side `d` rows past the near
// side, and `d` is the first line's, which a staff line along its edge makes thicker than the rest.
template <class Inside>
bool RunsEndInside(const CRleImage& image, int32_t x0, int32_t direction, int32_t columns, int32_t start, int32_t d,
                   double slope, const Inside& inside) {
    const int32_t middle = start + d / 2;
    return HalfTheColumnsBeside(x0, direction, columns, [&](int32_t x) {
        int s = 0, e = 0;
        if (!qvstroke::ColumnRun(image, x, middle + RoundAway((x - x0) * slope), s, e)) return false;
        return inside(d < 0 ? s - 1 : e);
    });
}

// The band from `start`, `d` rows, holding nothing but one of the stave's lines in at least half of
// the `columns` columns beside the stem from x0 in the direction: the run through the staff line is
// no taller than the line, and white reaches from it over a further line's rows past the band. A
// staff line a white row past the counted line, with the counted line's edge, darkens the band
// windows as a thin line.
bool HoldsOnlyStaffLine(const CRleImage& image, const TStaveRecord& stave, int32_t xm, int32_t x0,
                        int32_t direction, int32_t columns, int32_t start, int32_t d, int32_t lineThickness) {
    int32_t rows[12];
    if (StaffLineRowsBetween(stave, xm, start, start + d, rows) != 1) return false;
    const int32_t y = rows[0], far = start + 2 * d;
    return HalfTheColumnsBeside(x0, direction, columns, [&](int32_t x) {
        int s = 0, e = 0;
        if (!qvstroke::ColumnRun(image, x, y, s, e) || e - s > lineThickness + 1) return false;
        int16_t a = int16_t(d < 0 ? s - 1 : e), b = 0;
        if (a < 0 || a >= image.Geometry().height || !image.GetColumnRunAt(x, a, b)) return false;
        return d < 0 ? a <= far : b > far;
    });
}

// The count along the stem while the search stays short of `clear`, a row toward the other end; from
// there to `reach` a band counts only when it runs on along the beam for a head's width and a half.
void CountLinesBefore(CLocStem& chord, int32_t end, int32_t clear, int32_t reach, CStaveParams& params);

}  // namespace

void CLocStem::CountBeamLinesAtEnd(int32_t end, CStaveParams& params) {
    if (end < 0 || end > 1 || params.Stave() == nullptr) return;
    // Counting stops a staff space before the stem's other end.
    const int32_t s = params.Stave()->spacing;
    const int32_t clear = end == 0 ? stem.bottom - s : stem.top + s;
    CountLinesBefore(*this, end, clear, clear, params);
}

void CLocStem::CountBeamLinesAlongBeam(int32_t end, CStaveParams& params) {
    if (end < 0 || end > 1 || params.Stave() == nullptr) return;
    const int32_t s = params.Stave()->spacing;
    CountLinesBefore(*this, end, end == 0 ? stem.bottom - s : stem.top + s,
                     end == 0 ? stem.bottom - s / 2 : stem.top + s / 2, params);
}

void CLocStem::CountBeamLinesPastHeads(const TStemEnd before[2], CStaveParams& params) {
    if (headCount <= 0 || headsRect.Width() <= 0 || headsRect.Height() <= 0 || params.Stave() == nullptr) return;
    const int32_t s = params.Stave()->spacing, w = (s + 7) / 8;
    for (int32_t end = 0; end < 2; ++end) {
        const TStemEnd counted = ends[end];
        if (counted.leftCount <= 0 && counted.rightCount <= 0) continue;
        // A line's edge at least an eighth of a space from the heads, where that lets the count go
        // further than before.
        int32_t clear = end == 0 ? headsRect.top - w + 1 : headsRect.bottom + w - 1;
        // A head hanging from a ledger line is clear of a line that ends by the ledger line's row.
        if (ledgerCount > 0 && end == 0 && ledgerRect.top <= headsRect.top) clear = std::max(clear, ledgerRect.top + 1);
        if (ledgerCount > 0 && end == 1 && ledgerRect.bottom >= headsRect.bottom)
            clear = std::min(clear, ledgerRect.bottom - 2);
        if (end == 0 ? clear <= stem.bottom - s : clear >= stem.top + s) continue;
        ends[end] = before[end];
        CountLinesBefore(*this, end, clear, clear, params);
        const TStemEnd& e = ends[end];
        if (e.leftCount < counted.leftCount || e.rightCount < counted.rightCount ||
            e.leftCount + e.rightCount == counted.leftCount + counted.rightCount)
            ends[end] = counted;
    }
}

namespace {

// The tip of the stem's end into e.edgeY: the last clear row across the stem within half a space of
// its end. A first line recorded past the tip took its edge from the stem: its inner edge is set a
// line from the tip.
void FindCountingTip(const CLocStem& chord, TStemEnd& e, int32_t end, const TStemMeasures& m, const CRleImage& image,
                     int32_t lineThickness) {
    const TRect& stem = chord.stem;
    const int32_t L = stem.left, T = stem.top, R = stem.right, B = stem.bottom;
    const int32_t xm = (L + R) / 2;
    const int32_t d = e.thickness;
    // The tip: the last clear row across the stem within half a space of its end. Past a row that
    // is not clear, a row whose white ends at the stem's side by a black run no wider than the stem
    // and a column is the stem's stroke moved a column out of its rectangle.
    const auto strokeBeside = [&](int32_t x, int32_t y) {
        int16_t s = int16_t(x), r = 0;
        return image.GetRowRunAt(s, r, y) == 0 && r - s <= R - L + 1;
    };
    const int32_t k = (m.H + 4) / 8, recorded = e.edgeY;
    int32_t darkRows = 0, darkPastTip = 0;
    bool allClear = true;
    for (int32_t i = 0; i < k; ++i) {
        const int32_t y = end == 0 ? T + i : B - i;
        int16_t s = int16_t(xm), r = 0;
        const bool clearRow = y >= 0 && y < m.height && image.GetRowRunAt(s, r, y) && s <= L && r >= R;
        const bool strokeMoved = clearRow && !allClear && ((s == L && L > 0 && strokeBeside(L - 1, y)) ||
                                                        (r == R && R < m.width && strokeBeside(R, y)));
        if (clearRow && !strokeMoved) {
            e.edgeY = y;
            darkPastTip = darkRows;
        } else {
            ++darkRows;
        }
        allClear = allClear && clearRow;
    }
    // A first line recorded more than a row past that tip, with no more than a staff line's rows
    // between the tip and the stem's end, took its edge from a stem drawn on through white into
    // the staff line: no line crosses the clear rows, and its inner edge lies a line from the tip.
    if (darkPastTip <= lineThickness && (end == 0 ? recorded < e.edgeY - 1 : recorded > e.edgeY + 1))
        e.innerLeft = e.innerRight = e.edgeY + d;
}

// One count along a stem's end: both sides of the stem, band after band.
class CLineCount {
public:
    CLineCount(CLocStem& chord, int32_t end, int32_t clear, int32_t reach, CStaveParams& params,
               const CRleImage& image)
        : e(chord.ends[end]),
          end(end),
          clear(clear),
          reach(reach),
          params(params),
          image(image),
          m(params, image),
          stave(*params.Stave()),
          xm((chord.stem.left + chord.stem.right) / 2),
          d(e.thickness),
          lineThickness(std::max(1, m.t / std::max(1, m.lines))),
          wf((3 * m.wf + 1) / 2) {
        const int32_t L = chord.stem.left, R = chord.stem.right;
        FindCountingTip(chord, e, end, m, image, lineThickness);
        const int32_t l = std::min(m.s, (m.H + 3) / 6);
        farX[0] = std::max(0, L - l - 2);
        farX[1] = std::min(m.width - 1, R + l + 2);
        nearX[0] = L;
        nearX[1] = R;
        active[0] = e.leftCount != 0;
        active[1] = e.rightCount != 0;
    }

    // Band after band from the tip, while a side goes on and the search stays within `reach`.
    void Run() {
        int32_t g = e.edgeY + d;
        int32_t limit = g + d;
        for (int guard = 0; Within(limit) && guard < 16; ++guard) {
            for (int side = 0; side < 2; ++side)
                if (active[side]) active[side] = CountBand(side, g, limit);
            if (!active[0] && !active[1]) break;
            g = active[0] && active[1] ? (*inner[0] + *inner[1]) / 2 : *inner[active[0] ? 0 : 1];
            g += d < 1 ? -2 : 2;
            limit = g + d;
        }
    }

private:
    bool Inside(int32_t y) const { return end == 0 ? y < clear : y > clear; }
    bool Within(int32_t y) const { return end == 0 ? y < reach : y > reach; }

    // The next band beside one side of the stem, searched from row g to `limit`: true when it is the
    // side's next line or the rest of its last one, and the side's count goes on.
    bool CountBand(int side, int32_t g, int32_t limit) {
        const auto inside = [this](int32_t y) { return Inside(y); };
        const auto within = [this](int32_t y) { return Within(y); };
        int32_t start = g, moved = limit, far = 0;
        if (!FindStrokeBand(image, start, moved, far, nearX[side], farX[side], e.slope, params)) return false;
        const int32_t step = side == 0 ? -1 : 1, columns = std::abs(farX[side] - nearX[side]);
        // A band whose window edge passes `clear` may still end short of it by its runs; beyond, up
        // to `reach`, it counts only when it runs on along the beam for a head's width and a half.
        const auto endsShortOf = [&](const auto& before) {
            return before(moved) ||
                   RunsEndInside(image, nearX[side], step, columns, start, d, e.slope, before);
        };
        if (!endsShortOf(inside) &&
            (!endsShortOf(within) || TraceBandLength(image, nearX[side], start + d / 2, std::abs(d), e.slope,
                                                     step, params, true) < wf))
            return false;
        int32_t rest = 0;
        if (ContinuesCountedLine(image, nearX[side], step, columns, *inner[side], start, d, lineThickness,
                                 rest)) {
            restRows[side] += rest - *inner[side];
            *inner[side] = rest;
            return true;
        }
        if (JoinsCountedLine(image, stave, xm, nearX[side], step, columns, *inner[side], start, d))
            return false;
        if (HoldsOnlyStaffLine(image, stave, xm, nearX[side], step, columns, start, d, lineThickness))
            return false;
        if (LeavesBeamSlope(image, nearX[side], step, start + d / 2, std::abs(d), e.slope, m.s)) return false;
        if (!IsNextLine(side, step, columns, far, start, moved)) return false;
        ++*counts[side];
        *inner[side] = moved;
        return true;
    }

    // Whether the band from `start` to `far` lies where the side's next line lies: its near and far
    // sides at the spacing of the lines counted, or on or past a staff line, or traced along the beam.
    // A band measured again beyond a staff line has `start` and `moved` moved.
    bool IsNextLine(int side, int32_t step, int32_t columns, int32_t far, int32_t& start, int32_t& moved) {
        const auto inside = [this](int32_t y) { return Inside(y); };
        const int32_t ad = std::abs(d);
        const int32_t count = *counts[side];
        // The lines' spacing from the rows they span, less their rests.
        const int32_t spanned = *inner[side] - restRows[side] - e.edgeY;
        const int32_t expected =
            count < 2 ? *inner[side] + (d + 1) / 2 : *inner[side] + (spanned - count * d) / (count - 1);
        // A staff line touching the line's far side darkens the band beyond it by up to a quarter
        // space; a band ending short of that side gets no such allowance.
        const int32_t farExcess = far - (expected + d), farOff = std::abs(farExcess);
        const bool beyond = d < 0 ? farExcess < 0 : farExcess > 0;
        const bool farFits =
            farOff < FarSideTolerance(ad) || (beyond && farOff < FarSideTolerance(ad) + m.quarterSpace &&
                                              StaffLineBetween(stave, xm, far, expected + d));
        // A line lying on a staff line reads as one band with it, thicker by the line and its far
        // side off: the runs through the staff line beside the stem show it.
        const bool nearFits = std::abs(start - expected) <= NearSideTolerance(ad);
        const bool onStaffLine = nearFits && !farFits &&
                                 BeamLineOnStaffLine(image, stave, xm, far, start, nearX[side], step, columns,
                                                     ad, lineThickness, *inner[side], d < 0 ? -1 : 1);
        // A staff line in the gap before the line reads as its near side: measured past the staff line.
        const bool pastStaffLine =
            nearFits && !farFits && !onStaffLine &&
            RemeasureBeyondStaffLine(image, stave, xm, *inner[side], expected, d, lineThickness, nearX[side],
                                     farX[side], e.slope, inside, params, start, moved);
        if (nearFits && (farFits || onStaffLine || pastStaffLine)) return true;
        // A line may end a column short of the stem: a band failing in the column beside it
        // is traced on from the column beyond.
        const int32_t row = start + d / 2;
        if (TraceBandLength(image, nearX[side], row, ad, e.slope, step, params, true) >= wf) return true;
        // A band reaching beyond the far side has its near side measured in steps of a quarter
        // of the search, rows off, on the line's edge: its measured middle is traced as well.
        return nearFits && beyond &&
               TraceBandLength(image, nearX[side], (start + far) / 2, ad, e.slope, step, params, true) >= wf;
    }

    TStemEnd& e;
    const int32_t end, clear, reach;
    CStaveParams& params;
    const CRleImage& image;
    const TStemMeasures m;
    const TStaveRecord& stave;
    const int32_t xm, d, lineThickness, wf;
    int32_t farX[2] = {};
    int32_t nearX[2] = {};
    int32_t* counts[2] = {&e.leftCount, &e.rightCount};
    int32_t* inner[2] = {&e.innerLeft, &e.innerRight};
    bool active[2] = {};
    int32_t restRows[2] = {};  // the rows the rest of a counted line added to its inner edge
};

void CountLinesBefore(CLocStem& chord, int32_t end, int32_t clear, int32_t reach, CStaveParams& params) {
    TStemEnd& e = chord.ends[end];
    if (e.leftCount <= 0 && e.rightCount <= 0) return;
    const CRleImage* image = chord.context != nullptr ? chord.context->Image() : nullptr;
    if (image == nullptr || params.Stave() == nullptr) return;
    if (e.leftCount > 1 || e.rightCount > 1) e.leftCount = e.rightCount = 1;
    CLineCount(chord, end, clear, reach, params, *image).Run();
}

}  // namespace

void CLocStem::CountBeamLinesBeyondEnd(int32_t end, CStaveParams& params) {
    if (end < 0 || end > 1) return;
    TStemEnd& e = ends[end];
    if (e.leftCount <= 0 && e.rightCount <= 0) return;  // only positive counts grow
    const CRleImage* image = context != nullptr ? context->Image() : nullptr;
    if (image == nullptr || params.Stave() == nullptr) return;
    const TStemMeasures m(params, *image);
    const int32_t d = e.thickness;
    const int32_t g = std::min(m.s, (m.H + 5) / 6);
    const int32_t xm = (stem.left + stem.right) / 2;
    const int32_t first = e.edgeY;
    // Further lines lie past white beyond the end. Ink running on across the stem there is the end's
    // own line: a head beside the stem, merged with the beam, hid the stem's real end.
    if (qvstroke::IsBlack(*image, xm, first - (d < 0 ? -1 : 1))) return;
    int32_t found = 0;
    while (e.leftCount <= 3 && e.rightCount <= 3) {
        int32_t edge = 0;
        bool hit = false;
        for (const int32_t farX : {std::max(0, stem.left - g - 2), std::min(m.width - 1, stem.right + g + 2)}) {
            int32_t y0 = e.edgeY, y1 = e.edgeY - d, far = 0;
            if (FindStrokeBand(*image, y0, y1, far, xm, farX, e.slope, params)) {
                edge = far;  // the new line's outer edge
                hit = true;
                break;
            }
        }
        if (!hit) return;
        if (found >= 1) {
            const int32_t expected = e.edgeY + (e.edgeY - first) / found;
            if (std::abs(edge - expected) > (3 * std::abs(d) + 2) / 4) return;
        }
        if (edge == e.edgeY) return;  // no further line
        ++found;
        if (e.leftCount > 0) ++e.leftCount;
        if (e.rightCount > 0) ++e.rightCount;
        e.edgeY = edge;
    }
}
