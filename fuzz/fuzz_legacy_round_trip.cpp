// Old score files through the converter, then save, load, save: whatever the converter accepts is
// saved into a file that loads again without repairs, and the second save equals the first. The
// version of an input from 512 on is moved below 512 (version % 256 + 256).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/ScoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 6 && ((bytes[4] << 8) | bytes[5]) >= 512) bytes[4] = 1;
    qvfuzz::TQuietMessages quiet;
    qvfuzz::TLoadedScore converted;
    if (!converted.Load(bytes)) return 0;
    const std::vector<uint8_t> saved = qvfuzz::SaveNumbered(converted.score);

    qvfuzz::TLoadedScore second;
    if (!second.Load(saved)) {
        std::fprintf(stderr, "the converted score does not load again: %s\n", second.error.c_str());
        std::abort();
    }
    if (!second.warning.empty()) {
        std::fprintf(stderr, "the converted score needs repairs: %s\n", second.warning.c_str());
        std::abort();
    }
    const std::vector<uint8_t> savedAgain = qvfuzz::SaveNumbered(second.score);
    if (savedAgain != saved) {
        std::fprintf(stderr, "the second save differs from the first\n");
        qvfuzz::ReportDifference(saved, savedAgain);
        std::abort();
    }
    return 0;
}
