/*
 * Builds, copies, inspects and edits device-independent bitmaps, each held in one heap block as
 * header, colour table and bottom-up rows. Creation goes through a single initialiser that sizes
 * the block, writes header and table and sets the record's cached pointers; importers then copy
 * rows in and use the colour table to settle polarity. Size, depth and resolution are read back
 * from the header inside the block, so a record without a block reports zeros or null. Page lists
 * take over a record's block, while the handle functions wrap a record in an owned slot and test
 * that slot before touching the image.
 */
#include "image/DibImage.h"

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "image/DibThreshold.h"

namespace {

// A metre is 1 / 0.0254 inches; dots per inch and pixels per metre convert to the nearest whole value.
constexpr double kInchesPerMetre = 1 / 0.0254;
// Messages with a higher level than this are dropped in PrintDibMessageV before anything is
// written.
constexpr int kMessageLevel = 1;
constexpr size_t kHeaderBytes = sizeof(TBitmapInfoHeader);

// 200 dpi gives 7874.02 and is stored as 7874. The clamp matters from about 54.5 million dpi
// upwards, where the product no longer fits the 32-bit header field.
int32_t PelsPerMeterOfDpi(int dpi) {
    return int32_t(std::clamp(std::llround(dpi * kInchesPerMetre), (long long)INT32_MIN, (long long)INT32_MAX));
}

// Rounding makes the round trip stable: 7874 pixels per metre is 199.9996 dpi, which truncation
// would turn into 199 instead of 200.
int DpiOfPelsPerMeter(int32_t pels) { return int(std::llround(pels / kInchesPerMetre)); }

// A result of 0 marks a type that has no pixel layout, kDibRefused included; InitDibBlock turns it
// into -4.
int BitsPerPixelOf(int type) {
    switch (type) {
        case kDibBilevel: return 1;
        case kDibGrey: case kDibPalette8: return 8;
        case kDibRgb24: return 24;
        case kDibGrey4: return 4;
        case kDibRgb32: return 32;
        case kDib16: return 16;
        default: return 0;
    }
}

// The default branch serves both 8-bit types and also kDib16, so a 16-bit block carries 256 table
// entries between its header and its pixels.
int ColourCountOf(int type) {
    switch (type) {
        case kDibBilevel: return 2;
        case kDibGrey4: return 16;
        case kDibRgb24: case kDibRgb32: return 0;
        default: return 256;
    }
}

// Depth alone cannot tell a grey ramp from another palette, so 8 bits maps to kDibPalette8 here;
// GetDibPixelType looks at the table to decide. Unsupported depths give -1.
int PixelTypeOfBitCount(int bitCount) {
    switch (bitCount) {
        case 1: return kDibBilevel;
        case 4: return kDibGrey4;
        case 8: return kDibPalette8;
        case 16: return kDib16;
        case 24: return kDibRgb24;
        case 32: return kDibRgb32;
        default: return -1;
    }
}

// An unweighted sum from 0 to 765, enough to tell which of two table entries is the lighter.
int Brightness(const TRgbQuad& q) { return q.rgbRed + q.rgbGreen + q.rgbBlue; }

// Returns -4 for a type without a layout and -1 for bad dimensions, an oversized block or lack of
// memory. The block is built in a local pointer and handed over at the end, so a failed call
// leaves the record as it was.
int InitDibBlock(TDibImage* record, int32_t height, int32_t width, int pixelType, bool clearRows) {
    const int bpp = BitsPerPixelOf(pixelType);
    if (bpp == 0) return -4;
    if (!record || width < 0 || height < 0) return -1;
    const int colours = ColourCountOf(pixelType);
    // Rounds the row up to a multiple of 4 bytes. At 1 bit per pixel, width 10 gives 41 >> 3 = 5,
    // masked to 4; width 33 gives 64 >> 3 = 8.
    const int64_t stride = ((int64_t(width) * bpp + 31) >> 3) & ~int64_t(3);
    const int64_t headerSize = int64_t(kHeaderBytes) + 4 * colours;
    const int64_t size = headerSize + stride * height;
    if (stride > INT32_MAX || size > kMaxDibBlockBytes) return -1;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (!block) return -1;
    // Header and table are zeroed in either case; only the pixel rows are left alone when the
    // caller promises to write them all.
    std::memset(block.get(), 0, size_t(clearRows ? size : headerSize));
    auto* header = new (block.get()) TBitmapInfoHeader;
    header->biSize = kHeaderBytes;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = uint16_t(bpp);
    header->biCompression = 0;
    header->biSizeImage = uint32_t(stride * height);
    // New images start at 200 dpi on both axes; importers and copies overwrite this with the
    // source's resolution.
    header->biXPelsPerMeter = header->biYPelsPerMeter = PelsPerMeterOfDpi(200);
    header->biClrUsed = header->biClrImportant = uint32_t(colours);
    auto* table = reinterpret_cast<TRgbQuad*>(block.get() + kHeaderBytes);
    // Entry 0 is white, so a bilevel image with cleared rows is a blank white page.
    if (pixelType == kDibBilevel) {
        table[0] = {255, 255, 255, 0};
        table[1] = {0, 0, 0, 0};
    } else {
        // Sixteen grey levels have to span 0 to 255, and 15 * 17 = 255; with 256 entries the index
        // is the grey value itself.
        const int step = pixelType == kDibGrey4 ? 17 : 1;
        for (int i = 0; i < colours; ++i) {
            const uint8_t v = uint8_t(i * step);
            table[i] = {v, v, v, 0};
        }
    }
    // Any block the record held before is released here, so pointers into it die. The cached
    // pointers below must be set anew from the new block.
    record->block = std::move(block);
    record->bits = record->block.get() + headerSize;
    record->stride = int32_t(stride);
    // Rows lie bottom-up, so the top row is the last in memory: with height 3 and stride 4 it
    // starts 8 bytes after bits.
    record->topRow = height > 0 ? record->bits + (height - 1) * stride : nullptr;
    return 0;
}

}  // namespace

