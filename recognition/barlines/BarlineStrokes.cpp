#include <algorithm>
#include <cstdlib>

#include "recognition/barlines/BarlineStrips.h"

namespace {

// From the middle of n columns outward (right first) the first column at or above d, searching
// while the left index stays at or above `lowest`; -1 when none.
int SearchFromMiddle(const int16_t* p, int n, int d, int lowest) {
    if (n <= 0) return -1;
    if (n <= 2) return n / 2 < n ? n / 2 : n - 1;
    int i = n / 2, j = n / 2;
    while (i < n - 1 && j >= lowest) {
        if (p[i] >= d) return i;
        if (p[j] >= d) return j;
        ++i;
        --j;
    }
    return -1;
}

// Widens [lo, hi) over the neighbouring columns at or above d.
void Widen(const int16_t* p, int n, int d, int& lo, int& hi) {
    while (lo > 0 && p[lo - 1] >= d) --lo;
    while (hi < n && p[hi] >= d) ++hi;
}

}  // namespace

int CBarlineFinder::FindProfileRuns(int threshold, const TShortRect& rect, const int16_t* profile,
                                     int16_t* runs) const {
    const int n = rect.right - rect.left;
    int stored = 0;
    for (int i = 0; i < n && stored < 99;) {
        while (i < n && profile[i] < threshold) ++i;
        if (i >= n) break;
        const int start = i;
        while (i < n && profile[i] >= threshold) ++i;
        runs[2 + 2 * stored] = int16_t(rect.left + start);
        runs[3 + 2 * stored] = int16_t(i - start);
        ++stored;
        ++i;  // the value that ended the run
    }
    runs[0] = int16_t(2 * stored);
    runs[1] = 0;
    return runs[0];
}

int CBarlineFinder::MeasureStroke(const TShortRect& strip, int d, int max, int mean, int& x, int& width,
                                   const int16_t* p) const {
    const int n = strip.right - strip.left, height = strip.bottom - strip.top, u = m_page.smallUnit;
    const int hit = SearchFromMiddle(p, n, d, 0);
    if (hit < 0) {
        x = width = 0;
        return -1;
    }
    int lo = hit, hi = hit + 1;
    Widen(p, n, d, lo, hi);
    if (max < height / 2 + 4 * u) {
        // A blob (head, beam, text) beside the stroke: many columns well above the mean but below
        // the stroke's height.
        int c1 = 0, c2 = 0;
        for (int k = 0; k < n; ++k) {
            c1 += p[k] >= mean + u;
            c2 += p[k] >= max - u / 2;
        }
        if (c1 - c2 > u / 2) {
            x = strip.left + lo;
            width = c1;
            return 0;
        }
    }
    d -= d / 16;
    if (!m_page.HighResolution()) d /= 16;
    Widen(p, n, d, lo, hi);
    x = strip.left + lo;
    width = hi - lo;
    if (width < 2 * u) return 2;
    if (width >= 4 * u) return 0;
    int c3 = 0;
    for (int k = lo; k < hi; ++k) c3 += p[k] >= height - 3 * u;
    return std::abs(width - c3) <= u && c3 > 2 * u - u / 2 ? 4 : 0;
}

int CBarlineFinder::MeasureStrokeOrNone(const TShortRect& strip, int threshold, int max, int mean, int& x, int& width,
                                         const int16_t* profile) const {
    return std::max(MeasureStroke(strip, threshold, max, mean, x, width, profile), 0);
}

namespace {

// The core run at max - 2u and the run at the threshold around it; false when no core was found, or
// when the run at the threshold reaches an end of the strip, where its width is not known (a stem
// at the strip's end, its head and beam cut off by it, measured as narrow as a barline).
bool FullStrokeRuns(const TShortRect& strip, int threshold, int max, int u, const int16_t* p, int& coreLo,
                    int& core, int& wide) {
    const int n = strip.right - strip.left;
    const int hit = SearchFromMiddle(p, n, max - 2 * u, n / 4);
    if (hit < 0) return false;
    int lo = hit, hi = hit + 1;
    Widen(p, n, max - 2 * u, lo, hi);
    coreLo = lo;
    core = hi - lo;
    Widen(p, n, threshold, lo, hi);
    wide = hi - lo;
    return lo > 0 && hi < n;
}

}  // namespace

int CBarlineFinder::MeasureFullStroke(const TShortRect& strip, int threshold, int max, int& x, int& width,
                                       const int16_t* profile) const {
    const int u = m_page.smallUnit;
    int lo = 0, core = 0, wide = 0;
    if (!FullStrokeRuns(strip, threshold, max, u, profile, lo, core, wide)) return 0;
    x = strip.left + lo;
    width = (wide + core) / 2;
    if (wide - core >= u + u / 2) return 0;
    return width < 2 * u ? 2 : width < 4 * u ? 4 : 0;
}

int CBarlineFinder::ClassifyFullStroke(const TShortRect& strip, int threshold, int max, const int16_t* profile) const {
    const int u = m_page.smallUnit;
    int lo = 0, core = 0, wide = 0;
    if (!FullStrokeRuns(strip, threshold, max, u, profile, lo, core, wide)) return 0;
    if (wide - core >= u + u / 2) return 0;
    return wide < 2 * u ? 2 : wide < 4 * u ? 4 : 0;
}

int CBarlineFinder::MeasureSystemStroke(const TShortRect& strip, int d, int& x, int& width,
                                         const int16_t* p) const {
    const int n = strip.right - strip.left, u = m_page.smallUnit;
    int hit = -1;
    for (int k = 0; k < 2 * n + 1; ++k) {  // middle, then alternately left and right
        const int c = n / 2 + ((k & 1) ? -(k + 1) / 2 : k / 2);
        if (c >= 0 && c < n && p[c] >= d) {
            hit = c;
            break;
        }
    }
    if (hit < 0) {
        x = strip.left + n / 2;
        width = 0;
        return 0;
    }
    int lo = hit, hi = hit + 1;
    Widen(p, n, d, lo, hi);
    if (!m_page.HighResolution()) Widen(p, n, d - d / 16, lo, hi);
    x = strip.left + lo;
    width = hi - lo;
    const int g = u <= 1 ? 4 : 2 * u;
    if (width <= g) return 2;
    if (width > std::max<int>(u, 3) + 2 * g) return 32;
    return 4;
}

void CBarlineFinder::SetBarlineStave(int i) {
    if (!m_staves) return;
    m_staves->currentStave = m_staves->currentRecord = i;
    m_barlineStage.current =
        m_barlineStage.barlines ? &m_barlineStage.barlines->lists[std::clamp(i, 0, kMaxStaves - 1)] : nullptr;
}

int16_t* CBarlineFinder::BarlineProfileArea(int values) {
    const size_t wanted = size_t(std::max(values, 2100));
    if (m_barlineStage.profile.size() < wanted) m_barlineStage.profile.assign(wanted, 0);
    return m_barlineStage.profile.data();
}
