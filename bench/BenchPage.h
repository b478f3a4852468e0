#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/DibTypes.h"
#include "recognition/staves/StaveTable.h"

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

// The stave record of a five-line stave drawn from `left` to `right` with its top line at `top`, lines
// 20 pixels apart, sampled all along: what the staff finder leaves for the stages after it.
inline void SetBenchStave(TStaveRecord& stave, int left, int right, int top) {
    stave.lineThickness = 7;
    stave.spacing = 20;
    stave.leftX = left;
    stave.rightX = right;
    stave.sampleCount = kMaxStaveSamples;
    for (int k = 0; k < kMaxStaveSamples; ++k) {
        TStaffLineSample& sample = stave.samples[k];
        sample.x = left + (right - left) * k / (kMaxStaveSamples - 1);
        sample.lineCount = 5;
        for (int l = 0; l < 5; ++l) sample.y[l] = top + 20 * l + 1;
    }
}

}  // namespace qvbench
