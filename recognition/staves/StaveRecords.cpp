#include <algorithm>
#include <vector>

#include "recognition/staves/StaveFinder.h"

namespace {

// Whether five strokes or more in a row, each within a space and a half of the one before, cross
// every line of a stave, as the strings of a fret grid do; a stave's barlines, brackets and clef
// stand farther apart.
bool CrossedLikeAGrid(const CRleImage& rle, const TStaveRecord& stave, int lines) {
    if (lines < 2) return false;
    const TStaffLineSample& sample = stave.samples[0];
    const int top = sample.y[0], bottom = sample.y[lines - 1], middle = (top + bottom) / 2;
    const int reach = std::max(1, stave.spacing / 4), near = 3 * stave.spacing / 2;
    int chain = 0, lastEnd = -1;
    bool inStroke = false;
    for (int x = stave.leftX; x <= stave.rightX; ++x) {
        int16_t start = int16_t(middle), end = 0;
        const bool crossing = rle.GetColumnRunAt(x, start, end) == 0 && start <= top + reach && end >= bottom - reach;
        if (crossing && !inStroke) {
            chain = lastEnd >= 0 && x - lastEnd <= near ? chain + 1 : 1;
            if (chain >= 5) return true;
        }
        if (!crossing && inStroke) lastEnd = x;
        inStroke = crossing;
    }
    return false;
}

// The share of a stave's length, its lines taken together, where each line is black within a fifth
// of a space of its place: staff lines run solid, the rows of a title's letters do not.
double LineCoverage(const CRleImage& rle, const TStaveRecord& stave, int lines) {
    const int reach = std::max(1, stave.spacing / 5);
    int64_t inked = 0, total = 0;
    for (int x = stave.leftX; x <= stave.rightX; x += 2) {
        int k = 0;
        while (k + 1 < stave.sampleCount && stave.samples[k + 1].x < x) ++k;
        const TStaffLineSample& a = stave.samples[k];
        const TStaffLineSample& b = stave.samples[std::min(k + 1, stave.sampleCount - 1)];
        for (int l = 0; l < lines; ++l) {
            const int y = b.x > a.x ? a.y[l] + (b.y[l] - a.y[l]) * (x - a.x) / (b.x - a.x) : a.y[l];
            int16_t start = int16_t(y), end = 0;
            const bool white = rle.GetColumnRunAt(x, start, end) != 0;
            if (!white || end - y <= reach || y - start < reach) ++inked;
            ++total;
        }
    }
    return total > 0 ? double(inked) / double(total) : 0;
}

}  // namespace

