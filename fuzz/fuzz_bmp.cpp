// BMP files, read from memory as the reader reads a whole file; 8-bit pages are then thresholded.
#include <cstdint>

#include "image/BmpFile.h"
#include "image/DibThreshold.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fileCode = 0;
    auto list = LoadBmpMemory(data, size, &fileCode);
    if (fileCode != kFileCodeBmp && fileCode != kFileCodeCompressedBmp) __builtin_trap();
    if (!list) return 0;
    if (GetDibImageListCount(list.get()) != 1) __builtin_trap();
    const TDibImage* page = GetDibImageListPage(list.get(), 0);
    if (GetDibBitCount(page) == 8) {
        TDibImage bilevel;
        if (BinarizeDib(&bilevel, page, ComputeAutoThreshold(page)) == 0 && GetDibWidth(&bilevel) != GetDibWidth(page))
            __builtin_trap();
    }
    return 0;
}
