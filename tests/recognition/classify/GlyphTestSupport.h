#pragma once

#include <memory>
#include <string>
#include <vector>

#include "recognition/classify/Image.h"

namespace qvtest {

// A 1-bit image drawn by rows of text: '#' is a set bit, anything else a clear one.
inline std::unique_ptr<CImage> DrawImage(const std::vector<std::string>& rows) {
    const int32_t width = rows.empty() ? 0 : int32_t(rows[0].size());
    auto image = std::make_unique<CImage>(width, int32_t(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) image->SetPixel(int32_t(x), int32_t(y), rows[y][x] == '#');
    return image;
}

// Sets every pixel of the rectangle [x, x + w) x [y, y + h).
inline void FillBox(CImage& image, int32_t x, int32_t y, int32_t w, int32_t h, int on = 1) {
    for (int32_t j = y; j < y + h; ++j)
        for (int32_t i = x; i < x + w; ++i) image.SetPixel(i, j, on);
}

}  // namespace qvtest
