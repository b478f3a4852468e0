// Saving a laid-out score as NIFF at 25, 50 and 100 pages: two staves of measures of four quarter
// notes, laid out on pages, the file built in memory and timed on the thread's CPU clock, with its
// growth per doubling bounded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdint>
#include <string>

#include "bench/BenchSummary.h"
#include "bench/InstructionCounter.h"
#include "interchange/niff/NiffExport.h"
#include "layout/PageLayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;
constexpr const char* kTime = "niff export pages";
constexpr const char* kInstructions = "niff export pages (instructions)";

constexpr uint32_t kQuarter = 1u << 7;
constexpr int32_t kPitchBase = 0x88000;
// Measures of two staves a page holds, about.
constexpr int kMeasuresPerPage = 40;

// The destructor has to detach the layout: members are destroyed in reverse order, so layout goes
// before doc, and the score would be left pointing at a destroyed object.
struct TNiffBenchScore {
    qvtest::CTestDocument doc;
    CPageLayoutServices layout;
    int pages = 0;

    // Asking for 25 pages requests 25 * 40 = 1000 measures for each of the two staves, with
    // quarters at 0, 0.25, 0.5 and 0.75 of each measure.
    explicit TNiffBenchScore(int wantedPages) {
        qvtest::MakeGridScore(doc, 2, wantedPages * kMeasuresPerPage, [](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
            for (int q = 0; q < 4; ++q) measure.CreateStemAt(&direct, kPitchBase + (c + s + q) % 9, q * 0.25, kQuarter, 0);
        });
        doc.GetScore()->AttachLayout(&layout);
        doc.GetScore()->UpdatePartLayout(nullptr);
        // The count comes from the finished layout because kMeasuresPerPage is only approximate;
        // results are recorded against this number, not the wanted one.
        pages = doc.GetScore()->GetPart(0)->GetPageCount();
    }
    ~TNiffBenchScore() { doc.GetScore()->AttachLayout(nullptr); }
};

void BM_NiffExport(benchmark::State& state) {
    TNiffBenchScore score(static_cast<int>(state.range(0)));
    qvbench::CInstructionCounter counter;
    uint64_t instructions = UINT64_MAX;
    double seconds = 0;
    size_t fileBytes = 0;
    for (auto _ : state) {
        // The counter starts before the clock and stops after elapsed is taken, so its own calls
        // stay out of the measured time.
        if (counter.Available()) counter.Start();
        const auto start = TClock::now();
        CEMF_FIN exporter;
        niff::TFileBytes bytes;
        const int result = exporter.BuildFile(score.doc.GetScore(), 0, true, bytes);
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        // Starting from UINT64_MAX lets the first run always replace it, while seconds uses 0 as
        // its unset mark.
        if (counter.Available()) instructions = std::min(instructions, counter.Stop());
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        fileBytes = result == CEMF_FIN::kWritten ? bytes.size() : 0;
        benchmark::DoNotOptimize(fileBytes);
    }
    state.counters["pages"] = double(score.pages);
    state.counters["file_MB"] = double(fileBytes) / 1e6;
    qvbench::Record(state, kTime, score.pages, seconds, double(score.pages));
    // Without a counter, instructions would still be UINT64_MAX, so nothing is recorded; otherwise
    // the figure is in billions.
    if (counter.Available()) qvbench::RecordRun(kInstructions, score.pages, double(instructions) * 1e-9, score.pages);
}

// Linear growth doubles the cost when pages double, a ratio of 2.0, so 2.3 leaves 15 % for noise.
const bool bounds = [] {
    qvbench::BoundDoublingRatio(kTime, 2.3);
    qvbench::BoundDoublingRatio(kInstructions, 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_NiffExport)->Arg(25)->Arg(50)->Arg(100)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
