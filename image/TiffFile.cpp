#include "image/TiffFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "image/DibThreshold.h"
#include "platform/core/ReplaceFile.h"
#include "image/ThresholdAsker.h"

struct TTiffMemory {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

namespace {

constexpr int kDefaultDpi = 200;

std::mutex g_softwareLock;
std::string g_software = " TIFFCOMMENT ";
std::atomic<TTiffClock> g_clock{nullptr};

void ErrorHandler(const char* module, const char* format, va_list args) { PrintDibMessageV(module, 1, format, args); }
void WarningHandler(const char* module, const char* format, va_list args) { PrintDibMessageV(module, 2, format, args); }

// libtiff's handlers are process-wide: installed once, whichever thread comes first.
void InstallHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(ErrorHandler);
        TIFFSetWarningHandler(WarningHandler);
    });
}

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* memory = static_cast<TTiffMemory*>(handle);
    if (size <= 0 || memory->position >= memory->size) return 0;
    const size_t n = std::min(size_t(size), memory->size - memory->position);
    std::memcpy(buffer, memory->data + memory->position, n);
    memory->position += n;
    return tmsize_t(n);
}

tmsize_t MemoryWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* memory = static_cast<TTiffMemory*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = memory->position;
    else if (whence == SEEK_END) base = memory->size;
    const uint64_t target = base + offset;
    if (target < base || target > memory->size) return toff_t(-1);
    memory->position = size_t(target);
    return target;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<TTiffMemory*>(handle)->size; }

// A resolution read from a file as the nearest whole dots per inch; 0 for values that are none.
int WholeDpi(double value) {
    if (!std::isfinite(value) || value < 1.0 || value > 50'000'000.0) return 0;
    return int(std::lround(value));
}

// The most rows of `lineBytes` bytes that `bytes` bytes of a strip can decode to with the
// compression; no bound for compressions whose best ratio is not known here.
uint64_t MostRowsInStrip(uint16_t compression, uint64_t bytes, uint64_t lineBytes) {
    switch (compression) {
        case COMPRESSION_NONE:
            return bytes / lineBytes;
        // Each row packed alone, two bytes for a run of at most 128.
        case COMPRESSION_PACKBITS:
            return bytes / (2 * ((lineBytes + 127) / 128));
        // A row takes one bit at least: in two dimensions, a row like the one before it.
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            return bytes * 8;
        // Codes of nine bits at least; a code's string is one byte longer than an earlier code's,
        // and libtiff's table holds fewer than 8192 codes.
        case COMPRESSION_LZW:
            return (bytes * 8 / 9 + 1) * 8192 / lineBytes;
        // At most 258 bytes for a code of two bits at least: 1032 bytes a byte.
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return (bytes + 1) * 1032 / lineBytes;
        default:
            return UINT64_MAX;
    }
}

// Whether the strips of the current directory, as far as the file holds their bytes, can decode
// to `height` rows of `lineBytes` bytes. Tiles are left to the row reader, which refuses them.
bool StripsCanHoldRows(TIFF* tiff, uint32_t height, uint64_t lineBytes) {
    if (TIFFIsTiled(tiff)) return true;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = UINT32_MAX;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    const uint64_t fileBytes = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    if (uint64_t(strips) * rowsPerStrip < height) return false;
    for (uint32_t strip = 0; uint64_t(strip) * rowsPerStrip < height; ++strip) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, strip);
        const uint64_t bytes =
            offset < fileBytes ? std::min(TIFFGetStrileByteCount(tiff, strip), fileBytes - offset) : 0;
        const uint64_t rows = std::min<uint64_t>(rowsPerStrip, height - uint64_t(strip) * rowsPerStrip);
        if (MostRowsInStrip(compression, bytes, lineBytes) < rows) return false;
    }
    return true;
}

// Sample 0 of pixels of several 1-bit samples: a group of `samples` bytes holds the samples of
// eight pixels, and part[b][v] are the first-sample bits that byte b of a group with value v gives
// to the byte of those eight pixels.
struct TSamplePicker {
    std::array<std::array<uint8_t, 256>, 4> part{};

    explicit TSamplePicker(int samples) {
        for (int b = 0; b < samples; ++b) {
            for (int v = 0; v < 256; ++v) {
                for (int bit = 0; bit < 8; ++bit) {
                    const int position = 8 * b + bit;
                    if (position % samples == 0 && (v & (0x80 >> bit)))
                        part[b][v] |= uint8_t(0x80 >> (position / samples));
                }
            }
        }
    }

