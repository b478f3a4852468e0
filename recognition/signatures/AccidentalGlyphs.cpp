// Point-scoring shape tests of sharps, naturals and flats on the run-length page, and the profile
// scans the key and note accidental finders share with them.

#include <algorithm>
#include <cstdint>
#include <new>

#include "recognition/signatures/AccidentalFinder.h"

namespace accidental_glyph {

// Minimum below mean − 1 and maximum above mean + 1: the box holds strokes, not a blot or paper.
bool BandHolds(int min, int max, int mean) { return min < mean - 1 && max > mean + 1; }

// The first column holding the maximum of [0, hw).
int LeftMaximum(const int16_t* p, int hw) {
    // Only a strictly greater value moves the peak, so the first of equals wins: {3, 7, 7} gives
    // 1. With hw of 1 the loop is skipped and the answer is 0.
    int best = 0;
    for (int i = 1; i < hw; ++i)
        if (p[i] > p[best]) best = i;
    return best;
}

// The column holding the maximum of [hw, end): column hw wins a tie, else the rightmost.
int RightMaximum(const int16_t* p, int hw, int end) {
    // A box no wider than hw has no right half. The answer is then its last column, still a valid
    // index into the profile but possibly below hw, which is why callers start the right stroke
    // from max(b, hw).
    if (end <= hw) return std::max(end - 1, 0);
    int best = hw;
    int bestValue = p[hw];
    for (int i = hw + 1; i < end; ++i)
        if (p[i] > bestValue) bestValue = p[i];
    if (p[hw] == bestValue) return hw;
    // The scan from the right picks the rightmost of equal maxima once column hw has been ruled
    // out. With hw = 3 and values 4, 9, 9, 2 in columns 3 to 6 the answer is 5.
    for (int i = end - 1; i > hw; --i)
        if (p[i] == bestValue) return i;
    return best;
}

// A stroke around peak p inside [first, end): the ends where the walks stopped.
struct TStroke {
    // Each end is the column where its walk stopped: the first one to fail the test, or the limit.
    // A stroke passing in columns 4 to 6 gives left 3, right 7 and a width of 4, one more than its
    // columns, unless the left limit stops the walk first.
    int left;
    int right;
    int Width() const { return right - left; }
};

// The predicate is the caller's because the halves use different levels, strict or not. A peak
// that fails it gives width 0, which the tests for a positive width rely on.
template <typename Pass>
TStroke StrokeAround(const int16_t* p, int peak, int first, int end, Pass pass) {
    // Both walks compare the index with its limit before reading p, so a peak equal to end reads
    // nothing on the right.
    TStroke s{peak, peak};
    while (s.left > first && pass(p[s.left])) --s.left;
    while (s.right < end && pass(p[s.right])) ++s.right;
    return s;
}

// Rectangles are half-open, so right may equal the page width. Bands cut from a very low box, such
// as h / 3 with h below 3, come out empty and are refused here, which makes the glyph tests give
// up.
bool Measurable(const TShortRect& r, const TPageGeometry& g) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= g.width &&
           r.bottom <= g.height;
}

// The threshold itself still scores 0. With the sharp's 33 and 27, a score of 33 gives 0, 34 gives
// 37 and 50 gives 629.
int16_t Confidence(int score, int threshold, int scale) {
    return score > threshold ? int16_t((score - threshold) * 1000 / scale) : int16_t(0);
}

}  // namespace accidental_glyph

// Only references are kept, so the metrics, the run image and the work area must outlive the
// finder.
CAccidentalFinder::CAccidentalFinder(const TPageMetrics& page, CRleImage& rle, TSignatureWork& work)
    : m_page(page), m_rle(rle), m_signatureWork(work) {}


bool CAccidentalFinder::SizeSignProfile() {
    // A column profile takes one entry per page column and a row profile one per page row, so the
    // larger dimension fits every rectangle that lies on the page.
    const size_t need = std::max<size_t>({size_t(m_page.geometry.width), size_t(m_page.geometry.height), 64});
    // The buffer grows but does not shrink: a smaller page after a larger one keeps the larger
    // buffer, and repeated calls cost only this comparison.
    if (m_signatureWork.signProfile.size() >= need) return true;
    try {
        m_signatureWork.signProfile.assign(need, 0);
    } catch (const std::bad_alloc&) {
        // Size 0 becomes capacity 0 in SignProfile, so the profile functions refuse the buffer
        // instead of working with a length too short for this page.
        m_signatureWork.signProfile.clear();
        return false;
    }
    return true;
}