int InitDibImage(TDibImage* record, int32_t height, int32_t width, int pixelType) {
    // Cleared, so that no pixel or padding bit starts undefined.
    return InitDibBlock(record, height, width, pixelType, true);
}

int InitDibImageUncleared(TDibImage* record, int32_t height, int32_t width, int pixelType) {
    return InitDibBlock(record, height, width, pixelType, false);
}

std::unique_ptr<TDibImage> CreateBlankDibImage(int32_t height, int32_t width) {
    auto record = NewDibImage();
    if (!record || InitDibImage(record.get(), height, width, kDibBilevel) != 0) return nullptr;
    return record;
}

// Allocation failure comes back as null instead of an exception, and callers test for it.
std::unique_ptr<TDibImage> NewDibImage() { return std::unique_ptr<TDibImage>(new (std::nothrow) TDibImage); }

// The caller must supply a full set of 32-bit padded rows for the header's size. Its table entries
// are not copied: they only decide whether the image is inverted. A negative height is refused by
// InitDibImage.
std::unique_ptr<TDibImage> CreateDibImage(const TBitmapInfoHeader* header, const TRgbQuad* colourTable,
                                          const uint8_t* bits) {
    if (!header || !bits) return nullptr;
    const int type = PixelTypeOfBitCount(header->biBitCount);
    if (type < 0) return nullptr;
    auto record = NewDibImage();
    if (!record || InitDibImage(record.get(), header->biHeight, header->biWidth, type) != 0) return nullptr;
    TBitmapInfoHeader* own = GetDibHeader(record.get());
    // Copied in pixels per metre, without the rounding that a detour through dots per inch would
    // bring.
    own->biXPelsPerMeter = header->biXPelsPerMeter;
    own->biYPelsPerMeter = header->biYPelsPerMeter;
    std::memcpy(record->bits, bits, size_t(record->stride) * size_t(header->biHeight));
    if (colourTable && Brightness(colourTable[0]) < Brightness(colourTable[1])) InvertDibImage(record.get());
    // Comes last, so that the padding ends as 0 whatever the source rows held there or the
    // inversion did to it.
    SetDibPadding(record.get(), 0);
    return record;
}

