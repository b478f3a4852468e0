#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/staves/StaveFinder.h"

namespace {

constexpr int kSkewStrips = 8;
// Strips this many apart give the fine offset; neighbours the coarse one.
constexpr int kFineDistance = kSkewStrips / 2;

// Sum over the strip pairs `distance` apart of their profiles' products, the right strip's read
// `offset` rows further down.
int64_t Correlation(const std::vector<std::vector<int>>& profiles, int distance, int offset) {
    int64_t sum = 0;
    for (size_t s = 0; s + size_t(distance) < profiles.size(); ++s) {
        const std::vector<int>& a = profiles[s];
        const std::vector<int>& b = profiles[s + size_t(distance)];
        const int height = int(a.size());
        for (int y = std::max(0, -offset); y < height && y + offset < height; ++y) sum += int64_t(a[size_t(y)]) * b[size_t(y + offset)];
    }
    return sum;
}

// The offset in [from, to] of the highest correlation (the one nearer zero of equals).
int BestOffset(const std::vector<std::vector<int>>& profiles, int distance, int from, int to) {
    int best = 0;
    int64_t bestSum = -1;
    for (int offset = from; offset <= to; ++offset) {
        const int64_t sum = Correlation(profiles, distance, offset);
        if (sum > bestSum || (sum == bestSum && std::abs(offset) < std::abs(best))) {
            bestSum = sum;
            best = offset;
        }
    }
    return bestSum > 0 ? best : 0;
}

}  // namespace

// The page's long lines drawn as row profiles of vertical strips, each profile less its mean over
// half a large unit around every row, so that lines stand out of text and notes: neighbouring
// strips give the offset that lines their rows up best (within about three degrees), strips half
// the page apart refine it.
int CStaveFinder::EstimateLineSkew() const {
    const int width = m_page.geometry.width, height = m_page.geometry.height, l = m_page.largeUnit;
    const uint16_t* rowList = m_rle.RowList();
    const int strip = width / kSkewStrips;
    if (!rowList || strip < 2 * l || height < 4 * l) return 0;
    int bounds[kSkewStrips + 1];
    for (int k = 0; k <= kSkewStrips; ++k) bounds[k] = k * strip;
    std::vector<std::vector<int>> profiles(kSkewStrips, std::vector<int>(size_t(height), 0));
    int16_t counts[kSkewStrips];
    for (int y = 0; y < height; ++y) {
        CRleImage::CountBlackInBands(bounds, kSkewStrips + 1, m_rle.GetRowRecord(y, rowList), counts);
        for (int s = 0; s < kSkewStrips; ++s) profiles[size_t(s)][size_t(y)] = counts[s];
    }
    const int r = std::max(2, l / 4);
    std::vector<int64_t> prefix(size_t(height) + 1);
    for (std::vector<int>& profile : profiles) {
        for (int y = 0; y < height; ++y) prefix[size_t(y) + 1] = prefix[size_t(y)] + profile[size_t(y)];
        std::vector<int> raised(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            const int a = std::max(0, y - r), b = std::min(height, y + r + 1);
            const int mean = int((prefix[size_t(b)] - prefix[size_t(a)]) / (b - a));
            raised[size_t(y)] = std::max(0, profile[size_t(y)] - mean);
        }
        profile.swap(raised);
    }
    const int reach = strip / 20;
    const int coarse = BestOffset(profiles, 1, -reach, reach);
    const int fine = BestOffset(profiles, kFineDistance, kFineDistance * coarse - kFineDistance,
                                kFineDistance * coarse + kFineDistance);
    const int length = kFineDistance * strip;
    // The drift over the page's width, in rows.
    if (std::abs(int64_t(fine) * width / length) <= kLevelDrift) return 0;
    // The peak between rows, from a parabola through the best offset and its neighbours.
    const double before = double(Correlation(profiles, kFineDistance, fine - 1));
    const double at = double(Correlation(profiles, kFineDistance, fine));
    const double after = double(Correlation(profiles, kFineDistance, fine + 1));
    const double curve = before - 2 * at + after;
    const double peak = fine + (curve < 0 ? std::clamp((before - after) / (2 * curve), -0.5, 0.5) : 0.0);
    return int(std::lround(length / peak));
}
