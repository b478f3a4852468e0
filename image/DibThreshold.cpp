/*
 * Converts page images of several depths to 8-bit grey and 1-bit, and cuts, fills, inverts, tests
 * and shrinks them. A conversion builds its result in a local record and moves it into the
 * destination once every step has succeeded, so a failure leaves the caller's image as it was.
 * ThresholdPage joins the main steps: a grey copy, its light evened, a threshold from its
 * histogram, then BinarizeDib. BinarizeDib marks dark pixels with 1, while NormalizeBilevelDib
 * afterwards makes the majority 1, so the meaning of a set bit depends on whether a page has been
 * normalised.
 */
#include "image/DibThreshold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "image/ThresholdAsker.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Byte b with its bits in reverse order.
constexpr std::array<uint8_t, 256> kBitReversal = [] {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        // Bit i moves to bit 7 - i, so 0x03 becomes 0xC0.
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= 0x80 >> i;
        table[b] = uint8_t(r);
    }
    return table;
}();

// Called after the result has been moved into the destination, because the move replaces the
// record that holds the resolution. The source is read at that point, so it must be a different
// record.
void CopyDpi(TDibImage* destination, const TDibImage* source) {
    SetDibXDpi(destination, GetDibXDpi(source));
    SetDibYDpi(destination, GetDibYDpi(source));
}

// Grey values from pixels of `bytes` bytes each.
template <typename Grey>
int ConvertToGrey(TDibImage* destination, const TDibImage* source, int bitCount, Grey grey) {
    // The depth must match exactly, since `grey` reads a fixed number of bytes for each pixel.
    if (!destination || GetDibBitCount(source) != bitCount) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    TDibImage result;
    const int status = InitDibImage(&result, height, width, kDibGrey);
    if (status != 0) return status;
    const int bytes = bitCount / 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = GetDibRow(source, y);
        uint8_t* out = GetDibRow(&result, y);
        for (int32_t x = 0; x < width; ++x) out[x] = grey(in + int64_t(x) * bytes);
    }
    *destination = std::move(result);
    CopyDpi(destination, source);
    return 0;
}

// Marks the pixels of a row of 8-bit values below the threshold as 1 bits.
void BinarizeRow(const uint8_t* in, uint8_t* out, int32_t width, uint8_t threshold) {
    // The loops below share x. Each of the first two leaves it on a multiple of 8, so every step
    // starts on a fresh output byte.
    int32_t x = 0;
#if defined(__SSE2__)
    // SSE2 compares bytes only as signed numbers. Flipping the top bit of both sides maps 0..255
    // to -128..127 in the same order: pixel 100 becomes -28, threshold 200 becomes 72, and -28 <
    // 72 still marks the pixel.
    const __m128i bias = _mm_set1_epi8(char(0x80));
    const __m128i limit = _mm_set1_epi8(char(threshold ^ 0x80));
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), bias);
        // The mask holds the first pixel in bit 0, while a 1-bit row holds it in the top bit of
        // the byte, hence the reversal. If only the first pixel is dark, the mask is 1 and the
        // byte written is 0x80.
        const int mask = _mm_movemask_epi8(_mm_cmplt_epi8(v, limit));
        out[x >> 3] = kBitReversal[mask & 0xFF];
        out[(x >> 3) + 1] = kBitReversal[(mask >> 8) & 0xFF];
    }
#endif
    for (; x + 8 <= width; x += 8) {
        const uint8_t* p = in + x;
        out[x >> 3] = uint8_t((p[0] < threshold) << 7 | (p[1] < threshold) << 6 | (p[2] < threshold) << 5 |
                              (p[3] < threshold) << 4 | (p[4] < threshold) << 3 | (p[5] < threshold) << 2 |
                              (p[6] < threshold) << 1 | (p[7] < threshold));
    }
    // The last one to seven pixels fill their byte from the top; the unused low bits stay 0.
    if (x < width) {
        uint8_t b = 0;
        for (int i = 0; x + i < width; ++i)
            if (in[x + i] < threshold) b |= uint8_t(0x80 >> i);
        out[x >> 3] = b;
    }
}