// Every size the header promises is checked against the byte count before table or rows are read.
// Rows may be stored in either direction; the record always ends up bottom-up.
std::unique_ptr<TDibImage> CreateDibImageFromGlobal(const uint8_t* packed, size_t size) {
    if (!packed || size < kHeaderBytes) return nullptr;
    TBitmapInfoHeader header;
    // Working on a copy means the packed bytes need no particular alignment.
    std::memcpy(&header, packed, kHeaderBytes);
    // Longer headers are accepted: biSize says where the colour table begins, and the extra fields
    // are ignored. Compressed data is refused.
    if (header.biSize < kHeaderBytes || header.biSize > size || header.biCompression != 0) return nullptr;
    int type = -1;
    switch (header.biBitCount) {
        case 1: type = kDibBilevel; break;
        case 4: type = kDibGrey4; break;
        case 8: type = kDibPalette8; break;
        case 24: type = kDibRgb24; break;
        case 32: type = kDibRgb32; break;
        default: return nullptr;
    }
    // A negative height marks rows stored top-down. INT32_MIN is refused because its negation does
    // not fit in 32 bits.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return nullptr;
    const bool topDown = header.biHeight < 0;
    const int32_t height = topDown ? -header.biHeight : header.biHeight;
    uint64_t colours = 0;
    // Zero in biClrUsed stands for a full table, for example 16 entries at 4 bits.
    if (header.biBitCount <= 8) colours = header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
    const uint64_t pixelOffset = uint64_t(header.biSize) + 4 * colours;
    const int64_t stride = DibRowBytes(header.biWidth, header.biBitCount);
    // The first test guarantees that size - pixelOffset cannot wrap below zero in the second.
    if (pixelOffset > size || uint64_t(stride) * uint64_t(height) > size - pixelOffset) return nullptr;
    auto record = NewDibImage();
    if (!record || InitDibImage(record.get(), height, header.biWidth, type) != 0) return nullptr;
    SetDibXPelsPerMeter(record.get(), header.biXPelsPerMeter);
    SetDibYPelsPerMeter(record.get(), header.biYPelsPerMeter);
    const uint8_t* pixels = packed + pixelOffset;
    for (int32_t y = 0; y < height; ++y) {
        // Memory row m of a bottom-up DIB is image row height - 1 - m.
        const int32_t imageRow = topDown ? y : height - 1 - y;
        std::memcpy(GetDibRow(record.get(), imageRow), pixels + int64_t(y) * stride, size_t(stride));
    }
    // Only a bilevel table affects the result, by inverting the image when entry 0 is the darker
    // one. At 4 and 8 bits the record keeps the grey ramp from InitDibImage, so an 8-bit import
    // then reports kDibGrey.
    if (type == kDibBilevel && colours >= 2) {
        TRgbQuad table[2];
        std::memcpy(table, packed + header.biSize, sizeof table);
        if (Brightness(table[0]) < Brightness(table[1])) InvertDibImage(record.get());
    }
    SetDibPadding(record.get(), 0);
    return record;
}

// The destination must be a different record from the source, because its block is replaced before
// the rows are copied.
int CopyDibImage(TDibImage* destination, const TDibImage* source) {
    if (!destination || !source || !source->block) return -1;
    const int type = GetDibPixelType(source);
    if (type < 0) return -4;
    const int32_t width = GetDibWidth(source), height = GetDibHeight(source);
    // Both 8-bit types are created with the same ramp, and the source's table is written over it
    // further down.
    const int status = InitDibImage(destination, height, width, type == kDibPalette8 ? kDibGrey : type);
    if (status != 0) return status;
    std::memcpy(destination->bits, source->bits, size_t(source->stride) * size_t(height));
    // The resolution passes through whole dots per inch: 3000 pixels per metre is 76.2 dpi,
    // becomes 76 and is stored as 2992.
    SetDibXDpi(destination, GetDibXDpi(source));
    SetDibYDpi(destination, GetDibYDpi(source));
    const TBitmapInfoHeader* header = GetDibHeader(source);
    if (header->biBitCount <= 8) {
        // A source table may be shorter than the new one; the entries beyond it keep their ramp
        // values.
        const uint32_t count = std::min(GetDibColorCount(header), GetDibHeader(destination)->biClrUsed);
        std::memcpy(GetDibColors(destination), GetDibColors(source), 4 * size_t(count));
    }
    return 0;
}

// The record itself survives and can be initialised again. The cached pointers are cleared with
// the block because they point into it.
void FreeDibBlock(TDibImage* record) {
    if (!record) return;
    record->block.reset();
    record->bits = nullptr;
    record->topRow = nullptr;
    record->stride = 0;
}

