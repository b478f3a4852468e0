/*
 * Turns page images by exact quarter turns, by free angles and by three successive shears. The
 * dispatcher folds the angle once into the range above -180 up to 180, sends right angles and zero
 * to plain pixel moves and everything else to a trigonometric mapping. Those routines complete a
 * separate result before moving it into the destination, so a failure leaves the destination as it
 * was. The shear routine instead works inside the record and keeps its size. The handle function
 * at the end picks one of the two ways by its exact flag.
 */
#include "image/DibRotate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "image/DibThreshold.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308238;

// Mirrors the bits of a byte, so 0x01 becomes 0x80 and 0x06 becomes 0x60; the half turn needs it
// because eight pixels share a byte. It is computed at compile time.
constexpr std::array<uint8_t, 256> kBitReversal = [] {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= 0x80 >> i;
        table[b] = uint8_t(r);
    }
    return table;
}();

// A null or empty source has type -4 and is refused here too. Other 8-bit palettes are refused as
// well: MakeLike gives the result a standard table, so their colours would be lost.
bool QuarterTurnable(const TDibImage* source) {
    const int type = GetDibPixelType(source);
    if (type == kDibBilevel || type == kDibGrey) return true;
    PrintDibMessage("Rotate", 1, "Image type not supported");
    return false;
}

// The result starts with cleared pixels, which the 1-bit routines rely on. Resolution is copied
// axis for axis; swapping it after a quarter turn is left to RotateDibImage.
int MakeLike(TDibImage* result, const TDibImage* source, int32_t height, int32_t width) {
    const int status = InitDibImage(result, height, width, GetDibPixelType(source));
    if (status != 0) return status;
    SetDibXDpi(result, GetDibXDpi(source));
    SetDibYDpi(result, GetDibYDpi(source));
    return 0;
}

// Transposes an 8 × 8 bit block held in a word, row k in byte 7 - k (the first row highest), bit
// 7 - j of a row being column j: afterwards column j is in byte 7 - j, row k at bit 7 - k.
inline uint64_t Transpose8(uint64_t x) {
    // Each round swaps mirrored parts across the diagonal: single bits, then 2 × 2 blocks, then 4
    // × 4 blocks. t marks where the two partners differ, and the XOR flips both. In the first
    // round bit 8 (row 6, column 7) changes places with bit 1 (row 7, column 6).
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x ^= t ^ (t << 28);
    return x;
}

// A quarter turn of a 1-bit image in 8 × 8 blocks. Destination byte column d takes the eight source
// rows `firstRow`(d) + k × `rowStep` (k = 0 to 7; rows outside the source read as white); bit j of
// source byte column b goes to destination row `destinationRow`(b) + j × `destinationStep`.
template <typename FirstRow, typename DestinationRow>
void QuarterTurn1(TDibImage* result, const TDibImage* source, FirstRow firstRow, int rowStep,
                  DestinationRow destinationRow, int destinationStep) {
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    const int32_t newWidth = GetDibWidth(result);
    // Width 20 gives 3 source bytes of which 2 are whole; the last one holds only 4 pixels.
    const int32_t sourceBytes = (width + 7) >> 3, wholeBytes = width >> 3;
    const int32_t columns = (newWidth + 7) >> 3;
    // The memory step between destination rows j and j + 1.
    const int64_t step = -int64_t(destinationStep) * GetDibStride(result);
    for (int32_t d = 0; d < columns; ++d) {
        const uint8_t* rows[8];
        // Stays true when all eight rows lie inside the source, which permits the direct load
        // below. Only a group that overhangs the edge takes the slower loop with its null test per
        // row.
        bool whole = true;
        for (int k = 0; k < 8; ++k) {
            const int64_t y = firstRow(d) + int64_t(k) * rowStep;
            const bool inside = y >= 0 && y < height;
            whole &= inside;
            rows[k] = inside ? GetDibRow(source, int32_t(y)) : nullptr;
        }
        for (int32_t b = 0; b < sourceBytes; ++b) {
            uint64_t x = 0;
            if (whole) {
                x = uint64_t(rows[0][b]) << 56 | uint64_t(rows[1][b]) << 48 | uint64_t(rows[2][b]) << 40 |
                    uint64_t(rows[3][b]) << 32 | uint64_t(rows[4][b]) << 24 | uint64_t(rows[5][b]) << 16 |
                    uint64_t(rows[6][b]) << 8 | uint64_t(rows[7][b]);
            } else {
                for (int k = 0; k < 8; ++k) x = (x << 8) | (rows[k] ? rows[k][b] : 0);
            }
            // A white block needs no writing, because the result was cleared when it was created.
            if (!x) continue;
            x = Transpose8(x);
            // In the last source byte only the real pixels have a destination row. At width 20,
            // byte 2 yields 4 rows; writing 8 would run outside the result.
            const int bits = b < wholeBytes ? 8 : width - 8 * b;
            uint8_t* out = GetDibRow(result, int32_t(destinationRow(b))) + d;
            // After the transposition source column j sits in byte 7 - j, so j = 0 takes the top
            // byte.
            for (int j = 0; j < bits; ++j, out += step) *out = uint8_t(x >> (56 - 8 * j));
        }
    }
    SetDibPadding(result, 0);
}

