// Load, save, load, save: whatever the first load keeps must be written so that the second load
// takes it all back without repairs, and the second save must equal the first.
#include <cstdint>
#include <vector>

#include "fuzz/support/ScoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    qvfuzz::TLoadedScore first;
    if (!first.Load(data, size)) return 0;
    qvfuzz::RequireIdenticalResave(first.score, "saved");
    return 0;
}