TProfileSpan CAccidentalFinder::SignProfile() {
    // Sized before the symbol stage's passes; a buffer that could not be had has no capacity, and
    // every profile asked of it is refused.
    SizeSignProfile();
    // The span borrows the work area's storage. Its contents last until the next profile is taken,
    // and its pointer only until a later call has to grow the buffer for a larger page.
    return {m_signatureWork.signProfile.data(), int(m_signatureWork.signProfile.size())};
}

// Counted along the window's rows: their records lie together, while each column's record holds
// every stave's runs, so a search per column touches more memory the more staves the page has.
int CAccidentalFinder::SignColumnProfile(const TShortRect& rect, TProfileSpan buf, int& min, int& max, int& mean) {
    // The rectangle is checked before its width is compared with the capacity, so the width is
    // known to be positive. Entry 0 of the profile belongs to column rect.left, not to page column
    // 0.
    if (buf.values == nullptr || !accidental_glyph::Measurable(rect, m_page.geometry) || rect.right - rect.left > buf.capacity ||
        !m_rle.RowList()) {
        // Zeroed results let a caller that goes on after a refusal earn nothing from a contrast
        // test such as max > min + (max >> 3).
        min = max = mean = 0;
        return 0;
    }
    m_rle.GetColumnProfileByRows(rect, min, max, mean, buf.values);
    return 1;
}

int CAccidentalFinder::SignRowProfile(const TShortRect& rect, TProfileSpan buf, int& min, int& max, int& mean) {
    // Here the height is what must fit the buffer; entry 0 belongs to row rect.top.
    if (buf.values == nullptr || !accidental_glyph::Measurable(rect, m_page.geometry) || rect.bottom - rect.top > buf.capacity ||
        !m_rle.RowList()) {
        min = max = mean = 0;
        return 0;
    }
    m_rle.GetRowProfile(rect, min, max, mean, buf.values, m_rle.RowList());
    return 1;
}

int CAccidentalFinder::VerticalRunAt(int x, int y) {
    if (x < 0 || y < 0 || x >= m_page.geometry.width || y >= m_page.geometry.height || !m_rle.ColumnList()) return 0;
    // start goes in as the row asked for and comes back as the run's first row, while end comes
    // back one past its last row, so the difference is the length.
    int16_t start = int16_t(y), end = 0;
    if (m_rle.GetColumnRunAt(x, start, end) != 0) return 0;
    return end - start;
}

// Returns the first entry equal to key at once. Otherwise it takes the highest entry of the first
// group above key - tolerance, and -1 if there is none. With key 20 and tolerance 5, {3, 16, 18,
// 15, 20} gives 2: the 15 closes the group before the 20 is reached.
int CAccidentalFinder::FindFirstPeak(const int16_t* p, int count, int key, int tolerance) {
    int best = -1, bestValue = -1;
    for (int i = 0; i < count; ++i) {
        const int v = p[i];
        if (v == key) return i;
        if (v > key - tolerance) {
            if (v > bestValue) bestValue = v, best = i;
        } else if (v < bestValue) {
            // An entry at or below the level is smaller than any accepted one, so this ends the
            // scan only once a candidate exists; before that bestValue is -1 and low counts are
            // passed over.
            return best;
        }
    }
    return best;
}

// The mirror of FindFirstPeak, but start is the index of the first entry read, not a count: pass
// count - 1. Among equal candidates the rightmost wins.
int CAccidentalFinder::FindLastPeak(const int16_t* p, int start, int key, int tolerance) {
    int best = -1, bestValue = -1;
    for (int i = start; i >= 0; --i) {
        const int v = p[i];
        if (v == key) return i;
        if (v > key - tolerance) {
            if (v > bestValue) bestValue = v, best = i;
        } else if (v < bestValue) {
            return best;
        }
    }
    return best;
}

int CAccidentalFinder::ProfileMinimum(const int16_t* p, int from, int to) {
    // An empty range still reads one entry, so from must be a valid index even then.
    if (to <= from) return p[from];
    return *std::min_element(p + from, p + to);
}