// Counts eight bytes at a time; memcpy lets the words be read from any address, and the last n % 8
// bytes are counted singly.
int CountBits(const uint8_t* p, int64_t n) {
    int count = 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        count += __builtin_popcountll(v);
    }
    for (; i < n; ++i) count += __builtin_popcount(p[i]);
    return count;
}

// The 1 bits of a row among columns [c0, c1).
int CountRowBits(const uint8_t* row, int32_t c0, int32_t c1) {
    // An empty range must leave here, because the masks below are built from its last column, c1 -
    // 1.
    if (c0 >= c1) return 0;
    const int32_t b0 = c0 >> 3, b1 = (c1 - 1) >> 3;
    // The masks cut the end bytes to the range. For columns [3, 13), first is 0x1F (five pixels of
    // byte 0) and last is 0xF8 (five pixels of byte 1).
    const uint8_t first = uint8_t(0xFF >> (c0 & 7));
    const uint8_t last = uint8_t(0xFF << (7 - ((c1 - 1) & 7)));
    // A range inside a single byte needs both masks at once; counting the two ends separately
    // would count that byte twice.
    if (b0 == b1) return __builtin_popcount(row[b0] & first & last);
    int count = __builtin_popcount(row[b0] & first) + __builtin_popcount(row[b1] & last);
    for (int32_t b = b0 + 1; b < b1; ++b)
        if (row[b]) count += __builtin_popcount(row[b]);
    return count;
}

// For the byte pair (upper a, lower b): four grey pixels, the first in the lowest byte.
const std::array<uint32_t, 65536>& HalfTable() {
    // Built at the first call and kept for the rest of the run: 65536 entries of four bytes, 256
    // KB.
    static const std::array<uint32_t, 65536> table = [] {
        std::array<uint32_t, 65536> t{};
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                uint32_t entry = 0;
                for (int k = 0; k < 4; ++k) {
                    // k = 0 takes the two top bits, the leftmost pixels, of both bytes; k = 3
                    // takes the two lowest.
                    const int shift = 6 - 2 * k;
                    const int ones = __builtin_popcount((a >> shift) & 3) + __builtin_popcount((b >> shift) & 3);
                    // Zero to four 1 bits in a 2 by 2 square give 255, 191, 127, 63 and 0.
                    entry |= uint32_t(255 * (4 - ones) / 4) << (8 * k);
                }
                t[(a << 8) | b] = entry;
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

// The plain mean of the three bytes, so their order does not matter: 10, 20 and 60 give 30. The
// sum is formed as int and cannot overflow a byte.
int ConvertRgb24ToGrey(TDibImage* destination, const TDibImage* source) {
    return ConvertToGrey(destination, source, 24, [](const uint8_t* p) { return uint8_t((p[0] + p[1] + p[2]) / 3); });
}

// As for 24 bits; the fourth byte of each pixel is ignored.
int ConvertRgb32ToGrey(TDibImage* destination, const TDibImage* source) {
    return ConvertToGrey(destination, source, 32, [](const uint8_t* p) { return uint8_t((p[0] + p[1] + p[2]) / 3); });
}

// The grey value is the first byte of each two-byte pixel; the second is dropped.
int Convert16ToGrey(TDibImage* destination, const TDibImage* source) {
    return ConvertToGrey(destination, source, 16, [](const uint8_t* p) { return p[0]; });
}

// Owns the record, which is gone on return even when the result is null. A depth other than 24
// bits gives null, as ConvertRgb24ToGrey refuses it.
std::unique_ptr<TDibImage> ConvertDibToGrey(std::unique_ptr<TDibImage> record) {
    auto grey = NewDibImage();
    if (!grey || ConvertRgb24ToGrey(grey.get(), record.get()) != 0) return nullptr;
    return grey;
}

// Tries each grey value t as a cut, replaces both classes by their means, and keeps the t whose
// two-level picture correlates best with the page. This is the cut Otsu's method looks for, where
// the classes lie furthest apart for their spread.
int ComputeAutoThreshold(const TDibImage* record) {
    const int32_t width = GetDibWidth(record), height = GetDibHeight(record);
    // 20 is also the lowest value the search can return, as it adds 20 to a cut of at least 0.
    if (GetDibBitCount(record) != 8 || width <= 0 || height <= 0) return 20;
    // Four partial histograms keep neighbouring equal bytes from waiting on each other.
    uint32_t counts[4][256] = {};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = GetDibRow(record, y);
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            ++counts[0][row[x]];
            ++counts[1][row[x + 1]];
            ++counts[2][row[x + 2]];
            ++counts[3][row[x + 3]];
        }
        for (; x < width; ++x) ++counts[0][row[x]];
    }
    const double total = double(width) * double(height);
    double h[256];
    for (int v = 0; v < 256; ++v) h[v] = double(uint64_t(counts[0][v]) + counts[1][v] + counts[2][v] + counts[3][v]) / total;

    double mu = 0, second = 0;
    for (int k = 0; k < 256; ++k) {
        mu += k * h[k];
        second += double(k) * k * h[k];
    }
    // The variance of the grey values, as the mean of the squares less the square of the mean.
    const double variance = second - mu * mu;
    // Class weights and first moments below and above each t.
    double n0[256], s0[256], n1[256], s1[256];
    double n = 0, s = 0;
    // Here t is added before storing, so the lower class includes t. The loop going down stores
    // before adding, so the upper class starts at t + 1 and no pixel is counted in both.
    for (int t = 0; t < 256; ++t) {
        n += h[t];
        s += t * h[t];
        n0[t] = n;
        s0[t] = s;
    }
    n = s = 0;
    for (int t = 255; t >= 0; --t) {
        n1[t] = n;
        s1[t] = s;
        n += h[t];
        s += t * h[t];
    }
    double best = 0;
    int bestT = 0;
    for (int t = 0; t < 256; ++t) {
        const double m0 = n0[t] > 0 ? s0[t] / n0[t] : 0.0;
        const double m1 = n1[t] > 0 ? s1[t] / n1[t] : 255.0;
        const double a = m0 * n0[t] + m1 * n1[t];
        const double b = m0 * m0 * n0[t] + m1 * m1 * n1[t];
        const double d = (b - a * a) * variance;
        double r = 0;
        // d is the product of the two variances. It is zero when the page or its two-level picture
        // has a single value, and r then stays 0.
        if (d > 0) r = (m0 * s0[t] + m1 * s1[t] - a * mu) / std::sqrt(d);
        // t = 0 sets the starting point; after it only a strictly better value wins, so the lowest
        // of equal cuts is kept.
        if (t == 0 || r > best) {
            best = r;
            bestT = t;
        }
    }
    // Moves the cut 20 levels towards white, so that greys slightly lighter than the dark class
    // turn black too. A best cut of 100 gives 120, one of 240 gives 254.
    return bestT + 20 < 254 ? bestT + 20 : 254;
}

