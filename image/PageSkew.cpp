/*
 * Finds the tilt of a scanned page from its staff lines and tidies its resolution. The search
 * reads narrow strips across the page's middle, turns dark runs into line centres and keeps the
 * places where five centres are evenly spaced. If too few strips show a staff, it moves down half
 * a band and tries again. The line that can be followed through the most strips is then fitted
 * with a straight line, whose slope gives the angle.
 */
#include "image/PageSkew.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kMaxBandRows = 1024;
constexpr int kMaxCentres = 32;
// Distances from 1 to 149 pixels are counted; larger ones are ignored.
constexpr int kHistogramSize = 150;
constexpr int kMaxStrips = 20;
constexpr int kMaxPoints = 20;
constexpr int kStripPixels = 16;
constexpr int kStripStep = 17;
constexpr int kStaffTolerance = 3;   // pixels between the line distances of one staff
constexpr int kFollowDistance = 16;  // pixels a line may move from strip to strip
// Serves twice: as the fewest strips that must show a staff and as the fewest points a followed
// line needs.
constexpr int kMinSupport = 5;
constexpr double kDegreesPerRadian = 57.29577950560105;

struct TPoint2 {
    int x = 0;
    int y = 0;
};

struct TStrip {
    int left = 0;
    int count = 0;
    TPoint2 points[kMaxPoints];
};

// The point of a strip nearest to y (the first on ties).
const TPoint2& Nearest(const TStrip& strip, int y) {
    // Needs a strip with at least one point; this holds because strips without points are not
    // kept.
    int best = 0;
    for (int i = 1; i < strip.count; ++i)
        if (std::abs(strip.points[i].y - y) < std::abs(strip.points[best].y - y)) best = i;
    return strip.points[best];
}

// Follows a line from `start` through the strips to the left of the reference and then to its
// right; each point taken is handed to `take`. Returns the number of points (the start included).
template <typename Take>
int Follow(const TStrip* strips, int count, int reference, const TPoint2& start, Take take) {
    int support = 1;
    take(start);
    for (int direction : {-1, 1}) {
        TPoint2 current = start;
        for (int s = reference + direction; s >= 0 && s < count; s += direction) {
            const TPoint2& next = Nearest(strips[s], current.y);
            if (std::abs(next.y - current.y) < kFollowDistance) {
                // A strip whose nearest point is 16 or more pixels away is passed over and
                // `current` stays. From y 200, a strip offering 220 is skipped, and 208 in the one
                // after it is still taken.
                ++support;
                current = next;
                take(next);
            }
        }
    }
    return support;
}

}  // namespace

