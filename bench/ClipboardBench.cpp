// The score clipboard: a copy of many measures pasted as new bars into a score, and its undo.
// The cost grows with the measures pasted, not faster.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchSummary.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/clipboard/ScoreClipboard.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;
using qvbench::Since;

constexpr uint32_t kQuarter = 1u << 7;
constexpr int32_t kPitchBase = 0x88000;
constexpr int kStaves = 2;

// Four notes and rests per measure.
void FillMeasure(CUndoTransaction& direct, CMeasure& measure, int seed) {
    const int32_t pitch = kPitchBase + seed % 7;
    measure.CreateStemAt(&direct, pitch, 0.0, kQuarter, 0);
    measure.CreateStemAt(&direct, pitch + 2, 0.25, kQuarter, 0);
    measure.CreateRestAt(&direct, 0.5, kQuarter, 0);
    measure.CreateStemAt(&direct, pitch + 4, 0.75, kQuarter, 0);
}

// Copies every measure of a score of the given measures; pastes them as new bars in the middle of
// a score of 40 measures and undoes the paste.
void BM_PasteMeasures(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    qvtest::CTestDocument source;
    CSystemManager* from = qvtest::MakeGridScore(source, kStaves, measures, [](CUndoTransaction& direct, CMeasure& m, int c, int s) {
        FillMeasure(direct, m, c + s);
    });
    for (int c = 0; c < measures; ++c) {
        for (int s = 0; s < kStaves; ++s) from->GetSystem(c)->GetMeasure(s)->SetFlagA();
    }
    CScoreClipboard clipboard;
    if (CScoreClipboard::CountSelectedParts(*source.GetScore()) != 1 ||
        !clipboard.CopySelection(*from->GetPart(), true, true)) {
        state.SkipWithError("nothing copied");
        return;
    }
    clipboard.SetShowOptionsDialog(false);
    clipboard.GetContext().insertNewBars = true;

    qvtest::CTestDocument target;
    CSystemManager* into = qvtest::MakeGridScore(target, kStaves, 40, [](CUndoTransaction& direct, CMeasure& m, int c, int s) {
        FillMeasure(direct, m, c * s);
    });
    double paste = 0, undo = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto start = TClock::now();
        clipboard.PasteAtBarline(*into, 20, target.GetTransaction(), false, nullptr);
        const double pasted = Since(start);
        start = TClock::now();
        target.GetHistory().Undo();
        const double undone = Since(start);
        state.SetIterationTime(pasted + undone);
        paste += pasted;
        undo += undone;
        ++rounds;
    }
    target.GetHistory().Clear();
    const double n = double(rounds);
    state.counters["paste_ms"] = paste / n * 1e3;
    state.counters["undo_ms"] = undo / n * 1e3;
    qvbench::RecordRun("paste measures", double(measures), paste / n, double(measures));
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("paste measures", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_PasteMeasures)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
