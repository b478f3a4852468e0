/*
 * Serves pixel queries over a whole image, either directly or through a 64 x 64 grid stretched
 * from it. SetImage stores the pointer and the edges before it calls Resample, since sampling
 * depends on both. The region lives in the m_old fields, apart from the base class's own edges.
 * The image is not copied, so it must stay alive for Normalize and raw queries.
 */
#include "recognition/classify/PictureOld.h"

#include <algorithm>

#include "recognition/classify/Image.h"
#include "recognition/classify/RoundDecimal.h"

int CPictureInterfaceOld::GetPixel(int32_t x, int32_t y) const {
    if (!m_oldImage) return -1;
    const int64_t ix = int64_t(x) + m_oldLeft, iy = int64_t(y) + m_oldTop;
    if (ix < 0 || ix > m_oldRight || iy < 0 || iy > m_oldBottom) return -1;
    return m_oldImage->GetPixel(int32_t(ix), int32_t(iy)) ? 1 : 0;
}

int32_t CPictureInterfaceOld::GetWidth() const {
    return int32_t(std::max<int64_t>(1, int64_t(m_oldRight) - m_oldLeft));
}

int32_t CPictureInterfaceOld::GetHeight() const {
    return int32_t(std::max<int64_t>(1, int64_t(m_oldBottom) - m_oldTop));
}

int CNormalizedPictureInterfaceOld::GetPixel(int32_t x, int32_t y) const {
    if (!m_normalized) return CPictureInterfaceOld::GetPixel(x, y);
    if (x < 0 || y < 0 || x >= kGlyphGrid || y >= kGlyphGrid) return -1;
    return m_grid[y][x];
}

int32_t CNormalizedPictureInterfaceOld::GetWidth() const {
    return m_normalized ? kGlyphGrid : CPictureInterfaceOld::GetWidth();
}

int32_t CNormalizedPictureInterfaceOld::GetHeight() const {
    return m_normalized ? kGlyphGrid : CPictureInterfaceOld::GetHeight();
}

// Samples the stored image again, picking up pixels changed since SetImage.
bool CNormalizedPictureInterfaceOld::Normalize() {
    Resample();
    return true;
}

void CNormalizedPictureInterfaceOld::SetImage(const CImage* image, int32_t) {
    m_oldImage = image;
    m_imageWidth = image ? image->GetWidth() : 0;
    m_imageHeight = image ? image->GetHeight() : 0;
    m_oldLeft = m_oldTop = 0;
    // Inclusive edges; a null image gives -1, so no pixel lies inside.
    m_oldRight = m_imageWidth - 1;
    m_oldBottom = m_imageHeight - 1;
    Resample();
}

void CNormalizedPictureInterfaceOld::Resample() {
    const bool saved = m_normalized;
    m_normalized = false;
    const double fx = double(std::max<int64_t>(1, int64_t(m_oldRight) - m_oldLeft)) / kGlyphGrid;
    const double fy = double(std::max<int64_t>(1, int64_t(m_oldBottom) - m_oldTop)) / kGlyphGrid;
    for (int32_t gy = 0; gy < kGlyphGrid; ++gy) {
        const int64_t iy = int64_t(m_oldTop) + RoundDecimal(gy * fy);
        for (int32_t gx = 0; gx < kGlyphGrid; ++gx) {
            // An image 33 pixels wide gives fx = 0.5, so grid column 5 maps to 2.5 and samples
            // image column 2.
            const int64_t ix = int64_t(m_oldLeft) + RoundDecimal(gx * fx);
            const bool inside = ix >= m_oldLeft && ix <= m_oldRight && iy >= m_oldTop && iy <= m_oldBottom;
            // Only a clear pixel inside the region gives 0, so a null image leaves the whole grid
            // at 1.
            const bool background = m_oldImage && inside && !m_oldImage->GetPixel(int32_t(ix), int32_t(iy));
            m_grid[gy][gx] = background ? 0 : 1;
        }
    }
    m_normalized = saved;
}