// Pixel access for the shears, any depth.
struct TPixels {
    TDibImage* image;
    int bitCount;
    // Memory row k (0 = bottom).
    uint8_t* Row(int32_t k) const { return image->bits + int64_t(k) * image->stride; }
    void Get(const uint8_t* row, int32_t x, uint8_t* out) const {
        if (bitCount >= 8) {
            std::memcpy(out, row + int64_t(x) * (bitCount / 8), size_t(bitCount / 8));
        } else {
            const int64_t bit = int64_t(x) * bitCount;
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12, so
            // the shift is 8 - 4 - 4 = 0 and the low half of byte 1 is read.
            out[0] = uint8_t((row[bit >> 3] >> (8 - bitCount - (bit & 7))) & ((1 << bitCount) - 1));
        }
    }
    void Set(uint8_t* row, int32_t x, const uint8_t* value) const {
        if (bitCount >= 8) {
            std::memcpy(row + int64_t(x) * (bitCount / 8), value, size_t(bitCount / 8));
        } else {
            const int64_t bit = int64_t(x) * bitCount;
            const int shift = int(8 - bitCount - (bit & 7));
            const uint8_t mask = uint8_t(((1 << bitCount) - 1) << shift);
            // Only the bits under the mask change, so the neighbouring pixels in the same byte are
            // kept.
            row[bit >> 3] = uint8_t((row[bit >> 3] & ~mask) | ((value[0] << shift) & mask));
        }
    }
};

}  // namespace

// Turns anticlockwise: the right column of the source, read downwards, becomes the top row. A
// source 3 wide and 2 high gives a result 2 wide and 3 high, with source pixel (0, 2) at (0, 0).
// Since the result is separate until the end, destination and source may be the same record.
int RotateDib90(TDibImage* destination, const TDibImage* source) {
    if (!destination || !QuarterTurnable(source)) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    TDibImage result;
    const int status = MakeLike(&result, source, width, height);
    if (status != 0) return status;
    // Destination (r, c) = source (c, W - 1 - r).
    if (GetDibBitCount(source) == 8) {
        for (int32_t r = 0; r < width; ++r) {
            uint8_t* out = GetDibRow(&result, r);
            for (int32_t c = 0; c < height; ++c) out[c] = GetDibRow(source, c)[width - 1 - r];
        }
    } else {
        // Source rows are taken downwards in groups of eight, while columns fill destination rows
        // upwards. At width 20, source byte 1 starts with column 8 and so fills rows 11 up to 4.
        QuarterTurn1(&result, source, [](int32_t d) { return int64_t(d) * 8; }, 1,
                     [width](int32_t b) { return int64_t(width) - 1 - int64_t(b) * 8; }, -1);
    }
    *destination = std::move(result);
    return 0;
}

