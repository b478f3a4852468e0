// Opening a score file until its document is ready: the load, the layout of every part and the
// MIDI model attached, for scores of 10 to 80 pages; and the cost of a 40-page load as a real
// progress job (the load on a worker thread while the progress dialog runs, offscreen, on this
// one) against the same load without a job.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "app/Quavertine4Doc.h"
#include "app/jobs/ProgressJob.h"
#include "bench/BenchSummary.h"
#include "bench/SampleScoreFiles.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Score.h"
#include "tests/layout/SamplePage.h"

namespace {

using TClock = qvbench::TThreadClock;

// The CPU time of every thread of the process: a job's work runs on a thread of its own.
struct TProcessClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<TProcessClock>;
    static constexpr bool is_steady = true;
    static time_point now() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return time_point(duration(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

void BM_OpenToReady(benchmark::State& state) {
    EnsureQtApplication();
    g_bDirectJobCall = true;
    const int pages = static_cast<int>(state.range(0));
    const std::string path = qvbench::ScoreFileOfPages(pages);
    double seconds = 0;
    // The pages the open touches for the first time, fewest over the runs: shown beside the time,
    // they do not depend on the machine's load.
    long faults = -1;
    for (auto _ : state) {
        CQuavertine4Doc document;
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        const auto start = TClock::now();
        if (!document.OnOpenDocument(path)) state.SkipWithError("the score did not open");
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        const long touched = after.ru_minflt - before.ru_minflt;
        faults = faults < 0 ? touched : std::min(faults, touched);
    }
    g_bDirectJobCall = false;
    state.counters["minor_faults"] = static_cast<double>(faults);
    qvbench::Record(state, "open to ready", pages, seconds, pages);
}

// The load of a 40-page score as a real progress job against the same load without a job. The
// bound is on the work: the CPU time of all threads. The wall time (the job ends its wait as soon as
// the work returns) is reported beside it.
void BM_LoadWithProgress(benchmark::State& state) {
    EnsureQtApplication();
    // 0: no job; 1: the real job (worker thread, dialog); 2: the job run in place, which shows what
    // the progress calls alone cost.
    g_bDirectJobCall = state.range(0) == 2;
    const bool withJob = state.range(0) != 0;
    const std::string path = qvbench::ScoreFileOfPages(40);
    double cpu = 0;
    double wall = 0;
    // The pages the load touches for the first time, on every thread, fewest over the runs.
    long faults = -1;
    for (auto _ : state) {
        CQuavertine4Doc document;
        CEnfReader reader(path);
        reader.LoadFile();
        auto score = std::make_unique<CScore>();
        score->AttachDocument(&document, &document.GetIdCounter());
        CProgressJob job;
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = TProcessClock::now();
        const auto wallStart = std::chrono::steady_clock::now();
        if (!score->LoadFromStream(reader, nullptr, withJob ? &job : nullptr)) state.SkipWithError("no load");
        const double elapsed = std::chrono::duration<double>(TProcessClock::now() - start).count();
        const double wallElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long touched = after.ru_minflt - before.ru_minflt;
        faults = faults < 0 ? touched : std::min(faults, touched);
        if (withJob && !job.IsDone()) state.SkipWithError("the job did not run");
        state.SetIterationTime(elapsed);
        cpu = cpu == 0 ? elapsed : std::min(cpu, elapsed);
        wall = wall == 0 ? wallElapsed : std::min(wall, wallElapsed);
    }
    state.counters["minor_faults"] = static_cast<double>(faults);
    state.counters["fastest_ms"] = cpu * 1000;
    static double cpuWithout = 0;
    static double wallWithout = 0;
    if (!withJob) {
        cpuWithout = cpu;
        wallWithout = wall;
    }
    g_bDirectJobCall = false;
    if (state.range(0) == 2 && cpuWithout > 0) {
        qvbench::RecordFigure("40-page load with progress calls in place / without", cpu / cpuWithout, "x");
        return;
    }
    if (withJob && cpuWithout > 0) {
        qvbench::RecordFigure("40-page load with progress / without", cpu / cpuWithout, "x");
        qvbench::RecordFigure("40-page load with progress / without, wall time", wall / wallWithout, "x");
    }
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("open to ready", 2.2);
    qvbench::BoundFigureAtMost("40-page load with progress / without", 1.05);
    return true;
}();

}  // namespace

BENCHMARK(BM_OpenToReady)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithProgress)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);
