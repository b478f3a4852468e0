// The palette state record a score file carries for its document.
#include <cstdint>
#include <vector>

#include "app/palettes/PaletteState.h"
#include "platform/core/EnfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CEnfReader reader;
    reader.InitFromBytes(std::vector<uint8_t>(data, data + size));
    TPaletteState state;
    state.Read(reader);
    if (reader.HasFailed() && state.valid) __builtin_trap();
    // What was read writes back to the same record.
    TPaletteState again;
    again.FromBytes(state.ToBytes());
    if (!(again == state)) __builtin_trap();
    return 0;
}
