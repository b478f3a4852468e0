#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "image/DibImage.h"

class IThresholdAsker;
struct TTiffMemory;

// An open TIFF file; closing it (the destructor) closes libtiff's handle.
struct TTiffFile {
    TIFF* tiff = nullptr;
    int writing = 0;
    std::unique_ptr<TTiffMemory> memory;  // the bytes of a file opened from memory
    TTiffFile();
    ~TTiffFile();
};

// TIFF compressions the writers use.
constexpr uint16_t kTiffNone = COMPRESSION_NONE;
constexpr uint16_t kTiffGroup4 = COMPRESSION_CCITTFAX4;
constexpr uint16_t kTiffLzw = COMPRESSION_LZW;
constexpr uint16_t kTiffPackBits = COMPRESSION_PACKBITS;

std::unique_ptr<TTiffFile> OpenTiffFile(const std::string& path);
// A file read from memory; the bytes must outlive it.
std::unique_ptr<TTiffFile> OpenTiffMemory(const uint8_t* data, size_t size);
std::unique_ptr<TTiffFile> CreateTiffFile(const std::string& path);
int CloseTiffFile(std::unique_ptr<TTiffFile>& file);

// The most pixels the pages of one file may hold in all, and the most bytes its pages read as they
// are may take (grey and colour pages take a byte or more a pixel): the readers refuse a file beyond
// them before decoding any page. 2^31 pixels are 256 MB of 1-bit pages, 240 A4 pages at 300 dpi.
constexpr uint64_t kMaxTiffFilePixels = uint64_t(1) << 31;
constexpr uint64_t kMaxTiffFileBytes = uint64_t(1) << 29;

// Fills an empty record from the current directory: 0, -4 for a page form that is not accepted
// or a page larger than its strips can hold (refused before it is read), -1 when memory fails or a
// row cannot be decoded. Pixels read as the photometric tag says at every depth: 1-bit records
// hold 1 = black, grey records 0 = black, and palette pages the grey levels of their colours.
int ReadTiffPage(TTiffFile* file, TDibImage* record);
// The same made 1-bit, as ReadTiffPagesBilevel makes each page.
int ReadTiffPageBilevel(TTiffFile* file, TDibImage* record, IThresholdAsker* askThreshold);
// The pages from the current directory on, their pixels in all and the bytes of their records as
// they are, from their tags alone (nothing is decoded); the current directory stays. 0, -4 when a
// page's form is refused or the pages hold more than kMaxTiffFilePixels (with a message) or
// kMaxDibListPages, -1 for no file.
int MeasureTiffFile(TTiffFile* file, int* pages, uint64_t* pixels, uint64_t* bytes = nullptr);
// Makes page `index` (from 0) current: 1, or 0 when the file has no such page.
int SetTiffPage(TTiffFile* file, int index);
// 1 when the next directory became current, 0 at the end; -4 for a file open for writing.
int NextTIFFImage(TTiffFile* file);
int GetTiffCompression(TTiffFile* file, uint16_t* code);
// Every page from the current one on, as they are; null when a page is refused, the pages are
// more than MeasureTiffFile accepts or their records would take more than kMaxTiffFileBytes.
std::unique_ptr<TDibImageList> ReadTiffPages(TTiffFile* file);
// Every page made 1-bit; grey and colour pages thresholded at the automatic threshold or, with an
// asker, at its answer.
std::unique_ptr<TDibImageList> ReadTiffPagesBilevel(TTiffFile* file, IThresholdAsker* askThreshold);

// Tags and rows of a new page of a 1-bit or 8-bit grey record; -4 for other records.
int CompressTIFF(const TDibImage* record, TIFF* tiff, uint16_t compression);
int WriteTiffPage(TTiffFile* file, const TDibImage* record, uint16_t compression);
// A one-page file: 0, -5 when it cannot be created, or the code of CompressTIFF.
int SaveTiffImage(const std::string& path, const TDibImage* record, uint16_t compression);

void SetTiffSoftware(const std::string& text);
std::string GetTiffSoftware();
// The local time as TIFF writes it, "YYYY:MM:DD HH:MM:SS", from the clock.
std::string FormatTiffDateTime();
// The clock of DateTime; null restores the system clock.
using TTiffClock = std::time_t (*)();
void SetTiffClock(TTiffClock clock);
