// Laying a part out on pages: breaking its columns into lines and pages and building the staff
// entries (time per column), over parts of 500, 2,000 and 8,000 columns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench/BenchSummary.h"
#include "layout/PageLayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

// A part of three staves (the middle one hidden every third column) whose columns vary in width,
// with a page break every 40 columns and glued pairs every 7: about five columns a line.
struct TLayoutScore {
    qvtest::CTestDocument doc;
    CPageLayoutServices services;
    CPart* part = nullptr;

    explicit TLayoutScore(int columns) {
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachLayout(&services);
        auto owned = std::make_unique<CPart>(doc.GetIdCounter().Next());
        owned->InitEmpty(doc.GetScore());
        part = owned.get();
        doc.GetScore()->AppendPart(std::move(owned));
        CSystemManager* manager = part->GetSystemManager();
        for (int s = 0; s < 3; ++s) manager->InsertStaffAt(0, 0, s);
        for (int c = 0; c < columns; ++c) manager->InsertSystemRaw(c, 9000 + (c % 5) * 1500, 1);
        for (int c = 0; c < columns; ++c) {
            CSystem* column = manager->GetSystem(c);
            if (c % 3 == 0) column->GetMeasure(1)->SetVisible(false);
            if (c % 40 == 39) column->GetBarline(true)->SetParam(CBarlineChunk::kParamPageLayout, 1);
            if (c % 7 == 6) column->GetBarline(true)->SetParam(CBarlineChunk::kParamPageLayout, 2);
        }
    }
    ~TLayoutScore() { doc.GetScore()->AttachLayout(nullptr); }
};

void BM_PartRelayout(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    TLayoutScore score(columns);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        score.part->UpdateLayout();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    benchmark::DoNotOptimize(score.part->GetPageCount());
    qvbench::Record(state, "part relayout (per column)", columns, seconds, columns);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("part relayout (per column)", 2.3);
    qvbench::BoundPerItemSpread("part relayout (per column)", 1.5);
    return true;
}();

}  // namespace

BENCHMARK(BM_PartRelayout)->Arg(500)->Arg(2000)->Arg(8000)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMicrosecond);
