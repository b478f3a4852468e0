// The long-symbol search of 300 dpi pages of 1, 2, 4 and 8 piano systems: every stave with square
// tuplet brackets broken by their number above it and below it, and a volta ending over each
// system; the same pages speckled with scanner dirt, specks and scratches longer than a head, each a
// seed of its own; time and instructions per page, each growing at most 2.3 times per doubling. The
// numbers are read by the page's own reader (with the installed glyph models when they are there).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bench/BenchPage.h"
#include "bench/BenchSummary.h"
#include "bench/InstructionCounter.h"
#include "edit/PropertiesOwner.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/staves/StaveTable.h"

namespace longsymbolbench {

using TClock = qvbench::TThreadClock;

constexpr const char* kTime = "long-symbol search (per page)";
constexpr const char* kInstructions = "long-symbol search, instructions (per page)";
constexpr const char* kSpeckledTime = "long-symbol search of a speckled page (per page)";
constexpr const char* kSpeckledInstructions = "long-symbol search of a speckled page, instructions (per page)";

using qvbench::CInstructionCounter;

// `systems` piano systems down the page (staves 20 pixels a space, 220 pixels apart, systems 480):
// over and under every stave tuplet brackets of two halves with hooks of 16 pixels and a block
// between them where the number stands, and over each system's upper stave a first ending.
struct TLongPage : qvbench::TBenchPage {
    TStaveTable table{};
    explicit TLongPage(int systems) : TBenchPage(2480, 300 + 480 * systems) {
        table.staveCount = 2 * systems;
        for (int s = 0; s < 2 * systems; ++s) {
            const int top = 200 + 480 * (s / 2) + 220 * (s % 2);
            for (int line = 0; line < 5; ++line) Fill(150, top + 20 * line, 2330, top + 20 * line + 3);
            for (int x = 300; x + 220 < 2300; x += 300) {
                // Above: hooks down to the notes; below: hooks up.
                for (const auto& [y, hook] : {std::pair{top - 45, 16}, std::pair{top + 130, -16}}) {
                    Fill(x, y, x + 90, y + 3);
                    Fill(x + 130, y, x + 220, y + 3);
                    Fill(x, hook > 0 ? y : y + hook, x + 3, hook > 0 ? y + hook : y + 3);
                    Fill(x + 217, hook > 0 ? y : y + hook, x + 220, hook > 0 ? y + hook : y + 3);
                    Fill(x + 100, y - 12, x + 118, y + 14);
                }
            }
            if (s % 2 == 0) {
                Fill(400, top - 80, 1000, top - 77);
                Fill(400, top - 80, 403, top - 40);
            }
            qvbench::SetBenchStave(table.records[s], 150, 2329, top);
        }
    }
};

// The long page with scanner dirt between the staves of each system and below it: a speck of two
// by two pixels every 9 columns and 11 rows, and in every third of those rows a scratch of 32 by 2
// pixels every 120 columns.
struct TSpeckledLongPage : TLongPage {
    explicit TSpeckledLongPage(int systems) : TLongPage(systems) {
        for (int s = 0; s < systems; ++s)
            for (const int top : {200 + 480 * s + 100, 200 + 480 * s + 320}) {
                for (int y = top + 40, row = 0; y < top + 110; y += 11, ++row) {
                    for (int x = 200; x < 2300; x += 9) Fill(x, y, x + 2, y + 2);
                    if (row % 3 == 0)
                        for (int x = 230 + 40 * row; x + 32 < 2300; x += 120) Fill(x, y + 4, x + 32, y + 6);
                }
            }
    }
};

template <typename TPage>
void SearchPage(benchmark::State& state, const char* timeName, const char* instructionName) {
    const int systems = int(state.range(0));
    TPage page(systems);
    CPageRecognizer recognizer;
    recognizer.SetPage(page.header);
    recognizer.BuildPageLists(page.bits.data());
    IPropertiesOwner settings;
    settings.CreateInternalSettings(false);
    settings.AddBool(CLongSymbols::kOptionTuplets, false, true);
    const uint16_t size[2] = {uint16_t(page.header.biWidth), uint16_t(page.header.biHeight)};
    CInstructionCounter counter;
    double seconds = 1e30;
    uint64_t instructions = UINT64_MAX;
    size_t tuplets = 0, endings = 0;
    for (auto _ : state) {
        CLocContext& context = recognizer.LocContext();
        context.BindPage(&page.table, page.bits.data(), &recognizer.Geometry(), &settings);
        for (int s = 0; s < page.table.staveCount; ++s) context.SetStaveParams(s, page.table.records[s], size, 22, 24);
        CLongSymbols& symbols = context.LongSymbols();
        symbols.RemoveAll();
        if (counter.Available()) counter.Start();
        const auto start = TClock::now();
        symbols.Find();
        const double elapsed = qvbench::Since(start);
        if (counter.Available()) instructions = std::min(instructions, counter.Stop());
        tuplets = symbols.Tuplets().size();
        endings = symbols.Endings().size();
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    state.counters["tuplets"] = double(tuplets);
    state.counters["endings"] = double(endings);
    qvbench::Record(state, timeName, systems, seconds, 1);
    // The instruction count stands in the place of the time: its ratio per doubling is what is bound.
    if (counter.Available()) qvbench::RecordRun(instructionName, systems, double(instructions) * 1e-9, 1);
}

void BM_LongSymbols(benchmark::State& state) { SearchPage<TLongPage>(state, kTime, kInstructions); }

void BM_LongSymbolsSpeckled(benchmark::State& state) {
    SearchPage<TSpeckledLongPage>(state, kSpeckledTime, kSpeckledInstructions);
}

const bool bounds = [] {
    for (const char* name : {kTime, kInstructions, kSpeckledTime, kSpeckledInstructions})
        qvbench::BoundDoublingRatio(name, 2.3);
    return true;
}();

}  // namespace longsymbolbench

BENCHMARK(longsymbolbench::BM_LongSymbols)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(longsymbolbench::BM_LongSymbolsSpeckled)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
