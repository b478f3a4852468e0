// MIDI to score: a format 1 file of four tracks with N events (notes of one to three beats' eighths
// and quarters, chords among them, a lyric every eighth note) read, snapped to sixteenths, its chords
// aligned and converted into a score, N = 25,000, 50,000 and 100,000. Thread CPU time of the
// preparation and the conversion, and of the layout the program then gives the score (lines of four
// measures made equally wide, the parts laid out again), and of closing the score: each at most 2.3
// times per doubling. Under callgrind the same steps are counted in instructions (bench/callgrind.sh).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "edit/UndoTransaction.h"
#include "fixtures/score/TestDocument.h"
#include "layout/PageLayoutServices.h"
#include "midi/model/Midi.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/StandaloneMidiDocument.h"
#include "midi/convert/MidiToScore.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"

namespace {

using TClock = qvbench::TThreadClock;
using qvbench::Since;

constexpr int kTracks = 4;
constexpr int kDivision = 480;

void PutVarLen(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0) bytes.push_back(uint8_t(groups[count] | (count > 0 ? 0x80 : 0)));
}

// One track's notes played a little off the grid, every fifth a chord of two.
std::vector<uint8_t> TrackEvents(int events, int track) {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    for (int i = 0; i < events; ++i) {
        const bool quarter = (i + track) % 3 == 0;
        const uint32_t length = quarter ? kDivision : kDivision / 2;
        const uint8_t pitch = uint8_t(48 + (i * 5 + track * 7) % 36);
        const uint8_t channel = uint8_t(track);
        const bool chord = i % 5 == 0;
        PutVarLen(bytes, pending + (i % 2 == 0 ? 3 : 0));
        bytes.insert(bytes.end(), {uint8_t(0x90 | channel), pitch, 90});
        if (chord) {
            PutVarLen(bytes, 0);
            bytes.insert(bytes.end(), {uint8_t(0x90 | channel), uint8_t(pitch + 4), 90});
        }
        PutVarLen(bytes, length - 7 - (i % 2 == 0 ? 3 : 0));
        bytes.insert(bytes.end(), {uint8_t(0x80 | channel), pitch, 0});
        if (chord) {
            PutVarLen(bytes, 0);
            bytes.insert(bytes.end(), {uint8_t(0x80 | channel), uint8_t(pitch + 4), 0});
        }
        if (i % 8 == 0 && track == 0) {
            PutVarLen(bytes, 0);
            bytes.insert(bytes.end(), {0xFF, 0x05, 3, 'l', 'a', ' '});
        }
        pending = 7;
    }
    PutVarLen(bytes, pending);
    bytes.insert(bytes.end(), {0xFF, 0x2F, 0});
    return bytes;
}

std::vector<uint8_t> MakeFile(int events) {
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(kTracks + 1), kDivision >> 8, kDivision & 0xFF};
    const std::vector<uint8_t> conductor = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0};
    std::vector<std::vector<uint8_t>> tracks = {conductor};
    for (int t = 0; t < kTracks; ++t) tracks.push_back(TrackEvents(events / kTracks, t));
    for (const std::vector<uint8_t>& track : tracks) {
        const auto n = uint32_t(track.size());
        file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

// The program's layout of a converted score: the page layout taken on (every part's voices laid
// out), every part's lines of four measures made equally wide, then the parts laid out again.
void LayOutConverted(CScore& score, CUndoTransaction& transaction, CPageLayoutServices& layout) {
    constexpr int32_t kMeasuresPerLine = 4;
    score.AttachLayout(&layout);
    for (int32_t i = 0; i < score.GetPartCount(); ++i) {
        CPart* part = score.GetPart(i);
        const int32_t columns = part->GetSystemManager()->GetSystemCount();
        if (columns > 0) part->EqualizeSystemWidths(&transaction, 0, columns - 1, kMeasuresPerLine);
    }
    score.UpdatePartLayout(nullptr);
}

void BM_MidiToScore(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    const std::vector<uint8_t> file = MakeFile(events);
    double seconds = 0;
    double layoutSeconds = 0;
    double closeSeconds = 0;
    qvbench::CCallgrindMark mark("midi to score", events);
    qvbench::CCallgrindMark layoutMark("midi to score layout", events);
    qvbench::CCallgrindMark closeMark("midi to score close", events);
    for (auto _ : state) {
        CStandaloneMidiDocument source;
        CMidiFileReader reader(static_cast<int32_t>(file.size()), file.data());
        if (!reader.ReadBuffer(source.root)) {
            state.SkipWithError("the file did not read");
            return;
        }
        qvtest::CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        const auto start = TClock::now();
        mark.Start();
        PrepareMidiForScore(source.root, {});
        // As the program converts: directly, without an undo history.
        CUndoTransaction transaction(&doc, nullptr, &doc.GetIdCounter());
        transaction.Begin(0);
        const bool converted = ConvertMidiToScore(source.root, *doc.GetScore(), transaction, 0);
        mark.Dump();
        seconds = Since(start);
        const auto layoutStart = TClock::now();
        layoutMark.Start();
        CPageLayoutServices layout;
        if (converted) LayOutConverted(*doc.GetScore(), transaction, layout);
        layoutMark.Dump();
        layoutSeconds = Since(layoutStart);
        transaction.Commit();
        doc.GetScore()->AttachLayout(nullptr);
        // The score closed, as when its document closes.
        const auto closeStart = TClock::now();
        closeMark.Start();
        doc.SetScore(nullptr);
        closeMark.Dump();
        closeSeconds = Since(closeStart);
        if (!converted) state.SkipWithError("the conversion failed");
        state.SetIterationTime(seconds + layoutSeconds);
    }
    qvbench::Record(state, "midi to score", events, seconds, events);
    qvbench::Record(state, "midi to score layout", events, layoutSeconds, events);
    qvbench::Record(state, "midi to score close", events, closeSeconds, events);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("midi to score", 2.3);
    qvbench::BoundDoublingRatio("midi to score layout", 2.3);
    qvbench::BoundDoublingRatio("midi to score close", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_MidiToScore)->Arg(25000)->Arg(50000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