// A const record still yields a writable header: const covers the record's own fields, not the
// block they point to. The pointer lasts only as long as the block.
TBitmapInfoHeader* GetDibHeader(const TDibImage* record) {
    return record && record->block ? reinterpret_cast<TBitmapInfoHeader*>(record->block.get()) : nullptr;
}

TRgbQuad* GetDibColors(const TDibImage* record) {
    TBitmapInfoHeader* header = GetDibHeader(record);
    return header ? reinterpret_cast<TRgbQuad*>(record->block.get() + header->biSize) : nullptr;
}

uint8_t* GetDibBits(const TDibImage* record) { return record && record->block ? record->bits : nullptr; }

// Both outputs are optional, and the height is also the return value; without an image everything
// is 0.
int32_t GetDibSize(const TDibImage* record, int32_t* width, int32_t* height) {
    const int32_t w = GetDibWidth(record), h = GetDibHeight(record);
    if (width) *width = w;
    if (height) *height = h;
    return h;
}

int32_t GetDibWidth(const TDibImage* record) {
    const TBitmapInfoHeader* header = GetDibHeader(record);
    return header ? header->biWidth : 0;
}

int32_t GetDibHeight(const TDibImage* record) {
    const TBitmapInfoHeader* header = GetDibHeader(record);
    return header ? header->biHeight : 0;
}

int32_t GetDibStride(const TDibImage* record) { return record ? record->stride : 0; }

// Neither the record nor y is checked: y must lie in 0 to height - 1. The product is taken in 64
// bits, as row offsets on tall images could pass the range of int32_t.
uint8_t* GetDibRow(const TDibImage* record, int32_t y) { return record->topRow - int64_t(y) * record->stride; }

int GetDibBitCount(const TDibImage* record) {
    const TBitmapInfoHeader* header = GetDibHeader(record);
    return header ? header->biBitCount : 0;
}

// At 8 bits the colour table is scanned on each call, and only an exact ramp of 256 entries counts
// as kDibGrey.
int GetDibPixelType(const TDibImage* record) {
    const TBitmapInfoHeader* header = GetDibHeader(record);
    if (!header) return -4;
    switch (header->biBitCount) {
        case 1: return kDibBilevel;
        case 4: return kDibGrey4;
        case 16: return kDib16;
        case 24: return kDibRgb24;
        case 32: return kDibRgb32;
        case 8: {
            // A shorter table cannot be the full ramp, and leaving here keeps the loop from
            // reading past its end into the pixels.
            if (GetDibColorCount(header) < 256) return kDibPalette8;
            const TRgbQuad* table = GetDibColors(record);
            for (int i = 0; i < 256; ++i) {
                if (table[i].rgbRed != i || table[i].rgbGreen != i || table[i].rgbBlue != i) return kDibPalette8;
            }
            return kDibGrey;
        }
        default: return -4;
    }
}

int GetDibXDpi(const TDibImage* record) {
    const TBitmapInfoHeader* header = GetDibHeader(record);
    return header ? DpiOfPelsPerMeter(header->biXPelsPerMeter) : 0;
}

int GetDibYDpi(const TDibImage* record) {
    const TBitmapInfoHeader* header = GetDibHeader(record);
    return header ? DpiOfPelsPerMeter(header->biYPelsPerMeter) : 0;
}

void SetDibXDpi(TDibImage* record, int dpi) {
    if (TBitmapInfoHeader* header = GetDibHeader(record)) header->biXPelsPerMeter = PelsPerMeterOfDpi(dpi);
}

void SetDibYDpi(TDibImage* record, int dpi) {
    if (TBitmapInfoHeader* header = GetDibHeader(record)) header->biYPelsPerMeter = PelsPerMeterOfDpi(dpi);
}

// Stores the header value as given, which lets an imported resolution survive exactly.
void SetDibXPelsPerMeter(TDibImage* record, int32_t value) {
    if (TBitmapInfoHeader* header = GetDibHeader(record)) header->biXPelsPerMeter = value;
}

void SetDibYPelsPerMeter(TDibImage* record, int32_t value) {
    if (TBitmapInfoHeader* header = GetDibHeader(record)) header->biYPelsPerMeter = value;
}

