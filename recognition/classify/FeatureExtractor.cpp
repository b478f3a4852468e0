/*
 * Measures a glyph picture and lays the results out as a flat feature vector. Compute runs the
 * profile, projection, run-count, zone and direction-map measurers over the same picture and keeps
 * their results; GetFeatures then reads those results and asks the picture only for its raw size.
 * Compute must therefore come first, with the picture in normalised mode. The run counts and
 * direction maps walk each line by jumping from one run to the next through pastEnd, until the
 * picture answers -1.
 */
#include "recognition/classify/FeatureExtractor.h"

#include <algorithm>

#include "recognition/classify/Picture.h"
#include "recognition/classify/RoundDecimal.h"

namespace {

constexpr int32_t kProfileGroup = 8;
constexpr int32_t kProjectionGroup = 4;
constexpr int32_t kDirections = 4;
// One step along each direction as (x, y), with y growing downwards, so {1, -1} goes up and right.
// The order must match the cases of FindRunAlong, because Walk uses both with the same d.
constexpr TPoint kSteps[kDirections] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};

int FindRunAlong(const CPictureInterface& picture, int32_t d, TPoint p, TPoint& first, TPoint& pastEnd,
                 int32_t& length) {
    switch (d) {
        case 0: return picture.FindVerticalRun(p, first, pastEnd, length);
        case 1: return picture.FindHorizontalRun(p, first, pastEnd, length);
        case 2: return picture.FindDiagonalRun(p, first, pastEnd, length);
        default: return picture.FindAntiDiagonalRun(p, first, pastEnd, length);
    }
}

}  // namespace

void CFeatureProfile::Compute(const CPictureInterface& picture, EKind kind, int32_t groupSize) {
    m_width = picture.GetWidth();
    m_height = picture.GetHeight();
    const bool alongColumns = kind == EKind::Top || kind == EKind::Bottom || kind == EKind::Columns;
    const int32_t lines = alongColumns ? m_width : m_height;
    // Lines left over after the last full group are dropped: 64 lines give 8 values in groups of 8
    // and 16 in groups of 4, while 70 lines in groups of 8 still give 8.
    m_values.assign(size_t(std::max(0, lines / groupSize)), 0);
    TPoint first, pastEnd;
    int32_t length = 0;
    for (size_t k = 0; k < m_values.size(); ++k) {
        const int32_t start = int32_t(k) * groupSize;
        if (kind == EKind::Columns || kind == EKind::Rows) {
            int32_t ink = 0;
            for (int32_t line = start; line < start + groupSize; ++line)
                for (int32_t i = 0; i < (alongColumns ? m_height : m_width); ++i)
                    if ((alongColumns ? picture.GetPixel(line, i) : picture.GetPixel(i, line)) == 1) ++ink;
            m_values[k] = ink / groupSize;
            continue;
        }
        int32_t value = 0;
        for (int32_t line = start; line < start + groupSize; ++line) {
            TPoint edge;
            switch (kind) {
                case EKind::Top: edge = {line, 0}; break;
                case EKind::Bottom: edge = {line, m_height - 1}; break;
                case EKind::Left: edge = {0, line}; break;
                default: edge = {m_width - 1, line}; break;
            }
            // Ink on the very edge means a margin of 0, which no other line of the group can
            // undercut, so the rest are skipped.
            if (picture.GetPixelAt(edge) != 0) {
                value = 0;
                break;
            }
            if (alongColumns)
                picture.FindVerticalRun(edge, first, pastEnd, length);
            else
                picture.FindHorizontalRun(edge, first, pastEnd, length);
            // The group keeps its smallest margin; the first line seeds it, since starting from 0
            // would hold the minimum at 0.
            value = line == start ? length : std::min(value, length);
        }
        m_values[k] = value;
    }
}

void CRunCountProfile::Compute(const CPictureInterface& picture, bool rows) {
    m_width = picture.GetWidth();
    m_height = picture.GetHeight();
    m_counts.assign(size_t(std::max(0, rows ? m_height : m_width)), 0);
    m_total = 0;
    TPoint first, pastEnd;
    int32_t length = 0;
    for (size_t line = 0; line < m_counts.size(); ++line) {
        TPoint p = rows ? TPoint{0, int32_t(line)} : TPoint{int32_t(line), 0};
        int32_t count = 0;
        for (;;) {
            const int v = rows ? picture.FindHorizontalRun(p, first, pastEnd, length)
                               : picture.FindVerticalRun(p, first, pastEnd, length);
            if (v == -1) break;
            if (v == 1) ++count;
            p = pastEnd;
        }
        m_counts[line] = count;
        m_total += count;
    }
}

