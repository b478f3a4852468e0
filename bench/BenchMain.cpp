// Runs the benchmarks, then prints the sized results with their growth ratios and bounds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "bench/BenchSummary.h"
#include "platform/core/ProgramHeap.h"

int main(int argc, char** argv) {
    // The program's heap, then what the benchmarks add:
    qv::ConfigureProgramHeap();
    // Freed memory stays with the process, so that a run does not pay for the pages that the run
    // before it gave back; every size then meets the same allocator.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    qvbench::PrintSummary();
    benchmark::Shutdown();
    return 0;
}
