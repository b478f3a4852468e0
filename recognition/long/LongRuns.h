#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

// Run queries of the long-symbol detectors: a row's or a column's run (or white gap) through a
// pixel, empty outside the page.
namespace qvlong {

struct TRun {
    int32_t start = 0;
    int32_t end = 0;  // exclusive
    bool black = false;

    int32_t Width() const { return end - start; }
    bool IsEmpty() const { return end <= start; }
    bool IsBlack() const { return black && !IsEmpty(); }
    bool IsWhite() const { return !black && !IsEmpty(); }
};

inline TRun RowRun(const CRleImage& image, int32_t x, int32_t y) {
    const TPageGeometry& g = image.Geometry();
    if (x < 0 || y < 0 || x >= g.width || y >= g.height || image.RowList() == nullptr) return {};
    int16_t start = int16_t(x), end = 0;
    const bool black = image.GetRowRunAt(start, end, y) == 0;
    return {start, end, black};
}

inline TRun ColumnRun(const CRleImage& image, int32_t x, int32_t y) {
    const TPageGeometry& g = image.Geometry();
    if (x < 0 || y < 0 || x >= g.width || y >= g.height || image.ColumnList() == nullptr) return {};
    int16_t start = int16_t(y), end = 0;
    const bool black = image.GetColumnRunAt(x, start, end) == 0;
    return {start, end, black};
}

inline bool IsBlackAt(const CRleImage& image, int32_t x, int32_t y) { return RowRun(image, x, y).IsBlack(); }

// Black pixels of the columns left .. right - 1 and rows top .. bottom - 1 (clipped to the page).
inline int64_t CountBlack(const CRleImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const TPageGeometry& g = image.Geometry();
    int64_t black = 0;
    for (int32_t y = top < 0 ? 0 : top; y < bottom && y < g.height; ++y) {
        for (int32_t x = left < 0 ? 0 : left; x < right && x < g.width;) {
            const TRun run = RowRun(image, x, y);
            if (run.IsEmpty()) break;
            const int32_t to = run.end < right ? run.end : right;
            if (run.black) black += to - x;
            x = to;
        }
    }
    return black;
}

}  // namespace qvlong
