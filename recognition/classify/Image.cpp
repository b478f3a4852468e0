/*
 * Gives pixel access to a one-bit image record through top-left coordinates. Attach takes the
 * record and fixes the size, and the other methods rely on that size: it is 0 x 0 unless the
 * record has a top row, so their bounds checks also keep them off a missing record.
 */
#include "recognition/classify/Image.h"

#include <algorithm>
#include <cstring>

#include "image/DibThreshold.h"

CImage::CImage() = default;

CImage::CImage(const CImage& copy) {
    if (copy.m_record && copy.m_width > 0 && copy.m_height > 0)
        Attach(CopyDibRect(copy.m_record.get(), 0, 0, copy.m_width, copy.m_height));
}

CImage::CImage(int32_t width, int32_t height) {
    if (width >= 0 && height >= 0) Attach(CreateBlankDibImage(height, width));
}

CImage::~CImage() = default;

void CImage::Attach(std::unique_ptr<TDibImage> record) {
    m_record = std::move(record);
    m_width = m_height = 0;
    if (m_record && m_record->block) GetDibSize(m_record.get(), &m_width, &m_height);
    if (m_width < 0 || m_height < 0 || !m_record || !m_record->topRow) m_width = m_height = 0;
}

void CImage::SetPixel(int32_t x, int32_t y, int on) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t* row = RowOf(y);
    // The high bit is the leftmost pixel: x = 10 lies in byte 1 under mask 0x20.
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    if (on)
        row[x >> 3] |= mask;
    else
        row[x >> 3] &= uint8_t(~mask);
}

int32_t CImage::GetRowStep() const { return m_record ? -m_record->stride : 0; }

void CImage::Paste(int32_t x, int32_t y, const CImage& source) {
    // Clips in source coordinates, using 64 bits so that negating or subtracting an extreme offset
    // cannot overflow; x = -3 starts at source column 3.
    const int64_t i0 = std::max<int64_t>(0, -int64_t(x));
    const int64_t j0 = std::max<int64_t>(0, -int64_t(y));
    const int64_t i1 = std::min<int64_t>(source.m_width, int64_t(m_width) - x);
    const int64_t j1 = std::min<int64_t>(source.m_height, int64_t(m_height) - y);
    for (int64_t j = j0; j < j1; ++j)
        for (int64_t i = i0; i < i1; ++i)
            SetPixel(int32_t(x + i), int32_t(y + j), source.GetPixel(int32_t(i), int32_t(j)));
}

void CImage::Fill(int on) {
    if (!m_record || m_height == 0) return;
    for (int32_t y = 0; y < m_height; ++y) std::memset(GetRow(y), on ? 0xFF : 0x00, size_t(m_record->stride));
}
