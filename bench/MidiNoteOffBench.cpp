// MIDI file reading where one track holds N notes of a pitch open and another track's note-offs
// close N notes the first opens meanwhile (each note-off closing the note just opened), N = 25,000,
// 50,000 and 100,000. Thread CPU time of the read; at most 2.3 times per doubling (a walk over the
// held notes per note-off makes it 4).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchSummary.h"
#include "midi/model/Midi.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/StandaloneMidiDocument.h"

namespace {

using TClock = qvbench::TThreadClock;
using qvbench::Since;

void PutChunk(std::vector<uint8_t>& file, const std::vector<uint8_t>& events) {
    const auto n = uint32_t(events.size());
    file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    file.insert(file.end(), events.begin(), events.end());
}

// Track 1: N held note-ons of 60 at tick 0, then one on every even tick; track 2: a note-off of 60
// on every odd tick, 480 ticks a quarter.
std::vector<uint8_t> MakeFile(int notes) {
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 480 >> 8, 480 & 0xFF};
    std::vector<uint8_t> opens = {0, 0x90, 60, 100};
    for (int k = 1; k < notes; ++k) opens.insert(opens.end(), {0, 60, 100});
    for (int k = 0; k < notes; ++k) opens.insert(opens.end(), {2, 60, 90});
    std::vector<uint8_t> closes = {3, 0x80, 60, 20};
    for (int k = 1; k < notes; ++k) closes.insert(closes.end(), {2, 60, 20});
    PutChunk(file, opens);
    PutChunk(file, closes);
    return file;
}

void BM_MidiNoteOffsOfAnotherTrack(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const std::vector<uint8_t> file = MakeFile(notes);
    double seconds = 0;
    for (auto _ : state) {
        CStandaloneMidiDocument document;
        CMidiFileReader reader(static_cast<int32_t>(file.size()), file.data());
        const auto start = TClock::now();
        const bool read = reader.ReadBuffer(document.root);
        seconds = Since(start);
        if (!read) state.SkipWithError("the file did not read");
        state.SetIterationTime(seconds);
        state.counters["match steps"] = double(reader.GetNoteMatchSteps());
    }
    qvbench::Record(state, "midi note-offs of another track", notes, seconds, 2.0 * notes);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("midi note-offs of another track", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_MidiNoteOffsOfAnotherTrack)->Arg(25000)->Arg(50000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
