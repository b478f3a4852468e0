// Packed DIBs as the clipboard and the scanner hand them over.
#include <cstdint>

#include "image/DibImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = CreateDibImageFromGlobal(data, size);
    if (!image) return 0;
    const int type = GetDibPixelType(image.get());
    if (type < 0 || GetDibWidth(image.get()) <= 0 || GetDibHeight(image.get()) <= 0) __builtin_trap();
    TDibImage copy;
    if (CopyDibImage(&copy, image.get()) != 0) __builtin_trap();
    return 0;
}
