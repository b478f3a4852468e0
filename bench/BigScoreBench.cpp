// What a user of a big score feels: one staff with frequent key and clef changes built and freed,
// and a small edit, its undo and its redo in a document that autosaves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "bench/AllocationCount.h"
#include "bench/BenchSummary.h"
#include "edit/Autosave.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/SymbolEdits.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr uint32_t kQuarter = 1u << 7;
constexpr int32_t kPitchBase = 0x88000;

// Four notes and rests per measure, six heads.
void FillMeasure(CUndoTransaction& direct, CMeasure& measure, int seed) {
    const int32_t pitch = kPitchBase + seed % 7;
    measure.CreateStemAt(&direct, pitch, 0.0, kQuarter, 0);
    for (int i = 0; i < 2; ++i) measure.CreateStemAt(&direct, pitch + 2 * i, 0.25, kQuarter, 0);
    measure.CreateRestAt(&direct, 0.5, kQuarter, 0);
    for (int i = 0; i < 3; ++i) measure.CreateStemAt(&direct, pitch + 2 * i, 0.75, kQuarter, 0);
}

// One staff whose key changes every 8 measures and whose clef changes every 8 measures (at the
// start of the measure between two key changes, and inside the measure after it).
struct TKeyedStaff {
    qvtest::CTestDocument doc;

    explicit TKeyedStaff(int measures) {
        qvtest::MakeGridScore(doc, 1, measures, [](CUndoTransaction& direct, CMeasure& measure, int c, int) {
            FillMeasure(direct, measure, c);
            if (c > 0 && c % 8 == 0) {
                measure.SetKeySignature(&direct, (c / 8) % 7 + 1,
                                        (c / 8) % 2 == 0 ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats,
                                        false);
            }
            if (c % 8 == 4) {
                const int32_t kind = (c / 8) % 2 == 0 ? CClefChunk::kBass : CClefChunk::kTreble;
                if (CClefChunk* clef = CClefChunk::InsertClef(&direct, &measure, 0,
                                                              static_cast<uint32_t>(direct.NextObjectId())))
                    clef->ChangeKind(&direct, kind);
            }
            if (c % 8 == 5) {
                const int32_t kind = (c / 8) % 2 == 0 ? CClefChunk::kTreble : CClefChunk::kBass;
                if (CClefChunk* clef = CClefChunk::InsertClef(&direct, &measure, 8000,
                                                              static_cast<uint32_t>(direct.NextObjectId())))
                    clef->ChangeKind(&direct, kind);
            }
        });
    }
};

// A score is closed long after it was built, when nothing of it is left in any cache: the lines of
// the process's heap and other writable anonymous memory (the object pool's regions among it) that
// are in memory are written back and dropped from every cache level. Reading other data does not
// do it: the last-level cache keeps lines that were used again over plain streams of reads many
// times its size, so a small staff would still be freed from it and a large one could not.
void FlushProcessData() {
#if defined(__x86_64__) || defined(__i386__)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::vector<unsigned char> resident;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        if (perms.compare(0, 2, "rw") != 0 || (!path.empty() && path != "[heap]")) continue;
        const size_t dash = range.find('-');
        const uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        resident.assign((end - start) / page, 0);
        // Only pages in memory: touching the others would bring them in.
        if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0) continue;
        for (size_t i = 0; i < resident.size(); ++i) {
            if ((resident[i] & 1) == 0) continue;
            const uintptr_t first = start + i * page;
            for (uintptr_t a = first; a < first + page; a += 64) __builtin_ia32_clflush(reinterpret_cast<const void*>(a));
        }
    }
    __builtin_ia32_mfence();
#else
    // Only near it: what was used again may stay in the last-level cache over this read.
    static std::vector<uint64_t> lines((size_t(64) << 20) / sizeof(uint64_t));
    uint64_t sum = 0;
    for (size_t i = 0; i < lines.size(); i += 8) sum += lines[i];
    benchmark::DoNotOptimize(sum);
