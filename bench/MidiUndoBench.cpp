// Undo of MIDI note edits: a plain document of 16 tracks and N notes, every note edited once in
// one recorded step (a third each: pitch and velocity, a duration across the barline, a move by a
// quarter), then the step undone and redone (atoms per second of each, N = 10,000 to 160,000).
// The atoms find their notes by id path on every application.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchMidiHost.h"
#include "bench/BenchSummary.h"
#include "edit/ObjectIdCounter.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiEventOps.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

// The sizes run are all multiples of 16, so dividing by it drops no note: 10,000 notes are 625 a
// track.
constexpr int kTracks = 16;
constexpr int32_t kStep = 120;  // a note every quarter of a track

using CUndoBenchDocument = qvbench::CBenchMidiHost;

// The notes stand in `notes` by time and then by track, so note i of track t is at index i * 16 +
// t. The measures own them and the vector only points at them.
struct TUndoModel {
    // Declared before the root, so it is destroyed after the root that is attached to it.
    CUndoBenchDocument document;
    std::unique_ptr<CMidi> root = std::make_unique<CMidi>();
    std::vector<CMidiNote*> notes;

    explicit TUndoModel(int count) {
        root->AttachDocument(&document);
        CMidiPart* part = root->CreatePart(0);
        // Starts at 1 because the part already has its track 0 from CreatePart.
        for (int t = 1; t < kTracks; ++t) part->AppendTrack(std::make_unique<CMidiTrack>(root->NewObjectId(), part, false));
        const int perTrack = count / kTracks;
        // A system more for the moved notes and the tied notes.
        part->GetSystemAt(int32_t(perTrack + 8) * kStep, false);
        notes.reserve(size_t(count));
        for (int i = 0; i < perTrack; ++i) {
            const int32_t tick = i * kStep;
            CMidiSystem* system = part->FindSystemAt(tick, false);
            for (int t = 0; t < kTracks; ++t) {
                CMidiMeasure* measure = system->GetTrackMeasure(part->GetTrack(t));
                auto note = std::make_unique<CMidiNote>(root->NewObjectId());
                // Event times count from the start of the system, so the absolute tick is reduced
                // by the system's start.
                note->SetTimes(tick - system->GetStartTick(), tick - system->GetStartTick());
                note->SetDurations(60, 60);
                note->SetPitch(40 + t);
                auto* placed = static_cast<CMidiNote*>(measure->AddEvent(std::move(note)));
                placed->SyncEndEvent();
                notes.push_back(placed);
            }
        }
    }
};

struct TUndoTimes {
    double record = 0, undo = 0, redo = 0;
};

// The model is built anew for each run and outside the timed spans, so every run edits untouched
// notes.
void BM_MidiNoteEditUndo(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TUndoTimes best;
    int64_t atoms = 0;
    for (auto _ : state) {
        TUndoModel model(count);
        // Declared after the model, so the recorded atoms go before the notes they were made for.
        CUndoHistory history;
        CUndoTransaction transaction(nullptr, &history, &model.document.counter);
        auto start = TClock::now();
        transaction.Begin(0);
        atoms = 0;
        for (size_t i = 0; i < model.notes.size(); ++i) {
            CMidiNote* note = model.notes[i];
            std::unique_ptr<CAtomOperation> atom;
            // The kind follows the index, and 16 % 3 is 1, so a track's kind changes from one note
            // to the next: track 0 has indices 0, 16 and 32, which give pitch, duration and move.
            switch (i % 3) {
                case 0: atom = std::make_unique<COpMidiNoteChg>(note, TMidiNoteValue{note->GetPitch() + 1, 90}); break;
                // From 60 ticks to 480, four quarters, so the note reaches past the three that
                // follow it in its track.
                case 1: atom = std::make_unique<COpMidiEventDurationChg>(note, 480); break;
                // A move of 30 ticks: a note at 240 goes to 270, still before the next one at 360.
                default: atom = std::make_unique<COpMidiEventTimeChg>(note, note->GetAbsoluteTime() + kStep / 4); break;
            }
            atoms += transaction.Add(std::move(atom)) ? 1 : 0;
        }
        // Commit is part of the recording time and must come before Undo, which takes back the
        // whole step at once.
        transaction.Commit();
        const double record = Since(start);
        start = TClock::now();
        const bool undone = history.Undo();
        const double undo = Since(start);
        start = TClock::now();
        const bool redone = history.Redo();
        const double redo = Since(start);
        if (!undone || !redone || atoms != int64_t(model.notes.size())) state.SkipWithError("an atom failed");
        state.SetIterationTime(record + undo + redo);
        // Keeps the three times of the run with the smallest sum, not the smallest of each; a zero
        // record time means no run is kept yet.
        if (best.record == 0 || record + undo + redo < best.record + best.undo + best.redo) best = {record, undo, redo};
    }
    qvbench::Record(state, "midi note edits recorded, undone and redone", double(atoms),
                    best.record + best.undo + best.redo, double(atoms));
    qvbench::RecordRun("midi note edits undone", double(atoms), best.undo, double(atoms));
    qvbench::RecordRun("midi note edits redone", double(atoms), best.redo, double(atoms));
    state.counters["recorded atoms/s"] = double(atoms) / best.record;
    state.counters["undone atoms/s"] = double(atoms) / best.undo;
    state.counters["redone atoms/s"] = double(atoms) / best.redo;
}

const bool bounds = [] {
    // Linear work gives a ratio of 2. The name must be the one passed to Record above.
    qvbench::BoundDoublingRatio("midi note edits recorded, undone and redone", 3.0);
    return true;
}();

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n = 10000; n <= 160000; n *= 2) b->Arg(n);
}

}  // namespace

BENCHMARK(BM_MidiNoteEditUndo)->Apply(Sizes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