    static const TSamplePicker& For(int samples) {
        static const TSamplePicker pickers[] = {TSamplePicker(2), TSamplePicker(3), TSamplePicker(4)};
        return pickers[samples - 2];
    }

    // `groups` bytes of pixels from as many groups of the row.
    template <int kSamples>
    void Pick(const uint8_t* row, size_t groups, uint8_t* target) const {
        for (size_t g = 0; g < groups; ++g, row += kSamples) {
            uint8_t pixels = 0;
            for (int b = 0; b < kSamples; ++b) pixels |= part[b][row[b]];
            target[g] = pixels;
        }
    }
};

void PickFirstSamples(const uint8_t* row, int samples, size_t groups, uint8_t* target) {
    const TSamplePicker& picker = TSamplePicker::For(samples);
    switch (samples) {
        case 2:
            picker.Pick<2>(row, groups, target);
            break;
        case 3:
            picker.Pick<3>(row, groups, target);
            break;
        default:
            picker.Pick<4>(row, groups, target);
            break;
    }
}

}  // namespace

TTiffFile::TTiffFile() = default;

TTiffFile::~TTiffFile() {
    if (tiff) TIFFClose(tiff);
}

std::unique_ptr<TTiffFile> OpenTiffFile(const std::string& path) {
    InstallHandlers();
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return nullptr;
    auto file = std::make_unique<TTiffFile>();
    file->tiff = tiff;
    return file;
}

std::unique_ptr<TTiffFile> OpenTiffMemory(const uint8_t* data, size_t size) {
    InstallHandlers();
    auto file = std::make_unique<TTiffFile>();
    file->memory = std::make_unique<TTiffMemory>();
    file->memory->data = data;
    file->memory->size = size;
    // "m": no memory mapping; the reads come from the buffer.
    file->tiff = TIFFClientOpen("memory", "rm", file->memory.get(), MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                MemorySize, nullptr, nullptr);
    if (!file->tiff) return nullptr;
    return file;
}

std::unique_ptr<TTiffFile> CreateTiffFile(const std::string& path) {
    InstallHandlers();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return nullptr;
    auto file = std::make_unique<TTiffFile>();
    file->tiff = tiff;
    file->writing = 1;
    return file;
}

int CloseTiffFile(std::unique_ptr<TTiffFile>& file) {
    InstallHandlers();
    // A file being written is flushed first: TIFFClose reports nothing.
    const bool flushed = !file || !file->tiff || !file->writing || TIFFFlush(file->tiff) == 1;
    file.reset();
    return flushed ? 0 : -5;
}

namespace {

// What the tags of the current directory say of its page, checked before anything is decoded.
struct TTiffPageForm {
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 1, samples = 1, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    bool photometricSet = false;
    int type = kDibBilevel;
    int xDpi = kDefaultDpi, yDpi = kDefaultDpi;
    tmsize_t lineBytes = 0;
    bool pick = false;  // 1-bit pixels of several samples: sample 0 is picked
};

// 0, or -4 for a page form that is not accepted or a page larger than its strips can hold.
int ReadTiffPageForm(TIFF* tiff, TTiffPageForm& form) {
    if (!TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &form.height) || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &form.width))
        return -4;
    form.photometricSet = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &form.photometric) == 1;
    if (TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &form.bitsPerSample) && form.bitsPerSample != 1 &&
        form.bitsPerSample != 8)
        return -4;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &form.samples);
    if (form.samples < 1 || form.samples > 4) return -4;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &form.orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &form.compression);
    // Separate sample planes would put one plane's bytes where pixels of several samples belong.
    if (form.samples > 1 && planar != PLANARCONFIG_CONTIG) return -4;
    const uint32_t width = form.width, height = form.height;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return -4;
    // A palette page's pixels are indexes of one sample into its colour map.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (form.photometricSet && form.photometric == PHOTOMETRIC_PALETTE &&
        (form.samples != 1 || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue))
        return -4;

    float xResolution = 0, yResolution = 0;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution);
    double x = xResolution, y = yResolution;
    uint16_t unit = 0;
    if (TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit)) {
        if (unit == RESUNIT_CENTIMETER) {
            x *= 2.54;
            y *= 2.54;
        } else if (unit == RESUNIT_NONE) {
            // Only the aspect is known: a page a quarter of its width in pixels per inch high.
            if (y > 0) {
                const double quarter = double(width / 4);
                x = quarter * x / y;
                y = quarter;
            } else {
                x = y = 0;
            }
        }
    }
    form.xDpi = WholeDpi(x);
    form.yDpi = WholeDpi(y);
    if (form.xDpi == 0) form.xDpi = kDefaultDpi;
    if (form.yDpi == 0) form.yDpi = kDefaultDpi;

    if (form.bitsPerSample == 8) {
        static constexpr int kBySamples[] = {kDibGrey, kDib16, kDibRgb24, kDibRgb32};
        form.type = kBySamples[form.samples - 1];
    }
    form.lineBytes = TIFFScanlineSize(tiff);
    if (form.lineBytes <= 0 || form.lineBytes > kMaxDibBlockBytes) return -4;
    // 1-bit pixels of several samples, and rows longer than a record row, go through a buffer.
    form.pick = form.bitsPerSample == 1 && form.samples > 1;
    // A row that holds fewer bits than its samples (subsampled colour) cannot be picked from.
    if (form.pick && uint64_t(form.lineBytes) * 8 < uint64_t(width) * form.samples) return -4;
    if (!StripsCanHoldRows(tiff, height, uint64_t(form.lineBytes))) {
        PrintDibMessage("LoadTiff", 1, "Page of %u x %u pixels larger than its strips hold", width, height);
        return -4;
    }
    return 0;
}

