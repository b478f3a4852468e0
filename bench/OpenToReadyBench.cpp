// Opening a score file until its document is ready: the load, the layout of every part and the
// MIDI model attached, for scores of 10 to 80 pages; and the cost of a 40-page load as a real
// progress job (the load on a worker thread while the progress dialog runs, offscreen, on this
// one) against the same load without a job.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/jobs/ProgressJob.h"
#include "bench/BenchSummary.h"
#include "bench/SampleScoreFiles.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Score.h"
#include "fixtures/painting/SamplePage.h"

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

// The load of a 40-page score as a real progress job (the load on a worker thread while the
// progress dialog's wait runs, offscreen, on this one) against the same load without a job, and the
// job run in place (which shows what the progress calls alone cost). The bound is on the work: the
// CPU time of all threads. The variants take turns, so that each ratio compares loads made at the
// same moment of a shared machine, and the figure is the median of the ratios of each turn (run
// one after the other in one process, the later variants paid for the order: the job alone in a
// fresh process cost about 1 % more than the load alone, after the load without a job 8 to 10 %).
enum EVariant { kWithout, kWithJob, kInPlace, kVariants };

struct TLoadTimes {
    double cpu = 0;
    double wall = 0;
    long faults = 0;
};

TLoadTimes LoadOnce(const std::string& path, EVariant variant, benchmark::State& state) {
    g_bDirectJobCall = variant == kInPlace;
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
    if (!score->LoadFromStream(reader, nullptr, variant == kWithout ? nullptr : &job)) state.SkipWithError("no load");
    TLoadTimes times;
    times.cpu = std::chrono::duration<double>(TProcessClock::now() - start).count();
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    times.faults = after.ru_minflt - before.ru_minflt;
    if (variant != kWithout && !job.IsDone()) state.SkipWithError("the job did not run");
    g_bDirectJobCall = false;
    return times;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

void BM_LoadWithProgress(benchmark::State& state) {
    EnsureQtApplication();
    const std::string path = qvbench::ScoreFileOfPages(40);
    std::vector<TLoadTimes> loads[kVariants];
    bool backwards = false;
    for (auto _ : state) {
        for (int k = 0; k < kVariants; ++k) {
            const auto variant = static_cast<EVariant>(backwards ? kVariants - 1 - k : k);
            loads[variant].push_back(LoadOnce(path, variant, state));
        }
        backwards = !backwards;
        state.SetIterationTime(loads[kWithJob].back().cpu);
    }
    const auto ratios = [&](EVariant variant, double TLoadTimes::*field) {
        std::vector<double> values;
        for (size_t i = 0; i < loads[kWithout].size(); ++i)
            values.push_back(loads[variant][i].*field / (loads[kWithout][i].*field));
        return Median(values);
    };
    // The pages each variant touches for the first time, fewest over the turns, and its fastest load.
    for (const auto& [variant, name] : {std::pair{kWithout, "without"}, {kWithJob, "job"}, {kInPlace, "in_place"}}) {
        long faults = -1;
        double fastest = 0;
        for (const TLoadTimes& load : loads[variant]) {
            faults = faults < 0 ? load.faults : std::min(faults, load.faults);
            fastest = fastest == 0 ? load.cpu : std::min(fastest, load.cpu);
        }
        state.counters[std::string("minor_faults_") + name] = static_cast<double>(faults);
        state.counters[std::string("fastest_ms_") + name] = fastest * 1000;
    }
    qvbench::RecordFigure("40-page load with progress / without", ratios(kWithJob, &TLoadTimes::cpu), "x");
    qvbench::RecordFigure("40-page load with progress / without, wall time", ratios(kWithJob, &TLoadTimes::wall), "x");
    qvbench::RecordFigure("40-page load with progress calls in place / without", ratios(kInPlace, &TLoadTimes::cpu),
                          "x");
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("open to ready", 2.2);
    qvbench::BoundFigureAtMost("40-page load with progress / without", 1.05);
    return true;
}();

}  // namespace

BENCHMARK(BM_OpenToReady)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithProgress)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