// A count of 0 in the header means the full table for depths up to 8 bits, and no table above
// that.
uint32_t GetDibColorCount(const TBitmapInfoHeader* header) {
    if (!header) return 0;
    if (header->biClrUsed != 0) return header->biClrUsed;
    switch (header->biBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

// Width 10 at 1 bit uses 10 bits: one full byte and 2 bits of the next. The mask 0xFF >> 2 = 0x3F
// changes only the six bits after the last pixel, then the bytes up to the stride are filled
// whole.
void SetDibPadding(TDibImage* record, int value) {
    const TBitmapInfoHeader* header = GetDibHeader(record);
    if (!header) return;
    const int64_t usedBits = int64_t(header->biWidth) * header->biBitCount;
    const int64_t fullBytes = usedBits >> 3;
    const int partialBits = int(usedBits & 7);
    const uint8_t fill = value ? 0xFF : 0x00;
    for (int32_t y = 0; y < header->biHeight; ++y) {
        uint8_t* row = GetDibRow(record, y);
        int64_t i = fullBytes;
        if (partialBits) {
            const uint8_t mask = uint8_t(0xFF >> partialBits);  // the bits after the last pixel
            row[i] = value ? uint8_t(row[i] | mask) : uint8_t(row[i] & ~mask);
            ++i;
        }
        if (i < record->stride) std::memset(row + i, fill, size_t(record->stride - i));
    }
}

std::unique_ptr<TDibImageList> NewDibImageList() {
    return std::unique_ptr<TDibImageList>(new (std::nothrow) TDibImageList);
}

// Everything that can fail happens before the record is touched, which is what lets a failed call
// leave it unchanged.
int PutInShell(TDibImageList* list, TDibImage* record) {
    if (!list || !record) return -1;
    if (list->count == list->capacity) {
        // Capacity grows in steps of 128, starting from an empty list without an array. Beyond
        // kMaxDibListPages nothing is allocated, and the request ends like a lack of memory.
        const int capacity = list->capacity + 128;
        std::unique_ptr<std::unique_ptr<TDibImage>[]> pages;
        if (capacity <= kMaxDibListPages) pages.reset(new (std::nothrow) std::unique_ptr<TDibImage>[capacity]);
        if (!pages) {
            PrintDibMessage("AddImage", 1, "Out of memory");
            return -1;
        }
        for (int i = 0; i < list->count; ++i) pages[i] = std::move(list->pages[i]);
        list->pages = std::move(pages);
        list->capacity = capacity;
    }
    std::unique_ptr<TDibImage> page(new (std::nothrow) TDibImage);
    if (!page) {
        PrintDibMessage("PutInShell", 1, "Out of memory");
        return -1;
    }
    *page = std::move(*record);
    // The move empties the block pointer but only copies the raw ones, which would otherwise still
    // point into the block the list now owns.
    record->bits = record->topRow = nullptr;
    record->stride = 0;
    list->pages[list->count++] = std::move(page);
    return 0;
}

int GetDibImageListCount(const TDibImageList* list) { return list ? list->count : 0; }

// The list and the index are not checked. The list keeps ownership; the pointer survives growth,
// since growing moves the owning pointers and not the records.
TDibImage* GetDibImageListPage(const TDibImageList* list, int i) { return list->pages[i].get(); }

// Height and width count only when no packed image is given. On failure the handle ends up null,
// so a caller never receives an empty slot.
int CreateDibHandle(int32_t height, int32_t width, int, const TBitmapInfoHeader* packed,
                    std::unique_ptr<TDibSlot>& handle) {
    handle.reset(new (std::nothrow) TDibSlot);
    if (!handle) return -1;
    if (packed) {
        // Widened before the sign changes, so that even INT32_MIN can be negated.
        const int64_t rows = packed->biHeight < 0 ? -int64_t(packed->biHeight) : packed->biHeight;
        const int64_t size = int64_t(kHeaderBytes) + 4 * int64_t(GetDibColorCount(packed)) +
                             DibRowBytes(packed->biWidth, packed->biBitCount) * rows;
        *handle = CreateDibImageFromGlobal(reinterpret_cast<const uint8_t*>(packed), size_t(size));
    } else {
        *handle = CreateBlankDibImage(height, width);
    }
    if (!*handle) {
        handle.reset();
        return -1;
    }
    NormalizeBilevelDib(handle.get(), nullptr);
    return 0;
}

int DeleteDibHandle(std::unique_ptr<TDibSlot>& handle) {
    handle.reset();
    return 0;
}

bool IsDibHandleValid(TDibHandle handle) { return handle && *handle; }

// An empty handle is not blank: validity is tested first and also protects the dereference.
bool IsDibHandleBlank(TDibHandle handle) { return IsDibHandleValid(handle) && IsDibUniform(handle->get()); }

int InvertDibHandle(TDibHandle handle) {
    if (!IsDibHandleValid(handle)) return -1;
    InvertDibImage(handle->get());
    return 0;
}

// The header returned lies inside the image's block and must not be used once that block is
// replaced or freed.
int GetDibHandleHeader(TDibHandle handle, TBitmapInfoHeader** header) {
    if (!IsDibHandleValid(handle)) return -1;
    if (header) *header = GetDibHeader(handle->get());
    return 0;
}

int GetDibHandleBits(TDibHandle handle, uint8_t** bits) {
    if (!IsDibHandleValid(handle)) return -1;
    if (bits) *bits = GetDibBits(handle->get());
    return 0;
}

// Each resolution is given as a fraction over 1, in unit 2, which SetDibHandleResolution takes as
// pixels per metre.
int GetDibHandleResolution(TDibHandle handle, uint32_t* xNumerator, uint32_t* xDenominator, uint32_t* yNumerator,
                           uint32_t* yDenominator, int* unit) {
    if (!IsDibHandleValid(handle)) return -1;
    const TBitmapInfoHeader* header = GetDibHeader(handle->get());
    if (xNumerator) *xNumerator = uint32_t(header->biXPelsPerMeter);
    if (xDenominator) *xDenominator = 1;
    if (yNumerator) *yNumerator = uint32_t(header->biYPelsPerMeter);
    if (yDenominator) *yDenominator = 1;
    if (unit) *unit = 2;
    return 0;
}

// Unit 2 is pixels per metre and unit 3 is dots per inch; with another unit the header stays
// unchanged and the result is still 0. The divisions are between integers, so 601 / 2 counts as
// 300.
int SetDibHandleResolution(TDibHandle handle, uint32_t xNumerator, uint32_t xDenominator, uint32_t yNumerator,
                           uint32_t yDenominator, int unit) {
    if (!IsDibHandleValid(handle)) return -1;
    TBitmapInfoHeader* header = GetDibHeader(handle->get());
    // A zero denominator gives no usable value, so both axes keep their resolution.
    if (xDenominator == 0 || yDenominator == 0) return 0;
    // Clamped to the header's range before the cast.
    auto pels = [](double value) { return int32_t(std::min(value, double(INT32_MAX))); };
    if (unit == 2) {
        header->biXPelsPerMeter = pels(xNumerator / xDenominator);
        header->biYPelsPerMeter = pels(yNumerator / yDenominator);
    } else if (unit == 3) {
        // 300 dpi becomes 11811.02 and is cut to 11811.
        header->biXPelsPerMeter = pels(DpiToPelsPerMeter(xNumerator / xDenominator));
        header->biYPelsPerMeter = pels(DpiToPelsPerMeter(yNumerator / yDenominator));
    }
    return 0;
}

double DpiToPelsPerMeter(double dpi) { return dpi / 0.0254; }

// Truncates where PelsPerMeterOfDpi rounds: 96 dpi is 3779.53, which gives 3779 here and 3780
// there.
int DpiToPelsPerMeterInt(double dpi) { return int(DpiToPelsPerMeter(dpi)); }

void PrintDibMessage(const char* name, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintDibMessageV(name, level, format, args);
    va_end(args);
}

void PrintDibMessageV(const char* name, int level, const char* format, va_list args) {
    // With the limit at 1, the prefixes for levels 2 and 3 come into use only if the limit is
    // raised.
    if (level > kMessageLevel) return;
    const char* prefix = level == 1 ? "**** " : level == 2 ? " *** " : level == 3 ? "  ** " : "   * ";
    std::fputs(prefix, stderr);
    // A null name drops the "name: " part and keeps the message.
    if (name) std::fprintf(stderr, "%s: ", name);
    std::vfprintf(stderr, format, args);
    std::fputs(".\n", stderr);
}
