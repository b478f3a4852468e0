#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/driver/RecognitionMessages.h"
#include "recognition/rle/RleImage.h"

namespace qvtest {

// A page bitmap as the recognition reads it: bottom-up rows of `stride` bytes, a 0 bit black.
struct TPageBitmap {
    TPageGeometry geometry;
    std::vector<uint8_t> bits;

    TPageBitmap(int width, int height) {
        geometry.width = uint16_t(width);
        geometry.height = uint16_t(height);
        geometry.stride = uint16_t(((width + 31) >> 3) & 0xFFFC);
        geometry.byteSize = uint32_t(height) * geometry.stride;
        geometry.polarity = 1;
        bits.assign(geometry.byteSize, 0xFF);
    }
    // Image row y (from the top), pixel x; padding pixels included.
    void Set(int x, int y, bool black) {
        uint8_t& b = bits[size_t(geometry.height - 1 - y) * geometry.stride + size_t(x >> 3)];
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        b = black ? uint8_t(b & ~mask) : uint8_t(b | mask);
    }
    void Fill(int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) Set(x, y, true);
    }
    // Rows of text from the top: '#' black.
    static TPageBitmap FromRows(const std::vector<std::string>& rows) {
        TPageBitmap page(int(rows[0].size()), int(rows.size()));
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#') page.Set(int(x), int(y), true);
        return page;
    }
};

// Records the messages shown.
class TMessageLog : public IRecognitionMessages {
public:
    struct TEntry {
        int textId;
        std::string text;
        int captionId;
    };
    void ShowMessage(int textId, const std::string& text, int captionId) override {
        entries.push_back({textId, text, captionId});
    }
    std::vector<TEntry> entries;
};

}  // namespace qvtest