#endif
}

void BM_KeyedStaff(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    double build = 0, free = 0, freeWarm = 0;
    // A first build untimed: the heap has grown to the size before the timed ones. It counts the
    // heap blocks and bytes the staff holds, which its teardown walks and gives back.
    qvbench::StartHeapTally();
    auto first = std::make_unique<TKeyedStaff>(measures);
    const qvbench::THeapTally held = qvbench::StopHeapTally();
    first.reset();
    int staves = 0;
    for (auto _ : state) {
        auto start = TClock::now();
        auto staff = std::make_unique<TKeyedStaff>(measures);
        const double built = Since(start);
        // Every other staff, from the second on, is freed straight after its build, with as much of
        // it near the core as the core's cache holds: a small staff gains from that and a large one
        // cannot, so that figure is shown but not bounded.
        const bool warm = staves++ % 2 == 1;
        if (!warm) FlushProcessData();
        start = TClock::now();
        staff.reset();
        const double freed = Since(start);
        state.SetIterationTime(built + freed);
        build = build == 0 ? built : std::min(build, built);
        double& fastest = warm ? freeWarm : free;
        fastest = fastest == 0 ? freed : std::min(fastest, freed);
    }
    state.counters["free_ms"] = free * 1e3;
    state.counters["free_warm_ms"] = freeWarm * 1e3;
    state.counters["blocks_per_measure"] = double(held.blocks) / measures;
    state.counters["bytes_per_measure"] = double(held.bytes) / measures;
    qvbench::Record(state, "build keyed 1 staff", measures, build, 4.0 * measures);
    if (free > 0) qvbench::RecordRun("free keyed 1 staff", measures, free, 4.0 * measures);
    if (freeWarm > 0) qvbench::RecordRun("free keyed 1 staff, straight after its build", measures, freeWarm, 4.0 * measures);
}

// A document that autosaves as the program's does: its edits count towards the autosave, which
// writes the score file into the autosave folder.
class CAutosavedDocument : public qvtest::CTestDocument, public IAutosaveDocument {
public:
    CAutosavedDocument() { m_autosave.SetDocument(this); }
    ~CAutosavedDocument() override { m_autosave.SetDocument(nullptr); }
    void OnUndoableEdit() override {
        qvtest::CTestDocument::OnUndoableEdit();
        if (GetScore() != nullptr) m_autosave.OnEdit();
    }
    bool SaveEnfCopy(const std::string& path) override {
        CEnfWriter writer(path);
        GetScore()->Save(writer, false);
        return writer.SaveToFile();
    }
    // As the program's document does: only the pieces of the file the edits marked are written.
    std::unique_ptr<IAutosaveSnapshot> TakeSnapshot(const std::string& path) override {
        const auto start = TClock::now();
        std::unique_ptr<CEnfSnapshot> snapshot = m_autosave.NewEnfSnapshot(path);
        TPieceTable pieces;
        if (!GetFileCache().Take(*GetScore(), pieces)) snapshot->MarkFailed();
        snapshot->SetPieces(std::move(pieces));
        snapshotSeconds += Since(start);
        ++snapshots;
        if (GetFileCache().GetLastWroteAll()) ++wholeSnapshots;
        return snapshot;
    }
    void PrimeFileCache() {
        TPieceTable pieces;
        GetFileCache().Take(*GetScore(), pieces);
    }
    // The snapshots taken, how many of them were written whole, and their time on the editing thread.
    int snapshots = 0;
    int wholeSnapshots = 0;
    double snapshotSeconds = 0;
    CAutosave& GetAutosave() { return m_autosave; }

private:
    CAutosave m_autosave;
};

// The recovery files go to a folder of the benchmark's own.
void UseOwnAutosaveFolder() {
    static const bool done = [] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_bench_autosave";
        std::filesystem::create_directories(folder);
        setenv("TEMP", folder.c_str(), 1);
        return true;
    }();
    static_cast<void>(done);
}

