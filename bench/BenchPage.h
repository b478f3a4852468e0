#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/DibTypes.h"

namespace qvbench {

// A white 1-bit page as the recognition reads it: bottom-up rows padded to four bytes,
// a 0 bit black.
struct TBenchPage {
    TBitmapInfoHeader header{};
    int stride = 0;
    std::vector<uint8_t> bits;

    TBenchPage(int width, int height, int dpi = 300) : stride(((width + 31) >> 3) & ~3) {
        header.biWidth = width;
        header.biHeight = height;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = int32_t(std::lround(dpi / 0.0254));
        bits.assign(size_t(stride) * height, 0xFF);
    }

    // Blackens the pixels left <= x < right, top <= y < bottom (y from the top), clipped to the page.
    void Fill(int left, int top, int right, int bottom) {
        const int width = header.biWidth, height = header.biHeight;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x)
                bits[size_t(height - 1 - y) * stride + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
    }
};

}  // namespace qvbench
