// The score loader over any bytes: a whole score file, header first. A refused file must leave an
// empty score; what the load holds at its peak is bounded by a small multiple of the input's bytes;
// everything loaded is freed with the score.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/AllocationMeter.h"
#include "fuzz/support/ScoreFile.h"

namespace {

// Bytes the load may hold per byte of input, and besides.
constexpr size_t kBytesPerInputByte = 64;
constexpr size_t kFixedBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    size_t peak = 0;
    {
        qvfuzz::TAllocationMeter meter;
        qvfuzz::TLoadedScore loaded;
        if (!loaded.Load(data, size) && loaded.score.GetPartCount() != 0) std::abort();
        peak = meter.Peak();
    }
    if (peak > kBytesPerInputByte * size + kFixedBytes) {
        std::fprintf(stderr, "%zu bytes of input held %zu bytes at the peak of the load\n", size, peak);
        std::abort();
    }
    if (std::getenv("QV_FUZZ_SHOW_PEAK") != nullptr) std::fprintf(stderr, "%zu -> %zu\n", size, peak);
    return 0;
}
