#pragma once

#include <cstdint>

// The header of a device-independent bitmap, laid out as in a packed DIB: this header, the colour
// table (biClrUsed entries, or 2 to the power of the bit count when that is 0 and the bit count is
// at most 8) and the pixel rows, each padded to 32 bits. Rows run bottom-up when biHeight is
// positive and top-down when it is negative.
struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);

// One colour-table entry.
struct TRgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
static_assert(sizeof(TRgbQuad) == 4);

// Colour use of the DIB drawing calls: the table holds colours.
constexpr uint32_t kDibRgbColors = 0;

// Raster operations of the DIB drawing calls.
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kSrcPaint = 0x00EE0086;
constexpr uint32_t kSrcAnd = 0x008800C6;
constexpr uint32_t kSrcInvert = 0x00660046;
constexpr uint32_t kNotSrcCopy = 0x00330008;

// Rows of 32-bit units, in bytes; 0 for sizes that are negative or do not fit.
inline int64_t DibRowBytes(int64_t width, int64_t bitCount) {
    if (width < 0 || bitCount <= 0 || width > (int64_t(1) << 40)) return 0;
    return ((width * bitCount + 31) >> 5) << 2;
}