void CZoneDensity::Compute(const CPictureInterface& picture, int32_t n) {
    m_n = n;
    m_width = picture.GetWidth();
    m_height = picture.GetHeight();
    m_zones.assign(size_t(n * n), 0.0);
    const int32_t zoneWidth = m_width / n, zoneHeight = m_height / n;
    // With less than one pixel per zone in either direction the zone indexes below would divide by
    // zero, so the zones stay at 0.
    if (int64_t(m_width) * m_height < 2 || zoneWidth == 0 || zoneHeight == 0) return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            const int32_t cz = x / zoneWidth, rz = y / zoneHeight;
            if (cz < n && rz < n) m_zones[size_t(cz + n * rz)] += picture.GetPixel(x, y);
        }
    for (double& zone : m_zones) zone /= double(zoneWidth) * zoneHeight;
}

// Follows one line of direction d from a border point until it leaves the picture and writes each
// ink run's length into all of its pixels, so a run of 5 leaves five cells holding 5. The maps
// must already have their size, because Index depends on m_width.
void CDirectionRunMaps::Walk(int32_t d, int32_t x, int32_t y) {
    TPoint p{x, y}, first, pastEnd;
    int32_t length = 0;
    for (;;) {
        const int v = FindRunAlong(*m_picture, d, p, first, pastEnd, length);
        if (v == -1) return;
        if (v == 1) {
            for (int32_t i = 0; i < length; ++i)
                m_runs[size_t(d)][Index(first.x + i * kSteps[d].x, first.y + i * kSteps[d].y)] = length;
            m_longest[size_t(d)] = std::max(m_longest[size_t(d)], length);
        }
        p = pastEnd;
    }
}

void CDirectionRunMaps::Compute(const CPictureInterface& picture) {
    m_picture = &picture;
    m_width = std::max(0, picture.GetWidth());
    m_height = std::max(0, picture.GetHeight());
    const size_t cells = size_t(m_width) * size_t(m_height);
    m_dominant.assign(cells, 0);
    for (auto& map : m_runs) map.assign(cells, 0);
    m_longest = {};
    for (int32_t x = 0; x < m_width; ++x) Walk(0, x, 0);
    for (int32_t y = 0; y < m_height; ++y) Walk(1, 0, y);
    // The corner (0, 0) is left to the next loop, which starts diagonals from the top row, so each
    // diagonal is walked once, 127 of them for 64 x 64. The anti-diagonals divide the bottom-left
    // corner in the same way.
    for (int32_t y = 1; y < m_height; ++y) Walk(2, 0, y);
    for (int32_t x = 0; x < m_width; ++x) Walk(2, x, 0);
    for (int32_t y = 0; y < m_height; ++y) Walk(3, 0, y);
    for (int32_t x = 1; x < m_width; ++x) Walk(3, x, m_height - 1);
    for (size_t i = 0; i < cells; ++i) {
        int32_t best = 0, code = 0;
        // The strict comparison gives ties to the lower direction: runs of 3, 7, 7 and 2 yield
        // code 2, horizontal.
        for (int32_t d = 0; d < kDirections; ++d)
            if (m_runs[size_t(d)][i] > best) {
                best = m_runs[size_t(d)][i];
                code = d + 1;
            }
        m_dominant[i] = code;
    }
}

void CFeatureExtractor::Compute(int32_t) {
    if (!m_picture) return;
    const CPictureInterface& picture = *m_picture;
    m_columnProjection.Compute(picture, CFeatureProfile::EKind::Columns, kProjectionGroup);
    m_rowProjection.Compute(picture, CFeatureProfile::EKind::Rows, kProjectionGroup);
    m_top.Compute(picture, CFeatureProfile::EKind::Top, kProfileGroup);
    m_bottom.Compute(picture, CFeatureProfile::EKind::Bottom, kProfileGroup);
    m_left.Compute(picture, CFeatureProfile::EKind::Left, kProfileGroup);
    m_right.Compute(picture, CFeatureProfile::EKind::Right, kProfileGroup);
    m_runMaps.Compute(picture);
    m_verticalRuns.Compute(picture, false);
    m_horizontalRuns.Compute(picture, true);
    m_zones.Compute(picture, m_zoning);
}

