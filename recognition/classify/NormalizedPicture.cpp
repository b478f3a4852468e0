/*
 * Turns a region of a 1-bit image into a 64 x 64 grid of 0s and 1s and answers pixel queries from
 * the grid or the raw region. SetRegion trims light rows before scaling, because the centroid and
 * extent depend on the trimmed edges; SetRegionResampled skips both steps. The two grid builders
 * clear m_normalized so that they measure raw pixels, then restore it. The image is only pointed
 * to, so it must outlive Normalize and raw queries.
 */
#include "recognition/classify/NormalizedPicture.h"

#include <algorithm>
#include <cmath>

#include "recognition/classify/Image.h"
#include "recognition/classify/RoundDecimal.h"

// Reads through the picture's virtual calls, so a normalised picture must be switched to its raw
// region first, or the grid is measured instead.
void CPictureMoments::Compute() {
    width = m_picture.GetWidth();
    height = m_picture.GetHeight();
    mass = 0;
    const double area = double(width) * height;
    double sumX = 0.0, sumY = 0.0;
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
            if (m_picture.GetPixel(x, y) == 1) {
                ++mass;
                sumX += x;
                sumY += y;
            }
    density = mass / area;
    momentX = sumX / area;
    momentY = sumY / area;
    centroidX = centroidY = 0.0;
    // Without ink the centroid stays at (0, 0), avoiding 0 / 0.
    if (density != 0.0) {
        centroidX = momentX / density;
        centroidY = momentY / density;
    }
}

CNormalizedPictureInterface::CNormalizedPictureInterface() = default;

int CNormalizedPictureInterface::GetPixel(int32_t x, int32_t y) const {
    if (!m_normalized) return CPictureInterface::GetPixel(x, y);
    if (x < 0 || y < 0 || x >= kGlyphGrid || y >= kGlyphGrid) return -1;
    return m_grid[y][x];
}

int32_t CNormalizedPictureInterface::GetWidth() const {
    return m_normalized ? kGlyphGrid : CPictureInterface::GetWidth();
}

int32_t CNormalizedPictureInterface::GetHeight() const {
    return m_normalized ? kGlyphGrid : CPictureInterface::GetHeight();
}

void CNormalizedPictureInterface::PlaceRegion(const CImage* image, const TRect& rectangle, int32_t x, int32_t y) {
    m_regionWidth = int32_t(std::clamp<int64_t>(int64_t(rectangle.right) - rectangle.left, INT32_MIN, INT32_MAX));
    m_regionHeight = int32_t(std::clamp<int64_t>(int64_t(rectangle.bottom) - rectangle.top, INT32_MIN, INT32_MAX));
    m_left = x;
    m_top = y;
    // Edges are inclusive: a width of 10 placed at x = 5 ends at column 14, and a width of 0 ends
    // at 4, leaving no pixel inside.
    m_right = int32_t(std::clamp<int64_t>(int64_t(x) + m_regionWidth - 1, INT32_MIN, INT32_MAX));
    m_bottom = int32_t(std::clamp<int64_t>(int64_t(y) + m_regionHeight - 1, INT32_MIN, INT32_MAX));
    m_image = image;
}

void CNormalizedPictureInterface::SetRegion(const CImage* image, const TRect& rectangle, int32_t x, int32_t y) {
    PlaceRegion(image, rectangle, x, y);
    TrimRows();
    ScaleAroundCentroid();
}

// Works from the edges as they stand, without trimming again, and replaces a stretched grid with a
// centred one.
bool CNormalizedPictureInterface::Normalize() {
    ScaleAroundCentroid();
    return true;
}

void CNormalizedPictureInterface::SetRegionResampled(const CImage* image, const TRect& rectangle, int32_t x,
                                                     int32_t y) {
    PlaceRegion(image, rectangle, x, y);
    Resample();
}

bool CNormalizedPictureInterface::IsLightRow(int32_t y, int32_t tolerance) const {
    int64_t ink = 0;
    for (int64_t x = m_left; x <= m_right; ++x) {
        if (!m_image || m_image->GetPixel(int32_t(x), y)) ++ink;
        if (ink > tolerance) return false;
    }
    return true;
}