int BinarizeDib(TDibImage* destination, const TDibImage* source, int threshold) {
    if (!destination || GetDibBitCount(source) != 8) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    TDibImage result;
    const int status = InitDibImage(&result, height, width, kDibBilevel);
    if (status != 0) return status;
    // Only the low eight bits count: 256 acts as 0, at which no pixel is black. Callers should
    // keep to 0..255.
    const uint8_t t = uint8_t(threshold & 0xFF);
    for (int32_t y = 0; y < height; ++y) BinarizeRow(GetDibRow(source, y), GetDibRow(&result, y), width, t);
    *destination = std::move(result);
    CopyDpi(destination, source);
    return 0;
}

int MakeDibBilevel(TDibImage* record, int threshold) {
    if (!record) return -1;
    const int type = GetDibPixelType(record);
    if (type == kDibBilevel) return 0;
    TDibImage grey;
    // A grey record is read directly without a copy; the other types go through `grey`, and source
    // is pointed there.
    const TDibImage* source = record;
    int status = 0;
    switch (type) {
        case kDibGrey: break;
        case kDibRgb24: status = ConvertRgb24ToGrey(&grey, record); source = &grey; break;
        case kDibRgb32: status = ConvertRgb32ToGrey(&grey, record); source = &grey; break;
        case kDib16: status = Convert16ToGrey(&grey, record); source = &grey; break;
        default: return -1;
    }
    if (status != 0) return -1;
    TDibImage bilevel;
    if (BinarizeDib(&bilevel, source, threshold) != 0) return -1;
    *record = std::move(bilevel);
    return 0;
}