// Turns clockwise: the left column of the source, read upwards, becomes the top row.
int RotateDibMinus90(TDibImage* destination, const TDibImage* source) {
    if (!destination || !QuarterTurnable(source)) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    TDibImage result;
    const int status = MakeLike(&result, source, width, height);
    if (status != 0) return status;
    // Destination (r, c) = source (H - 1 - c, r).
    if (GetDibBitCount(source) == 8) {
        for (int32_t r = 0; r < width; ++r) {
            uint8_t* out = GetDibRow(&result, r);
            for (int32_t c = 0; c < height; ++c) out[c] = GetDibRow(source, height - 1 - c)[r];
        }
    } else {
        // Source rows are taken upwards from the bottom. At height 20, group 2 starts at row 3 and
        // runs to -4; the four rows below 0 read as white.
        QuarterTurn1(&result, source, [height](int32_t d) { return int64_t(height) - 1 - int64_t(d) * 8; }, -1,
                     [](int32_t b) { return int64_t(b) * 8; }, 1);
    }
    *destination = std::move(result);
    return 0;
}

// Rows are taken in reverse order and each is mirrored: pixel by pixel at 8 bits, by whole bytes
// at 1 bit.
int RotateDib180(TDibImage* destination, const TDibImage* source) {
    if (!destination || !QuarterTurnable(source)) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    TDibImage result;
    const int status = MakeLike(&result, source, height, width);
    if (status != 0) return status;
    const int32_t bytes = (width + 7) >> 3;
    // Width 10 takes 2 bytes and leaves 6 padding bits. Mirroring puts those 6 in front of the
    // pixels, so the row must move 6 bits left.
    const int pad = bytes * 8 - width;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* in = GetDibRow(source, height - 1 - r);
        uint8_t* out = GetDibRow(&result, r);
        if (GetDibBitCount(source) == 8) {
            for (int32_t c = 0; c < width; ++c) out[c] = in[width - 1 - c];
            continue;
        }
        // The row's bytes reversed and bit-reversed, then moved left over the padding that came first.
        for (int32_t i = 0; i < bytes; ++i) out[i] = kBitReversal[in[bytes - 1 - i]];
        if (pad) {
            for (int32_t i = 0; i < bytes; ++i) {
                // Going from left to right works in place, because the next byte is read before it
                // is itself shifted.
                const uint8_t next = i + 1 < bytes ? out[i + 1] : 0;
                out[i] = uint8_t((out[i] << pad) | (next >> (8 - pad)));
            }
            out[bytes - 1] &= uint8_t(0xFF << pad);
        }
    }
    *destination = std::move(result);
    return 0;
}

// Carries each 1 bit of the source to its new place on a cleared page, so the work depends mostly
// on how much is set. Positive angles turn anticlockwise, as in RotateDib90.
int RotateDibFree1(TDibImage* destination, const TDibImage* source, double angle) {
    if (!destination || GetDibBitCount(source) != 1) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    const double theta = angle / kDegreesPerRadian;
    const double s = std::sin(theta), c = std::cos(theta);
    // The box that encloses the turned page, rounded. A source 100 wide and 50 high at 30 degrees
    // gives 25 + 86.6 + 0.5, so 112 wide, and 50 + 43.3 + 0.5, so 93 high.
    const double newWidthF = height * std::fabs(s) + width * std::fabs(c) + 0.5;
    const double newHeightF = width * std::fabs(s) + height * std::fabs(c) + 0.5;
    if (newWidthF > INT32_MAX || newHeightF > INT32_MAX) return -1;
    const int32_t newWidth = int32_t(newWidthF), newHeight = int32_t(newHeightF);
    // A turn too slight to change the rounded size is a plain copy: 100 × 100 at 0.2 degrees comes
    // to 100.85 and stays 100.
    if (newWidth == width && newHeight == height) return CopyDibImage(destination, source);
    TDibImage result;
    const int status = MakeLike(&result, source, newHeight, newWidth);
    if (status != 0) return status;
    const double cx = width / 2.0, cy = height / 2.0, ncx = newWidth / 2.0, ncy = newHeight / 2.0;
    const int32_t bytes = (width + 7) >> 3;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = GetDibRow(source, y);
        const double dy = y - cy;
        for (int32_t b = 0; b < bytes; ++b) {
            if (!row[b]) continue;
            for (int j = 0; j < 8; ++j) {
                const int32_t x = b * 8 + j;
                // Bits past the width are padding and must not be plotted as pixels.
                if (x >= width || !(row[b] & (0x80 >> j))) continue;
                const double dx = x - cx;
                const double column = ncx + s * dy + c * dx, line = ncy + c * dy - s * dx;
                // Tested before the conversion to int, which would pull a value such as -0.4 to 0
                // and plot it on the edge.
                if (column < 0 || line < 0 || column >= newWidth || line >= newHeight) continue;
                const int32_t dc = int32_t(column), dr = int32_t(line);
                GetDibRow(&result, dr)[dc >> 3] |= uint8_t(0x80 >> (dc & 7));
            }
        }
    }
    *destination = std::move(result);
    return 0;
}

