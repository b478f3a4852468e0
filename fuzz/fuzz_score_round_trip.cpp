// Load, save, load, save: whatever the first load keeps must be written so that the second load
// takes it all back without repairs, and the second save must equal the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/ScoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    qvfuzz::TLoadedScore first;
    if (!first.Load(data, size)) return 0;
    const std::vector<uint8_t> saved = qvfuzz::SaveNumbered(first.score);

    qvfuzz::TLoadedScore second;
    if (!second.Load(saved)) {
        std::fprintf(stderr, "the saved score does not load again: %s\n", second.error.c_str());
        std::abort();
    }
    if (!second.warning.empty()) {
        std::fprintf(stderr, "the saved score needs repairs: %s\n", second.warning.c_str());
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
