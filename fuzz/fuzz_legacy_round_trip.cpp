// Old score files through the converter, then save, load, save: whatever the converter accepts is
// saved into a file that loads again without repairs, and the second save equals the first. The
// version of an input from 512 on is moved below 512 (version % 256 + 256).
#include <cstdint>
#include <vector>

#include "fuzz/support/ScoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 6 && ((bytes[4] << 8) | bytes[5]) >= 512) bytes[4] = 1;
    qvfuzz::TQuietMessages quiet;
    qvfuzz::TLoadedScore converted;
    if (!converted.Load(bytes)) return 0;
    qvfuzz::RequireIdenticalResave(converted.score, "converted");
    return 0;
}