// The grey level of each entry of the page's colour map, as the mean of its three colours.
// Colour maps of 16-bit values are taken by their high bytes; a map whose values all stay below
// 256 was written with 8-bit values, as some writers do.
std::vector<uint8_t> PaletteGreys(TIFF* tiff, uint16_t bitsPerSample) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    const size_t entries = size_t(1) << bitsPerSample;
    std::vector<uint8_t> greys(entries, 0);
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return greys;
    bool eightBit = true;
    for (size_t i = 0; i < entries; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
    const int shift = eightBit ? 0 : 8;
    for (size_t i = 0; i < entries; ++i)
        greys[i] = uint8_t(((red[i] >> shift) + (green[i] >> shift) + (blue[i] >> shift)) / 3);
    return greys;
}

// Turns the decoded rows into the record's meaning whatever the photometric tag says: a 1-bit
// record holds 1 = black, a grey record 0 = black, and a palette page's indexes become the grey
// levels of their colours.
void ApplyPhotometric(TIFF* tiff, const TTiffPageForm& form, TDibImage* page) {
    const int32_t width = GetDibWidth(page), height = GetDibHeight(page);
    if (form.type == kDibBilevel) {
        bool invert = form.photometric == PHOTOMETRIC_MINISBLACK;
        // Bit 1 is black when its colour is the darker of the two.
        if (form.photometricSet && form.photometric == PHOTOMETRIC_PALETTE) {
            const std::vector<uint8_t> greys = PaletteGreys(tiff, 1);
            invert = greys[0] < greys[1];
        }
        if (invert) InvertDibImage(page);
        SetDibPadding(page, 0);
        return;
    }
    if (!form.photometricSet || (form.type != kDibGrey && form.type != kDib16)) return;
    const int step = form.type == kDib16 ? 2 : 1;
    if (form.photometric == PHOTOMETRIC_MINISWHITE) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = GetDibRow(page, y);
            for (int32_t x = 0; x < width; ++x) row[x * step] = uint8_t(255 - row[x * step]);
        }
    } else if (form.photometric == PHOTOMETRIC_PALETTE && form.type == kDibGrey) {
        const std::vector<uint8_t> greys = PaletteGreys(tiff, 8);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = GetDibRow(page, y);
            for (int32_t x = 0; x < width; ++x) row[x] = greys[row[x]];
        }
    }
}

}  // namespace