// Five staves; 4 notes and rests per measure.
void EditSizes(benchmark::internal::Benchmark* b) {
    for (int notes = 2500; notes <= 160000; notes *= 2) b->Arg(notes);
}

struct TRoundTimes {
    double edit = 0, undo = 0, redo = 0, undoAgain = 0;
};

// One round of the series; kept out of line so that an instruction counter (callgrind's
// --toggle-collect) can take the series apart from the score's build.
[[gnu::noinline]] TRoundTimes EditRound(CUndoTransaction& transaction, CUndoHistory& history, CMeasure& measure) {
    TRoundTimes times;
    auto start = TClock::now();
    transaction.Begin(0);
    measure.CreateStemAt(&transaction, kPitchBase + 9, 0.75, kQuarter, 0);
    transaction.Commit();
    times.edit = Since(start);
    start = TClock::now();
    history.Undo();
    times.undo = Since(start);
    start = TClock::now();
    history.Redo();
    times.redo = Since(start);
    start = TClock::now();
    history.Undo();
    times.undoAgain = Since(start);
    return times;
}

// One head added to a chord in the middle of the score, its undo and its redo, averaged over
// many rounds so that the autosaves they trigger count in.
void BM_AutosavedEdit(benchmark::State& state) {
    UseOwnAutosaveFolder();
    const int64_t notes = state.range(0);
    const int staves = 5;
    const int columns = static_cast<int>(notes / (4 * staves));
    auto doc = std::make_unique<CAutosavedDocument>();
    CSystemManager* manager = qvtest::MakeGridScore(*doc, staves, columns, [](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
        FillMeasure(direct, measure, c + s);
    });
    CMeasure* measure = manager->GetSystem(columns / 2)->GetMeasure(staves / 2);
    // As the program's document does once a score is opened or made: the file's pieces are written
    // whole then, so that the autosaves while editing write only what the edits marked.
    doc->PrimeFileCache();
    CUndoTransaction& transaction = doc->GetTransaction();
    CUndoHistory& history = doc->GetHistory();
    double edit = 0, undo = 0, redo = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const TRoundTimes times = EditRound(transaction, history, *measure);
        state.SetIterationTime(times.edit + times.undo + times.redo + times.undoAgain);
        edit += times.edit;
        undo += times.undo + times.undoAgain;
        redo += times.redo;
        ++rounds;
    }
    const int seriesSnapshots = doc->snapshots;
    const int seriesWhole = doc->wholeSnapshots;
    const double seriesSnapshotSeconds = doc->snapshotSeconds;
    doc->GetAutosave().WaitUntilStored();
    // What one autosave costs the editing thread: the snapshot in memory after an edit and its undo,
    // and the whole one a new score or an edit of its structure takes.
    double snapshot = 0, whole = 0;
    for (int i = 0; i < 3; ++i) {
        transaction.Begin(0);
        measure->CreateStemAt(&transaction, kPitchBase + 9, 0.75, kQuarter, 0);
        transaction.Commit();
        history.Undo();
        doc->GetAutosave().WaitUntilStored();
        auto start = TClock::now();
        std::unique_ptr<IAutosaveSnapshot> taken = doc->TakeSnapshot(doc->GetAutosave().GetFilePath());
        double seconds = Since(start);
        benchmark::DoNotOptimize(taken.get());
        taken.reset();
        snapshot = snapshot == 0 ? seconds : std::min(snapshot, seconds);
        doc->GetFileCache().MarkAll();
        start = TClock::now();
        taken = doc->TakeSnapshot(doc->GetAutosave().GetFilePath());
        seconds = Since(start);
        benchmark::DoNotOptimize(taken.get());
        taken.reset();
        whole = whole == 0 ? seconds : std::min(whole, seconds);
    }
    history.Clear();
    state.counters["series_snapshots"] = seriesSnapshots;
    state.counters["series_whole"] = seriesWhole;
    state.counters["series_snapshot_ms"] = seriesSnapshotSeconds * 1e3 / std::max(1, seriesSnapshots);
    state.counters["snapshot_ms"] = snapshot * 1e3;
    state.counters["whole_snapshot_ms"] = whole * 1e3;
    const double n = double(rounds);
    state.counters["edit_us"] = edit / n * 1e6;
    state.counters["undo_us"] = undo / (2 * n) * 1e6;
    state.counters["redo_us"] = redo / n * 1e6;
    // One round is four edits: an edit, its undo, its redo and its undo again.
    qvbench::RecordRun("autosaved edit, undo, redo", double(notes), (edit + undo + redo) / (4 * n), 0);
}