int ConvertDibToBilevel(TDibHandle handle, int threshold) {
    if (!IsDibHandleValid(handle)) return -1;
    // Read before the conversion, after which the depth is 1 in any case. It keeps a page that was
    // already 1-bit from being inverted or given new colours below.
    const int bitCount = GetDibBitCount(handle->get());
    if (MakeDibBilevel(handle->get(), threshold) != 0) return -1;
    if (bitCount != 1) NormalizeBilevelDib(handle, nullptr);
    return 0;
}

int EvenDibLight(TDibImage* record) {
    const int32_t width = GetDibWidth(record), height = GetDibHeight(record);
    if (!record || GetDibBitCount(record) != 8 || width <= 0 || height <= 0) return 0;
    // Blocks of a quarter inch: wider than a beam or a cluster of heads, so that a block or one of
    // its neighbours always shows paper.
    const int dpi = GetDibXDpi(record) > 0 ? GetDibXDpi(record) : 300;
    // At 300 dots per inch a block is 75 pixels, so a page 1000 pixels wide has 14 columns, the
    // last only 25 pixels wide. The lower limit of 16 holds at small resolutions.
    const int32_t block = std::max(16, dpi / 4);
    const int32_t columns = (width + block - 1) / block, rows = (height + block - 1) / block;
    // The paper of a block: its brightest pixels but the few that noise lifts (the 95th percentile).
    std::vector<double> paper(size_t(columns) * rows, 0.0);
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t bx = 0; bx < columns; ++bx) {
            uint32_t histogram[256] = {};
            const int32_t x0 = bx * block, x1 = std::min(width, x0 + block);
            const int32_t y0 = by * block, y1 = std::min(height, y0 + block);
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t* row = GetDibRow(record, y);
                for (int32_t x = x0; x < x1; ++x) ++histogram[row[x]];
            }
            // A twentieth of the block's pixels may be brighter than its paper. A full block of 75
            // by 75 has 5625 pixels, so the walk down from 255 stops once more than 281 have been
            // seen.
            const uint32_t skip = uint32_t((x1 - x0) * (y1 - y0)) / 20;
            uint32_t seen = 0;
            int v = 255;
            for (; v > 0; --v)
                if ((seen += histogram[v]) > skip) break;
            paper[size_t(by) * columns + bx] = v;
        }
    // A block full of ink takes its brightest neighbour's paper, and the blocks are then smoothed.
    const auto grow = [&](const std::vector<double>& in, bool brightest) {
        // A separate output, so that blocks handled later still see their neighbours' old values.
        std::vector<double> out(in.size());
        for (int32_t by = 0; by < rows; ++by)
            for (int32_t bx = 0; bx < columns; ++bx) {
                double best = 0, sum = 0;
                int count = 0;
                for (int32_t ny = std::max(0, by - 1); ny <= std::min(rows - 1, by + 1); ++ny)
                    for (int32_t nx = std::max(0, bx - 1); nx <= std::min(columns - 1, bx + 1); ++nx) {
                        const double v = in[size_t(ny) * columns + nx];
                        best = std::max(best, v);
                        sum += v;
                        ++count;
                    }
                // The mean is over the blocks that exist: nine inside a large grid, four at its
                // corners.
                out[size_t(by) * columns + bx] = brightest ? best : sum / count;
            }
        return out;
    };
    // The order matters: taking the maximum first removes the low values of inked blocks, which
    // the smoothing would otherwise spread into their neighbours.
    paper = grow(grow(paper, true), false);
    // The darkest paper is compared with the brightest: 180 against 200 is 0.9 and counts as even,
    // 160 against 200 is 0.8 and gets corrected. A page with no paper brighter than 0 is left
    // alone too.
    const auto [darkest, brightest] = std::minmax_element(paper.begin(), paper.end());
    // Even light (a scan): the page's own threshold serves, the image stays as it is.
    if (*brightest < 1 || *darkest >= 0.85 * *brightest) return 0;
    std::vector<float> scale(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        // The paper between the four nearest block centres.
        const double fy = std::clamp((y + 0.5) / block - 0.5, 0.0, double(rows - 1));
        // Positions are counted from block centres: with blocks of 75, row 37 gives 0 and row 112
        // gives 1. Beyond the outermost centres the clamp keeps the edge value, and ry1 stays on
        // the last row of the grid.
        const int32_t ry = std::min(int32_t(fy), rows - 1), ry1 = std::min(ry + 1, rows - 1);
        const double wy = fy - ry;
        for (int32_t x = 0; x < width; ++x) {
            const double fx = std::clamp((x + 0.5) / block - 0.5, 0.0, double(columns - 1));
            const int32_t rx = std::min(int32_t(fx), columns - 1), rx1 = std::min(rx + 1, columns - 1);
            const double wx = fx - rx;
            const double p = (1 - wy) * ((1 - wx) * paper[size_t(ry) * columns + rx] + wx * paper[size_t(ry) * columns + rx1]) +
                             wy * ((1 - wx) * paper[size_t(ry1) * columns + rx] + wx * paper[size_t(ry1) * columns + rx1]);
            // The lower limit of 1 prevents a division by zero where the paper is black.
            scale[size_t(x)] = float(255.0 / std::max(p, 1.0));
        }
        uint8_t* row = GetDibRow(record, y);
        // With paper at 170 the scale is 1.5: a pixel of 100 becomes 150, and one of 200 would be
        // 300 and is held at 255. The 0.5 rounds to the nearest value.
        for (int32_t x = 0; x < width; ++x) row[x] = uint8_t(std::min(255.f, row[x] * scale[size_t(x)] + 0.5f));
    }
    return 1;
}

