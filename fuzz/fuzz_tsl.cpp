// Text-style library files.
#include <cstdint>

#include "fuzz/FuzzTablesSupport.h"
#include "score/tables/ETextStyleLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qvfuzz::WriteInput(data, size);
    // No user file: the library reads the input and is not written back.
    CETextStyleLib library("", path);
    for (int i = 0; i < library.GetSize(); ++i) {
        if (library[i].GetName().size() >= tagETextStyle::kNameSize) __builtin_trap();
    }
    return 0;
}