// A descent is a whole stretch of falling entries; level steps do not end it, only a rise does.
// {5, 3, 3, 2, 4} has one descent, and a further 1 at its end would start a second and give false.
bool CAccidentalFinder::HasAtMostOneDescent(const int16_t* p, int count) {
    int falls = 0;
    bool falling = false;
    for (int i = 1; i < count; ++i) {
        if (p[i] < p[i - 1]) {
            if (!falling && ++falls > 1) return false;
            falling = true;
        } else if (p[i] > p[i - 1]) {
            falling = false;
        }
    }
    return true;
}

// p must be the row profile of this same rectangle, with an entry for each of its rows.
int CAccidentalFinder::CountEmptyRows(const TShortRect& rect, const int16_t* p) {
    int empty = 0;
    for (int i = 0; i < rect.bottom - rect.top; ++i)
        if (p[i] == 0) ++empty;
    return empty;
}

// The share is measured against r alone, so the order of arguments matters. For r of 10 by 10 with
// s of 5 by 4 inside it the result is 200; swapped, it is 1000.
int CAccidentalFinder::RectOverlapPermille(const TShortRect& r, const TShortRect& s) {
    const int64_t w = std::min(r.right, s.right) - std::max(r.left, s.left);
    const int64_t h = std::min(r.bottom, s.bottom) - std::max(r.top, s.top);
    const int64_t area = int64_t(r.right - r.left) * (r.bottom - r.top);
    if (w <= 0 || h <= 0 || area <= 0) return 0;
    return int(w * h * 1000 / area);
}

int CAccidentalFinder::GetVerticalRunsAtRow(int left, int right, int y, TProfileSpan buf, int& max, int& min) {
    max = 0;
    // An empty range leaves max at 0 and min at 4095, and min cannot come out above 4095 however
    // long the runs are.
    min = 4095;
    // A short buffer cuts the scan on the right. Entries past the count keep what an earlier
    // profile left there, so callers compare the width with the capacity first.
    const int count = std::min(right - left, buf.capacity);
    for (int i = 0; i < count; ++i) {
        const int run = VerticalRunAt(left + i, y);
        buf.values[i] = int16_t(run);
        max = std::max(max, run);
        min = std::min(min, run);
    }
    return std::max(count, 0);
}

int CAccidentalFinder::GetBridgedVerticalRunsAtRow(int left, int right, int y, TProfileSpan buf, int& max, int& min,
                                                 int gap, int reach) {
    max = 0;
    min = 4095;
    const int count = std::min(right - left, buf.capacity);
    for (int i = 0; i < count; ++i) {
        const int x = left + i;
        int run = 0;
        if (x >= 0 && x < m_page.geometry.width && y >= 0 && y < m_page.geometry.height && m_rle.ColumnList()) {
            int16_t start = int16_t(y), end = 0;
            const bool black = m_rle.GetColumnRunAt(x, start, end) == 0;
            if (black) run = end - start;
            // A run that begins less than reach rows above y may have been cut by a thin white
            // break, so the run lying gap rows beyond its end is added. With gap 4 and reach 4, a
            // run of rows 98 to 109 seen from y = 100 also gets the run through row 94. The white
            // rows themselves are not counted.
            if (y - start < reach) run += VerticalRunAt(x, start - gap);
            // The same on the lower side: end is exclusive, so end - 1 + gap lies gap rows below
            // the last black row.
            if (end - y < reach) run += VerticalRunAt(x, end - 1 + gap);
        }
        // Only the stored entry is limited to 16 bits; max and min take the full sum.
        buf.values[i] = int16_t(std::min(run, 32767));
        max = std::max(max, run);
        min = std::min(min, run);
    }
    return std::max(count, 0);
}

int CAccidentalFinder::GetRunsAlongLine(TShortPoint a, TShortPoint b, TProfileSpan buf, int& max, int& min,
                                      int flags) {
    max = 0;
    min = 4095;
    // When b is not to the right of a the loop does not run, so the division by dx below cannot
    // meet zero.
    const int dx = b.x - a.x;
    const int count = std::min(dx, buf.capacity);
    for (int i = 0; i < count; ++i) {
        // The division drops the fraction, and b's own column is not visited. From (10, 100) to
        // (20, 105), i = 4 gives a step of 2: row 102, or row 103 when mirrored.
        const int step = i * (b.y - a.y) / dx;
        const int y = (flags & 0x8000) ? b.y - step : a.y + step;
        const int run = VerticalRunAt(a.x + i, y);
        buf.values[i] = int16_t(run);
        max = std::max(max, run);
        min = std::min(min, run);
    }
    return std::max(count, 0);
}

