// The converter of score files before version 512, through the score loader: a whole score file
// whose version is moved below 512 when it is not already (version % 256 + 256). A refused file
// must leave an empty score; the load holds at most a small multiple of the input's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/AllocationMeter.h"
#include "fuzz/support/ScoreFile.h"

namespace {

constexpr size_t kBytesPerInputByte = 64;
constexpr size_t kFixedBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 6 && ((bytes[4] << 8) | bytes[5]) >= 512) bytes[4] = 1;
    qvfuzz::TQuietMessages quiet;
    size_t peak = 0;
    {
        qvfuzz::TAllocationMeter meter;
        qvfuzz::TLoadedScore loaded;
        if (!loaded.Load(bytes) && loaded.score.GetPartCount() != 0) std::abort();
        peak = meter.Peak();
    }
    if (peak > kBytesPerInputByte * size + kFixedBytes) {
        std::fprintf(stderr, "%zu bytes of input held %zu bytes at the peak of the load\n", size, peak);
        std::abort();
    }
    return 0;
}
