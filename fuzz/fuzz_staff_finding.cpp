// Page bitmaps as the recognition reads them, through both staff finders, the grouping and the
// barline pass.
// Input: width and height (16-bit little-endian each, taken modulo 640 and 480, at least 1), a
// resolution byte (dpi = byte * 4), a flags byte (bit 0: layout analyzer; bit 1: the page cleaned of
// specks first, its padding bits kept), then the rows, bottom-up, repeated when short; a 0 bit is
// black.
#include <cstdint>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/rle/RleImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const int width = 1 + (data[0] | data[1] << 8) % 640, height = 1 + (data[2] | data[3] << 8) % 480;
    const int dpi = data[4] * 4, flags = data[5];
    TBitmapInfoHeader header{};
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = int32_t(dpi / 0.0254);
    const size_t stride = size_t(((width + 31) >> 3) & ~3);
    std::vector<uint8_t> bits(stride * size_t(height));
    const uint8_t* rows = data + 6;
    const size_t count = size - 6;
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = rows[i % count];
    if (flags & 2) {
        TPageGeometry geometry;
        geometry.width = uint16_t(width);
        geometry.height = uint16_t(height);
        geometry.stride = uint16_t(stride);
        geometry.byteSize = uint32_t(bits.size());
        const std::vector<uint8_t> before = bits;
        const size_t changed = CleanPageSpecks(geometry, bits.data());
        // The same cleaning pixel by pixel: a white pixel black on all four sides turns black, a
        // black pixel with none of its eight neighbours black turns white; past the page is white.
        const auto ink = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < width && y < height &&
                   (before[size_t(y) * stride + size_t(x >> 3)] & (0x80 >> (x & 7))) == 0;
        };
        std::vector<uint8_t> expected = before;
        size_t flipped = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool flip;
                if (!ink(x, y)) {
                    flip = ink(x - 1, y) && ink(x + 1, y) && ink(x, y - 1) && ink(x, y + 1);
                } else {
                    flip = true;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if ((dx != 0 || dy != 0) && ink(x + dx, y + dy)) flip = false;
                }
                if (flip) {
                    expected[size_t(y) * stride + size_t(x >> 3)] ^= uint8_t(0x80 >> (x & 7));
                    ++flipped;
                }
            }
        // Only those pixels change, the padding bits with them never, and the count says how many.
        if (bits != expected || changed != flipped) __builtin_trap();
    }
    CPageRecognizer recognizer;
    recognizer.SetUseLayoutAnalyzer(flags & 1);
    if (!recognizer.SetPage(header)) return 0;
    recognizer.PrepareImage(bits.data());
    const TStaveTable* table = recognizer.StaveTable();
    if (table && (table->staveCount < 0 || table->staveCount > kMaxStaves)) __builtin_trap();
    if (table)
        for (int i = 0; i + 1 < table->staveCount; ++i)
            if (bool(table->records[i].systemFlags & kStaveJoinedBelow) !=
                bool(table->records[i + 1].systemFlags & kStaveJoinedAbove))
                __builtin_trap();
    if (table && recognizer.BarlineFinder().GetBarlines() != 1) __builtin_trap();
    if (const TBarlineTable* barlines = recognizer.Barlines())
        for (const TBarlineList& list : barlines->lists)
            if (list.Count() < 0 || list.Count() >= kBarlineListRecords) __builtin_trap();
    return 0;
}
