#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

namespace qvbench {

// A white 1-bit page (bottom-up rows, a 0 bit black) with the stave table the stem and beam passes
// take: five-line staves with lines two pixels thick, sampled at both ends. A page holds at most
// kMaxStaves staves; a stave beyond them is not drawn and marks the page `overfull`.
struct TBenchStavePage {
    static constexpr int kLines = 5;
    static constexpr int kLineHeight = 2;

    TPageGeometry geometry;
    std::vector<uint8_t> bits;
    std::unique_ptr<TStaveTable> table = std::make_unique<TStaveTable>();
    bool overfull = false;

    TBenchStavePage(int width, int height) {
        geometry.width = uint16_t(width);
        geometry.height = uint16_t(height);
        geometry.stride = uint16_t(((width + 31) >> 3) & ~3);
        geometry.byteSize = uint32_t(geometry.stride) * geometry.height;
        bits.assign(geometry.byteSize, 0xFF);
    }

    // A stave from `left` to the page width less `left`, its top line at `top`, lines `space` apart.
    void AddStave(int left, int top, int space) {
        if (table->staveCount >= kMaxStaves) {
            overfull = true;
            return;
        }
        TStaveRecord& r = table->records[table->staveCount++];
        r.spacing = space;
        // What the barline pass leaves here: the black pixels a plain column crosses.
        r.lineThickness = kLines * kLineHeight;
        r.leftX = left;
        r.rightX = geometry.width - left - 1;
        r.sampleCount = 2;
        for (int k = 0; k < 2; ++k) {
            r.samples[k].x = k == 0 ? r.leftX : r.rightX;
            r.samples[k].lineCount = kLines;
            for (int l = 0; l < kLines; ++l) r.samples[k].y[l] = top + space * l;
        }
        for (int l = 0; l < kLines; ++l) Fill(left, top + space * l, geometry.width - left, top + space * l + kLineHeight);
    }

    // Blackens the pixels left <= x < right, top <= y < bottom (y from the top).
    void Fill(int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                bits[size_t(geometry.height - 1 - y) * geometry.stride + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
    }
};

}  // namespace qvbench
