#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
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
    // A page of random pixels, about percent in a hundred black, the same for the same seed.
    static TPageBitmap Noisy(int width, int height, uint32_t seed, uint32_t percent) {
        TPageBitmap page(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                if ((seed >> 16) % 100 < percent) page.Set(x, y, true);
            }
        return page;
    }
    // A recognizer holding the page's run lists, read as a 300 dpi page.
    std::unique_ptr<CPageRecognizer> Read() const {
        TBitmapInfoHeader header{};
        header.biWidth = geometry.width;
        header.biHeight = geometry.height;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        auto recognizer = std::make_unique<CPageRecognizer>();
        recognizer->SetPage(header);
        recognizer->BuildPageLists(bits.data());
        return recognizer;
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