// A note inserted by the editor's operation into a measure in the middle of the score and deleted
// again, each one undo step as a click in Insert mode and one in Delete by Group mode make them.
[[gnu::noinline]] TRoundTimes NoteEditRound(CUndoTransaction& transaction, CMeasure& measure) {
    TRoundTimes times;
    SymbolEdits::TNoteValues values;
    values.pitch = kPitchBase + 9;
    auto start = TClock::now();
    CStemChunk* stem = SymbolEdits::InsertNote(transaction, measure, 0x5000, values, {});
    times.edit = Since(start);
    start = TClock::now();
    if (stem != nullptr) SymbolEdits::DeleteRhythmic(transaction, *stem, {});
    times.undo = Since(start);
    return times;
}

void BM_AutosavedNoteEdit(benchmark::State& state) {
    UseOwnAutosaveFolder();
    const int64_t notes = state.range(0);
    const int staves = 5;
    const int columns = static_cast<int>(notes / (4 * staves));
    auto doc = std::make_unique<CAutosavedDocument>();
    CSystemManager* manager = qvtest::MakeGridScore(*doc, staves, columns, [](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
        FillMeasure(direct, measure, c + s);
    });
    CMeasure* measure = manager->GetSystem(columns / 2)->GetMeasure(staves / 2);
    doc->PrimeFileCache();
    double insert = 0, remove = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const TRoundTimes times = NoteEditRound(doc->GetTransaction(), *measure);
        state.SetIterationTime(times.edit + times.undo);
        insert += times.edit;
        remove += times.undo;
        ++rounds;
    }
    const int seriesSnapshots = doc->snapshots;
    const double seriesSnapshotSeconds = doc->snapshotSeconds;
    doc->GetAutosave().WaitUntilStored();
    doc->GetHistory().Clear();
    const double n = double(rounds);
    state.counters["series_snapshots"] = seriesSnapshots;
    state.counters["series_snapshot_ms"] = seriesSnapshotSeconds * 1e3 / std::max(1, seriesSnapshots);
    state.counters["insert_us"] = insert / n * 1e6;
    state.counters["delete_us"] = remove / n * 1e6;
    qvbench::RecordRun("autosaved note insert, delete", double(notes), (insert + remove) / (2 * n), 0);
}

const bool bounds = [] {
    for (const char* series : {"build keyed 1 staff", "free keyed 1 staff", "autosaved edit, undo, redo"})
        qvbench::BoundDoublingRatio(series, 2.3);
    qvbench::BoundTimeSpread("autosaved edit, undo, redo", 1.5);
    qvbench::BoundDoublingRatio("autosaved note insert, delete", 2.3);
    qvbench::BoundTimeSpread("autosaved note insert, delete", 1.5);
    return true;
}();

}  // namespace

// As many staves at every size, so that the fastest of them is picked from as many at each.
BENCHMARK(BM_KeyedStaff)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
// 300 rounds are 1,200 edits: 40 autosaves at the default of one every 30 edits.
BENCHMARK(BM_AutosavedEdit)->Apply(EditSizes)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
// 300 rounds are 600 edits: 20 autosaves.
BENCHMARK(BM_AutosavedNoteEdit)->Apply(EditSizes)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