// Works backwards, asking for each destination pixel which source pixel lands there, so none is
// left unset. Pixels that fall outside the source become 255 or 0 according to fill.
int RotateDibFree8(TDibImage* destination, const TDibImage* source, double angle, int fill) {
    if (!destination || GetDibPixelType(source) != kDibGrey) {
        PrintDibMessage("Rotate", 1, "Image type not supported");
        return -4;
    }
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    const double theta = angle / kDegreesPerRadian;
    const double s = std::sin(theta), c = std::cos(theta);
    const double newWidthF = height * std::fabs(s) + width * std::fabs(c) + 0.5;
    const double newHeightF = width * std::fabs(s) + height * std::fabs(c) + 0.5;
    if (newWidthF > INT32_MAX || newHeightF > INT32_MAX) return -1;
    const int32_t newWidth = int32_t(newWidthF), newHeight = int32_t(newHeightF);
    TDibImage result;
    const int status = MakeLike(&result, source, newHeight, newWidth);
    if (status != 0) return status;
    const uint8_t outside = fill ? 255 : 0;
    // The centres are whole pixels here, so width 5 has its centre at 2, not at 2.5 as in
    // RotateDibFree1.
    const int32_t cx = width / 2, cy = height / 2, ncx = newWidth / 2, ncy = newHeight / 2;
    for (int32_t r = 0; r < newHeight; ++r) {
        uint8_t* out = GetDibRow(&result, r);
        const double b = r - ncy;
        for (int32_t col = 0; col < newWidth; ++col) {
            const double cc = col - ncx;
            // Adding 0.5 before truncation picks the nearest pixel, 6.7 becoming 7. The range
            // tests run on the doubles, so only an index inside the source is converted.
            const double sx = std::trunc(cx + b * s + cc * c + 0.5), sy = std::trunc(cy + b * c - cc * s + 0.5);
            out[col] = sx >= 0 && sy >= 0 && sx < width && sy < height ? GetDibRow(source, int32_t(sy))[int32_t(sx)]
                                                                       : outside;
        }
    }
    *destination = std::move(result);
    return 0;
}

// The angle is folded once only, so it should lie within one turn or so: 270 becomes -90 and -180
// becomes 180. The comparisons are exact, so 90.001 takes the free route.
int RotateDibImageTo(TDibImage* destination, const TDibImage* source, double angle, int fill) {
    PrintDibMessage("Rotate", 3, "Rotation d'image d'un angle = %f", angle);
    if (angle > 180) angle -= 360;
    else if (angle <= -180) angle += 360;
    if (angle == -90) return RotateDibMinus90(destination, source);
    if (angle == 90) return RotateDib90(destination, source);
    if (angle == 180) return RotateDib180(destination, source);
    if (angle == 0) return CopyDibImage(destination, source);
    if (fill && GetDibBitCount(source) == 1) return RotateDibFree1(destination, source, angle);
    return RotateDibFree8(destination, source, angle, fill);
}

// The record is replaced only after success; any failure gives -1 and leaves it untouched.
int RotateDibImage(TDibImage* record, double angle) {
    TDibImage rotated;
    if (!record || RotateDibImageTo(&rotated, record, angle, 1) != 0) return -1;
    double normal = angle;
    if (normal > 180) normal -= 360;
    else if (normal <= -180) normal += 360;
    // A quarter turn exchanges the axes, so a page of 200 × 100 dpi must become 100 × 200 dpi. The
    // angle is folded again above so that 270 counts as -90 here.
    if (normal == 90 || normal == -90) {
        const int xDpi = GetDibXDpi(record), yDpi = GetDibYDpi(record);
        SetDibXDpi(&rotated, yDpi);
        SetDibYDpi(&rotated, xDpi);
    }
    *record = std::move(rotated);
    return 0;
}

