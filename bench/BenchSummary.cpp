/*
 * Gathers named timings, figures and bounds while the benchmarks run, then prints them and judges
 * the bounds. The stores are function-local statics without a lock, and a bound finds its results
 * by exact name. Bounds may be stated before their results exist, since PrintSummary looks the
 * results up at the end. Work queued for the end waits in a list of its own.
 */
#include "bench/BenchSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace qvbench {
namespace {

struct TRun {
    double size;
    double seconds;
    double items;
};

enum class EBound { kDoubling, kPerItemSpread, kTimeSpread, kAtMost, kAtLeast };

struct TBound {
    EBound kind;
    std::string name;
    double limit;
};

struct TFigure {
    double value;
    std::string unit;
};

std::map<std::string, std::vector<TRun>>& Series() {
    static std::map<std::string, std::vector<TRun>> series;
    return series;
}

std::map<std::string, TFigure>& Figures() {
    static std::map<std::string, TFigure> figures;
    return figures;
}

// Built on first call, so benchmark files can state bounds from their own static initialisers
// whatever order those run in.
std::vector<TBound>& Bounds() {
    static std::vector<TBound> bounds;
    return bounds;
}

// A bound is kept once, however often the benchmark that states it runs.
void AddBound(EBound kind, const std::string& name, double limit) {
    // The first limit stands: a later call with the same kind and name but another limit changes
    // nothing.
    for (const TBound& bound : Bounds()) {
        if (bound.kind == kind && bound.name == name) return;
    }
    Bounds().push_back({kind, name, limit});
}

// Ratio per doubling between two runs: (t2 / t1) ^ (1 / log2(n2 / n1)).
double DoublingRatio(const TRun& smaller, const TRun& larger) {
    // Guards the division by a zero time and by the zero logarithm of equal sizes; 0 cannot raise
    // the maximum that PrintSummary takes.
    if (smaller.seconds <= 0 || larger.size <= smaller.size) return 0;
    // From size 4 at 1 ms to size 16 at 4 ms is two doublings: 4 ^ (1 / 2) = 2.0, linear growth.
    return std::pow(larger.seconds / smaller.seconds, 1.0 / std::log2(larger.size / smaller.size));
}

// Sorts a copy, so the stored runs keep their order of arrival. An unknown name adds an empty
// series, which prints no rows.
std::vector<TRun> Sorted(const std::string& series) {
    std::vector<TRun> runs = Series()[series];
    std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.size < b.size; });
    return runs;
}

// Without an item count the whole time stands in for the time per item.
double PerItem(const TRun& run) { return run.items > 0 ? run.seconds / run.items : run.seconds; }

}  // namespace

void Record(benchmark::State& state, const std::string& series, double size, double seconds, double items) {
    std::vector<TRun>& runs = Series()[series];
    // A benchmark may run again at the same size; the latest run replaces the earlier one, so a
    // size appears once in a series.
    std::erase_if(runs, [size](const TRun& run) { return run.size == size; });
    const TRun run{size, seconds, items};
    const TRun* smaller = nullptr;
    // Finds the nearest smaller size recorded so far: with 25 and 100 stored, a run at 50 is
    // compared with 25.
    for (const TRun& other : runs) {
        if (other.size < size && (smaller == nullptr || other.size > smaller->size)) smaller = &other;
    }
    if (items > 0) state.counters["ns_per_item"] = seconds * 1e9 / items;
    if (smaller != nullptr) state.counters["ratio"] = DoublingRatio(*smaller, run);
    // Added last because `smaller` points into this vector, and growing it could leave that
    // pointer dangling.
    runs.push_back(run);
}

void RecordRun(const std::string& series, double size, double seconds, double items) {
    std::vector<TRun>& runs = Series()[series];
    std::erase_if(runs, [size](const TRun& run) { return run.size == size; });
    runs.push_back({size, seconds, items});
}

void RecordFigure(const std::string& name, double value, const std::string& unit) {
    Figures()[name] = {value, unit};
}

void BoundDoublingRatio(const std::string& series, double maximum) {
    AddBound(EBound::kDoubling, series, maximum);
}

void BoundPerItemSpread(const std::string& series, double maximum) {
    AddBound(EBound::kPerItemSpread, series, maximum);
}

void BoundTimeSpread(const std::string& series, double maximum) {
    AddBound(EBound::kTimeSpread, series, maximum);
}

