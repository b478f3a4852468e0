// The score model at scale: building, loading, memory after a load, one large undo step and one
// small edit, each over several sizes so that the growth per doubling shows.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/containers/TransposeJob.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr uint32_t kQuarter = 1u << 7;
constexpr int32_t kPitchBase = 0x88000;

// A document holding one part of the given staves and columns, every measure in 4/4 holding a
// single note, a chord of two, a rest and a chord of three: four notes and rests and six heads.
struct TBenchScore {
    qvtest::CTestDocument doc;
    int64_t elements = 0;
    int64_t heads = 0;

    TBenchScore(int staves, int columns) {
        qvtest::MakeGridScore(doc, staves, columns, [this](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
            Fill(direct, measure, c + s);
        });
    }

    void Fill(CUndoTransaction& direct, CMeasure& measure, int seed) {
        const int32_t pitch = kPitchBase + seed % 7;
        measure.CreateStemAt(&direct, pitch, 0.0, kQuarter, 0);
        for (int i = 0; i < 2; ++i) measure.CreateStemAt(&direct, pitch + 2 * i, 0.25, kQuarter, 0);
        measure.CreateRestAt(&direct, 0.5, kQuarter, 0);
        for (int i = 0; i < 3; ++i) measure.CreateStemAt(&direct, pitch + 2 * i, 0.75, kQuarter, 0);
        elements += 4;
        heads += 6;
    }

    CSystemManager* Manager() const { return doc.GetScore()->GetPart(0)->GetSystemManager(); }

    // Every head of the score in column, staff and event order.
    std::vector<CNoteChunk*> Heads() const {
        std::vector<CNoteChunk*> heads;
        CSystemManager* manager = Manager();
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            for (CMeasure* measure : manager->GetSystem(c)->GetMeasures()) {
                std::vector<CVerticalEventChunk*> events;
                measure->CollectVerticalEvents(events);
                for (CVerticalEventChunk* event : events) {
                    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
                        CDurationChunk* slot = event->GetVoiceSlot(v);
                        if (slot == nullptr) continue;
                        for (CNoteChunk* head = slot->GetFirstNote(); head; head = slot->GetNextNote(head))
                            heads.push_back(head);
                    }
                }
            }
        }
        return heads;
    }
};

// The whole score file without its header: what ReadObjects reads.
std::vector<uint8_t> WriteScore(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    const std::vector<uint8_t> file = writer.GetBuffer();
    return std::vector<uint8_t>(file.begin() + 6, file.end());
}

// Sizes: one staff of 250 to 4,000 measures, twenty staves of 125 to 1,000.
void SingleStaffSizes(benchmark::internal::Benchmark* b) {
    for (int measures : {250, 500, 1000, 2000, 4000}) b->Args({1, measures});
}
void TwentyStaffSizes(benchmark::internal::Benchmark* b) {
    for (int measures : {125, 250, 500, 1000}) b->Args({20, measures});
}

std::string SeriesName(const char* what, int64_t staves) {
    return std::string(what) + (staves == 1 ? " 1 staff" : " 20 staves");
}

void BM_Build(benchmark::State& state) {
    const int staves = static_cast<int>(state.range(0));
    const int measures = static_cast<int>(state.range(1));
    double seconds = 0;
    int64_t elements = 0;
    // A first build untimed: the heap has grown to the size before the timed ones.
    std::make_unique<TBenchScore>(staves, measures).reset();
    for (auto _ : state) {
        const auto start = TClock::now();
        auto score = std::make_unique<TBenchScore>(staves, measures);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        elements = score->elements;
        state.PauseTiming();
        score.reset();
        state.ResumeTiming();
    }
    qvbench::Record(state, SeriesName("build", staves), measures, seconds, double(elements));
}