// Approximates a rotation by shearing rows, then columns, then rows again, each by whole pixels.
// Width and height stay the same, so whatever is pushed over an edge is lost. Positive angles turn
// clockwise. The result is 0 only when disabled; an image it cannot handle also returns 1,
// unchanged.
int ShearRotateDib(TDibImage* record, double angle, int enable) {
    if (!enable) return 0;
    const int bitCount = GetDibBitCount(record);
    if (!GetDibBits(record) || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
                                bitCount != 32))
        return 1;
    const int32_t n = GetDibWidth(record), m = GetDibHeight(record);
    const double theta = angle / 180 * 3.14159265359;
    const double t = -std::tan(theta / 2), s = std::sin(theta);
    const TPixels pixels{record, bitCount};
    // Pixels below 8 bits still take one byte each in the line buffer.
    const int bytes = std::max(bitCount / 8, 1);
    // Shifted in: 1 bits below 8 bits per pixel (the white of normalised pages), else 0 bytes.
    uint8_t fill[4] = {};
    if (bitCount < 8) fill[0] = uint8_t((1 << bitCount) - 1);
    const int padding = bitCount < 8 ? 1 : 0;
    // Long enough for a row or a column, since both kinds of shear share it.
    std::vector<uint8_t> line(size_t(std::max(n, m)) * bytes);

    auto shiftRows = [&] {
        for (int32_t k = 0; k < m; ++k) {
            // The shift grows with the distance from the middle row, which stays in place. With
            // 100 rows at 10 degrees, the bottom row gets -0.0875 * 50 + 0.5 = -3.87, cut to -3,
            // and moves 3 pixels left.
            const double shift = std::trunc(t * (m / 2 - k) + 0.5);
            if (shift == 0) continue;
            uint8_t* row = pixels.Row(k);
            // The row is copied out first, because writing in place would overwrite pixels that
            // are still to be read.
            for (int32_t x = 0; x < n; ++x) pixels.Get(row, x, line.data() + int64_t(x) * bytes);
            for (int32_t x = 0; x < n; ++x) {
                const double from = x - shift;
                pixels.Set(row, x, from >= 0 && from < n ? line.data() + int64_t(from) * bytes : fill);
            }
        }
        SetDibPadding(record, padding);
    };
    shiftRows();
    for (int32_t j = 0; j < n; ++j) {
        // Memory rows count from the bottom, so a positive shift moves a column up: at positive
        // angles below 180 the left half rises and the right half sinks.
        const double shift = std::trunc(s * (n / 2 - j) + 0.5);
        if (shift == 0) continue;
        for (int32_t k = 0; k < m; ++k) pixels.Get(pixels.Row(k), j, line.data() + int64_t(k) * bytes);
        for (int32_t k = 0; k < m; ++k) {
            const double from = k - shift;
            pixels.Set(pixels.Row(k), j, from >= 0 && from < m ? line.data() + int64_t(from) * bytes : fill);
        }
    }
    // The same row shear a second time completes the turn; without it the page would stay slanted.
    shiftRows();
    return 1;
}

// The exact route can change the page size, uses whole degrees only and reports failure; the shear
// route keeps the size and returns 0.
int RotateDibHandle(TDibHandle handle, double angle, int exact) {
    if (!IsDibHandleValid(handle)) return -1;
    TDibImage* image = handle->get();
    if (!exact) {
        ShearRotateDib(image, angle, 1);
        return 0;
    }
    // The 1-bit rotation plots 1 bits on a cleared page, so a page whose white is 1 is inverted
    // around the turn, and uncovered corners come out white.
    InvertDibImage(image);
    // RotateDibImage counts anticlockwise and the shears clockwise, hence the complement: 10.7 is
    // cut to 10, passed as 350 and folded to -10.
    const int status = RotateDibImage(image, 360 - std::trunc(angle));
    // Runs before the status is examined, so the polarity is restored after a failed turn as well.
    InvertDibImage(image);
    return status == 0 ? 0 : -1;
}
