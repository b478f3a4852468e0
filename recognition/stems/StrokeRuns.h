#pragma once

#include <algorithm>
#include <cstdint>

#include "recognition/rle/RleImage.h"

// Run queries of the mark tests and the mordent analyzer: the black run through one pixel, false
// (and an empty run) when the pixel is white or off the page. Runs are half-open.
namespace qvstroke {

inline bool RowRun(const CRleImage& image, int x, int y, int& start, int& end) {
    const TPageGeometry& g = image.Geometry();
    start = end = 0;
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return false;
    int16_t s = int16_t(x), e = 0;
    if (image.GetRowRunAt(s, e, y) != 0 || s > x || e <= x) return false;
    start = s;
    end = e;
    return true;
}

inline bool ColumnRun(const CRleImage& image, int x, int y, int& start, int& end) {
    const TPageGeometry& g = image.Geometry();
    start = end = 0;
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return false;
    int16_t s = int16_t(y), e = 0;
    if (image.GetColumnRunAt(x, s, e) != 0 || s > y || e <= y) return false;
    start = s;
    end = e;
    return true;
}

inline bool IsBlack(const CRleImage& image, int x, int y) {
    int s = 0, e = 0;
    return RowRun(image, x, y, s, e);
}

// The white run through a pixel of a row (its end; the page's width past the last black run).
inline int WhiteRowEnd(const CRleImage& image, int x, int y) {
    const TPageGeometry& g = image.Geometry();
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return g.width;
    int16_t s = int16_t(x), e = 0;
    image.GetRowRunAt(s, e, y);
    return std::max<int>(e, x + 1);
}

// A rectangle of 32-bit edges as a 16-bit one, each edge held to the 16-bit range.
inline TShortRect ShortRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const auto c = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
    return {c(left), c(top), c(right), c(bottom)};
}

}  // namespace qvstroke
