// The symbol stage of a 300 dpi page (its recognizers stood in) and the erasing pass of the
// localizer context, on pages of 4 to 32 staves: time per page; the time per doubling of the staves
// stays within 2.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPage.h"
#include "bench/BenchSummary.h"
#include "edit/ObjectIdCounter.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/locate/LocContext.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Score.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

// A page of `staves` five-line staves in systems of two, with note heads and stems, and its stave
// table.
struct TStagePage : qvbench::TBenchPage {
    TStaveTable table{};
    explicit TStagePage(int staves) : TBenchPage(2480, 200 + 220 * staves) {
        table.staveCount = staves;
        for (int s = 0; s < staves; ++s) {
            const int top = 150 + 220 * s;
            for (int line = 0; line < 5; ++line) Fill(150, top + 20 * line, 2330, top + 20 * line + 3);
            for (int x = 250; x < 2250; x += 60) {
                const int head = top + (x * 7) % 80;
                Fill(x, head, x + 20, head + 15);
                Fill(x + 18, head - 60, x + 20, head);
            }
            TStaveRecord& stave = table.records[s];
            stave.systemFlags = s % 2 == 0 && s + 1 < staves ? kStaveJoinedBelow : 0;
            qvbench::SetBenchStave(stave, 150, 2329, top);
        }
    }
};

// A recognizer with a page score and builder over the page.
struct TStageRun {
    TStagePage page;
    CObjectIdCounter counter;
    CScore score;
    std::unique_ptr<CScoreBuilder> builder;
    CPageRecognizer recognizer;
    TRecogPage record;
    explicit TStageRun(int staves) : page(staves) {
        score.AttachDocument(nullptr, &counter);
        builder = std::make_unique<CScoreBuilder>(&score, &counter);
        builder->BeginPart();
        CPageFormat format;
        format.SetSizeFromPixels(page.header.biWidth, page.header.biHeight, 300);
        builder->BeginPage(nullptr, 1, format, 300);
        builder->CreateSystems(page.table);
        recognizer.SetPage(page.header);
        recognizer.BuildPageLists(page.bits.data());
        recognizer.SetBuilder(builder.get());
        record.image = &page.header;
        record.bits = page.bits.data();
    }
};

void BM_SymbolStage(benchmark::State& state) {
    const int staves = int(state.range(0));
    TStageRun run(staves);
    double seconds = 1e30;
    for (auto _ : state) {
        const auto start = TClock::now();
        benchmark::DoNotOptimize(run.recognizer.RecognizeSymbols(run.page.table, run.record, nullptr));
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    qvbench::Record(state, "symbol stage, recognizers stood in (per page)", staves, seconds, 1);
}

// Every stave erased whole, its lines drawn back and the runs rebuilt, then the page restored.
void BM_MaskPass(benchmark::State& state) {
    const int staves = int(state.range(0));
    TStageRun run(staves);
    const std::vector<uint8_t> original = run.page.bits;
    CLocContext& context = run.recognizer.LocContext();
    double seconds = 1e30;
    for (auto _ : state) {
        context.BindPage(&run.page.table, run.page.bits.data(), &run.recognizer.Geometry(), nullptr);
        for (int s = 0; s < staves; ++s) {
            const int32_t area[4] = {150, 90 + 220 * s, 2330, 270 + 220 * s};
            context.Trash().AddRect(s, area);
        }
        const auto start = TClock::now();
        context.MarkRecognized();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
        context.Clear();
        run.page.bits = original;
    }
    qvbench::Record(state, "erasing located symbols (per page)", staves, seconds, 1);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("symbol stage, recognizers stood in (per page)", 2.3);
    qvbench::BoundDoublingRatio("erasing located symbols (per page)", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_SymbolStage)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskPass)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
