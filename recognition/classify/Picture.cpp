/*
 * Answers pixel and size queries for a rectangle of an image and measures straight runs of equal
 * pixels in it. The four directional searches pass a step to FindRun, which reads through the
 * virtual GetPixel, so a derived picture's grid is measured by the same code.
 */
#include "recognition/classify/Picture.h"

#include <algorithm>

#include "recognition/classify/Image.h"

int CPictureInterface::GetPixel(int32_t x, int32_t y) const {
    if (!m_image) return -1;
    const int64_t ix = int64_t(m_left) + x, iy = int64_t(m_top) + y;
    if (ix < m_left || ix > m_right || iy < m_top || iy > m_bottom) return -1;
    return m_image->GetPixel(int32_t(ix), int32_t(iy)) ? 1 : 0;
}

int32_t CPictureInterface::GetWidth() const { return int32_t(std::max<int64_t>(1, int64_t(m_right) - m_left)); }

int32_t CPictureInterface::GetHeight() const { return int32_t(std::max<int64_t>(1, int64_t(m_bottom) - m_top)); }

// Walks backward from p, then forward, counting p once: ink in columns 2 to 5 with p at 3 gives
// first 2, pastEnd 6 and length 4.
int CPictureInterface::FindRun(TPoint p, int32_t dx, int32_t dy, TPoint& first, TPoint& pastEnd,
                               int32_t& length) const {
    const int v = GetPixel(p.x, p.y);
    first = pastEnd = p;
    length = 0;
    // Without this return the loops would go on matching -1 with -1 outside the picture.
    if (v == -1) return -1;
    length = 1;
    while (GetPixel(first.x - dx, first.y - dy) == v) {
        first = {first.x - dx, first.y - dy};
        ++length;
    }
    pastEnd = {p.x + dx, p.y + dy};
    while (GetPixel(pastEnd.x, pastEnd.y) == v) {
        pastEnd = {pastEnd.x + dx, pastEnd.y + dy};
        ++length;
    }
    return v;
}

int CPictureInterface::FindHorizontalRun(TPoint p, TPoint& first, TPoint& pastEnd, int32_t& length) const {
    return FindRun(p, 1, 0, first, pastEnd, length);
}

int CPictureInterface::FindVerticalRun(TPoint p, TPoint& first, TPoint& pastEnd, int32_t& length) const {
    return FindRun(p, 0, 1, first, pastEnd, length);
}

int CPictureInterface::FindDiagonalRun(TPoint p, TPoint& first, TPoint& pastEnd, int32_t& length) const {
    return FindRun(p, 1, 1, first, pastEnd, length);
}

int CPictureInterface::FindAntiDiagonalRun(TPoint p, TPoint& first, TPoint& pastEnd, int32_t& length) const {
    return FindRun(p, 1, -1, first, pastEnd, length);
}
