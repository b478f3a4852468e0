#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

// Results of the sized benchmarks, kept so that each run can be compared with the run of half its
// size (the growth ratio per doubling, 2.0 being linear) and so that a summary with the bounds can
// be printed after all runs.
namespace qvbench {

// The calling thread's CPU time as a clock: on a machine shared with other work it counts the
// benchmark's own time, not the time it waited for a processor.
struct TThreadClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<TThreadClock>;
    static constexpr bool is_steady = true;
    static time_point now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

// Seconds of the calling thread's CPU time since `start`.
inline double Since(TThreadClock::time_point start) {
    return std::chrono::duration<double>(TThreadClock::now() - start).count();
}

// Stores the time of one run of a series at a size and sets the run's counters: the time per
// item in nanoseconds and, when the series holds a smaller size, the ratio per doubling
// (normalised when the sizes do not differ by exactly two).
void Record(benchmark::State& state, const std::string& series, double size, double seconds,
            double items);
// The same without a benchmark state, for a second series measured in the same run.
void RecordRun(const std::string& series, double size, double seconds, double items);
// Stores a plain figure (bytes per note, a ratio of speeds) shown in the summary.
void RecordFigure(const std::string& name, double value, const std::string& unit);

// Bounds checked in the summary.
void BoundDoublingRatio(const std::string& series, double maximum);
// The time per item of the largest size over that of the smallest.
void BoundPerItemSpread(const std::string& series, double maximum);
// The time of the slowest run of the series over that of the fastest.
void BoundTimeSpread(const std::string& series, double maximum);
void BoundFigureAtMost(const std::string& name, double maximum);
void BoundFigureAtLeast(const std::string& name, double minimum);

// Prints every series with its sizes, times, ratios and the bounds met or missed; false when a
// bound with results is missed.
bool PrintSummary();

// Work that main runs once the benchmarks are done, the latest given first, while the program's
// static objects still stand: an application a benchmark started closes its windows there, before
// the window system's own statics go at exit.
void AtBenchmarksEnd(std::function<void()> work);
void RunBenchmarksEnd();

}  // namespace qvbench
