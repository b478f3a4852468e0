#pragma once

#include <cstdint>
#include <vector>

// A picture of one bit per pixel: rows from the top, each row a whole number of bytes with the
// leftmost pixel in bit 7; a set bit is black (ink).
class CMonoBitmap {
public:
    // An all-white picture; negative sizes count as 0.
    CMonoBitmap(int32_t width, int32_t height);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetStride() const { return m_stride; }
    const std::vector<uint8_t>& GetBits() const { return m_bits; }
    std::vector<uint8_t>& GetBits() { return m_bits; }

    // Pixels outside the picture read white and are not set.
    bool GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, bool black);
    // A one-pixel black frame along the picture's edges.
    void FrameRect();
    // Stretches the source over this picture, each pixel taking the source pixel it falls on.
    void StretchFrom(const CMonoBitmap& source);

private:
    int32_t m_width;
    int32_t m_height;
    int32_t m_stride;
    std::vector<uint8_t> m_bits;
};