// The first profiles are gates that return 0 outright; after them each feature only adds points,
// 50 at most. All profiles share buf, so p changes meaning with each call and only the peak
// columns a, b, a2 and b2 are carried on. y is the centre row on the page, while n is used as that
// row counted from the box's top.
int16_t CAccidentalFinder::ScoreSharpGlyph(const TShortRect& box, TShortRect& out, int y, int hw, int n, int H,
                                         TProfileSpan buf) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0 || hw <= 0 || w > buf.capacity) return 0;
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    // Upper and lower thirds.
    if (!SignColumnProfile({box.left, box.top, box.right, int16_t(box.top + h / 3)}, buf, min, max, mean) ||
        !accidental_glyph::BandHolds(min, max, mean))
        return 0;
    if (!SignColumnProfile({box.left, int16_t(box.bottom - h / 3), box.right, box.bottom}, buf, min, max, mean) ||
        !accidental_glyph::BandHolds(min, max, mean))
        return 0;
    // Every row of the middle half holds ink (the strokes).
    if (!SignRowProfile({box.left, int16_t(box.top + h / 4), box.right, int16_t(box.bottom - h / 4)}, buf, min, max,
                        mean) ||
        min == 0)
        return 0;
    // Columns beyond two half widths are left out of the peak search, and a narrower box ends it
    // at its own edge.
    const int end = std::min(2 * hw, w);
    int score = 0;
    // Upper half.
    if (!SignColumnProfile({box.left, box.top, box.right, int16_t(y)}, buf, min, max, mean) ||
        !accidental_glyph::BandHolds(min, max, mean))
        return 0;
    const int a = accidental_glyph::LeftMaximum(p, std::min(hw, w));
    const int b = accidental_glyph::RightMaximum(p, hw, end);
    {
        // The upper half measures stroke width at the midpoint between mean and maximum; the lower
        // half uses the plain mean, a lower level that lets strokes come out wider.
        const int t = (max + mean) >> 1;
        // In the upper half the left stroke may be at most 2 longer than the right one and no
        // shorter than half of it: 18 against 20 passes, 9 against 20 does not. The lower half
        // turns the relation round.
        if (p[a] <= p[b] + 2 && 2 * p[a] >= p[b]) score = 5;
        // Each peak must stand well inside its half. With hw = 16, a has to lie in 4 to 13 and b
        // in 20 to 28.
        if (hw >> 2 <= a && a <= hw - (hw >> 2) + 1) score += 2;
        if (hw + (hw >> 2) <= b && b <= 2 * hw - (hw >> 2)) score += 2;
        const accidental_glyph::TStroke left = accidental_glyph::StrokeAround(p, a, 0, hw, [t](int v) { return v > t; });
        const int w1 = left.Width();
        // The two width limits add up: with hw = 16 a width of 7 or 8 earns one point and 6 or
        // less earns two.
        if (w1 > 0 && w1 <= (hw >> 2) + 4) score += 1;
        if (w1 > 0 && w1 <= (hw >> 3) + 4) score += 1;
        // A sharp's bars stick out past its strokes, so the strokes must keep off the box's sides.
        // ScoreNaturalGlyph asks the opposite, and this is a main divider between the two.
        if (left.left >= hw >> 3) score += 2;
        // Starting at hw or later keeps the walk inside the right half; if that half is empty the
        // width is 0 and earns no width points.
        const accidental_glyph::TStroke right = accidental_glyph::StrokeAround(p, std::max(b, hw), hw, end, [t](int v) { return v >= t; });
        const int w2 = right.Width();
        if (w2 > 0 && w2 <= (hw >> 2) + 4) score += 1;
        if (w2 > 0 && w2 <= (hw >> 3) + 4) score += 1;
        if (right.right <= 2 * hw - (hw >> 3)) score += 2;
    }
    // Lower half.
    if (!SignColumnProfile({box.left, int16_t(y), box.right, box.bottom}, buf, min, max, mean) ||
        !accidental_glyph::BandHolds(min, max, mean))
        return 0;
    const int a2 = accidental_glyph::LeftMaximum(p, std::min(hw, w));
    const int b2 = accidental_glyph::RightMaximum(p, hw, end);
    {
        if (p[a2] >= p[b2] && p[a2] <= 2 * p[b2]) score += 5;
        if (hw >> 2 <= a2 && a2 <= hw - (hw >> 2)) score += 2;
        if (hw + (hw >> 2) <= b2 && b2 <= 2 * hw - (hw >> 2)) score += 2;
        const accidental_glyph::TStroke left = accidental_glyph::StrokeAround(p, a2, 0, hw, [mean](int v) { return v >= mean; });
        if (left.Width() <= (hw >> 2) + 4) score += 1;
        if (left.Width() <= (hw >> 3) + 4) score += 1;
        if (left.left >= hw >> 3) score += 2;
        const accidental_glyph::TStroke right = accidental_glyph::StrokeAround(p, std::max(b2, hw), hw, end, [mean](int v) { return v >= mean; });
        const int w2 = right.Width();
        if (w2 > 0 && w2 <= (hw >> 2) + 4) score += 1;
        if (w2 > 0 && w2 <= (hw >> 3) + 4) score += 1;
        if (right.right <= 2 * hw - (hw >> 3)) score += 2;
    }
    // Centre band between the strokes: the bars cross it, the gap between them stays light.
    {
        // Taking the inner peak of each pair keeps the band between the strokes of both halves: a
        // = 5, a2 = 4, b = 22, b2 = 21 gives columns 5 to 20. An n below 4 makes the band empty,
        // and then neither centre test scores.
        const TShortRect centre{int16_t(box.left + std::max(a, a2)), int16_t(y - (n >> 2)),
                                int16_t(box.left + std::min(b, b2)), int16_t(y + (n >> 2))};
        const int columns = SignColumnProfile(centre, buf, min, max, mean) ? centre.right - centre.left : 0;
        if (max > min + (max >> 3)) score += 2;
        int below = 0;
        for (int i = 0; i < columns; ++i)
            if (p[i] < mean) ++below;
        if (columns > 0 && 2 * below >= columns) score += 2;
    }
    // The two bars half a space above and below the centre.
    if (SignRowProfile(box, buf, min, max, mean)) {
        // These are indexes into the box's row profile, with one row of play each way. For n = 40
        // and H = 32 the bars are sought in rows 35 to 37 and 43 to 45, and the break lets each
        // bar score once.
        const int up = n - (H >> 3), down = n + (H >> 3);
        for (int r = up - 1; r <= up + 1; ++r)
            if (r >= 0 && r < h && p[r] > mean) {
                score += 2;
                break;
            }
        for (int r = down - 1; r <= down + 1; ++r)
            if (r >= 0 && r < h && p[r] > mean) {
                score += 2;
                break;
            }
    }
    // Vertical runs through the centre row: two strokes, with the bars between them shorter.
    int m = 0, least = 0;
    GetBridgedVerticalRunsAtRow(box.left, box.right, y, buf, m, least, 4, H >> 3);
    // From here each point depends on the one before it. For H = 32 the longest run must lie
    // between 8 and 28 rows; anything longer is no stroke of a sign this size.
    if (m >= H >> 2) {
        score += 1;
        if (m <= (H >> 3) + (H >> 2) + (H >> 1)) {
            score += 1;
            // Runs within a quarter of the longest count as strokes. The searches come from both
            // sides, so equal results mean a single stroke.
            const int i1 = FindFirstPeak(p, w, m, m >> 2);
            const int i2 = FindLastPeak(p, w - 1, m, m >> 2);
            if (i1 != i2) {
                score += 1;
                if (i1 <= w / 2) {
                    score += 1;
                    if (i2 >= w / 2) {
                        score += 1;
                        // Three quarters of the longest run: for m = 24 some column between the
                        // strokes must stay below 18, otherwise the space between them is as tall
                        // as they are.
                        const int limit = (m >> 1) + (m >> 2);
                        if (i1 >= 0 && i1 < i2 && std::any_of(p + i1, p + i2, [limit](int v) { return v < limit; }))
                            score += 3;
                    }
                }
            }
        }
    }
    // out is written only on success, so a caller's rectangle survives a failed test.
    const int16_t result = accidental_glyph::Confidence(score, 33, 27);
    if (result > 0) out = box;
    return result;
}

