// The system templates file ("SysTempl.dat") and the staff layout lists made from it.
#include <cstdint>
#include <string_view>

#include "score/tables/SystemTemplates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSystemTemplateList library;
    // The view copies nothing and has no terminating zero, so the parser has to keep to the given
    // size.
    library.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (library.GetCount() < 0 || library.GetCount() > CSystemTemplateList::kMaxTemplates) __builtin_trap();
    for (int32_t i = 0; i < library.GetCount(); ++i) {
        const TSystemTemplate* entry = library.GetTemplate(i);
        if (entry == nullptr || entry->staves.size() > CSystemTemplateList::kMaxStaves) __builtin_trap();
        CStaffLayoutList layout;
        // The last argument alternates between 0 and 1, so two templates are enough to run both.
        layout.FillFromTemplate(library, i, i % 2);
        // The result is dropped; the lookup is run only for its own sake.
        library.Find(entry->identifier);
    }
    return 0;
}