int ReadTiffPage(TTiffFile* file, TDibImage* record) {
    if (!file || !file->tiff || !record) return -1;
    TIFF* tiff = file->tiff;
    TTiffPageForm form;
    if (const int status = ReadTiffPageForm(tiff, form); status != 0) return status;
    const uint32_t width = form.width, height = form.height;
    const uint16_t samples = form.samples, orientation = form.orientation;
    const tmsize_t lineBytes = form.lineBytes;
    const bool pick = form.pick;

    // An uncompressed row is copied whole from the file or fails the page, so every row byte is
    // written below and the clearing pass over the record can be skipped; rows of other decoders
    // start cleared.
    TDibImage page;
    const int status = (form.compression == COMPRESSION_NONE ? InitDibImageUncleared : InitDibImage)(
        &page, int32_t(height), int32_t(width), form.type);
    if (status != 0) return status;
    SetDibXDpi(&page, form.xDpi);
    SetDibYDpi(&page, form.yDpi);

    if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT)
        PrintDibMessage("LoadTiff", 2, "Orientation non geree: %d", orientation);
    const bool direct = !pick && lineBytes <= page.stride;
    // Whole groups of eight pixels are picked: the bytes of the last one past the row stay zero.
    const size_t groups = (size_t(width) + 7) / 8;
    std::vector<uint8_t> buffer(direct ? 0
                                : pick ? std::max(size_t(lineBytes), groups * samples)
                                       : size_t(lineBytes));
    // The bytes of a record row that a read row leaves, cleared.
    const size_t written = pick ? groups : direct ? size_t(lineBytes) : size_t(page.stride);
    for (uint32_t i = 0; i < height; ++i) {
        const int32_t row = orientation == ORIENTATION_BOTLEFT ? int32_t(height - 1 - i) : int32_t(i);
        uint8_t* target = GetDibRow(&page, row);
        if (TIFFReadScanline(tiff, direct ? target : buffer.data(), i, 0) < 0) return -1;
        if (pick) {
            PickFirstSamples(buffer.data(), samples, groups, target);
        } else if (!direct) {
            std::memcpy(target, buffer.data(), size_t(page.stride));
        }
        std::memset(target + written, 0, size_t(page.stride) - written);
    }
    ApplyPhotometric(tiff, form, &page);
    *record = std::move(page);
    return 0;
}

int MeasureTiffFile(TTiffFile* file, int* pages, uint64_t* pixels, uint64_t* bytes) {
    InstallHandlers();
    if (pages) *pages = 0;
    if (pixels) *pixels = 0;
    if (bytes) *bytes = 0;
    if (!file || !file->tiff || file->writing) return -1;
    TIFF* tiff = file->tiff;
    const tdir_t current = TIFFCurrentDirectory(tiff);
    int count = 0;
    uint64_t sum = 0, recordBytes = 0;
    int status = 0;
    while (status == 0) {
        TTiffPageForm form;
        status = ReadTiffPageForm(tiff, form);
        if (status != 0) break;
        ++count;
        sum += uint64_t(form.width) * form.height;
        // A record row of the page's type, padded to 32 bits.
        static constexpr int kBitsBySamples[] = {8, 16, 24, 32};
        const uint64_t bitsPerPixel = form.type == kDibBilevel ? 1 : uint64_t(kBitsBySamples[form.samples - 1]);
        recordBytes += (uint64_t(form.width) * bitsPerPixel + 31) / 32 * 4 * form.height;
        if (sum > kMaxTiffFilePixels) {
            PrintDibMessage("LoadTiff", 1, "Pages of more than %llu pixels in all in one file",
                            static_cast<unsigned long long>(kMaxTiffFilePixels));
            status = -4;
        } else if (count >= kMaxDibListPages) {
            PrintDibMessage("LoadTiff", 1, "More than %d pages in one file", kMaxDibListPages);
            status = -4;
        } else if (!TIFFReadDirectory(tiff)) {
            break;
        }
    }
    if (pages) *pages = count;
    if (pixels) *pixels = sum;
    if (bytes) *bytes = recordBytes;
    if (!TIFFSetDirectory(tiff, current)) return -1;
    return status;
}

int SetTiffPage(TTiffFile* file, int index) {
    InstallHandlers();
    if (!file || !file->tiff || file->writing || index < 0) return 0;
    return TIFFSetDirectory(file->tiff, tdir_t(index)) ? 1 : 0;
}

int NextTIFFImage(TTiffFile* file) {
    InstallHandlers();
    if (!file || !file->tiff) return 0;
    if (file->writing) {
        PrintDibMessage("NextTIFFImage", 1, "fichier TIFF pas en lecture");
        return -4;
    }
    return TIFFReadDirectory(file->tiff) ? 1 : 0;
}

int GetTiffCompression(TTiffFile* file, uint16_t* code) {
    if (!file || !file->tiff || !code) return 0;
    return TIFFGetField(file->tiff, TIFFTAG_COMPRESSION, code) ? 1 : 0;
}

