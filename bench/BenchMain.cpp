// Runs the benchmarks, then prints the sized results with their growth ratios and bounds.
#include <benchmark/benchmark.h>

#include "bench/BenchHeap.h"
#include "bench/BenchSummary.h"

int main(int argc, char** argv) {
    // The program's heap, but for the trimming and mapping thresholds (see BenchHeap.h).
    qvbench::ConfigureBenchHeap();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    qvbench::PrintSummary();
    qvbench::RunBenchmarksEnd();
    benchmark::Shutdown();
    return 0;
}
