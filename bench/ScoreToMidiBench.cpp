// Building the MIDI model of a score (N = 10,000 to 80,000 notes on four staves, a slur and a
// hairpin over every four quarters, staccatos and a tie every sixteen measures): events per second and the ratio per
// doubling. Then one note of the score edited and its measures processed again: the measures
// processed and the time stay the same when the score doubles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchMidiHost.h"
#include "bench/BenchSummary.h"
#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr int kStaves = 4;
constexpr int kNotesPerMeasure = 4;

// A document that numbers objects and has no instruments.
struct CBenchDocument : qvbench::CBenchMidiHost {
    CBenchDocument() : CBenchMidiHost(1000000000) {}
};

// A score of N quarter notes over four staves.
struct TBenchScore {
    // Declared before the transaction, which takes its address; members are initialised in the
    // order of declaration.
    CObjectIdCounter ids;
    CUndoTransaction direct{nullptr, nullptr, &ids};
    std::unique_ptr<CScore> score = std::make_unique<CScore>();
    CPart* part = nullptr;
    // Points into the score, which owns the note. It stays null when there are fewer than 16
    // notes, as no column is then made.
    CNoteChunk* middleNote = nullptr;

    explicit TBenchScore(int notes) {
        auto newPart = std::make_unique<CPart>(ids.Next());
        newPart->InitEmpty(score.get());
        // The pointer is taken before the part is moved into the score, which owns it from then
        // on.
        part = newPart.get();
        score->AppendPart(std::move(newPart));
        CSystemManager* manager = part->GetSystemManager();
        for (int s = 0; s < kStaves; ++s) manager->InsertStaffAt(0, 0, s);
        // A column holds 4 staves x 4 notes = 16 notes, so 10,000 notes make 625 columns and
        // 80,000 make 5000. A remainder below 16 is dropped.
        const int columns = notes / (kStaves * kNotesPerMeasure);
        for (int c = 0; c < columns; ++c) manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1);
        CArticulationSet staccato;
        staccato.Init();
        staccato.Set(CArticulationSet::kStaccato, -1);
        // The staff is the outer loop so that the previous note is the one before on the same
        // staff, across the barline too; it starts as null on each staff, so no tie runs from one
        // staff to the next.
        for (int s = 0; s < kStaves; ++s) {
            CNoteChunk* previous = nullptr;
            for (int c = 0; c < columns; ++c) {
                CMeasure* measure = manager->GetSystem(c)->GetMeasure(s);
                for (int n = 0; n < kNotesPerMeasure; ++n) {
                    auto made = std::make_unique<CVerticalEventChunk>(uint32_t(ids.Next()));
                    // The four quarters stand at 0x1000, 0x2000, 0x3000 and 0x4000.
                    made->SetPosition(0x1000 * (n + 1));
                    auto* event = static_cast<CVerticalEventChunk*>(measure->AdoptChunk(std::move(made)));
                    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
                    if (n % 2 == 1) stem->SetArticulations(staccato);
                    // The pitch steps are 0, 1, 2, 0, so the last note of a measure has the pitch
                    // of the first note of the next, which the tie needs. Ties end in columns 1,
                    // 17, 33 and so on.
                    CNoteChunk* note = CNoteChunk::InsertOnStem(&direct, stem, 0x88004 + (n % 3));
                    // Every sixteenth measure the last quarter before it ties over (each tie rebuilds
                    // the staff's spanners, so they are made before the slurs and hairpins).
                    if (previous != nullptr && n == 0 && c % 16 == 1) previous->TieTo(&direct, note, false, 1);
                    previous = note;
                    // The second quarter of the middle column on the top staff, column 312 of 625.
                    // Ties join just first and last quarters, so this note has none and its edit
                    // does not reach a tied partner.
                    if (s == 0 && c == columns / 2 && n == 1) middleNote = note;
                }
            }
        }
        for (int s = 0; s < kStaves; ++s) {
            for (int c = 0; c < columns; ++c) {
                CMeasure* measure = manager->GetSystem(c)->GetMeasure(s);
                // Both spanners start at 0x0800, ahead of the first quarter at 0x1000, and end at
                // 0x4800, past the last at 0x4000, so they cover the four notes and stay within
                // one measure.
                CLongChunkData::CreateWithAnchors(&direct, enf::Tag("slu-"), 0, measure, 0x0800, measure, 0x4800);
                CLongChunkData::CreateWithAnchors(&direct, enf::Tag("dyn-"), 0, measure, 0x0800, measure, 0x4800);
            }
        }
    }
};

