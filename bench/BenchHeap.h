#pragma once
// The heap the benchmarks run on.
#include <malloc.h>

#include <cstddef>

#include "platform/core/ObjectPool.h"
#include "platform/core/ProgramHeap.h"

namespace qvbench {

constexpr int kBenchTrimThreshold = 1 << 30;
constexpr int kBenchMapThreshold = 32 << 20;

// The program's heap with two thresholds the program leaves to the C library (which moves them
// as blocks come and go), fixed here so that timings stay steady: freed memory stays with the
// process, so that a run does not pay for the pages that the run before it gave back, and blocks
// below 32 MB come from the heap rather than fresh mappings; every size then meets the same
// allocator. A benchmark that changes them sets them back with `RestoreBenchHeapThresholds`.
inline void RestoreBenchHeapThresholds() {
    mallopt(M_TRIM_THRESHOLD, kBenchTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kBenchMapThreshold);
}

// Memory in use: the heap's blocks, those it maps on their own, and the object pool's blocks, where
// a score's objects are.
inline std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + static_cast<std::size_t>(qv::PoolUsage().bytes);
}

// Once, first thing in main.
inline void ConfigureBenchHeap() {
    qv::ConfigureProgramHeap();
    RestoreBenchHeapThresholds();
}

}  // namespace qvbench