// Built like ScoreSharpGlyph, with buf reused in the same way, but without the gate on the middle
// rows and without the vertical runs. That leaves at most 42 points, hence the lower threshold of
// 28.
int16_t CAccidentalFinder::ScoreNaturalGlyph(const TShortRect& box, TShortRect& out, int y, int hw, int n, int H,
                                           TProfileSpan buf) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0 || hw <= 0 || w > buf.capacity) return 0;
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    if (!SignColumnProfile({box.left, box.top, box.right, int16_t(box.top + h / 3)}, buf, min, max, mean) ||
        !accidental_glyph::BandHolds(min, max, mean))
        return 0;
    if (!SignColumnProfile({box.left, int16_t(box.bottom - h / 3), box.right, box.bottom}, buf, min, max, mean) ||
        !accidental_glyph::BandHolds(min, max, mean))
        return 0;
    const int end = std::min(2 * hw, w);
    int score = 0;
    // Upper half: the left stroke reaches higher.
    if (!SignColumnProfile({box.left, box.top, box.right, int16_t(y)}, buf, min, max, mean) ||
        !accidental_glyph::BandHolds(min, max, mean))
        return 0;
    const int a = accidental_glyph::LeftMaximum(p, std::min(hw, w));
    const int b = accidental_glyph::RightMaximum(p, hw, end);
    {
        const int t = (max + mean) >> 1;
        // The strokes are offset: the left one must be strictly longer here and strictly shorter
        // in the lower half, so equal strokes score in neither.
        if (p[a] > p[b]) score = 5;
        // Only the inner side is limited, since a natural's strokes may stand right at the box's
        // edge. With hw = 16 this asks for a up to 12 and b from 20.
        if (a <= hw - (hw >> 2)) score += 2;
        if (b >= hw + (hw >> 2)) score += 2;
        const accidental_glyph::TStroke left = accidental_glyph::StrokeAround(p, a, 0, hw, [t](int v) { return v > t; });
        const accidental_glyph::TStroke right = accidental_glyph::StrokeAround(p, std::max(b, hw), hw, end, [t](int v) { return v >= t; });
        for (const int width : {left.Width(), right.Width()}) {
            if (width > 0 && width <= (hw >> 2) + 4) score += 1;
            if (width > 0 && width <= (hw >> 3) + 4) score += 1;
        }
        if (left.left == 0) score += 2;
        // The stroke has to run to the last column or the one before it of two full half widths,
        // so a box narrower than 2 * hw - 1 cannot earn this.
        if (right.right >= 2 * hw - 1) score += 2;
    }
    // Lower half: the right stroke reaches lower.
    if (!SignColumnProfile({box.left, int16_t(y), box.right, box.bottom}, buf, min, max, mean) ||
        !accidental_glyph::BandHolds(min, max, mean))
        return 0;
    const int a2 = accidental_glyph::LeftMaximum(p, std::min(hw, w));
    const int b2 = accidental_glyph::RightMaximum(p, hw, end);
    {
        if (p[a2] < p[b2]) score += 5;
        if (a2 <= hw - (hw >> 2)) score += 2;
        if (b2 >= hw + (hw >> 2)) score += 2;
        const accidental_glyph::TStroke left = accidental_glyph::StrokeAround(p, a2, 0, hw, [mean](int v) { return v >= mean; });
        const accidental_glyph::TStroke right = accidental_glyph::StrokeAround(p, std::max(b2, hw), hw, end, [mean](int v) { return v >= mean; });
        if (left.Width() <= (hw >> 2) + 4) score += 1;
        if (left.Width() <= (hw >> 3) + 4) score += 1;
        if (right.Width() > 0 && right.Width() <= (hw >> 2) + 4) score += 1;
        if (right.Width() > 0 && right.Width() <= (hw >> 3) + 4) score += 1;
        if (left.left == 0) score += 2;
        if (right.right >= 2 * hw - 1) score += 2;
    }
    {
        // The band lies between the inner peaks of both halves, so the strokes' own centres do not
        // hide the light gap between the crossbars.
        const TShortRect centre{int16_t(box.left + std::max(a, a2)), int16_t(y - (n >> 2)),
                                int16_t(box.left + std::min(b, b2)), int16_t(y + (n >> 2))};
        const int columns = SignColumnProfile(centre, buf, min, max, mean) ? centre.right - centre.left : 0;
        if (max > min + (max >> 3)) score += 2;
        int below = 0;
        for (int i = 0; i < columns; ++i)
            if (p[i] < mean) ++below;
        if (columns > 0 && 2 * below >= columns) score += 2;
    }
    if (SignRowProfile(box, buf, min, max, mean)) {
        const int up = n - (H >> 3), down = n + (H >> 3);
        for (int r = up - 1; r <= up + 1; ++r)
            if (r >= 0 && r < h && p[r] > mean) {
                score += 2;
                break;
            }
        for (int r = down - 1; r <= down + 1; ++r)
            if (r >= 0 && r < h && p[r] > mean) {
                score += 2;
                break;
            }
    }
    // 28 points still give 0, 29 give 41 and the full 42 give 583.
    const int16_t result = accidental_glyph::Confidence(score, 28, 24);
    if (result > 0) out = box;
    return result;
}