void CNormalizedPictureInterface::TrimRows() {
    // About a tenth of the width, capped at 3 ink pixels: edges 24 apart tolerate 2, edges 40
    // apart 3.
    const int32_t tolerance = std::min(3, RoundDecimal(0.1 * (double(m_right) - m_left)));
    const int32_t top = m_top, bottom = m_bottom;
    int64_t n = 0;
    while (n < int64_t(bottom) - top && IsLightRow(int32_t(top + n), tolerance)) ++n;
    // If every row is light, m_bottom ends above m_top, so no sample falls inside and the grid
    // comes out blank.
    for (int64_t y = bottom; y >= top && IsLightRow(int32_t(y), tolerance); --y) --m_bottom;
    m_top = int32_t(top + n);
}

void CNormalizedPictureInterface::ScaleAroundCentroid() {
    const bool saved = m_normalized;
    m_normalized = false;
    CPictureMoments moments(*this);
    moments.Compute();
    m_density = moments.density;
    m_centroidX = RoundDecimal(moments.centroidX);
    m_centroidY = RoundDecimal(moments.centroidY);
    int64_t farthest = 0;
    for (int32_t x = 0; x < moments.width; ++x)
        for (int32_t y = 0; y < moments.height; ++y)
            if (GetPixel(x, y) == 1) {
                const int64_t dx = int64_t(m_centroidX) - x, dy = int64_t(m_centroidY) - y;
                farthest = std::max(farthest, dx * dx + dy * dy);
            }
    // The sampled square is centred on the centroid and sized by the farthest ink pixel: distance
    // 10 gives side 22 and scale 0.34375, so grid column 0 lands 11 pixels to the left. The added
    // 2 keeps the scale above zero for a single dot or no ink.
    const double side = 2.0 * std::trunc(std::sqrt(double(farthest))) + 2.0;
    m_scale = side / kGlyphGrid;
    int64_t columns[kGlyphGrid];  // the image column of each grid column, the same on every row
    for (int32_t gx = 0; gx < kGlyphGrid; ++gx)
        columns[gx] = int64_t(m_left) + m_centroidX + RoundDecimal((gx - 32) * m_scale);
    for (int32_t gy = 0; gy < kGlyphGrid; ++gy) {
        const int64_t iy = int64_t(m_top) + m_centroidY + RoundDecimal((gy - 32) * m_scale);
        for (int32_t gx = 0; gx < kGlyphGrid; ++gx) {
            const int64_t ix = columns[gx];
            // The square can reach past the region; such samples become background.
            const bool inside = ix >= m_left && ix <= m_right && iy >= m_top && iy <= m_bottom;
            m_grid[gy][gx] = m_image && inside && m_image->GetPixel(int32_t(ix), int32_t(iy)) ? 1 : 0;
        }
    }
    m_normalized = saved;
}

void CNormalizedPictureInterface::Resample() {
    const bool saved = m_normalized;
    m_normalized = false;
    // Each axis has its own factor, so proportions are not kept: edges 128 apart give 2, and grid
    // column 63 samples column 126 of the region.
    const double fx = double(std::max<int64_t>(1, int64_t(m_right) - m_left)) / kGlyphGrid;
    const double fy = double(std::max<int64_t>(1, int64_t(m_bottom) - m_top)) / kGlyphGrid;
    int64_t columns[kGlyphGrid];
    for (int32_t gx = 0; gx < kGlyphGrid; ++gx) columns[gx] = int64_t(m_left) + RoundDecimal(gx * fx);
    for (int32_t gy = 0; gy < kGlyphGrid; ++gy) {
        const int64_t iy = int64_t(m_top) + RoundDecimal(gy * fy);
        for (int32_t gx = 0; gx < kGlyphGrid; ++gx) {
            const int64_t ix = columns[gx];
            const bool inside = ix >= m_left && ix <= m_right && iy >= m_top && iy <= m_bottom;
            // Unlike in ScaleAroundCentroid, only a clear pixel inside the region gives 0, so a
            // missing image fills the grid with 1s.
            const bool background = m_image && inside && !m_image->GetPixel(int32_t(ix), int32_t(iy));
            m_grid[gy][gx] = background ? 0 : 1;
        }
    }
    m_normalized = saved;
}