double EstimatePageSkew(TDibHandle handle, int wantSpacing, int* spacing, int resolution) {
    if (spacing) *spacing = 0;
    if (!IsDibHandleValid(handle) || GetDibBitCount(handle->get()) != 1) return 0.0;
    const TDibImage* page = handle->get();
    const int width = GetDibWidth(page), height = GetDibHeight(page);
    int histogram[kHistogramSize] = {};
    // Longer dark runs are not taken for lines: at 300 dots per inch the limit is 61 rows.
    const int maxRun = resolution / 5 + 1;
    // The band is half the page high, at most 1024 rows, and starts an eighth down: a page 800
    // high is read from row 100 to 499.
    const int rows = std::min(height >> 1, kMaxBandRows);
    int y0 = height >> 3;
    // The strips lie in the middle half of the width, the first on a byte boundary.
    const int xs = (width / 4) & ~7, xe = width - width / 4;

    TStrip strips[kMaxStrips];
    int kept = 0;
    while (true) {
        kept = 0;
        for (int left = xs; left + kStripPixels < xe && kept < kMaxStrips; left += kStripStep) {
            int centres[kMaxCentres];
            int centreCount = 0;
            int runStart = -1;
            const int byte = left >> 3;
            for (int r = 0; r < rows && centreCount < kMaxCentres; ++r) {
                const uint8_t* row = GetDibRow(page, y0 + r);
                // Ink is the 0 bits, so the set bits of the two bytes are taken from 16; a row is
                // dark from 9 ink pixels on.
                const int ink = kStripPixels - __builtin_popcount(row[byte]) - __builtin_popcount(row[byte + 1]);
                const bool dark = ink > kStripPixels / 2;
                if (dark && runStart < 0) {
                    runStart = r;
                } else if (!dark && runStart >= 0) {
                    // The run ended on the row before r: dark rows 10 to 13 give (10 + 13) / 2 =
                    // 11. A run still dark at the band's end is not counted.
                    if (r - runStart <= maxRun) centres[centreCount++] = y0 + (runStart + r - 1) / 2;
                    runStart = -1;
                }
            }
            for (int i = 0; i + 1 < centreCount; ++i) {
                const int d = centres[i + 1] - centres[i];
                if (d > 0 && d < kHistogramSize) ++histogram[d];
            }
            // A provisional distance from the latest strip with two centres; the histogram's value
            // replaces it below when `wantSpacing` is set.
            if (centreCount >= 2 && spacing) *spacing = centres[centreCount - 1] - centres[centreCount - 2];
            TStrip& strip = strips[kept];
            strip.left = left;
            strip.count = 0;
            for (int i = 0; i + 4 < centreCount && strip.count < kMaxPoints; ++i) {
                const int d = centres[i + 1] - centres[i];
                // The next three gaps are each compared with the first, not with one another: 20,
                // 21, 19, 22 pass, 20, 20, 24, 20 do not. The staff's second line is the point
                // kept.
                if (std::abs(centres[i + 2] - centres[i + 1] - d) <= kStaffTolerance &&
                    std::abs(centres[i + 3] - centres[i + 2] - d) <= kStaffTolerance &&
                    std::abs(centres[i + 4] - centres[i + 3] - d) <= kStaffTolerance)
                    strip.points[strip.count++] = {left, centres[i + 1]};
            }
            // Without a staff `kept` does not advance, and the next strip reuses the slot.
            if (strip.count > 0) ++kept;
        }
        if (kept >= kMinSupport) break;
        // Half a band further down: on a page 2400 high the band moves from 300 to 812. The one
        // after, 1324 + 1024 = 2348, would pass the limit of 2100 and ends the search.
        const int next = (y0 + y0 + rows) / 2;
        // A short page gives no next band (next == y0): nothing further to search.
        if (next <= y0 || next + rows >= height - height / 8) return 0.0;
        y0 = next;
    }

    // The strip with the most points offers the most lines to start from; each is followed in
    // turn, and the first with the longest support becomes the anchor.
    int reference = 0;
    for (int s = 1; s < kept; ++s)
        if (strips[s].count > strips[reference].count) reference = s;
    int anchor = 0, bestSupport = 0;
    for (int i = 0; i < strips[reference].count; ++i) {
        const int support = Follow(strips, kept, reference, strips[reference].points[i], [](const TPoint2&) {});
        if (support > bestSupport) {
            bestSupport = support;
            anchor = i;
        }
    }
    if (wantSpacing && spacing) {
        int best = 0, bestValue = 0;
        for (int d = 0; d < kHistogramSize; ++d) {
            // The loop adds the distance itself again, so it weighs double against its neighbours.
            // Counts of 5, 8 and 6 at 19, 20 and 21 give 24, 27 and 25, so 20 wins; on ties the
            // smaller distance does.
            int smoothed = histogram[d];
            for (int e = std::max(d - 2, 1); e <= std::min(d + 2, kHistogramSize - 1); ++e) smoothed += histogram[e];
            if (smoothed > bestValue) {
                bestValue = smoothed;
                best = d;
            }
        }
        *spacing = best;
    }
    // Comes after the spacing is stored, so a page can yield a line distance without an angle.
    if (bestSupport < kMinSupport) return 0.0;
    double n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0;
    // Walks the best line a second time, now gathering the sums for a least-squares fit of y over
    // x.
    Follow(strips, kept, reference, strips[reference].points[anchor], [&](const TPoint2& p) {
        n += 1;
        sx += p.x;
        sy += p.y;
        sxy += double(p.x) * p.y;
        sxx += double(p.x) * p.x;
    });
    const double denominator = n * sxx - sx * sx;
    if (denominator == 0) return 0.0;
    // Negated because rows count downwards: a line rising 10 pixels over 340 has slope -10/340 and
    // gives about 1.7 degrees.
    return -std::atan((n * sxy - sx * sy) / denominator) * kDegreesPerRadian;
}

std::pair<int, int> GetScanPageDpi(TDibHandle handle) {
    if (!IsDibHandleValid(handle)) return {0, 0};
    const TBitmapInfoHeader* header = GetDibHeader(handle->get());
    // The header holds dots per metre: 11811 * 0.0254 is 299.9994, which the rounding below makes
    // 300.
    double x = uint32_t(header->biXPelsPerMeter) * 0.0254, y = uint32_t(header->biYPelsPerMeter) * 0.0254;
    // Each direction is judged alone: 1181100 per metre reads as 29999.94 and becomes 299.9994.
    if (x > 7000) x /= 100;
    if (y > 7000) y /= 100;
    const std::pair<int, int> dpi{int(x + 0.5), int(y + 0.5)};
    // Written back as whole dots per inch, rounded: 30000 read as 299.9999 stays 300.
    SetDibHandleResolution(handle, uint32_t(dpi.first), 1, uint32_t(dpi.second), 1, 3);
    return dpi;
}
