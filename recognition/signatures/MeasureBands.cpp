// The bands a measure's (or a stave's) symbols are looked for in: above the lines, on them and
// below them, limited toward the neighbouring staves.
#include <algorithm>
#include <cstdlib>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"

namespace {

// Turns the staff lines of the current stave into three rectangles, above, on and below the lines,
// for one measure or for the whole stave. GetMeasureBands and GetStaveBands sample the lines at
// the left and right ends, average them into a centre row c and a height h, and pass these to
// SetBands, which trims the bands against the neighbouring staves or the page. Everything reads
// the stave table in m_signatureWork, so that table and its current, previous and next stave must
// be set first; without a table both entry points return 0.
int TopLineY(const TStaffLineSample& s) { return s.y[0]; }
// The clamp keeps the index within 0 to 11 even when lineCount is zero or too large.
int BottomLineY(const TStaffLineSample& s) { return s.y[std::clamp(s.lineCount, 1, 12) - 1]; }

// Saturates instead of wrapping, so a coordinate beyond the 16-bit range stays on its own side of
// the page.
int16_t Short(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The staff lines of record `index` at column x.
TStaffLineSample SampleAt(const TStaveTable& table, int index, int x) {
    TStaffLineSample sample{};
    sample.x = x;
    InterpolateStaffLines(sample, table.records[index]);
    return sample;
}

}  // namespace

void CPageRecognizer::SelectStave(TStaveTable& table, int k) { StaveWalk().Select(table, k); }

int CPageRecognizer::GetMeasureBands(int m, TMeasureBands& area, const TBarlineList& list) {
    m_locContext->Note("GetMeasureBands");
    // Record 0 is the list's header, and both records[m - 1] and records[m] may be read below,
    // hence the range of m.
    if (m_signatureWork.table == nullptr || m < 1 || m >= kBarlineListRecords) return 0;
    const TStaveTable& table = *m_signatureWork.table;
    const TStaveRecord& stave = table.records[std::clamp(table.currentStave, 0, kMaxStaves - 1)];
    const int u = std::max<int>(m_page.smallUnit, 1);
    const int count = list.Count();
    const int first = list.records[0].right;  // the first measure's index
    int left = 0;
    if (m == first) {
        left = std::max(stave.leftX + u, area.start.right + u);
    } else {
        const int xb = list.records[m - 1].right;
        // A barline within one staff space of the stave's right end closes the stave, so no
        // measure follows it.
        if (std::abs(stave.rightX - xb) <= stave.spacing) return 0;
        left = std::max(xb + u, area.start.right + u);
    }
    // The last measure has no barline of its own at its right and ends at the stave's edge
    // instead.
    const int right = m == count ? stave.rightX - u : list.records[m].left - u;
    if (right <= left) return 0;
    TStaffLineSample samples[2] = {SampleAt(table, table.currentStave, left), SampleAt(table, table.currentStave, right)};
    // Percussion and three-line staves measure between their extended lines.
    int f[2], l[2];
    for (int i = 0; i < 2; ++i) {
        f[i] = TopLineY(samples[i]);
        l[i] = BottomLineY(samples[i]);
        if (samples[i].lineCount <= 3) f[i] -= samples[i].extra, l[i] += samples[i].extra;
    }
    // Averaging both ends levels a sloping stave: lines from 100 to 140 at the left and 104 to 144
    // at the right give c = 122 and h = 40.
    const int c = (f[1] + f[0] + l[0] + l[1]) / 4;
    const int h = ((l[1] - f[1]) + (l[0] - f[0])) / 2;
    SetBands(area, left, right, c, h, c - h, c + h, true);
    return 1;
}

// Also hands the caller the line samples at the stave's two ends. Unlike the measure's bands,
// these take no extension for staves of three lines or fewer, and the stave band starts from the
// outermost line ends, not from the centre.
int CPageRecognizer::GetStaveBands(TStaffLineSample* samples, TMeasureBands& bands) {
    m_locContext->Note("GetStaveBands");
    if (m_signatureWork.table == nullptr) return 0;
    const TStaveTable& table = *m_signatureWork.table;
    const TStaveRecord& stave = table.records[std::clamp(table.currentStave, 0, kMaxStaves - 1)];
    samples[0] = SampleAt(table, table.currentStave, stave.leftX);
    samples[1] = SampleAt(table, table.currentStave, stave.rightX);
    const int fL = TopLineY(samples[0]), fR = TopLineY(samples[1]);
    const int lL = BottomLineY(samples[0]), lR = BottomLineY(samples[1]);
    const int c = (fR + fL + lL + lR) / 4;
    const int h = ((lR - fR) + (lL - fL)) / 2;
    const int k = h >> 1;
    SetBands(bands, stave.leftX, stave.rightX, c, h, std::min(fL, fR) - k, std::max(lL, lR) + k, false);
    return 1;
}

// Expects top and bottom to lie k, half the stave height, outside the lines, since it recovers the
// line rows as top + k and bottom - k. With c = 120 and h = 40 the upper band is 20 to 100 and the
// lower 140 to 220 before trimming.
void CPageRecognizer::SetBands(TMeasureBands& bands, int left, int right, int c, int h, int top, int bottom,
                               bool measure) const {
    const TStaveTable& table = *m_signatureWork.table;
    const int k = h >> 1;
    const int previous = table.previousStave;
    const int next = table.nextStave;
    const bool hasPrevious = previous >= 0 && previous < kMaxStaves;
    const bool hasNext = next >= 0 && next < kMaxStaves;
    int previousLast = 0, nextFirst = 0;
    if (hasPrevious)
        previousLast = (BottomLineY(SampleAt(table, previous, left)) + BottomLineY(SampleAt(table, previous, right))) / 2;
    if (hasNext) nextFirst = (TopLineY(SampleAt(table, next, left)) + TopLineY(SampleAt(table, next, right))) / 2;
    const int pageHeight = m_page.geometry.height;

    // On the lines: at most three quarters of the way to the neighbouring staves' lines. Toward
    // the next stave the rule mirrors the one toward the previous stave.
    if (hasPrevious) {
        // g is the gap between the two staves' lines. With the first line at 100 and the previous
        // stave's last line at 88, g is 12 and top may rise no higher than 100 + 3 - 12 = 91.
        const int g = (top + k) - previousLast;
        top = std::max(top, top + k + g / 4 - g);
    } else if (top < 0) {
        top = 0;
    }
    if (hasNext) {
        const int g = nextFirst - (bottom - k);
        bottom = std::min(bottom, bottom - k + g - g / 4);
    } else {
        bottom = std::min(bottom, pageHeight);
    }
    int upperTop = c - k - 2 * h;
    const int upperBottom = c - k;
    // The upper band keeps a quarter of the stave height clear of the previous stave's last line.
    if (hasPrevious) upperTop = std::max(upperTop, previousLast + (h >> 2));
    else if (upperTop < 0) upperTop = 0;
    int lowerTop = c + k;
    int lowerBottom = c + k + 2 * h;
    if (hasNext) {
        lowerBottom = std::min(lowerBottom, nextFirst - (h >> 2));
        // A next stave close by can lift lowerBottom above lowerTop; a measure's band then shrinks
        // to zero height instead of turning upside down.
        if (measure) lowerTop = std::min(lowerTop, lowerBottom);
    } else {
        lowerBottom = std::min(lowerBottom, pageHeight);
    }
    const int16_t l = Short(left), r = Short(right);
    bands.upper = {l, Short(upperTop), r, Short(upperBottom)};
    bands.stave = {l, Short(top), r, Short(bottom)};
    bands.lower = {l, Short(lowerTop), r, Short(lowerBottom)};
}