// Adds up the events of the measures of every track in every part; an empty root gives 0.
int64_t CountEvents(const CMidi& root) {
    int64_t count = 0;
    for (int p = 0; p < root.GetPartCount(); ++p) {
        const CMidiPart* part = root.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) count += track->GetMeasure(m)->GetEventCount();
        }
    }
    return count;
}

void BM_BuildMidiFromScore(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    TBenchScore bench(notes);
    double seconds = 0;
    int64_t events = 0;
    for (auto _ : state) {
        // A fresh document and root for each iteration, so that a build starts from an empty
        // model. The root is declared second and so is destroyed before the document it is
        // attached to.
        CBenchDocument document;
        CMidi root;
        root.AttachDocument(&document);
        bench.score->Link(&root);
        ConnectScoreToMidi(*bench.score);
        // Attaching, linking and connecting come before the clock starts, so the build alone is
        // timed.
        const auto start = TClock::now();
        const bool built = BuildMidiFromScore(*bench.score, root);
        const double elapsed = Since(start);
        if (!built) state.SkipWithError("the score did not build");
        // Counted after the elapsed time is taken, so the walk over the model does not add to it.
        events = CountEvents(root);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        root.RemoveAllParts();
    }
    // The events are the item count, so the cost is set against what the build produced, not
    // against the notes put in.
    qvbench::Record(state, "score to midi build", notes, seconds, static_cast<double>(events));
    state.counters["events/s"] = static_cast<double>(events) / seconds;
}

void BM_ScoreToMidiOneNoteEdit(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    TBenchScore bench(notes);
    CBenchDocument document;
    CMidi root;
    root.AttachDocument(&document);
    bench.score->Link(&root);
    ConnectScoreToMidi(*bench.score);
    // The full build is done once before the loop, so the iterations time an edit to a finished
    // model.
    BuildMidiFromScore(*bench.score, root);
    double seconds = 0;
    size_t processed = 0;
    int velocity = 60;
    for (auto _ : state) {
        const auto start = TClock::now();
        bench.middleNote->SetParam(CNoteChunk::kParamVelocity, velocity);
        // Alternating 70 and 60 makes each edit after the first differ from the value the one
        // before it set.
        velocity = velocity == 60 ? 70 : 60;
        CMidiPart* part = root.GetPart(0);
        // Read between the edit and the processing, while the measures queued by the edit are
        // still waiting.
        processed = part->GetPendingMeasures().GetQueue().size();
        root.ProcessPendingMeasures(true);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    // The item count is 1 whatever the score size, so the series shows the time of a single edit.
    qvbench::Record(state, "score to midi one-note edit", notes, seconds, 1);
    state.counters["measures"] = static_cast<double>(processed);
}

// One iteration per size, so the recorded time is that single build and not the best of several.
BENCHMARK(BM_BuildMidiFromScore)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScoreToMidiOneNoteEdit)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// The two limits differ because a build grows with the score, about 2 per doubling if linear,
// while an edit should stay near 1.
const bool kBounds = [] {
    qvbench::BoundDoublingRatio("score to midi build", 3.0);
    qvbench::BoundDoublingRatio("score to midi one-note edit", 1.5);
    return true;
}();

}  // namespace
