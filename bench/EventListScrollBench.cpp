// The event list of one MIDI track of 25,000, 50,000 and 100,000 events scrolled by one screen and
// drawn: the time and the instructions of a screen stay flat as the file grows (only the rows on
// screen are drawn, and a row costs the same wherever it stands).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMidiHost.h"
#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "bench/InstructionCounter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEventListBox.h"
#include "platform/gdi/DeviceContext.h"

namespace {

constexpr const char* kTime = "event list, one screen scrolled (per screen)";
constexpr const char* kInstructions = "event list, one screen scrolled, instructions (per screen)";
constexpr int kNotesPerColumn = 8;
constexpr int kScreensPerRun = 20;

using qvbench::CInstructionCounter;

// A surface that draws nothing, with fixed metrics: the drawing code's own work is measured.
class CNullDC : public CDC {
public:
    TRect GetSurfaceRect() const override { return {0, 0, 800, 600}; }

protected:
    void DoLine(TPoint, TPoint) override {}
    void DoTextOut(TPoint, const std::string&) override {}
    void DoRectangle(const TRect&) override {}
    void DoEllipse(const TRect&) override {}
    void DoPolygon(const std::vector<TPoint>&) override {}
    void DoPolyBezier(const std::vector<TPoint>&) override {}
    void DoFillSolidRect(const TRect&, COLORREF) override {}
    void DoPatBlt(const TRect&, uint32_t) override {}
    TSize DoGetTextExtent(const std::string& text) override { return {int32_t(text.size()) * 6, 14}; }
    bool DoGetCharABCWidths(uint8_t, uint8_t, TAbcWidths*) override { return false; }
    bool DoGetGlyphMetrics(uint8_t, TGlyphMetrics&) override { return false; }
    bool DoGetTextMetrics(TTextMetrics& out) override {
        out = TTextMetrics{14, 11, 3, 2, 6};
        return true;
    }
};

// One track of eighth notes with their note-offs: `events` events, eight notes a 4/4 column.
void FillTrack(CMidi& root, int events) {
    CMidiPart* part = root.CreatePart(0);
    part->AppendTrack(std::make_unique<CMidiTrack>(root.NewObjectId(), part, false));
    const int notes = events / 2;
    const int columns = (notes + kNotesPerColumn - 1) / kNotesPerColumn;
    for (int c = 0; c < columns; ++c) part->AppendSystem(true);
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
}

void BM_EventListScroll(benchmark::State& state) {
    const int events = int(state.range(0));
    qvbench::CBenchMidiHost host;
    CMidi root;
    root.AttachDocument(&host);
    FillTrack(root, events);
    CMidiEventListBox box;
    box.SetFilter(0xFFFF);
    for (int c = 0; c < CMidiEventListBox::kColumnCount; ++c) box.SetColumn(c, c * 60, c * 60 + 60);
    CNullDC dc;
    box.SetupResources(dc);
    box.SetTrack(root.GetPart(0)->GetTrack(1));
    const int rows = box.GetRowCount();
    const TRect client{0, 0, 800, 600};
    const int screen = client.Height() / box.GetItemHeight();
    CInstructionCounter counter;
    double seconds = 1e30;
    uint64_t instructions = UINT64_MAX;
    int top = 0;
    qvbench::CCallgrindMark mark("event list scroll one screen", events);
    for (auto _ : state) {
        if (counter.Available()) counter.Start();
        const auto start = qvbench::TThreadClock::now();
        for (int s = 0; s < kScreensPerRun; ++s) {
            // Down the whole list, a screen at a time.
            top = top + screen < rows ? top + screen : 0;
            if (s == 1) mark.Start();
            box.SetTopRow(top);
            box.Draw(dc, client);
            if (s == 1) mark.Dump();
        }
        const double elapsed = qvbench::Since(start);
        if (counter.Available()) instructions = std::min(instructions, counter.Stop());
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    state.counters["rows"] = rows;
    qvbench::Record(state, kTime, events, seconds / kScreensPerRun, 1);
    // The instruction count stands in the place of the time: its ratio per doubling is what is bound.
    if (counter.Available()) {
        qvbench::RecordRun(kInstructions, events, double(instructions) / kScreensPerRun * 1e-9, 1);
    }
}

const bool bounds = [] {
    // Flat: a doubling of the file leaves a screen's cost as it was.
    qvbench::BoundDoublingRatio(kTime, 1.3);
    qvbench::BoundDoublingRatio(kInstructions, 1.1);
    return true;
}();

}  // namespace

BENCHMARK(BM_EventListScroll)->Arg(25000)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
