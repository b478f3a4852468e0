/*
 * Judges whether a column profile holds a vertical stroke that links staves: 1 accepts it, while
 * 0, -1 and -2 refuse it. The stroke is found from the profile's peak and accepted at once beside
 * a stave end; elsewhere it must stand out from the columns on both sides. The window form only
 * measures the profile and passes it on.
 */
#include <algorithm>
#include <cstdlib>

#include "recognition/barlines/BarlineStrips.h"

int CBarlineFinder::TestStaveLink(TStaveRecord& R, const TShortRect& window, int b) {
    return TestStaveLink(R, ColumnStrip(*this, window), b);
}

int CBarlineFinder::TestStaveLink(TStaveRecord& R, const TStripProfile& s, int b) {
    const int u = m_page.smallUnit, S = int16_t(R.spacing), T = R.lineThickness;
    const int n = s.Width();
    if (n <= 0 || s.Height() <= 0 || s.max <= 0) return 0;
    const int x1 = s.rect.left, y1 = s.rect.top, y2 = s.rect.bottom;
    // The cut lies halfway between peak and mean: a maximum of 80 and a mean of 20 give 50.
    const int c = (s.max + s.mean + 1) / 2;
    // From the middle column outward (right first) the first column reaching the maximum.
    int hit = n / 2;
    for (int d = 0; d <= n; ++d) {
        if (n / 2 + d < n && s.values[n / 2 + d] >= s.max) {
            hit = n / 2 + d;
            break;
        }
        if (n / 2 - d >= 0 && s.values[n / 2 - d] >= s.max) {
            hit = n / 2 - d;
            break;
        }
    }
    int lo = hit, hi = hit;
    while (lo >= 0 && s.values[lo] >= c) --lo;
    while (hi < n && s.values[hi] >= c) ++hi;
    const int L = x1 + lo, Rr = x1 + hi, middle = (L + Rr) / 2;  // first columns below c
    auto near = [](int a, int b2, int limit) { return std::abs(a - b2) <= limit; };
    for (const int x : {L, Rr, middle}) {
        if (near(x, R.rightX, 2 * u + u / 2)) return 1;
        if (near(x, R.leftX, u + u / 2)) return 1;
    }

    // The stroke's neighbourhood, its columns counted once in the bands between the rows measured.
    const int mid = (y1 + y2) / 2;
    const TColumnBands bands(*this, L + 1 - 4 * u, Rr + 4 * u, {y1, y1 + u, mid, y2 - u, y2});
    const int lm = bands.Strip(L + 1 - 2 * u, L + 1, y1 + u, y2 - u).min;
    const int rm = bands.Strip(Rr, Rr + 2 * u, y1 + u, y2 - u).min;
    const int larger = std::max(lm, rm), diff = std::abs(lm - rm);
    // With S 20, T 3, u 2 and sides more than 1 apart, a larger side of 23 or 24 gives -2, and
    // from 25 on -1.
    if (larger > std::max(T, S) + u && diff > (u + 1) / 2) return larger < S + (S + 2) / 4 ? -2 : -1;
    if (diff >= std::max<int>(u, std::min(lm, rm))) {
        if (std::abs(Rr - R.rightX) < 2 * u)
            return b + S + S / 2 < bands.Strip(L - u / 2, Rr + u / 2, y1, y2).max ? 1 : 0;
        if (diff > u + u / 2 && S - diff / 4 - u < larger) return 0;
    }

    // Both halves: even sides, and the stroke well above them.
    for (const auto& [top, bottom] : {std::pair{y1, mid}, std::pair{mid, y2}}) {
        const int l = bands.Strip(L + 1 - 4 * u, L + 1, top, bottom).min;
        const int r = bands.Strip(Rr, Rr + 4 * u, top, bottom).min;
        const int stroke = bands.Strip(L + 1, Rr, top, bottom).max;
        // With S 20 the stroke must rise at least 11 rows above the higher side.
        if (std::abs(l - r) > S / 2 || stroke - std::max(l, r) <= S / 2) return 0;
    }
    return 1;
}
