// Standard MIDI Files: a plain document of 16 tracks and N notes (with a controller every fourth
// note) written as format 1 and read back, N = 10,000 to 160,000: MB/s of each, the ratio of each
// to a memcpy of the same bytes, and the ratio per doubling; the largest file of the
// planetblupi-music-midi corpus read and written when it is installed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "edit/ObjectIdCounter.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/StandaloneMidiDocument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr int kTracks = 16;

// Spreads `notes` evenly over the tracks; the division drops a remainder, though the sizes used
// here all divide by 16 (10,000 gives 625 a track).
void Fill(CStandaloneMidiDocument& doc, int notes) {
    CMidi& root = doc.root;
    CMidiPart* part = root.CreatePart(0);
    // The part already has its first track, so 15 more make the 16 that GetTrack is asked for
    // below.
    for (int t = 1; t < kTracks; ++t) part->AppendTrack(std::make_unique<CMidiTrack>(root.NewObjectId(), part, false));
    const int perTrack = notes / kTracks;
    constexpr int32_t kStep = 60;
    // The loop below uses what FindSystemAt returns without a null check, so the systems have to
    // reach past the last note first: with 625 notes a track this asks for tick 37,620, while the
    // last note starts at 37,440.
    part->GetSystemAt(int32_t(perTrack + 2) * kStep, false);
    std::vector<CMidiInstrument*> instruments;
    for (int t = 0; t < kTracks; ++t) {
        CMidiInstrument* instrument = doc.list.CreateInstrument();
        instrument->SetChannel(static_cast<uint8_t>(t));
        instrument->SetProgram(static_cast<uint8_t>(t));
        instruments.push_back(instrument);
    }
    for (int i = 0; i < perTrack; ++i) {
        const int32_t tick = i * kStep;
        CMidiSystem* system = part->FindSystemAt(tick, false);
        // Event times count from the start of their system, not of the piece.
        const int32_t offset = tick - system->GetStartTick();
        for (int t = 0; t < kTracks; ++t) {
            CMidiMeasure* measure = system->GetTrackMeasure(part->GetTrack(t));
            auto note = std::make_unique<CMidiNote>(root.NewObjectId());
            note->SetTimes(offset, offset);
            // Pitches stay within 36 to 95: note 10 of track 3 gets 36 + 73 % 60 = 49.
            note->SetPitch(36 + (i * 7 + t) % 60);
            note->SetVelocity(40 + i % 80);
            // AddEvent takes ownership, so the note is reached through the returned pointer from
            // here on; the cast holds because a note went in.
            auto* placed = static_cast<CMidiNote*>(measure->AddEvent(std::move(note)));
            placed->SetInstrument(instruments[size_t(t)]);
            // Half a step, so a note ends 30 ticks before the next one of its track begins.
            placed->SetDuration(kStep / 2);
            if (i % 4 == 0) {
                auto control = std::make_unique<CMidiControlEvent>(root.NewObjectId());
                control->SetController(7);
                control->SetCoarseValue(i % 128);
                control->SetTimes(offset, offset);
                measure->AddEvent(std::move(control))->GetId();
            }
        }
    }
}

// Seconds for each stage and the file size; Measure leaves bytes at zero when a round fails.
struct TFileTimes {
    double write = 0, read = 0, copy = 0;
    size_t bytes = 0;
};

// Writes the model to memory and reads it back from the writer's own buffer, so no disk time
// enters. Building the fresh document counts as reading; destroying it does not.
TFileTimes Measure(CMidi& root, int rounds) {
    TFileTimes best;
    for (int r = 0; r < rounds; ++r) {
        auto start = TClock::now();
        CMidiFileWriter writer(root);
        if (!writer.Build(false)) return {};
        const double write = Since(start);
        start = TClock::now();
        CStandaloneMidiDocument readBack;
        CMidiFileReader reader(writer.GetSize(), writer.GetData());
        if (!reader.ReadBuffer(readBack.root)) return {};
        const double read = Since(start);
        // Allocated and zeroed before the clock restarts, so the copy time holds neither.
        std::vector<uint8_t> target(static_cast<size_t>(writer.GetSize()));
        start = TClock::now();
        std::memcpy(target.data(), writer.GetData(), target.size());
        benchmark::DoNotOptimize(target.data());
        // The floor keeps the ratios in Report from dividing by zero when the clock sees no time
        // pass.
        const double copy = std::max(Since(start), 1e-9);
        // The first round is taken unconditionally, since the zeros in best could never be
        // undercut. The three times stay together from one round.
        if (r == 0 || write + read < best.write + best.read) best = {write, read, copy, target.size()};
    }
    return best;
}

void Report(benchmark::State& state, const TFileTimes& t, double notes, const std::string& name) {
    const double megabytes = double(t.bytes) / 1e6;
    state.counters["write MB/s"] = megabytes / t.write;
    state.counters["read MB/s"] = megabytes / t.read;
    state.counters["write/memcpy"] = t.write / t.copy;
    state.counters["read/memcpy"] = t.read / t.copy;
    state.counters["bytes"] = double(t.bytes);
    qvbench::RecordFigure(name + " write MB/s", megabytes / t.write, "MB/s");
    qvbench::RecordFigure(name + " read MB/s", megabytes / t.read, "MB/s");
    qvbench::RecordFigure(name + " write time over memcpy", t.write / t.copy, "x");
    qvbench::RecordFigure(name + " read time over memcpy", t.read / t.copy, "x");
}

void BM_MidiFileWriteRead(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    CStandaloneMidiDocument doc;
    Fill(doc, notes);
    TFileTimes best;
    for (auto _ : state) {
        best = Measure(doc.root, 1);
        if (best.bytes == 0) state.SkipWithError("the file did not write or read");
        state.SetIterationTime(best.write + best.read);
    }
    qvbench::Record(state, "midi file write", notes, best.write, notes);
    qvbench::RecordRun("midi file read", notes, best.read, notes);
    Report(state, best, notes, "midi file of " + std::to_string(notes) + " notes");
}

void BM_MidiFileCorpus(benchmark::State& state) {
    const std::filesystem::path folder = "/usr/share/planetblupi/music";
    std::filesystem::path largest;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // The empty test comes first because file_size throws on an empty path.
            if (largest.empty() || entry.file_size() > std::filesystem::file_size(largest)) largest = entry.path();
        }
    }
    if (largest.empty()) {
        state.SkipWithError("planetblupi-music-midi is not installed");
        return;
    }
    CStandaloneMidiDocument doc;
    // The file is loaded once, untimed; the rounds then write and reread the model, so the
    // reported bytes are those of the rewritten file.
    CMidiFileReader loader(largest.string());
    if (!loader.ReadFile(doc.root)) {
        state.SkipWithError("the corpus file did not read");
        return;
    }
    TFileTimes best;
    for (auto _ : state) {
        best = Measure(doc.root, 1);
        state.SetIterationTime(best.write + best.read);
    }
    Report(state, best, 0, "largest corpus file " + largest.filename().string());
}

// Runs during static initialization. The names must match those recorded above; linear work gives
// a ratio near 2 and quadratic near 4, so 3 separates them.
const bool bounds = [] {
    qvbench::BoundDoublingRatio("midi file write", 3.0);
    qvbench::BoundDoublingRatio("midi file read", 3.0);
    return true;
}();

// Five sizes, each twice the last, as a ratio per doubling needs.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n = 10000; n <= 160000; n *= 2) b->Arg(n);
}

}  // namespace

BENCHMARK(BM_MidiFileWriteRead)->Apply(Sizes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiFileCorpus)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