namespace {

// Reads every page from the current one on, each passed through `convert` before it is added;
// the pages' pixels in all are bounded before any is decoded, and with `asTheyAre` the bytes of
// their records.
template <typename Convert>
std::unique_ptr<TDibImageList> ReadPages(TTiffFile* file, bool asTheyAre, Convert convert) {
    uint64_t bytes = 0;
    if (MeasureTiffFile(file, nullptr, nullptr, &bytes) != 0) return nullptr;
    if (asTheyAre && bytes > kMaxTiffFileBytes) {
        PrintDibMessage("LoadTiff", 1, "Pages of more than %llu bytes in all in one file",
                        static_cast<unsigned long long>(kMaxTiffFileBytes));
        return nullptr;
    }
    auto list = NewDibImageList();
    if (!list) return nullptr;
    while (true) {
        TDibImage page;
        if (ReadTiffPage(file, &page) != 0 || !convert(page)) return nullptr;
        if (PutInShell(list.get(), &page) != 0) return nullptr;
        if (NextTIFFImage(file) != 1) return list;
    }
}

// A page made 1-bit (ThresholdPage): grey and colour pages thresholded at the automatic threshold,
// their light evened first (a photo's), or at the asker's threshold.
bool MakeBilevel(TDibImage& page, IThresholdAsker* askThreshold) { return ThresholdPage(&page, askThreshold) == 0; }

}  // namespace

std::unique_ptr<TDibImageList> ReadTiffPages(TTiffFile* file) {
    return ReadPages(file, true, [](TDibImage&) { return true; });
}

std::unique_ptr<TDibImageList> ReadTiffPagesBilevel(TTiffFile* file, IThresholdAsker* askThreshold) {
    return ReadPages(file, false, [askThreshold](TDibImage& page) { return MakeBilevel(page, askThreshold); });
}

int ReadTiffPageBilevel(TTiffFile* file, TDibImage* record, IThresholdAsker* askThreshold) {
    TDibImage page;
    const int status = ReadTiffPage(file, &page);
    if (status != 0) return status;
    if (!MakeBilevel(page, askThreshold)) return -1;
    *record = std::move(page);
    return 0;
}

int CompressTIFF(const TDibImage* record, TIFF* tiff, uint16_t compression) {
    const int type = GetDibPixelType(record);
    if (type != kDibBilevel && type != kDibGrey) {
        PrintDibMessage("CompressTIFF", 1, "Ne gere pas ce type d'image");
        return -4;
    }
    const int32_t width = GetDibWidth(record), height = GetDibHeight(record);
    const bool bilevel = type == kDibBilevel;
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height)) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height)) &&
              TIFFSetField(tiff, TIFFTAG_DATETIME, FormatTiffDateTime().c_str()) &&
              TIFFSetField(tiff, TIFFTAG_SOFTWARE, GetTiffSoftware().c_str());
    const int xDpi = GetDibXDpi(record), yDpi = GetDibYDpi(record);
    if (ok && xDpi != 0 && yDpi != 0)
        ok = TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
             TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(xDpi)) && TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(yDpi));
    // Encoders may change the row they are given.
    std::vector<uint8_t> row(size_t(GetDibStride(record)));
    for (int32_t i = 0; ok && i < height; ++i) {
        std::memcpy(row.data(), GetDibRow(record, i), row.size());
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(i), 0) == 1;
    }
    if (!ok) {
        PrintDibMessage("CompressTIFF", 1, "ecriture TIFF impossible");
        return -5;
    }
    return 0;
}

int WriteTiffPage(TTiffFile* file, const TDibImage* record, uint16_t compression) {
    InstallHandlers();
    if (!file || !file->tiff) return -1;
    const int status = CompressTIFF(record, file->tiff, compression);
    if (status != 0) return status;
    return TIFFWriteDirectory(file->tiff) ? 0 : -5;
}

int SaveTiffImage(const std::string& path, const TDibImage* record, uint16_t compression) {
    int status = -5;
    const bool replaced = ReplaceFileWith(path, [&](const std::string& temporary) {
        auto file = CreateTiffFile(temporary);
        if (!file) return false;
        status = WriteTiffPage(file.get(), record, compression);
        const int closed = CloseTiffFile(file);
        if (status == 0) status = closed;
        return status == 0;
    });
    return replaced || status != 0 ? status : -5;
}

void SetTiffSoftware(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_softwareLock);
    g_software = text.substr(0, 256);
}

std::string GetTiffSoftware() {
    std::lock_guard<std::mutex> lock(g_softwareLock);
    return g_software;
}

std::string FormatTiffDateTime() {
    const TTiffClock clock = g_clock.load();
    const std::time_t now = clock ? clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void SetTiffClock(TTiffClock clock) { g_clock.store(clock); }