void BoundFigureAtMost(const std::string& name, double maximum) {
    AddBound(EBound::kAtMost, name, maximum);
}

void BoundFigureAtLeast(const std::string& name, double minimum) {
    AddBound(EBound::kAtLeast, name, minimum);
}

bool PrintSummary() {
    bool allMet = true;
    std::printf("\n%-28s %10s %12s %14s %8s\n", "series", "size", "ms", "ns per item", "ratio");
    for (const auto& [name, unsorted] : Series()) {
        const std::vector<TRun> runs = Sorted(name);
        for (size_t i = 0; i < runs.size(); ++i) {
            const TRun& run = runs[i];
            std::printf("%-28s %10.0f %12.3f %14.1f", name.c_str(), run.size, run.seconds * 1e3,
                        PerItem(run) * 1e9);
            if (i > 0) {
                std::printf(" %8.2f", DoublingRatio(runs[i - 1], run));
            }
            std::printf("\n");
        }
    }
    if (!Figures().empty()) std::printf("\n");
    for (const auto& [name, figure] : Figures()) {
        std::printf("%-40s %14.3f %s\n", name.c_str(), figure.value, figure.unit.c_str());
    }
    std::printf("\n");
    for (const TBound& bound : Bounds()) {
        double value = 0;
        bool known = false;
        const char* what = "";
        const char* relation = "<=";
        switch (bound.kind) {
            case EBound::kDoubling: {
                what = "largest ratio per doubling";
                const std::vector<TRun> runs = Sorted(bound.name);
                // Compares neighbouring sizes and keeps the worst ratio; a series with a single
                // size has no pair and stays unknown.
                for (size_t i = 1; i < runs.size(); ++i) {
                    value = std::max(value, DoublingRatio(runs[i - 1], runs[i]));
                    known = true;
                }
                break;
            }
            case EBound::kPerItemSpread:
            case EBound::kTimeSpread: {
                const bool perItem = bound.kind == EBound::kPerItemSpread;
                what = perItem ? "time per item, largest over smallest size" : "time, slowest over fastest";
                const std::vector<TRun> runs = Sorted(bound.name);
                if (runs.size() >= 2) {
                    if (perItem) {
                        // The runs are sorted by size, so this compares the two ends and ignores
                        // sizes between them: 2 ms per item at the smallest and 3 ms at the
                        // largest give 1.5.
                        value = PerItem(runs.back()) / PerItem(runs.front());
                    } else {
                        // Here size plays no part: times of 4, 2 and 3 ms give 4 / 2 = 2.
                        double lo = runs.front().seconds, hi = lo;
                        for (const TRun& run : runs) {
                            lo = std::min(lo, run.seconds);
                            hi = std::max(hi, run.seconds);
                        }
                        value = hi / lo;
                    }
                    known = true;
                }
                break;
            }
            case EBound::kAtMost:
            case EBound::kAtLeast: {
                what = "figure";
                relation = bound.kind == EBound::kAtMost ? "<=" : ">=";
                auto found = Figures().find(bound.name);
                if (found != Figures().end()) {
                    value = found->second.value;
                    known = true;
                }
                break;
            }
        }
        // A bound without enough results leaves `allMet` alone, so running a selection of the
        // benchmarks does not count as a miss.
        if (!known) {
            std::printf("%-28s %-44s not run\n", bound.name.c_str(), what);
            continue;
        }
        // A value equal to the limit meets the bound in either direction.
        const bool met = bound.kind == EBound::kAtLeast ? value >= bound.limit : value <= bound.limit;
        allMet = allMet && met;
        std::printf("%-28s %-44s %8.3f %s %6.2f  %s\n", bound.name.c_str(), what, value, relation, bound.limit,
                    met ? "met" : "MISSED");
    }
    return allMet;
}

namespace {
std::vector<std::function<void()>>& EndWork() {
    static std::vector<std::function<void()>> work;
    return work;
}
}  // namespace

void AtBenchmarksEnd(std::function<void()> work) { EndWork().push_back(std::move(work)); }

void RunBenchmarksEnd() {
    std::vector<std::function<void()>>& work = EndWork();
    // Each piece of work is moved out and removed before it is called, so it may itself call
    // AtBenchmarksEnd: the vector can grow safely, and the added work runs next. A second call to
    // RunBenchmarksEnd finds nothing left to repeat.
    while (!work.empty()) {
        std::function<void()> last = std::move(work.back());
        work.pop_back();
        last();
    }
}

}  // namespace qvbench
