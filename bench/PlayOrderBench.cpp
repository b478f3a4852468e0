// The play order of a part: unfolding it (time per entry) and finding the entry that plays at a
// tick (time per query), over lists of 1,000, 4,000 and 16,000 entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchSummary.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/Part.h"
#include "score/containers/PlayOrder.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr int32_t kColumnTicks = 1920;

class CBenchMidiColumn : public CMidiSyncObject, public IMidiColumnLength {
public:
    int32_t GetLength() const override { return kColumnTicks; }
};

// One part whose columns are repeated in pairs (left repeat before every even column, right repeat
// after every odd one), with a Segno on the second barline and a D.S. al Fine with its Fine at the
// end, so that the walk takes repeats and a jump: about twice as many entries as columns.
struct TPlayOrderScore {
    qvtest::CTestDocument doc;
    CPart* part = nullptr;
    std::vector<std::unique_ptr<CBenchMidiColumn>> midi;

    explicit TPlayOrderScore(int entries) {
        const int columns = std::max(4, entries / 2);
        doc.SetScore(std::make_unique<CScore>());
        auto owned = std::make_unique<CPart>(doc.GetIdCounter().Next());
        owned->InitEmpty(doc.GetScore());
        part = owned.get();
        doc.GetScore()->AppendPart(std::move(owned));
        CSystemManager* manager = part->GetSystemManager();
        manager->InsertStaffAt(0, 0, 0);
        for (int c = 0; c < columns; ++c) manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1);
        for (int c = 0; c < columns; ++c) {
            CSystem* column = manager->GetSystem(c);
            if (c % 2 == 0 && c > 0) column->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, 4);
            if (c % 2 == 1) column->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, 5);
            midi.push_back(std::make_unique<CBenchMidiColumn>());
            column->Link(midi.back().get());
        }
        Mark(manager->GetSystem(0)->GetBarline(false), CPlayOrder::kSegno);
        Mark(manager->GetSystem(1)->GetBarline(false), CPlayOrder::kFine);
        Mark(manager->GetLastSystem()->GetBarline(false), CPlayOrder::kDalSegnoAlFine);
    }
    void Mark(CBarlineChunk* barline, int32_t kind) {
        barline->AddJump(std::make_unique<CJumpChunk>(static_cast<uint32_t>(doc.GetIdCounter().Next()), kind));
    }
};

void BM_PlayOrderBuild(benchmark::State& state) {
    TPlayOrderScore score(static_cast<int>(state.range(0)));
    CPlayOrderList list;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        score.part->BuildPlayOrder(list);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    const double entries = list.GetCount();
    qvbench::Record(state, "play order build", entries, seconds, entries);
}

void BM_PlayOrderEntryAtTime(benchmark::State& state) {
    TPlayOrderScore score(static_cast<int>(state.range(0)));
    CPlayOrderList list;
    score.part->BuildPlayOrder(list);
    const int64_t total = list.GetTotalLength();
    constexpr int kQueries = 64;
    double perQuery = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (int q = 0; q < kQueries; ++q) found += list.GetEntryAtTime(total * q / kQueries);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        const double each = elapsed / kQueries;
        perQuery = perQuery == 0 ? each : std::min(perQuery, each);
    }
    benchmark::DoNotOptimize(found);
    qvbench::Record(state, "play order entry at time (per query)", list.GetCount(), perQuery, 1);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("play order build", 2.3);
    qvbench::BoundPerItemSpread("play order build", 1.5);
    qvbench::BoundDoublingRatio("play order entry at time (per query)", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_PlayOrderBuild)->Arg(1000)->Arg(4000)->Arg(16000)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayOrderEntryAtTime)->Arg(1000)->Arg(4000)->Arg(16000)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMicrosecond);