int ThresholdPage(TDibImage* page, IThresholdAsker* askThreshold) {
    // Even a grey page is copied, because EvenDibLight changes its image in place and a later
    // failure must leave the page unchanged.
    TDibImage grey;
    int status = 0;
    switch (GetDibPixelType(page)) {
        case kDibBilevel: return 0;
        case kDibGrey: status = CopyDibImage(&grey, page); break;
        case kDibRgb24: status = ConvertRgb24ToGrey(&grey, page); break;
        case kDibRgb32: status = ConvertRgb32ToGrey(&grey, page); break;
        case kDib16: status = Convert16ToGrey(&grey, page); break;
        default: return -1;
    }
    if (status != 0) return -1;
    // The asker's user sees the page as it is.
    if (askThreshold == nullptr) EvenDibLight(&grey);
    // Taken after the evening, so that the histogram belongs to the very image BinarizeDib will
    // cut.
    int threshold = ComputeAutoThreshold(&grey);
    if (askThreshold != nullptr) threshold = askThreshold->AskThreshold(threshold);
    TDibImage bilevel;
    if (BinarizeDib(&bilevel, &grey, threshold) != 0) return -1;
    *page = std::move(bilevel);
    return 0;
}

int ConvertPageToBilevel(TDibHandle handle) {
    if (!IsDibHandleValid(handle)) return -1;
    // ThresholdPage also returns 0 for a 1-bit page, so without this test such a page would go on
    // to be normalised.
    if (GetDibPixelType(handle->get()) == kDibBilevel) return 0;
    if (ThresholdPage(handle->get()) != 0) return -1;
    NormalizeBilevelDib(handle, nullptr);
    return 0;
}

void NormalizeBilevelDib(TDibHandle handle, TDibHandle reference) {
    if (!IsDibHandleValid(handle)) return;
    TDibImage* image = handle->get();
    if (IsDibHandleValid(reference)) {
        const TDibImage* other = reference->get();
        // Both tables need two entries for the copy to stay inside them. With a valid reference
        // the bits are never touched, even when nothing is copied.
        if (GetDibColorCount(GetDibHeader(image)) >= 2 && GetDibColorCount(GetDibHeader(other)) >= 2)
            std::memcpy(GetDibColors(image), GetDibColors(other), 2 * sizeof(TRgbQuad));
        return;
    }
    if (GetDibBitCount(image) != 1) return;
    // After BinarizeDib ink is 1: a page with 5% ink has a fraction of 0.05 and is inverted, which
    // makes its paper 1. At exactly one half the bits stay.
    if (GetSetBitFraction(image) < 0.5) InvertDibImage(image);
    // The majority (1 bits) is paper: entry 1 white, entry 0 black, so the page shows as it is.
    TRgbQuad* table = GetDibColors(image);
    table[0].rgbRed = table[0].rgbGreen = table[0].rgbBlue = 0;
    table[1].rgbRed = table[1].rgbGreen = table[1].rgbBlue = 255;
}

