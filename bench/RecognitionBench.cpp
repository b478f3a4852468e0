// Staff finding on score-like A4 pages at 150, 300 and 600 dpi: building the row and column run
// lists (MB of bitmap per second, and the speed over memcpy of the bitmap) and the whole staff
// finding of a page; the time per doubling of page area stays within 2.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchPage.h"
#include "bench/BenchSummary.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/staves/StaffLayoutAnalyzer.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

// An A4 page at `dpi` as the recognition reads it (a 0 bit black): staves of five lines, note
// heads and stems, scaled with the resolution.
struct TScorePage : qvbench::TBenchPage {
    explicit TScorePage(int dpi) : TBenchPage(2480 * dpi / 300, 3508 * dpi / 300, dpi) {
        const int width = header.biWidth, height = header.biHeight;
        const int unit = dpi / 15;  // staff spacing
        for (int top = 3 * unit; top + 6 * unit < height; top += 10 * unit) {
            for (int line = 0; line < 5; ++line)
                Fill(width / 20, top + unit * line, width - width / 20, top + unit * line + std::max(1, dpi / 100));
            for (int x = width / 20 + unit; x + 2 * unit < width - width / 20; x += 2 * unit) {
                const int head = top + (x * 7) % (4 * unit);
                Fill(x, head, x + unit, head + unit * 3 / 4);
                Fill(x + unit - dpi / 100 - 1, head - 3 * unit, x + unit, head);
            }
        }
    }
};

std::string DpiName(int dpi) { return std::to_string(dpi) + " dpi"; }

void BM_BuildRunLists(benchmark::State& state) {
    const int dpi = int(state.range(0));
    TScorePage page(dpi);
    CPageRecognizer recognizer;
    recognizer.SetPage(page.header);
    double seconds = 1e30;
    for (auto _ : state) {
        const auto start = TClock::now();
        recognizer.BuildPageLists(page.bits.data());
        benchmark::DoNotOptimize(recognizer.RleImage().ColumnList());
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    std::vector<uint8_t> copy(page.bits.size());
    double memcpySeconds = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto start = TClock::now();
        std::memcpy(copy.data(), page.bits.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        memcpySeconds = std::min(memcpySeconds, Since(start));
    }
    const double bytes = double(page.bits.size());
    qvbench::Record(state, "row and column run lists (per bitmap byte)", bytes, seconds, bytes);
    qvbench::RecordFigure("run lists, MB of bitmap per second, " + DpiName(dpi), bytes / seconds / 1e6, "MB/s");
    qvbench::RecordFigure("run lists, speed over memcpy, " + DpiName(dpi), memcpySeconds / seconds, "x");
    state.counters["MB/s"] = bytes / seconds / 1e6;
}

void BM_FindStaves(benchmark::State& state) {
    const int dpi = int(state.range(0));
    TScorePage page(dpi);
    CPageRecognizer recognizer;
    recognizer.SetPage(page.header);
    double seconds = 1e30;
    int staves = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        recognizer.PrepareImage(page.bits.data());
        staves = recognizer.StaveTable() ? recognizer.StaveTable()->staveCount : 0;
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    const double bytes = double(page.bits.size());
    qvbench::Record(state, "staff finding of a page (per bitmap byte)", bytes, seconds, bytes);
    state.counters["staves"] = staves;
}

// A 300 dpi page of `staves` staves in systems of two joined by an opening line, with note heads
// and stems; its height grows with the staves.
struct TStavesPage : qvbench::TBenchPage {
    explicit TStavesPage(int staves) : TBenchPage(2480, 200 + 220 * staves) {
        for (int s = 0; s < staves; ++s) {
            const int top = 150 + 220 * s;
            for (int line = 0; line < 5; ++line) Fill(150, top + 20 * line, 2330, top + 20 * line + 3);
            for (int x = 250; x < 2250; x += 60) {
                const int head = top + (x * 7) % 80;
                Fill(x, head, x + 20, head + 15);
                Fill(x + 18, head - 60, x + 20, head);
            }
            if (s % 2 == 0 && s + 1 < staves) Fill(150, top, 154, top + 303);
        }
    }
};

// The layout analyzer and the grouping of its staves (pages per second); the time per doubling of
// the staves stays within 2.3.
void BM_LayoutAndGrouping(benchmark::State& state) {
    const int staves = int(state.range(0));
    TStavesPage page(staves);
    CPageRecognizer recognizer;
    recognizer.SetPage(page.header);
    recognizer.BuildPageLists(page.bits.data());
    double seconds = 1e30;
    int found = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        found = recognizer.StaveFinder().FindStavesByLayout() ? recognizer.StaveTable()->staveCount : 0;
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    qvbench::Record(state, "layout analyzer and grouping (per stave)", staves, seconds, staves);
    qvbench::RecordFigure("layout analyzer and grouping, pages per second, " + std::to_string(staves) + " staves",
                          1 / seconds, "pages/s");
    state.counters["staves"] = found;
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("layout analyzer and grouping (per stave)", 2.3);
    qvbench::BoundDoublingRatio("row and column run lists (per bitmap byte)", 2.3);
    qvbench::BoundDoublingRatio("staff finding of a page (per bitmap byte)", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_BuildRunLists)->Arg(150)->Arg(300)->Arg(600)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindStaves)->Arg(150)->Arg(300)->Arg(600)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutAndGrouping)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
