#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gdi/DibTypes.h"

// A page image: one heap block holding a DIB header, its colour table and the pixel rows, bottom-up
// and padded to 32 bits. Row y counted from the top starts at topRow - y * stride. The bits of the
// row padding hold white: 0 in pages where a 1 bit is black, 1 once the page has been inverted.
struct TDibImage {
    std::unique_ptr<uint8_t[]> block;
    uint8_t* bits = nullptr;     // first pixel byte: the bottom row
    int32_t stride = 0;          // bytes per row
    uint8_t* topRow = nullptr;   // first byte of the top row; null for an image without rows
};

// The pages of one file, in order; the list owns them.
struct TDibImageList {
    int count = 0;
    int capacity = 0;
    std::unique_ptr<std::unique_ptr<TDibImage>[]> pages;
};

// An image handle: a slot that holds an image (or none). The display holder's image field, the
// image document's page slots and cells made by CreateDibHandle are handles.
using TDibSlot = std::unique_ptr<TDibImage>;
using TDibHandle = TDibSlot*;

// Pixel types.
constexpr int kDibBilevel = 0;   // 1 bit, entry 0 white, entry 1 black
constexpr int kDibGrey = 1;      // 8 bits, grey ramp
constexpr int kDibRgb24 = 2;
constexpr int kDibPalette8 = 3;  // 8 bits with another table; created with the ramp
constexpr int kDibGrey4 = 4;
constexpr int kDibRefused = 5;
constexpr int kDibRgb32 = 6;
constexpr int kDib16 = 7;

// The largest DIB block the library allocates; larger images are refused like a memory failure.
constexpr int64_t kMaxDibBlockBytes = int64_t(240) << 20;
// The most pages a list holds.
constexpr int kMaxDibListPages = 1 << 20;

// Records.
int InitDibImage(TDibImage* record, int32_t height, int32_t width, int pixelType);
// The same with the pixel rows left as the allocator gives them, for a caller that writes every
// byte of every row, padding included: a page-sized clearing pass it would overwrite is skipped.
int InitDibImageUncleared(TDibImage* record, int32_t height, int32_t width, int pixelType);
std::unique_ptr<TDibImage> CreateBlankDibImage(int32_t height, int32_t width);
std::unique_ptr<TDibImage> NewDibImage();
// A record from a header, an optional colour table and rows laid out as in a DIB (bottom-up).
std::unique_ptr<TDibImage> CreateDibImage(const TBitmapInfoHeader* header, const TRgbQuad* colourTable,
                                          const uint8_t* bits);
// A record from a packed DIB of `size` bytes (clipboard or scanner memory); null when the bytes do
// not hold the header, the colour table and every row the header promises.
std::unique_ptr<TDibImage> CreateDibImageFromGlobal(const uint8_t* packed, size_t size);
int CopyDibImage(TDibImage* destination, const TDibImage* source);
void FreeDibBlock(TDibImage* record);

// Accessors.
TBitmapInfoHeader* GetDibHeader(const TDibImage* record);
TRgbQuad* GetDibColors(const TDibImage* record);
uint8_t* GetDibBits(const TDibImage* record);
int32_t GetDibSize(const TDibImage* record, int32_t* width, int32_t* height);
int32_t GetDibWidth(const TDibImage* record);
int32_t GetDibHeight(const TDibImage* record);
int32_t GetDibStride(const TDibImage* record);
uint8_t* GetDibRow(const TDibImage* record, int32_t y);
int GetDibBitCount(const TDibImage* record);
int GetDibPixelType(const TDibImage* record);
int GetDibXDpi(const TDibImage* record);
int GetDibYDpi(const TDibImage* record);
void SetDibXDpi(TDibImage* record, int dpi);
void SetDibYDpi(TDibImage* record, int dpi);
void SetDibXPelsPerMeter(TDibImage* record, int32_t value);
void SetDibYPelsPerMeter(TDibImage* record, int32_t value);
uint32_t GetDibColorCount(const TBitmapInfoHeader* header);
// Sets the padding bits of every row to the given value (0 or 1).
void SetDibPadding(TDibImage* record, int value);

// Page lists.
std::unique_ptr<TDibImageList> NewDibImageList();
// Appends a page: a new record owned by the list takes over the record's block, leaving the
// caller's record empty. 0, or -1 when the list cannot grow (the record is then unchanged).
int PutInShell(TDibImageList* list, TDibImage* record);
int GetDibImageListCount(const TDibImageList* list);
TDibImage* GetDibImageListPage(const TDibImageList* list, int i);

// Image handles.
int CreateDibHandle(int32_t height, int32_t width, int reserved, const TBitmapInfoHeader* packed,
                    std::unique_ptr<TDibSlot>& handle);
int DeleteDibHandle(std::unique_ptr<TDibSlot>& handle);
bool IsDibHandleValid(TDibHandle handle);
bool IsDibHandleBlank(TDibHandle handle);
int InvertDibHandle(TDibHandle handle);
int GetDibHandleHeader(TDibHandle handle, TBitmapInfoHeader** header);
int GetDibHandleBits(TDibHandle handle, uint8_t** bits);
int GetDibHandleResolution(TDibHandle handle, uint32_t* xNumerator, uint32_t* xDenominator, uint32_t* yNumerator,
                           uint32_t* yDenominator, int* unit);
int SetDibHandleResolution(TDibHandle handle, uint32_t xNumerator, uint32_t xDenominator, uint32_t yNumerator,
                           uint32_t yDenominator, int unit);
double DpiToPelsPerMeter(double dpi);
int DpiToPelsPerMeterInt(double dpi);

// Writes "<prefix><name>: <message>.\n" to the standard error stream when the level is at most the
// library's message level, 1. Prefixes by level: "**** ", " *** ", "  ** ", "   * ".
void PrintDibMessage(const char* name, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void PrintDibMessageV(const char* name, int level, const char* format, va_list args);
