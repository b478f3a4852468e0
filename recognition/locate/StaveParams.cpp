/*
 * Holds the measures of one stave that symbol searches go by: its height and slope, and running
 * averages of note-head widths and beam thickness. Set seeds them from the stave record, and the
 * Add methods refine the averages as samples come in. The record and the page size are kept as
 * pointers, so they must outlive their use here. FuzzyRuleMean uses none of this state and scores
 * a table of weighted rules.
 */
#include "recognition/locate/StaveParams.h"

#include <algorithm>

#include "recognition/locate/LocExc.h"
#include "recognition/staves/StaveTable.h"

void CStaveParams::Reset() {
    m_valid = 0;
    m_stave = nullptr;
    m_pageSize = nullptr;
    m_height = 0;
    m_filled = {};
    m_hollow = {};
    m_beam = {};
    m_transfer = nullptr;
    m_slope = 0;
}

void CStaveParams::Set(const TStaveRecord* stave, const uint16_t* pageSize, int filledSeed, int hollowSeed,
                       bool heavyBeams) {
    m_valid = 1;
    m_stave = stave;
    m_pageSize = pageSize;
    const int samples = std::clamp(stave->sampleCount, 0, kMaxStaveSamples);
    if (samples > 0) {
        const TStaffLineSample& middle = stave->samples[samples / 2];
        const int k = std::clamp(middle.lineCount, 1, 12);
        // A stave of up to three lines is widened by extra on both sides, so a single line with an
        // extra of 20 gets a height of 40 instead of 0.
        const int extension = k <= 3 ? middle.extra : 0;
        m_height = (middle.y[k - 1] + extension) - (middle.y[0] - extension);
    } else {
        m_height = 4 * filledSeed;
    }
    const int lines = std::clamp(stave->samples[0].lineCount, 0, 12);
    const int s = stave->spacing;
    const int t = stave->lineThickness;
    int d = 0;
    int half = 0;
    if (lines < 3) {
        d = std::max(t, (2 * s) / 5);
        half = (s + 1) / 2;
    } else {
        // For five lines, a height of 80 and a thickness of at most 8, d is 8 and half is 10. The
        // beam thickness is then (10 + 5 + 2) / 2 = 8, or 10 with heavy beams.
        d = std::max(t, (m_height + lines) / (2 * lines));
        half = (m_height + lines - 1) / (2 * lines - 2);
    }
    int thickness = (half + (3 * d + 2) / 5 + 2) / 2;
    if (heavyBeams) thickness = thickness * 13 / 10;
    m_filled = {filledSeed, 1, filledSeed};
    m_hollow = {hollowSeed, 1, hollowSeed};
    m_beam = {thickness, 1, thickness};
    m_slope = 0;
    // Everything but the slope is set by now, so a caller that catches this holds seeded values
    // and a slope of 0.
    if (samples < 2) throw CLocExc_BadStaveParamsCut();
    if (stave->leftX < stave->rightX)
        m_slope = double(stave->samples[samples - 1].y[0] - stave->samples[0].y[0]) / double(stave->rightX - stave->leftX);
}

namespace {
// The seed counts as the first sample and the mean is rounded to nearest: a seed of 20 and a width
// of 23 give (43 + 1) / 2 = 22.
int32_t AddSample(int32_t& mean, int32_t& count, int32_t& sum, int32_t width) {
    sum += width;
    count += 1;
    mean = (sum + count / 2) / count;
    return mean;
}
}  // namespace

int32_t CStaveParams::AddFilledHeadWidth(int32_t width) { return AddSample(m_filled.mean, m_filled.count, m_filled.sum, width); }

int32_t CStaveParams::AddHollowHeadWidth(int32_t width) { return AddSample(m_hollow.mean, m_hollow.count, m_hollow.sum, width); }

void CStaveParams::SetBeamThickness(int32_t thickness) { m_beam = {thickness, 1, thickness}; }

void CStaveParams::AddBeamThicknessSample(int32_t thickness, int32_t n) {
    // A smaller n weighs more, and from 4 on the sample is ignored. After a seed of 8, a thickness
    // of 12 with n = 1 counts three times: (44 + 2) / 4 = 11.
    const int32_t w = 4 - n;
    if (w <= 0) return;
    m_beam.count += w;
    m_beam.sum += w * thickness;
    m_beam.mean = (m_beam.sum + m_beam.count / 2) / m_beam.count;
}

int32_t CStaveParams::TopLineAt(int32_t x) const {
    if (m_stave == nullptr) return 0;
    return int32_t(double(x - m_stave->leftX) * m_slope) + m_stave->samples[0].y[0];
}

int16_t* CStaveParams::GetTransferRow(int32_t i) const {
    if (m_transfer == nullptr) throw CLocExc_BadStaveParamsTrBuf();
    // The unsigned comparison also catches negative indexes.
    if (uint32_t(i) >= uint32_t(kTransferRows)) throw CLocExc_BadStaveParamsTrBufNum(i);
    return m_transfer[i];
}

void CStaveParams::ClipRectToPage(int32_t rect[4]) const {
    if (m_pageSize == nullptr) return;
    const int32_t width = m_pageSize[0];
    const int32_t height = m_pageSize[1];
    // Both edges are held to the last pixel, not one past it. The floor of 0 keeps the clamp's
    // bounds in order for an empty page.
    rect[0] = std::clamp(rect[0], 0, std::max(width - 1, 0));
    rect[2] = std::clamp(rect[2], 0, std::max(width - 1, 0));
    rect[1] = std::clamp(rect[1], 0, std::max(height - 1, 0));
    rect[3] = std::clamp(rect[3], 0, std::max(height - 1, 0));
}

// The last of the n rows takes the result and the others are rules: weight, outer left, outer
// right, inner left, inner right, input, and the grade written back. With outer bounds 0 and 10
// and inner bounds 4 and 6, an input of 2 grades 0.5.
double FuzzyRuleMean(double (*rules)[7], int n) {
    double* result = rules[std::max(n - 1, 0)];
    if (n - 1 <= 0) {
        result[5] = result[6] = 0;
        return 0;
    }
    double weightSum = 0;
    double score = 0;
    for (int i = 0; i < n - 1; ++i) {
        double* r = rules[i];
        const double a = r[1], d = r[2], b = r[3], c = r[4], x = r[5];
        double m = 0;
        // Inputs outside the outer bounds grade 0, those between the inner ones 1. A slope of
        // almost no width gives 0.5 instead of dividing by nearly zero.
        if (x < a || x > d) m = 0;
        else if (x >= b && x <= c) m = 1;
        else if (x < b) m = b - a < 0.00001 ? 0.5 : (x - a) / (b - a);
        else m = d - c < 0.00001 ? 0.5 : (d - x) / (d - c);
        r[6] = m;
        weightSum += r[0];
        score += r[0] * m;
    }
    const double mean = weightSum > 0.00001 ? score / weightSum : 0;
    result[5] = result[6] = mean;
    return mean;
}
