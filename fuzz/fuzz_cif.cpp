// Custom instrument-name files.
#include <cstdint>

#include "fuzz/FuzzTablesSupport.h"
#include "score/tables/InstrumentNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LoadCustomInstrumentNames(qvfuzz::WriteInput(data, size))) return 0;
    // What was read saves and loads back unchanged.
    std::string names[2][128];
    for (int n = 0; n < 128; ++n) {
        names[0][n] = GetCustomInstrumentName(n);
        names[1][n] = GetCustomDrumName(n);
    }
    const std::string copy = (qvfuzz::Sandbox() / "copy.CIF").string();
    if (!SaveCustomInstrumentNames(5, 11, copy) || !LoadCustomInstrumentNames(copy)) __builtin_trap();
    for (int n = 0; n < 128; ++n) {
        // Line breaks inside a name cannot survive an initialisation file.
        if (names[0][n].find_first_of("\r\n") != std::string::npos) continue;
        if (names[1][n].find_first_of("\r\n") != std::string::npos) continue;
        if (GetCustomInstrumentName(n) != names[0][n] || GetCustomDrumName(n) != names[1][n])
            __builtin_trap();
    }
    return 0;
}