double GetSetBitFraction(const TDibImage* record) {
    const int32_t width = GetDibWidth(record), height = GetDibHeight(record);
    if (!GetDibBits(record) || height <= 0) return 0.0;
    // Only whole bytes are judged: a width of 20 uses two bytes and leaves out the last four
    // columns, so padding does not distort the share. An image narrower than 8 pixels still uses
    // its one byte, padding included.
    const int32_t bytes = std::max(width / 8, 1);
    int64_t ones = 0;
    for (int32_t y = 0; y < height; ++y) ones += CountBits(GetDibRow(record, y), bytes);
    return double(ones) / (double(bytes) * 8.0 * height);
}

int InvertDibImage(TDibImage* record) {
    const int type = GetDibPixelType(record);
    const int32_t width = GetDibWidth(record), height = GetDibHeight(record);
    if (type == kDibBilevel) {
        uint8_t* p = record->bits;
        // The rows are treated as one run of stride * height bytes, so their order in memory does
        // not matter.
        const int64_t n = int64_t(record->stride) * height;
        int64_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            v = ~v;
            std::memcpy(p + i, &v, 8);
        }
        for (; i < n; ++i) p[i] = uint8_t(~p[i]);
    } else if (type == kDibGrey) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = GetDibRow(record, y);
            for (int32_t x = 0; x < width; ++x) row[x] = uint8_t(255 - row[x]);
        }
    } else {
        // Such an image is left unchanged, and the result is 0 as well.
        PrintDibMessage("Invert", 1, "Image type not handled");
    }
    return 0;
}

std::unique_ptr<TDibImage> CopyDibRect(const TDibImage* record, int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t imageWidth = GetDibWidth(record), imageHeight = GetDibHeight(record);
    // Cuts only the right edge, and the next line the bottom: in an image 100 wide, x = 90 with
    // width 20 leaves 10. A negative x or y, or a start past the edge, is refused by
    // ExtractDibRect and gives null.
    if (int64_t(x) + width >= imageWidth) width = int32_t(std::max<int64_t>(int64_t(imageWidth) - x, INT32_MIN));
    if (int64_t(y) + height >= imageHeight) height = int32_t(std::max<int64_t>(int64_t(imageHeight) - y, INT32_MIN));
    auto copy = NewDibImage();
    if (!copy || ExtractDibRect(copy.get(), record, x, y, width, height) != 0) return nullptr;
    return copy;
}

int ExtractDibRect(TDibImage* destination, const TDibImage* source, int32_t x, int32_t y, int32_t width,
                   int32_t height) {
    // Unlike CopyDibRect this does not clip: the rectangle must lie wholly inside. The sums are
    // 64-bit so that large arguments cannot wrap round and pass.
    if (!destination || !GetDibBits(source) || x < 0 || y < 0 || width < 1 || height < 1 ||
        int64_t(x) + width > GetDibWidth(source) || int64_t(y) + height > GetDibHeight(source))
        return -4;
    const int type = GetDibPixelType(source);
    int bytesPerPixel = 0;
    switch (type) {
        case kDibBilevel: break;
        case kDibGrey: bytesPerPixel = 1; break;
        case kDibRgb24: bytesPerPixel = 3; break;
        case kDibRgb32: bytesPerPixel = 4; break;
        case kDib16: bytesPerPixel = 2; break;
        default: return -4;
    }
    TDibImage result;
    const int status = InitDibImage(&result, height, width, type);
    if (status != 0) return status;
    // A 1-bit rectangle may start inside a byte, and each output byte is then joined from two
    // source bytes. With x = 3 it takes the low five bits of one and the top three of the next.
    const int shift = x & 7;
    const int64_t sourceBytes = GetDibStride(source);
    const int32_t outBytes = (width + 7) >> 3;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* in = GetDibRow(source, y + r);
        uint8_t* out = GetDibRow(&result, r);
        if (type != kDibBilevel) {
            std::memcpy(out, in + int64_t(x) * bytesPerPixel, size_t(width) * bytesPerPixel);
            continue;
        }
        const int64_t first = x >> 3;
        for (int32_t j = 0; j < outBytes; ++j) {
            const int64_t at = first + j;
            // The last byte of a row has no successor; zeros are shifted in instead of reading
            // past the row.
            const uint8_t next = at + 1 < sourceBytes ? in[at + 1] : 0;
            out[j] = shift ? uint8_t((in[at] << shift) | (next >> (8 - shift))) : in[at];
        }
        // Clears the pixels copied from beyond the right edge: a width of 13 keeps the top five
        // bits of the last byte (mask 0xF8).
        if (width & 7) out[outBytes - 1] &= uint8_t(0xFF << (8 - (width & 7)));
    }
    *destination = std::move(result);
    CopyDpi(destination, source);
    return 0;
}

