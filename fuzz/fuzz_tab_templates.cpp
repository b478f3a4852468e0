// The tablature template file: what is read is written and read back, and from then on every
// generation is written byte-identically and matches its own tunings.
#include <cstdint>
#include <string>

#include "score/tables/TabTemplates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTabTemplates templates;
    ReadTabTemplates(std::string(reinterpret_cast<const char*>(data), size), false, templates);
    std::string written[3];
    for (std::string& out : written) {
        out = FormatTabTemplates(templates);
        TTabTemplates back;
        ReadTabTemplates(out, false, back);
        if (back.size() != templates.size()) __builtin_trap();
        templates = back;
    }
    if (written[1] != written[2]) __builtin_trap();
    for (const auto& [name, entry] : templates) {
        if (MatchTabTemplate(templates, entry.count, entry.pitches).empty()) __builtin_trap();
    }
    return 0;
}
