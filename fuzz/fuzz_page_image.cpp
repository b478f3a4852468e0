// Page images as a recognition run gets them: a TIFF file from memory, one of its pages (the first
// input byte chooses which) read alone and made 1-bit as the display holder loads it, with whatever
// resolution its tags give, then through the page units, the staff finders, the grouping and the
// barline pass. Pages above 1,024 pixels a side are left out to keep each input quick.
#include <cstdint>
#include <memory>

#include "image/DibThreshold.h"
#include "image/TiffFile.h"
#include "recognition/driver/PageRecognizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int choice = data[0];
    auto file = OpenTiffMemory(data + 1, size - 1);
    if (!file) return 0;
    int pages = 0;
    uint64_t pixels = 0;
    if (MeasureTiffFile(file.get(), &pages, &pixels) != 0 || pages < 1) return 0;
    if (pixels > kMaxTiffFilePixels) __builtin_trap();
    const int index = (choice & 0x7F) % pages;
    if (SetTiffPage(file.get(), index) != 1) __builtin_trap();
    TDibSlot page = NewDibImage();
    uint32_t width = 0, height = 0;
    TIFFGetField(file->tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file->tiff, TIFFTAG_IMAGELENGTH, &height);
    if (width > 1024 || height > 1024) return 0;
    if (ReadTiffPageBilevel(file.get(), page.get(), nullptr) != 0) return 0;
    if (GetDibBitCount(page.get()) != 1) __builtin_trap();
    NormalizeBilevelDib(&page, nullptr);
    CPageRecognizer recognizer;
    recognizer.SetUseLayoutAnalyzer(choice & 0x80);
    if (!recognizer.SetPage(*GetDibHeader(page.get()))) return 0;
    // A page is recognized at its own resolution or not at all.
    if (recognizer.Dpi() < 1 || recognizer.Dpi() > kMaxRecognitionDpi) __builtin_trap();
    recognizer.PrepareImage(GetDibBits(page.get()));
    const TStaveTable* table = recognizer.StaveTable();
    if (table && (table->staveCount < 0 || table->staveCount > kMaxStaves)) __builtin_trap();
    if (table && recognizer.BarlineFinder().GetBarlines() != 1) __builtin_trap();
    return 0;
}