void BM_Load(benchmark::State& state) {
    const int staves = static_cast<int>(state.range(0));
    const int measures = static_cast<int>(state.range(1));
    std::vector<uint8_t> bytes;
    int64_t elements = 0;
    {
        TBenchScore built(staves, measures);
        bytes = WriteScore(*built.doc.GetScore());
        elements = built.elements;
    }
    double seconds = 0;
    double bytesPerElement = 0;
    // A first load untimed, as for the build: the heap has grown to the size before the timed ones,
    // so that a single timed load (the largest sizes) is not the one that faults its pages in.
    {
        qvtest::CTestDocument doc;
        CEnfReader reader;
        reader.InitFromBytes(bytes);
        CScore score;
        score.AttachDocument(&doc, &doc.GetIdCounter());
        score.ReadObjects(reader);
    }
    for (auto _ : state) {
        qvtest::CTestDocument doc;
        const size_t before = qvbench::HeapInUse();
        auto reader = std::make_unique<CEnfReader>();
        reader->InitFromBytes(bytes);
        auto score = std::make_unique<CScore>();
        score->AttachDocument(&doc, &doc.GetIdCounter());
        const auto start = TClock::now();
        const bool loaded = score->ReadObjects(*reader);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        if (!loaded) {
            state.SkipWithError("the score did not load");
            break;
        }
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        state.PauseTiming();
        reader.reset();
        bytesPerElement = double(qvbench::HeapInUse() - before) / double(elements);
        score.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_item"] = bytesPerElement;
    qvbench::Record(state, SeriesName("load", staves), measures, seconds, double(elements));
    const std::string figure = "memory after load (bytes per note), " + std::to_string(staves) + " x " +
                               std::to_string(measures);
    qvbench::RecordFigure(figure, bytesPerElement, "bytes");
    qvbench::BoundFigureAtMost(figure, 1024);
}

// The score of twenty staves of 500 measures, built once for the undo benchmarks.
TBenchScore& LargeScore() {
    static TBenchScore score(20, 500);
    return score;
}

// One undo step that transposes the first n heads of the large score (all for 0), then its undo.
void BM_TransposeStep(benchmark::State& state) {
    TBenchScore& score = LargeScore();
    const std::vector<CNoteChunk*> all = score.Heads();
    const size_t n = state.range(0) == 0 ? all.size() : std::min<size_t>(all.size(), size_t(state.range(0)));
    double stepSeconds = 0;
    double undoSeconds = 0;
    for (auto _ : state) {
        CUndoTransaction& transaction = score.doc.GetTransaction();
        const auto start = TClock::now();
        transaction.Begin(0);
        for (size_t i = 0; i < n; ++i) all[i]->SetPitchUndoable(&transaction, all[i]->GetPitch() + 1, true);
        transaction.Commit();
        const double step = Since(start);
        const auto undoStart = TClock::now();
        score.doc.GetHistory().Undo();
        const double undo = Since(undoStart);
        state.SetIterationTime(step);
        stepSeconds = stepSeconds == 0 ? step : std::min(stepSeconds, step);
        undoSeconds = undoSeconds == 0 ? undo : std::min(undoSeconds, undo);
        state.PauseTiming();
        score.doc.GetHistory().Clear();
        state.ResumeTiming();
    }
    state.counters["undo_ms"] = undoSeconds * 1e3;
    qvbench::Record(state, "transpose step", double(n), stepSeconds, double(n));
    qvbench::RecordRun("transpose undo", double(n), undoSeconds, double(n));
}

// Scores of 2,500 and 160,000 notes and rests for the small edit.
TBenchScore& EditScore(int64_t elements) {
    static TBenchScore small(5, 125);
    static TBenchScore large(20, 2000);
    return elements <= small.elements ? small : large;
}

// The transposition job from C to D major, up, over the first columns of every staff of the
// 160,000-note score as one undo step (the whole score for 2000 columns), then its undo.
void BM_TransposeJob(benchmark::State& state) {
    TBenchScore& score = EditScore(160000);
    CSystemManager* manager = score.Manager();
    const int32_t columns = std::min<int32_t>(int32_t(state.range(0)), manager->GetSystemCount());
    std::vector<CMeasure*> measures;
    for (int32_t staff = 0; staff < manager->GetStaffCount(); ++staff) {
        for (int32_t column = 0; column < columns; ++column)
            measures.push_back(manager->GetSystem(column)->GetMeasure(staff));
    }
    const double items = double(measures.size()) * 4;
    CUndoTransaction& transaction = score.doc.GetTransaction();
    double seconds = 0;
    qvbench::CCallgrindMark mark("transpose job", static_cast<long long>(items));
    for (auto _ : state) {
        TTransposeJob job;
        job.measures = measures;
        job.chosenKey = 2;
        job.transaction = &transaction;
        job.Arm(2, 1, false);
        const auto start = TClock::now();
        mark.Start();
        transaction.Begin(kStepTranspose);
        RunTransposeJob(job, nullptr);
        transaction.Commit();
        mark.Dump();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        state.PauseTiming();
        score.doc.GetHistory().Undo();
        score.doc.GetHistory().Clear();
        state.ResumeTiming();
    }
    qvbench::Record(state, "transpose job", items, seconds, items);
}

// One head added to a chord in the middle of the score, its undo and its redo.
void BM_SmallEdit(benchmark::State& state) {
    TBenchScore& score = EditScore(state.range(0));
    CSystemManager* manager = score.Manager();
    CMeasure* measure = manager->GetSystem(manager->GetSystemCount() / 2)->GetMeasure(manager->GetStaffCount() / 2);
    CUndoTransaction& transaction = score.doc.GetTransaction();
    CUndoHistory& history = score.doc.GetHistory();
    double edit = 0, undo = 0, redo = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto start = TClock::now();
        transaction.Begin(0);
        measure->CreateStemAt(&transaction, kPitchBase + 9, 0.75, kQuarter, 0);
        transaction.Commit();
        const double editSeconds = Since(start);
        start = TClock::now();
        history.Undo();
        const double undoSeconds = Since(start);
        start = TClock::now();
        history.Redo();
        const double redoSeconds = Since(start);
        history.Undo();
        state.SetIterationTime(editSeconds + undoSeconds + redoSeconds);
        edit += editSeconds;
        undo += undoSeconds;
        redo += redoSeconds;
        ++rounds;
    }
    history.Clear();
    const double size = double(score.elements);
    state.counters["edit_us"] = edit / double(rounds) * 1e6;
    state.counters["undo_us"] = undo / double(rounds) * 1e6;
    state.counters["redo_us"] = redo / double(rounds) * 1e6;
    qvbench::RecordRun("small edit", size, edit / double(rounds), 0);
    qvbench::RecordRun("small edit undo", size, undo / double(rounds), 0);
    qvbench::RecordRun("small edit redo", size, redo / double(rounds), 0);
}

const bool bounds = [] {
    for (const char* series : {"build 1 staff", "build 20 staves", "transpose step", "transpose undo",
                               "transpose job"})
        qvbench::BoundDoublingRatio(series, 2.3);
    for (const char* series : {"load 1 staff", "load 20 staves"}) qvbench::BoundPerItemSpread(series, 1.5);
    for (const char* series : {"small edit", "small edit undo", "small edit redo"})
        qvbench::BoundTimeSpread(series, 1.5);
    return true;
}();

}  // namespace

BENCHMARK(BM_Build)->Apply(SingleStaffSizes)->Apply(TwentyStaffSizes)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Apply(SingleStaffSizes)->Apply(TwentyStaffSizes)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransposeStep)
    ->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(32000)->Arg(0)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransposeJob)
    ->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallEdit)->Arg(2500)->Arg(160000)->UseManualTime()->Unit(benchmark::kMicrosecond);
