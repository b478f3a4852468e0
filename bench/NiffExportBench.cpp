// Saving a laid-out score as NIFF at 25, 50 and 100 pages of the sample's music: the file is built
// in memory, timed on the thread's CPU clock, with its growth per doubling bounded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/BenchSummary.h"
#include "interchange/niff/NiffExport.h"
#include "score/containers/Score.h"
#include "fixtures/layout/SamplePage.h"

namespace {

using TClock = qvbench::TThreadClock;

void BM_NiffExport(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    // Two repeats of the sample's music fill a page.
    qvtest::CSamplePage sample(2 * pages);
    auto* score = const_cast<CScore*>(sample.GetScore());
    double seconds = 0;
    size_t fileBytes = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        CEMF_FIN exporter;
        niff::TFileBytes bytes;
        const int result = exporter.BuildFile(score, 0, true, bytes);
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        fileBytes = result == CEMF_FIN::kWritten ? bytes.size() : 0;
        benchmark::DoNotOptimize(fileBytes);
    }
    state.counters["file_MB"] = double(fileBytes) / 1e6;
    qvbench::Record(state, "niff export pages", pages, seconds, double(pages));
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("niff export pages", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_NiffExport)->Arg(25)->Arg(50)->Arg(100)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
