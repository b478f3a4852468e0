// The free-symbol scan (strips, blobs and the rest recognizer) of 300 dpi pages of 1, 2, 4 and 8
// piano systems, clean and speckled between the staves: time and instructions per page; each grows
// at most 2.3 times per doubling (bench/callgrind.sh checks the instructions under callgrind).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bench/BenchPage.h"
#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "bench/InstructionCounter.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/symbols/FreeSymbolScanner.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr const char* kTime = "free-symbol scan (per page)";
constexpr const char* kInstructions = "free-symbol scan, instructions (per page)";
constexpr const char* kSpeckledTime = "free-symbol scan of a speckled page (per page)";
constexpr const char* kSpeckledInstructions = "free-symbol scan of a speckled page, instructions (per page)";

using qvbench::CInstructionCounter;

// `systems` piano systems (two staves a system) down the page, each stave with whole and half
// rests, quarter-rest zigzags and small marks between the staves, and its stave table.
struct TRestPage : qvbench::TBenchPage {
    TStaveTable table{};
    explicit TRestPage(int systems) : TBenchPage(2480, 300 + 480 * systems) {
        table.staveCount = 2 * systems;
        for (int s = 0; s < 2 * systems; ++s) {
            const int top = 200 + 480 * (s / 2) + 220 * (s % 2);
            for (int line = 0; line < 5; ++line) Fill(150, top + 20 * line, 2330, top + 20 * line + 3);
            for (int x = 250, k = 0; x < 2250; x += 90, ++k) {
                switch (k % 3) {
                    case 0: Fill(x, top + 20, x + 30, top + 31); break;  // hangs from the second line
                    case 1: Fill(x, top + 29, x + 30, top + 40); break;  // sits on the middle line
                    default:
                        for (int y = 0; y < 60; ++y) Fill(x + (y / 10 % 2 == 0 ? y % 10 : 10 - y % 10), top + 10 + y, x + 12, top + 11 + y);
                }
                Fill(x + 40, top + 130, x + 52, top + 142);  // a mark below the stave
            }
            TStaveRecord& stave = table.records[s];
            qvbench::SetBenchStave(stave, 150, 2329, top);
        }
    }
};

// The rest page with scanner dirt: a speck of two by two pixels every 9 columns and 11 rows of the
// space between the staves, each its own blob.
struct TSpeckledPage : TRestPage {
    explicit TSpeckledPage(int systems) : TRestPage(systems) {
        for (int s = 0; s < systems; ++s) {
            const int top = 200 + 480 * s + 80 + 70;  // below the upper stave's marks
            for (int y = top; y < top + 60; y += 11)
                for (int x = 200; x < 2300; x += 9) Fill(x, y, x + 2, y + 2);
        }
    }
};

template <typename TPage>
void ScanPage(benchmark::State& state, const char* timeName, const char* instructionName,
              const char* markName) {
    const int systems = int(state.range(0));
    qvbench::CCallgrindMark mark(markName, systems);
    TPage page(systems);
    CPageRecognizer recognizer;
    recognizer.SetPage(page.header);
    recognizer.BuildPageLists(page.bits.data());
    CInstructionCounter counter;
    double seconds = 1e30;
    uint64_t instructions = UINT64_MAX;
    int32_t rests = 0;
    for (auto _ : state) {
        CFreeSymbolScanner scanner(&recognizer.RleImage(), &page.table, nullptr);
        scanner.SetFlags(CFreeSymbolScanner::kSecondScan);
        if (counter.Available()) counter.Start();
        mark.Start();
        const auto start = TClock::now();
        const TFreeSymbolScan scan = scanner.Run(nullptr);
        const double elapsed = qvbench::Since(start);
        mark.Dump();
        if (counter.Available()) instructions = std::min(instructions, counter.Stop());
        benchmark::DoNotOptimize(scan);
        rests = scan.rests;
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    state.counters["rests"] = rests;
    qvbench::Record(state, timeName, systems, seconds, 1);
    // The instruction count stands in the place of the time: its ratio per doubling is what is bound.
    if (counter.Available()) qvbench::RecordRun(instructionName, systems, double(instructions) * 1e-9, 1);
}

void BM_FreeSymbolScan(benchmark::State& state) {
    ScanPage<TRestPage>(state, kTime, kInstructions, "free-symbol scan");
}
void BM_FreeSymbolScanSpeckled(benchmark::State& state) {
    ScanPage<TSpeckledPage>(state, kSpeckledTime, kSpeckledInstructions, "free-symbol scan speckled");
}

const bool bounds = [] {
    for (const char* name : {kTime, kInstructions, kSpeckledTime, kSpeckledInstructions})
        qvbench::BoundDoublingRatio(name, 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_FreeSymbolScan)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeSymbolScanSpeckled)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
