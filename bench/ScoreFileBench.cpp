// The whole score file: a large score (20 parts of two staves, four notes in every measure) saved
// and loaded at 1, 4 and 16 times 500 columns, in MB/s and columns/s, with the growth per size
// step so that a load that is not linear in the file size shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr int kParts = 20;
constexpr int kStavesPerPart = 2;
constexpr int kBaseColumns = 500;
constexpr uint32_t kQuarter = 1u << 7;
constexpr int32_t kPitchBase = 0x88000;

using qvbench::Since;

// The score of the benchmark with the given columns per part.
std::unique_ptr<qvtest::CTestDocument> BuildScore(int columns) {
    auto doc = std::make_unique<qvtest::CTestDocument>();
    doc->SetScore(std::make_unique<CScore>());
    for (int p = 0; p < kParts; ++p) {
        qvtest::AppendGridPart(*doc, kStavesPerPart, columns,
                               [](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
                                   for (int n = 0; n < 4; ++n) {
                                       measure.CreateStemAt(&direct, kPitchBase + (c + n + s) % 9, 0.25 * n,
                                                            kQuarter, 0);
                                   }
                               });
        doc->GetScore()->GetPart(p)->SetName("Part " + std::to_string(p + 1));
    }
    return doc;
}

// One built score per size, kept for the save and the load of that size.
struct TBuilt {
    std::unique_ptr<qvtest::CTestDocument> doc;
    std::vector<uint8_t> file;
};

TBuilt& Built(int columns) {
    static std::map<int, TBuilt> built;
    TBuilt& entry = built[columns];
    if (!entry.doc) {
        entry.doc = BuildScore(columns);
        CEnfWriter writer;
        entry.doc->GetScore()->Save(writer, false);
        entry.file = writer.GetBuffer();
    }
    return entry;
}

void SetRates(benchmark::State& state, double seconds, size_t bytes, int columns) {
    const double totalColumns = double(kParts) * columns;
    state.counters["MB_per_s"] = double(bytes) / 1e6 / seconds;
    state.counters["columns_per_s"] = totalColumns / seconds;
    state.counters["file_MB"] = double(bytes) / 1e6;
}

void BM_SaveScoreFile(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    TBuilt& built = Built(columns);
    double seconds = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        CEnfWriter writer;
        built.doc->GetScore()->Save(writer, false);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        bytes = writer.GetSize();
        if (writer.HasFailed()) state.SkipWithError("the score did not save");
    }
    SetRates(state, seconds, bytes, columns);
    qvbench::Record(state, "save score file", columns, seconds, double(bytes));
}

void BM_LoadScoreFile(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& file = Built(columns).file;
    double seconds = 0;
    for (auto _ : state) {
        qvtest::CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        CEnfReader reader;
        reader.InitFromBytes(file);
        const auto start = TClock::now();
        const bool loaded = doc.GetScore()->LoadFromStream(reader);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        state.PauseTiming();
        if (!loaded || doc.GetScore()->GetPartCount() != kParts) state.SkipWithError("the score did not load");
        doc.SetScore(nullptr);
        state.ResumeTiming();
    }
    SetRates(state, seconds, file.size(), columns);
    qvbench::Record(state, "load score file", columns, seconds, double(file.size()));
}

void FileSizes(benchmark::internal::Benchmark* b) {
    for (int factor : {1, 4, 16}) b->Arg(kBaseColumns * factor);
}

BENCHMARK(BM_SaveScoreFile)->Apply(FileSizes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScoreFile)->Apply(FileSizes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

struct TBounds {
    TBounds() {
        // Sizes grow fourfold: a linear load keeps the time per byte of 16x within 1.5 times that
        // of 1x.
        qvbench::BoundPerItemSpread("load score file", 1.5);
    }
} g_bounds;

}  // namespace