int CStaveFinder::AddStave(TStaveTable& table, TStaveCandidate& candidate) {
    const int index = table.currentStave;
    if (index < 0 || index >= kMaxStaves) return 0;
    TStaveRecord& stave = table.records[index];
    const int16_t* header = candidate.records[0];
    const int u = m_page.smallUnit, width = m_page.geometry.width;
    stave.spacing = candidate.Spacing();
    stave.leftX = header[kSecondLeftCluster + 1] >= header[kLeftCluster + 1] ? header[kSecondLeftCluster]
                                                                              : header[kLeftCluster];
    stave.rightX = header[kSecondRightCluster + 1] >= header[kRightCluster + 1] ? header[kSecondRightCluster]
                                                                                 : header[kRightCluster];
    int span = 0;
    for (int i = candidate.FirstLine(); i < candidate.EndLine(); ++i)
        span = std::max(span, candidate.Line(i)[1] - candidate.Line(i)[0]);
    const int h = span > 15 ? 4 : span < 4 ? 1 : span / 4;
    const int n = 2 * h + 1;
    const int left = stave.leftX, right = stave.rightX, o = (right - left) >> h;
    int xs[kMaxStaveSamples] = {};
    xs[0] = left;
    xs[n - 1] = right;
    for (int j = 1; j < h; ++j) {
        xs[j] = left + o * (1 << (j - 1));
        xs[n - 1 - j] = right - o * (1 << (j - 1));
    }
    xs[h] = (xs[h - 1] + xs[h + 1]) / 2;
    const int lines = std::min(candidate.LineCount(), 12);
    for (int k = 0; k < n; ++k) {
        TStaffLineSample& sample = stave.samples[k];
        sample = {};
        sample.x = xs[k];
        sample.lineCount = lines;
        for (int l = 0; l < lines; ++l) {
            const int16_t* line = candidate.Line(candidate.FirstLine() + l);
            sample.y[l] = k == 0 ? FirstY(line) : k == n - 1 ? LastY(line) : LineYAt(xs[k], line);
        }
    }
    stave.sampleCount = n;
    // A stave shorter than an eighth of the page holds five lines or more over eight spaces at least:
    // a one-measure part of a tall score, an incipit.
    if (right - left < width / 8 && (lines < 5 || right - left < 8 * stave.spacing)) return 0;
    // The fret grids of chord symbols, one beside another, are short lines crossed by strings.
    if (right - left < width / 4 && CrossedLikeAGrid(m_rle, stave, lines)) return 0;
    const int closest = std::min((stave.spacing + 1) / 2, 2 * u);
    for (int k = 0; k < n; ++k) {
        const TStaffLineSample& sample = stave.samples[k];
        for (int l = 0; l + 1 < lines; ++l)
            if (sample.y[l + 1] - sample.y[l] < closest) return 0;
        if (k > 0 && k < n - 1 && lines > 0 && sample.y[lines - 1] - sample.y[0] > 1999) return 0;
    }
    // Samples over solid black: the box around the sample as high as the stave.
    int filled = 0;
    std::vector<int16_t> profile;
    for (int k = 1; k < n - 1 && lines > 0; ++k) {
        const TStaffLineSample& sample = stave.samples[k];
        const int top = sample.y[0], bottom = sample.y[lines - 1], height = bottom - top;
        TShortRect box{int16_t(std::max(xs[k - 1], xs[k] - height)), int16_t(top),
                       int16_t(std::min(xs[k + 1], xs[k] + height)), int16_t(bottom)};
        box = m_rle.ClipShortRectToImage(box);
        if (IsShortRectEmpty(box)) continue;
        profile.assign(size_t(box.bottom - box.top), 0);
        int min = 0, max = 0, mean = 0;
        m_rle.GetRowProfile(box, min, max, mean, profile.data(), m_rle.RowList());
        int64_t black = 0;
        for (int16_t value : profile) black += value;
        const int64_t area = int64_t(box.right - box.left) * (box.bottom - box.top);
        if (black * 10 > area * 9) ++filled;
    }
    if (filled >= 1 && filled >= n - 4) return 0;
    table.currentStave = table.currentRecord = index + 1;
    ++table.staveCount;
    return 1;
}

bool CStaveFinder::IsRowsOfLetters(const TStaveRecord& stave) const {
    const int lines = std::clamp(stave.samples[0].lineCount, 0, 12);
    return stave.rightX - stave.leftX < m_page.geometry.width / 2 && stave.sampleCount > 0 &&
           LineCoverage(m_rle, stave, lines) < 0.5;
}

void CStaveFinder::DropNonIncreasingSamples() {
    if (!m_staves) return;
    TStaveTable& table = *m_staves;
    for (int i = 0; i < std::clamp(table.staveCount, 0, kMaxStaves); ++i) {
        TStaveRecord& stave = table.records[i];
        int n = std::clamp(stave.sampleCount, 0, kMaxStaveSamples);
        for (int k = 1; k < n;) {
            if (stave.samples[k].x > stave.samples[k - 1].x) {
                ++k;
                continue;
            }
            std::copy(stave.samples + k + 1, stave.samples + n, stave.samples + k);
            stave.samples[--n] = {};
        }
        stave.sampleCount = n;
        if (n > 0) stave.rightX = stave.samples[n - 1].x;
    }
}
