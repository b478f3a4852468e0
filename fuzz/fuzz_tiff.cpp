// TIFF files through libtiff's in-memory client: every page as it is, then every page made 1-bit.
#include <cstdint>

#include "image/DibThreshold.h"
#include "image/TiffFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int bilevel = 0; bilevel < 2; ++bilevel) {
        auto file = OpenTiffMemory(data, size);
        if (!file) return 0;
        auto list = bilevel ? ReadTiffPagesBilevel(file.get(), nullptr) : ReadTiffPages(file.get());
        for (int i = 0; list && i < GetDibImageListCount(list.get()); ++i) {
            const TDibImage* page = GetDibImageListPage(list.get(), i);
            if (!GetDibBits(page) || (bilevel && GetDibBitCount(page) != 1)) __builtin_trap();
        }
    }
    return 0;
}
