/*
 * Keeps a one-bit picture in a byte vector and works on it pixel by pixel. Framing and stretching
 * go through GetPixel and SetPixel, whose bounds checks cover their edge cases.
 */
#include "platform/gdi/MonoBitmap.h"

#include <algorithm>

// The stride rounds up to whole bytes, so 9 pixels take 2.
CMonoBitmap::CMonoBitmap(int32_t width, int32_t height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_stride((m_width + 7) / 8) {
    m_bits.assign(static_cast<size_t>(m_stride) * static_cast<size_t>(m_height), 0);
}

bool CMonoBitmap::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
    // Pixel 10 lies in byte 1 of its row under mask 0x20.
    return (m_bits[static_cast<size_t>(y) * m_stride + x / 8] & (0x80u >> (x % 8))) != 0;
}

void CMonoBitmap::SetPixel(int32_t x, int32_t y, bool black) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t& byte = m_bits[static_cast<size_t>(y) * m_stride + x / 8];
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
    byte = black ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

void CMonoBitmap::FrameRect() {
    for (int32_t x = 0; x < m_width; ++x) {
        SetPixel(x, 0, true);
        SetPixel(x, m_height - 1, true);
    }
    for (int32_t y = 0; y < m_height; ++y) {
        SetPixel(0, y, true);
        SetPixel(m_width - 1, y, true);
    }
}

void CMonoBitmap::StretchFrom(const CMonoBitmap& source) {
    if (m_width == 0 || m_height == 0) return;
    for (int32_t y = 0; y < m_height; ++y) {
        // The product is formed in 64 bits so that it cannot overflow before the division; 3
        // source rows over 6 map as 0, 0, 1, 1, 2, 2. An empty source reads white throughout.
        const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * source.m_height / m_height);
        for (int32_t x = 0; x < m_width; ++x) {
            const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * source.m_width / m_width);
            SetPixel(x, y, source.GetPixel(sx, sy));
        }
    }
}
