// Instrument template text files ("instemp.dat", "instemp.def").
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/FuzzTablesSupport.h"
#include "score/tables/InstrumentTemplateTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Sandbox();
    CInstrumentTemplateTable table{CInstrumentTemplateTable::TEmpty()};
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    table.LoadText(in);
    if (table.GetCount() < 0 || table.GetCount() > CInstrumentTemplateTable::kCapacity) __builtin_trap();
    if (table.GetCount() == 0) return 0;
    // The text our writer makes of a table reads back into the same text.
    const std::string text = table.ToText();
    CInstrumentTemplateTable again{CInstrumentTemplateTable::TEmpty()};
    std::istringstream back(text);
    if (!again.LoadText(back) || again.ToText() != text) __builtin_trap();
    return 0;
}