// Needs no half width, because a flat has one stem, at the left, and a bowl. The points come from
// the stem above and inside the box, the bowl, the thin rows and the runs through row y, 27 at
// most. Each step refills buf, so nothing in p outlives the next profile.
int16_t CAccidentalFinder::ScoreFlatGlyph(const TShortRect& box, TShortRect& out, int y, int H, TProfileSpan buf) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0 || w > buf.capacity || h > buf.capacity) return 0;
    int16_t* p = buf.values;
    int min = 0, max = 0, mean = 0;
    // Both halves hold strokes.
    if (!SignColumnProfile({box.left, box.top, box.right, int16_t(y)}, buf, min, max, mean) || mean == max ||
        mean == min)
        return 0;
    // The whole-number mean must lie strictly between minimum and maximum, a weaker demand than
    // BandHolds, which wants a distance of at least 2 on both sides.
    if (!SignColumnProfile({box.left, int16_t(y), box.right, box.bottom}, buf, min, max, mean) || mean == max ||
        mean == min)
        return 0;
    int score = 0;
    // The stem's top above the box, at the left (on the page: by the page's top edge the stem is
    // cut there).
    bool confirmed = false;
    // The stem's width above the box, compared with its width inside the box only when confirmed
    // is set.
    int c1 = 0;
    {
        // The right quarter is left out, as the stem belongs at the left. Clipping matters because
        // a band reaching above the page would be refused as a whole.
        const TShortRect band = m_rle.ClipShortRectToImage(
            {box.left, int16_t(box.top - (H >> 2)), int16_t(box.right - (w >> 2)), int16_t(box.top + (H >> 3))});
        const int w3 = band.right - band.left, b = band.bottom - band.top;
        if (SignColumnProfile(band, buf, min, max, mean) && w3 > 0) {
            const int i = FindFirstPeak(p, w3, max, 3);
            // The peak must stay 3/16 of H away from the band's right end: for H = 32 and w3 = 15
            // it has to lie before column 9. The other two conditions let narrow bands through,
            // where this bound shrinks to almost nothing.
            const int bound = w3 - (H >> 4) - (H >> 3);
            if (i >= 0 && (i < bound || (bound <= 4 && i <= 4) || i < w3 >> 2)) {
                score = 2;
                // The stem must stand out from the mean and fill more than a third of the band's
                // height: at least 5 of 12 rows.
                if (p[i] > mean + 1 && 3 * p[i] > b) {
                    confirmed = true;
                    // This replaces the 2 points given above, it does not add to them.
                    if (p[i] >= H >> 4) score = 4;
                    const int t = (max + mean) >> 1;
                    for (int j = i; j >= 1 && p[j] >= t; --j) ++c1;
                    for (int j = i + 1; j < w3 && p[j] > t; ++j) ++c1;
                    if (w3 >> 3 <= c1 && c1 <= w3 >> 1) score += 2;
                }
            }
        }
    }
    // The stem inside the box.
    if (SignColumnProfile(box, buf, min, max, mean)) {
        // A tolerance of 1 accepts nothing below the maximum, so this is the first column that
        // holds it.
        const int i2 = FindFirstPeak(p, w, max, 1);
        if (i2 >= 0) {
            if (i2 <= w >> 2) score += 3;
            int l = i2, r = i2;
            while (l > 0 && p[l - 1] > mean) --l;
            while (r + 1 < w && p[r + 1] > mean) ++r;
            const int sw = r - l + 1;
            if (w >> 3 <= sw && sw <= (w >> 2) + (w >> 3)) score += 2;
            // The widths above and inside may differ by a factor of about two: for c1 = 4, sw may
            // be 3 to 8.
            if (confirmed && sw <= 2 * c1 && 2 * sw > c1) score += 2;
            // The bowl must taper to the right: past five eighths of the width no column may hold
            // more ink than its left neighbour. For w = 24 the comparison starts with columns 15
            // and 16; level steps are allowed.
            bool falling = true;
            for (int j = (w >> 1) + (w >> 3) + 1; j < w; ++j)
                if (p[j] > p[j - 1]) falling = false;
            if (falling) score += 2;
        }
    }
    // The bowl fills the right half's height.
    if (SignColumnProfile({int16_t((box.left + box.right) >> 1), box.top, box.right, box.bottom}, buf, min, max,
                          mean) &&
        (((max + mean) >> 1) & ~1) >= (h & ~1))
        score += 1;
    // Thin rows above and below the centre.
    const auto thinRows = [&](const TShortRect& rows, int& rowMean) {
        int lo = 0, hi = 0;
        rowMean = 0;
        // -1 tells a refused rectangle from one without thin rows, and fails the lower limits of
        // the callers. The lambda overwrites buf, which p reads.
        if (!SignRowProfile(rows, buf, lo, hi, rowMean)) return -1;
        int k = 0;
        for (int r = 0; r < rows.bottom - rows.top; ++r)
            if (p[r] < w >> 1) ++k;
        return k;
    };
    int meanAbove = 0, meanBelow = 0;
    {
        const TShortRect above{box.left, box.top, box.right, int16_t(y)};
        const int k = thinRows(above, meanAbove), height = above.bottom - above.top;
        // Thin rows should make up between a quarter and three quarters of the part: 5 to 15 of 20
        // rows.
        if (k >= height >> 2 && k <= height - (height >> 2)) score += 1;
        const TShortRect below{box.left, int16_t(y), box.right, box.bottom};
        const int k2 = thinRows(below, meanBelow), height2 = below.bottom - below.top;
        if (k2 >= height2 >> 2 && k2 <= height2 - (height2 >> 2)) score += 1;
    }
    // Over the box only the thin stem.
    {
        // Unlike the stem band this one is not clipped, so a box less than H / 4 from the page's
        // top gets -1 and none of these points.
        const TShortRect top{box.left, int16_t(box.top - (H >> 2)), box.right, box.top};
        int topMean = 0;
        const int k = thinRows(top, topMean), height = top.bottom - top.top;
        if (k >= 0 && height > 0) {
            if (2 * k >= height) score += 1;
            // The rows of the box must hold more ink on average than those above it, where only
            // the stem should be left.
            if ((meanAbove + meanBelow) / 2 > topMean) score += 2;
        }
    }
    // Runs through the centre row: the stem, and the bowl's right side longer than its inside.
    int m = 0, least = 0;
    GetBridgedVerticalRunsAtRow(box.left, box.right, y, buf, m, least, 3, H >> 3);
    if (m >= H >> 2) {
        score += 1;
        // A flat's stem is limited to three quarters of H: for H = 32 the longest bridged run must
        // lie between 8 and 24.
        if (m <= (H >> 1) + (H >> 2)) {
            score += 1;
            int m2 = 0, m0 = 0;
            // Measured again without bridging; this overwrites the bridged runs, so the tests
            // below see single runs only.
            GetVerticalRunsAtRow(box.left, box.right, y, buf, m2, m0);
            const int tall = (m2 >> 1) + (m2 >> 2);
            // No column of the right half may come near the stem: with m2 = 24 each run there must
            // stay under 18.
            if (std::none_of(p + (w >> 1), p + w, [tall](int v) { return v >= tall; })) {
                score += 1;
                const int from = (w >> 1) + (w >> 2);
                // The bowl's right side is sought in the last quarter of the width, against the
                // shortest run of the whole row. If some column is white at y, m0 is 0 and a run
                // of 2 is enough.
                if (std::any_of(p + from, p + w, [m0](int v) { return v > 2 * m0 + 1; })) score += 3;
            }
        }
    }
    // 19 points give 111 and the full 27 give 1000.
    const int16_t result = accidental_glyph::Confidence(score, 18, 9);
    if (result > 0) out = box;
    return result;
}
