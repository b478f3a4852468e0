// The guard against barline shapes before the digits of a time signature are read.
#include <algorithm>

#include "recognition/signatures/TimeSignatureFinder.h"
#include "recognition/signatures/TimeProfiles.h"

// Sums up the box's column profile as its first two runs above the mean, then judges their widths
// and peaks; TestTimeDigitGroup drops the group on 0 before any digit is read.
int CTimeSignatureFinder::CheckTimeSignatureShape(const TShortRect& box, const TStaveRecord& stave) {
    constexpr int kAccept = 1028;
    const int u = std::max<int>(m_page.smallUnit, 1);
    TShortRect wide = box;
    InflateRectInImage(wide, u, 0);
    const TProfileView c = DigitColumnProfile(wide, 0);
    if (c.n == 0) return kAccept;
    const int H = stave.samples[0].y[4] - stave.samples[0].y[0];
    const int max = ProfileMaxAt(c, 0, c.n - 1);
    // With H = 80 the limit is 70, so a tallest column of 70 or less passes at once.
    if (max <= H - (H >> 3)) return kAccept;
    int sum = 0;
    for (int i = 0; i < c.n; ++i) sum += c.v[i];
    const int mean = (sum + c.n / 2) / c.n;
    // Blobs: runs of columns above the mean.
    int i = 0;
    int widths[2] = {}, peaks[2] = {};
    int blobs = 0;
    // Later runs are ignored, and a flat profile gives none and is accepted.
    while (blobs < 2) {
        while (i < c.n && c.v[i] <= mean) ++i;
        if (i >= c.n) break;
        const int begin = i;
        while (i < c.n && c.v[i] > mean) peaks[blobs] = std::max<int>(peaks[blobs], c.v[i++]);
        widths[blobs++] = i - begin;
    }
    const int high = max - (max >> 2);
    if (blobs == 1 && widths[0] < u && peaks[0] > high) return 0;
    // Only the second width counts here: with u = 8 and max = 80 it must be under 12, both peaks
    // above 60.
    if (blobs == 2 && widths[1] < u + (u >> 1) && peaks[0] > high && peaks[1] > high) return 0;
    return kAccept;
}