// Feature order for a 64 x 64 picture: 0 proportions, 1 to 4 longest runs, 5 to 68 mean run
// lengths by zone, 69 to 100 direction shares by band, 101 to 116 zone densities, 117 and 118 run
// totals, 119 to 150 margins, 151 to 182 projections. The models hold one weight or limit per
// position, so inserting or reordering a feature would invalidate them. Without a picture no
// output is touched.
void CFeatureExtractor::GetFeatures(int32_t count, CVector& vector, int32_t& width, int32_t& height) const {
    if (!m_picture) return;
    m_picture->SetNormalized(false);
    width = m_picture->GetWidth();
    height = m_picture->GetHeight();
    // Height over width in tenths, cut to a whole number and capped at 99: 30 high and 20 wide
    // gives 15. A zero width yields infinity or NaN, which fails the test below and also becomes
    // 99.
    const double proportion = 10.0 * height / width;
    m_picture->SetNormalized(true);
    const int32_t limit = std::min({count, m_featureCount, vector.GetSize() - 1});
    if (vector.GetSize() > 0) vector.SetAt(0, proportion < 100.0 ? double(int32_t(proportion)) : 99.0);
    int32_t index = 1;
    auto put = [&](double value) {
        // The index advances even when nothing is stored, so a small count or vector drops the
        // tail without shifting any feature.
        if (index <= limit) vector.SetAt(index, value);
        ++index;
    };
    auto profileValue = [](const CFeatureProfile& profile, int32_t k) {
        return k < profile.GetCount() ? profile.GetAt(k) : 0;
    };

    const CDirectionRunMaps& maps = m_runMaps;
    const int32_t W = maps.GetWidth(), H = maps.GetHeight();
    const int32_t zoneWidth = W / 4, zoneHeight = H / 4;
    for (int32_t d = 0; d < kDirections; ++d) put(maps.GetLongest(d));
    for (int32_t cz = 0; cz < 4; ++cz)
        for (int32_t rz = 0; rz < 4; ++rz)
            for (int32_t d = 0; d < kDirections; ++d) {
                int64_t sum = 0;
                for (int32_t y = rz * zoneHeight; y < (rz + 1) * zoneHeight; ++y)
                    for (int32_t x = cz * zoneWidth; x < (cz + 1) * zoneWidth; ++x) sum += maps.GetRun(d, x, y);
                const int64_t area = int64_t(zoneWidth) * zoneHeight;
                // Background pixels add 0 but count in the area, so one run of 16 filling a row of
                // an otherwise empty 16 x 16 zone gives 256 / 256 = 1.
                put(area > 0 ? RoundDecimal(double(sum) / double(area)) : 0);
            }
    for (int pass = 0; pass < 2; ++pass) {
        const bool rowBands = pass == 0;
        for (int32_t b = 0; b < 4; ++b) {
            int32_t counts[kDirections] = {}, ink = 0;
            const int32_t bandSize = rowBands ? zoneHeight : zoneWidth;
            for (int32_t i = b * bandSize; i < (b + 1) * bandSize; ++i)
                for (int32_t j = 0; j < (rowBands ? W : H); ++j) {
                    const int32_t code = rowBands ? maps.GetDominant(j, i) : maps.GetDominant(i, j);
                    if (code == 0) continue;
                    ++counts[code - 1];
                    ++ink;
                }
            for (int32_t d = 0; d < kDirections; ++d)
                put(ink > 0 ? RoundDecimal(double(counts[d]) / ink * 100.0) : 0);
        }
    }
    // Zones go row by row here, unlike the run means above, which go column by column.
    for (int32_t i = 0; i < 16; ++i) put(RoundDecimal(m_zones.GetAt(i) * 100.0));
    put(m_horizontalRuns.GetTotal());
    put(m_verticalRuns.GetTotal());
    // The count of one profile serves all four, and profileValue fills a shorter one with 0, which
    // keeps the later indexes in step.
    const int32_t profileCount = m_top.GetCount();
    for (const CFeatureProfile* profile : {&m_top, &m_bottom, &m_left, &m_right})
        for (int32_t k = 0; k < profileCount; ++k) put(profileValue(*profile, k));
    const int32_t projectionCount = m_columnProjection.GetCount();
    for (const CFeatureProfile* profile : {&m_columnProjection, &m_rowProjection})
        for (int32_t k = 0; k < projectionCount; ++k) put(profileValue(*profile, k));
}
