// The playback engine and its event feeder playing a plain MIDI model of 1,000, 10,000 and 100,000
// notes to the end on a clock that runs ahead a second a poll: the feeder's and the engine's work
// per event (walking the model, filling the buffer, matching the played reports, following the
// position) stays flat as the model grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchMidiHost.h"
#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"

namespace {

constexpr const char* kSeries = "playback feeder per event";
constexpr int kNotesPerColumn = 8;

struct TBenchClock : IPlaybackClock {
    int64_t now = 0;
    int64_t NowMicros() const override { return now; }
};

struct TNullOutput : IEngineOutput {
    void Send(uint32_t) override { ++sent; }
    uint64_t sent = 0;
};

// A host that hands the model to the playback object.
class CPlaybackBenchHost : public qvbench::CBenchMidiHost {
public:
    explicit CPlaybackBenchHost(CMidiPlayback& playback) : m_playback(playback) {}
    IMidiPlaybackEngine* GetPlaybackEngine() override { return &m_playback; }

private:
    CMidiPlayback& m_playback;
};

// One track of eighth notes, eight a 4/4 column.
void FillModel(CMidi& root, int notes) {
    CMidiPart* part = root.CreatePart(0);
    part->AppendTrack(std::make_unique<CMidiTrack>(root.NewObjectId(), part, false));
    const int columns = (notes + kNotesPerColumn - 1) / kNotesPerColumn;
    for (int c = 0; c < columns; ++c) part->AppendSystem(true);
    CMidiTrack* track = part->GetTrack(1);
    for (int i = 0; i < notes; ++i) {
        CMidiMeasure* measure = part->GetSystem(i / kNotesPerColumn)->GetMeasureSlot(1);
        auto note = std::make_unique<CMidiNote>(root.NewObjectId());
        const int32_t tick = (i % kNotesPerColumn) * 60;
        note->SetTimes(tick, tick);
        note->SetDurations(50, 50);
        note->SetPitch(48 + i % 24);
        auto end = std::make_unique<CMidiDurationEndEvent>(root.NewObjectId(), note.get());
        measure->AddEvent(std::move(note));
        measure->AddEvent(std::move(end));
    }
    (void)track;
}

void BM_PlaybackFeeder(benchmark::State& state) {
    const int notes = int(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CMidiPlayback playback;
        TBenchClock clock;
        TNullOutput output;
        playback.GetEngine().SetClock(&clock);
        playback.GetEngine().SetOutput(&output);
        CPlaybackBenchHost host(playback);
        auto root = std::make_unique<CMidi>();
        root->AttachDocument(&host);
        FillModel(*root, notes);
        qvbench::CCallgrindMark mark("playback feeder", notes);
        state.ResumeTiming();

        const auto start = qvbench::TThreadClock::now();
        mark.Start();
        root->Play();
        while (playback.IsPlaying()) {
            clock.now += 1'000'000;
            playback.Poll();
        }
        mark.Dump();
        const double elapsed = qvbench::Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        if (output.sent < uint64_t(notes) * 2) state.SkipWithError("not every note was played");
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    // Each note is two events: its note-on and its note-off.
    qvbench::Record(state, kSeries, double(notes), seconds, 2.0 * notes);
    qvbench::BoundPerItemSpread(kSeries, 2.0);
}

}  // namespace

BENCHMARK(BM_PlaybackFeeder)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
