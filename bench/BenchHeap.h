#pragma once
// The heap the benchmarks run on.
#include <malloc.h>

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

// Once, first thing in main.
inline void ConfigureBenchHeap() {
    qv::ConfigureProgramHeap();
    RestoreBenchHeapThresholds();
}

}  // namespace qvbench
