// The barline pass over one system of 1, 2, 4 and 8 staves with 4, 8 and 16 measures per line
// (systems per second); the time per doubling of the staves and of the measures stays within 2.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchPage.h"
#include "bench/BenchSummary.h"
#include "recognition/driver/PageRecognizer.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr int kMeasureWidth = 400;
constexpr int kStaveDistance = 220;

// A 300 dpi page of one system: `staves` staves joined by an opening line, `measures` measures of
// four note heads with stems, the barlines through the staves and their gaps (a single stave's
// through the stave), a final double bar.
struct TSystemPage : qvbench::TBenchPage {
    TSystemPage(int staves, int measures)
        : TBenchPage(150 + kMeasureWidth * measures + 150, 200 + kStaveDistance * staves) {
        const int left = 150, right = left + kMeasureWidth * measures;
        const int top = 150, bottom = top + kStaveDistance * (staves - 1) + 83;
        for (int s = 0; s < staves; ++s) {
            const int y = top + kStaveDistance * s;
            for (int line = 0; line < 5; ++line) Fill(left, y + 20 * line, right, y + 20 * line + 3);
            for (int m = 0; m < measures; ++m)
                for (int n = 0; n < 4; ++n) {
                    const int x = left + kMeasureWidth * m + 60 + 80 * n, head = y + 10 * ((m + n) % 7);
                    Fill(x, head, x + 20, head + 15);
                    Fill(x + 18, head - 60, x + 20, head);
                }
        }
        Fill(left, top, left + 3, bottom);
        for (int m = 1; m < measures; ++m) Fill(left + kMeasureWidth * m, top, left + kMeasureWidth * m + 3, bottom);
        Fill(right - 16, top, right - 13, bottom);
        Fill(right - 9, top, right, bottom);
    }
};

std::string StavesSeries(int measures) { return "barline pass (per stave), " + std::to_string(measures) + " measures"; }
std::string MeasuresSeries(int staves) { return "barline pass (per measure), " + std::to_string(staves) + " staves"; }

void BM_Barlines(benchmark::State& state) {
    const int staves = int(state.range(0)), measures = int(state.range(1));
    TSystemPage page(staves, measures);
    CPageRecognizer recognizer;
    recognizer.SetPage(page.header);
    recognizer.PrepareImage(page.bits.data());
    TStaveTable* table = recognizer.StaveTable();
    const TStaveTable found = *table;
    double seconds = 1e30;
    int barlines = 0;
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(table), &found, sizeof found);
        const auto start = TClock::now();
        recognizer.BarlineFinder().GetBarlines();
        const double elapsed = Since(start);
        barlines = recognizer.Barlines()->lists[0].Count() - 1;
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    qvbench::Record(state, StavesSeries(measures), staves, seconds, staves);
    qvbench::RecordRun(MeasuresSeries(staves), measures, seconds, measures);
    qvbench::RecordFigure("barline pass, systems per second, " + std::to_string(staves) + " staves x " +
                              std::to_string(measures) + " measures",
                          1 / seconds, "systems/s");
    state.counters["staves"] = found.staveCount;
    state.counters["barlines"] = barlines;
}

const bool bounds = [] {
    for (int measures : {4, 8, 16}) qvbench::BoundDoublingRatio(StavesSeries(measures), 2.3);
    for (int staves : {1, 2, 4, 8}) qvbench::BoundDoublingRatio(MeasuresSeries(staves), 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_Barlines)
    ->ArgsProduct({{1, 2, 4, 8}, {4, 8, 16}})
    ->MinTime(0.2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
