// TIFF files through libtiff's in-memory client: every page as it is, then every page made 1-bit.
// Pages of one sample in the photometric forms of paper (white or black is zero, palette) read as
// libtiff's own RGBA reader shows them: a grey page holds the mean of each pixel's colours, and in
// a 1-bit page no black pixel is lighter than a white one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/DibThreshold.h"
#include "image/TiffFile.h"

namespace {

// The page read from directory `index` against libtiff's RGBA rendering of that directory; pages
// the RGBA reader does not take, and orientations the reader leaves as they are, are passed over.
// Uncompressed pages only: a damaged strip can decode to other rows strip by strip, as the RGBA
// reader takes it, than row by row (a PackBits run across the end of a row).
void CheckAgainstRgba(TTiffFile* file, int index, const TDibImage* page) {
    TIFF* tiff = file->tiff;
    if (SetTiffPage(file, index) != 1) __builtin_trap();
    uint16_t samples = 1, photometric = 0, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_NONE) return;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (samples != 1 || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return;
    if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK &&
        photometric != PHOTOMETRIC_PALETTE)
        return;
    if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT) return;
    const int32_t width = GetDibWidth(page), height = GetDibHeight(page);
    if (int64_t(width) * height > (1 << 20)) return;
    char error[1024];
    if (!TIFFRGBAImageOK(tiff, error)) return;
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    if (!TIFFReadRGBAImageOriented(tiff, uint32_t(width), uint32_t(height), raster.data(), ORIENTATION_TOPLEFT, 1))
        return;
    const auto grey = [&](int32_t x, int32_t y) {
        const uint32_t pixel = raster[size_t(y) * size_t(width) + size_t(x)];
        return int((TIFFGetR(pixel) + TIFFGetG(pixel) + TIFFGetB(pixel)) / 3);
    };
    const bool bilevel = GetDibPixelType(page) == kDibBilevel;
    int lightestBlack = -1, darkestWhite = 256;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = GetDibRow(page, y);
        for (int32_t x = 0; x < width; ++x) {
            const int g = grey(x, y);
            if (!bilevel) {
                if (GetDibPixelType(page) == kDibGrey && std::abs(int(row[x]) - g) > 1) __builtin_trap();
                continue;
            }
            if (row[x >> 3] & (0x80 >> (x & 7))) lightestBlack = std::max(lightestBlack, g);
            else darkestWhite = std::min(darkestWhite, g);
        }
    }
    if (lightestBlack > darkestWhite) __builtin_trap();
}

// Files the reader accepts whose pages hold more pixels than this are passed over: reading a few
// pages of 20,000 x 20,000 pixels twice takes longer than a run's time limit under the sanitizers,
// and exercises nothing a smaller page does not. Files beyond the reader's own bound still go in.
constexpr uint64_t kFuzzMaxPixels = uint64_t(1) << 26;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto file = OpenTiffMemory(data, size)) {
        int pages = 0;
        uint64_t pixels = 0;
        if (MeasureTiffFile(file.get(), &pages, &pixels) == 0 && pixels > kFuzzMaxPixels) return 0;
    }
    for (int bilevel = 0; bilevel < 2; ++bilevel) {
        auto file = OpenTiffMemory(data, size);
        if (!file) return 0;
        auto list = bilevel ? ReadTiffPagesBilevel(file.get(), nullptr) : ReadTiffPages(file.get());
        uint64_t pixels = 0;
        for (int i = 0; list && i < GetDibImageListCount(list.get()); ++i) {
            const TDibImage* page = GetDibImageListPage(list.get(), i);
            if (!GetDibBits(page) || (bilevel && GetDibBitCount(page) != 1)) __builtin_trap();
            pixels += uint64_t(GetDibWidth(page)) * uint64_t(GetDibHeight(page));
            if (!bilevel) CheckAgainstRgba(file.get(), i, page);
        }
        // A file's pages hold a bounded number of pixels in all.
        if (pixels > kMaxTiffFilePixels) __builtin_trap();
    }
    return 0;
}