int FillDibRect(TDibImage* record, int32_t x, int32_t y, int32_t width, int32_t height, int set) {
    if (GetDibBitCount(record) != 1) return -1;
    // Kept inside the image.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + width, GetDibWidth(record));
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + height, GetDibHeight(record));
    // A rectangle outside the image leaves an empty range, so nothing is written and the result is
    // still 0.
    for (int64_t r = y0; r < y1; ++r) {
        uint8_t* row = GetDibRow(record, int32_t(r));
        for (int64_t c = x0; c < x1; ++c) {
            const uint8_t bit = uint8_t(0x80 >> (c & 7));
            row[c >> 3] = set ? uint8_t(row[c >> 3] | bit) : uint8_t(row[c >> 3] & ~bit);
        }
    }
    return 0;
}

int IsDibUniform(const TDibImage* record) {
    if (!GetDibBits(record)) return 0;
    const int bitCount = GetDibBitCount(record);
    // An unknown depth counts as not uniform, while an image without pixels counts as uniform.
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 0;
    const int32_t width = GetDibWidth(record), height = GetDibHeight(record);
    if (height <= 0 || width <= 0) return 1;
    const uint8_t* top = GetDibRow(record, 0);
    if (bitCount < 8) {
        // Pixels lie from the top of the byte down: at 4 bits x = 0 is shifted by 4 and x = 1 by
        // 0. Stored values are compared, not the colours they select.
        auto pixel = [&](const uint8_t* row, int32_t x) {
            const int64_t bit = int64_t(x) * bitCount;
            return (row[bit >> 3] >> (8 - bitCount - (bit & 7))) & ((1 << bitCount) - 1);
        };
        const int first = pixel(top, 0);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = GetDibRow(record, y);
            for (int32_t x = 0; x < width; ++x)
                if (pixel(row, x) != first) return 0;
        }
        return 1;
    }
    const int bytes = bitCount / 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = GetDibRow(record, y);
        // All bytes of a pixel must match those of the top left one, including the fourth at 32
        // bits.
        for (int32_t x = 0; x < width; ++x)
            if (std::memcmp(row + int64_t(x) * bytes, top, size_t(bytes)) != 0) return 0;
    }
    return 1;
}

