// The score loader over any bytes: a whole score file, header first. A refused file must leave an
// empty score; everything loaded is freed with the score.
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/ScoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    qvfuzz::TLoadedScore loaded;
    if (!loaded.Load(data, size) && loaded.score.GetPartCount() != 0) std::abort();
    return 0;
}
