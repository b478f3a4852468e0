// The piano roll over one track of N notes (N = 25,000 to 200,000, with a controller every fourth
// note, so 125,000 events at N = 100,000): opening (the file read, the view's layout and its first
// screen drawn) takes under 0.5 s of work at 100,000 notes and is linear (the time per note of the
// largest size at most twice that of the smallest); scrolling one screen to the right and drawing
// it is flat in the file's size: retired instructions at most 1.3 times per doubling, and the time,
// a tenth of a millisecond that a shared machine makes noisy, at most 1.5 times.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "bench/InstructionCounter.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/StandaloneMidiDocument.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/gdi/RecordingDC.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr const char* kOpen = "piano roll open (file read, layout, first screen)";
constexpr const char* kScroll = "piano roll scroll one screen";
constexpr const char* kScrollInstructions = "piano roll scroll one screen, instructions";
constexpr const char* kOpenAt100k = "piano roll open of 100,000 notes";

using qvbench::CInstructionCounter;

// A window of 1200 x 800 pixels for the view's logic, scrolled within the content.
class TBenchHost : public IMidiViewHost {
public:
    TRect GetClientRect() const override { return {0, 0, 1200, 800}; }
    TPoint GetScrollPosition() const override { return scroll; }
    void SetScrollSizes(int w, int h, int, int, int ruler, int header) override {
        width = w;
        height = h;
        rulerHeight = ruler;
        headerWidth = header;
    }
    void ScrollTo(int x, int y) override {
        scroll.x = std::clamp(x, 0, std::max(0, width - (1200 - headerWidth)));
        scroll.y = std::clamp(y, 0, std::max(0, height - (800 - rulerHeight)));
    }
    void Invalidate(const TRect*) override {}
    void UpdateAllViews(int32_t, const CMidiHint*) override {}
    void NotifyMidiViews(int32_t, const CMidiHint*) override {}
    TPoint scroll;
    int width = 0, height = 0, rulerHeight = 0, headerWidth = 0;
};

// The bytes of a format-1 file: a tempo track and one track of `notes` eighths of 4/4 at 120 ticks a
// quarter, running up and down two octaves, with a volume change every fourth note.
std::vector<uint8_t> MakeFile(int notes) {
    CStandaloneMidiDocument doc;
    CMidi& root = doc.root;
    CMidiPart* part = root.CreatePart(0);
    part->AppendTrack(std::make_unique<CMidiTrack>(root.NewObjectId(), part, false));
    constexpr int32_t kStep = 60;
    part->GetSystemAt(int32_t(notes + 2) * kStep, false);
    CMidiInstrument* instrument = doc.list.CreateInstrument();
    instrument->SetChannel(1);
    CMidiTrack* track = part->GetTrack(1);
    for (int i = 0; i < notes; ++i) {
        const int32_t tick = i * kStep;
        CMidiSystem* system = part->FindSystemAt(tick, false);
        const int32_t offset = tick - system->GetStartTick();
        CMidiMeasure* measure = system->GetTrackMeasure(track);
        auto note = std::make_unique<CMidiNote>(root.NewObjectId());
        note->SetTimes(offset, offset);
        note->SetPitch(48 + std::abs(i % 48 - 24));
        note->SetVelocity(60 + i % 60);
        auto* placed = static_cast<CMidiNote*>(measure->AddEvent(std::move(note)));
        placed->SetInstrument(instrument);
        placed->SetDuration(kStep - 10);
        if (i % 4 == 0) {
            auto control = std::make_unique<CMidiControlEvent>(root.NewObjectId());
            control->SetController(7);
            control->SetCoarseValue(i % 128);
            control->SetTimes(offset, offset);
            static_cast<CMidiControlEvent*>(measure->AddEvent(std::move(control)))->SetInstrument(instrument);
        }
    }
    CMidiFileWriter writer(root);
    if (!writer.Build(false)) return {};
    return std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize());
}

void BM_PianoRollOpen(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const std::vector<uint8_t> file = MakeFile(notes);
    double best = 1e30;
    qvbench::CCallgrindMark mark("piano roll open", notes);
    for (auto _ : state) {
        mark.Start();
        const auto start = TClock::now();
        CStandaloneMidiDocument doc;
        CMidiFileReader reader(static_cast<int32_t>(file.size()), file.data());
        if (!reader.ReadBuffer(doc.root)) {
            state.SkipWithError("the file did not read");
            return;
        }
        TBenchHost host;
        CMidiPianoRoll roll(host, &doc.root);
        roll.OnInitialUpdate();
        CRecordingDC dc({0, 0, 1200, 800});
        roll.OnDraw(dc);
        const double elapsed = qvbench::Since(start);
        mark.Dump();
        benchmark::DoNotOptimize(dc.GetCalls().size());
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    qvbench::Record(state, kOpen, notes, best, notes);
    if (notes == 100000) qvbench::RecordFigure(kOpenAt100k, best, "s");
}

void BM_PianoRollScroll(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const std::vector<uint8_t> file = MakeFile(notes);
    CStandaloneMidiDocument doc;
    CMidiFileReader reader(static_cast<int32_t>(file.size()), file.data());
    if (!reader.ReadBuffer(doc.root)) {
        state.SkipWithError("the file did not read");
        return;
    }
    TBenchHost host;
    CMidiPianoRoll roll(host, &doc.root);
    roll.OnInitialUpdate();
    // The middle of the piece, where a scroll has as much on either side.
    host.ScrollTo(host.width / 2, host.scroll.y);
    CInstructionCounter counter;
    double seconds = 1e30;
    uint64_t instructions = UINT64_MAX;
    const int screen = 1200 - roll.GetHeaderWidth();
    int direction = 1;
    qvbench::CCallgrindMark mark("piano roll scroll one screen", notes);
    for (auto _ : state) {
        CRecordingDC dc({0, 0, 1200, 800});
        if (counter.Available()) counter.Start();
        mark.Start();
        const auto start = TClock::now();
        host.ScrollTo(host.scroll.x + direction * screen, host.scroll.y);
        roll.OnDraw(dc);
        const double elapsed = qvbench::Since(start);
        mark.Dump();
        if (counter.Available()) instructions = std::min(instructions, counter.Stop());
        direction = -direction;
        benchmark::DoNotOptimize(dc.GetCalls().size());
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    qvbench::Record(state, kScroll, notes, seconds, 1);
    if (counter.Available()) qvbench::RecordRun(kScrollInstructions, notes, double(instructions) * 1e-9, 1);
}

const bool bounds = [] {
    qvbench::BoundPerItemSpread(kOpen, 2.0);
    qvbench::BoundDoublingRatio(kScroll, 1.5);
    qvbench::BoundDoublingRatio(kScrollInstructions, 1.3);
    qvbench::BoundFigureAtMost(kOpenAt100k, 0.5);
    return true;
}();

}  // namespace

BENCHMARK(BM_PianoRollOpen)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PianoRollScroll)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