int ReduceDibToGrey(TDibImage* destination, const TDibImage* source, int32_t newWidth, int32_t newHeight) {
    if (!destination || GetDibBitCount(source) != 1 || newWidth < 1 || newHeight < 1) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    if (width < 1 || height < 1) return -4;
    // An exact halving, rounded down, takes the faster table route.
    if (newWidth == width / 2 && newHeight == height / 2) return ReduceDibHalf(destination, source);
    TDibImage result;
    const int status = InitDibImage(&result, newHeight, newWidth, kDibGrey);
    if (status != 0) return status;
    std::unique_ptr<int32_t[]> columns(new (std::nothrow) int32_t[size_t(newWidth) + 1]);
    std::unique_ptr<int64_t[]> ones(new (std::nothrow) int64_t[size_t(newWidth)]);
    if (!columns || !ones) return -1;
    // Column i covers the source from columns[i] up to columns[i + 1]: reducing 10 pixels to 4
    // gives the starts 0, 2, 5 and 7 and the end 10, so the shares are 2, 3, 2 and 3 pixels wide.
    for (int32_t i = 0; i < newWidth; ++i) columns[i] = int32_t(int64_t(i) * width / newWidth);
    columns[newWidth] = width;
    int32_t r0 = 0;
    for (int32_t j = 0; j < newHeight; ++j) {
        int32_t r1 = int32_t(std::min<int64_t>((int64_t(j) + 1) * height / newHeight, height));
        // When the image is enlarged a band could be empty; it takes at least one row while any
        // are left, and band0 then stays on the last row.
        r1 = std::max(r1, std::min(r0 + 1, height));
        const int32_t band0 = std::min(r0, height - 1);
        std::fill(ones.get(), ones.get() + newWidth, 0);
        for (int32_t r = band0; r < r1; ++r) {
            const uint8_t* row = GetDibRow(source, r);
            for (int32_t i = 0; i < newWidth; ++i) {
                const int32_t c1 = std::max(columns[i + 1], columns[i] + 1);
                ones[i] += CountRowBits(row, columns[i], std::min(c1, width));
            }
        }
        const int64_t rows = std::max(r1 - band0, 1);
        uint8_t* out = GetDibRow(&result, j);
        for (int32_t i = 0; i < newWidth; ++i) {
            // Repeats the width used in the count above, including its minimum of one column; the
            // two must agree, or the share could exceed 1 and the grey value wrap.
            const int64_t cols = std::max(std::min(std::max(columns[i + 1], columns[i] + 1), width) - columns[i], 1);
            // Three 1 bits in an area of 12 give 255 - 63 = 192.
            out[i] = uint8_t(255 - ones[i] * 255 / (rows * cols));
        }
        r0 = r1;
    }
    *destination = std::move(result);
    CopyDpi(destination, source);
    return 0;
}

// Each output pixel covers a 2 by 2 square, looked up four at a time from one byte of each of two
// rows. An odd last row or column is dropped.
int ReduceDibHalf(TDibImage* destination, const TDibImage* source) {
    if (!destination || GetDibBitCount(source) != 1) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    const int32_t newWidth = width / 2, newHeight = height / 2;
    // Every byte of every row is written below, the padding cleared.
    TDibImage result;
    const int status = InitDibImageUncleared(&result, newHeight, newWidth, kDibGrey);
    if (status != 0) return status;
    const std::array<uint32_t, 65536>& table = HalfTable();
    // A new width of 50 takes 12 full lookups and a rest of 2 pixels.
    const int32_t pairs = newWidth / 4, rest = newWidth % 4;
    const size_t padding = size_t(result.stride - newWidth);
    for (int32_t i = 0; i < newHeight; ++i) {
        const uint8_t* upper = GetDibRow(source, 2 * i);
        const uint8_t* lower = GetDibRow(source, 2 * i + 1);
        uint8_t* out = GetDibRow(&result, i);
        for (int32_t j = 0; j < pairs; ++j) {
            const uint32_t entry = table[(upper[j] << 8) | lower[j]];
            // Puts the entry's lowest byte first on a little-endian machine, which is the leftmost
            // pixel.
            std::memcpy(out + 4 * j, &entry, 4);
        }
        if (rest) {
            const uint32_t entry = table[(upper[pairs] << 8) | lower[pairs]];
            // Only the pixels that belong to the row are taken from the last entry; the bytes
            // after them are cleared below.
            std::memcpy(out + 4 * pairs, &entry, size_t(rest));
        }
        std::memset(out + newWidth, 0, padding);
    }
    *destination = std::move(result);
    CopyDpi(destination, source);
    return 0;
}

// Set bits come out dark in the grey image and so become 1 again, which keeps their meaning. When
// halving with threshold 128, three 1 bits of four give 63 and a 1, one of four gives 191 and a 0.
std::unique_ptr<TDibImage> ScaleDibBilevel(const TDibImage* source, int32_t newWidth, int32_t newHeight,
                                           int threshold) {
    TDibImage grey;
    if (ReduceDibToGrey(&grey, source, newWidth, newHeight) != 0) return nullptr;
    auto result = NewDibImage();
    if (!result || BinarizeDib(result.get(), &grey, threshold) != 0) return nullptr;
    return result;
}
