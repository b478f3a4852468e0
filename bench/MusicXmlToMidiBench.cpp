// A MusicXML file opened and saved as MIDI: 20 parts of M measures of generated MusicXML (four
// quarters a measure with a dynamics mark, staccatos and accidentals; 20 x 500 is 40,000 notes)
// imported into a new score, its MIDI model built and the MIDI file made, at M = 250 and 500: the
// seconds of work on one thread for the whole and for the MIDI part alone, with the growth per
// doubling of M.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchMidiHost.h"
#include "bench/BenchSummary.h"
#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "midi/model/Midi.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/containers/Score.h"
#include "fixtures/interchange/MusicXmlGenerator.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;
using qvbench::Since;

constexpr int kParts = 20;
constexpr int kNotesPerMeasure = 4;

const std::string& FileOf(int measures) {
    static std::map<int, std::string> paths;
    std::string& path = paths[measures];
    if (path.empty()) {
        path = "/tmp/qv_musicxml_midi_bench_" + std::to_string(kParts) + "x" + std::to_string(measures) + ".xml";
        std::ofstream(path, std::ios::binary) << qvtest::GenerateMusicXml(kParts, measures, false);
    }
    return path;
}

void BM_MusicXmlToMidi(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    const std::string& path = FileOf(measures);
    const double notes = double(kParts) * measures * kNotesPerMeasure;
    double best = 0;
    double bestMidi = 0;
    for (auto _ : state) {
        qvtest::CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        const auto start = TClock::now();
        bool ok = false;
        {
            CUndoTransaction transaction(nullptr, nullptr, &doc.GetIdCounter());
            transaction.Begin(0);
            CMusicXmlReader reader(*doc.GetScore(), nullptr);
            ok = reader.Import(transaction, path);
            transaction.Commit();
        }
        const auto midiStart = TClock::now();
        qvbench::CBenchMidiHost host(1000000000);
        CMidi root;
        root.AttachDocument(&host);
        doc.GetScore()->Link(&root);
        ConnectScoreToMidi(*doc.GetScore());
        ok = ok && BuildMidiFromScore(*doc.GetScore(), root);
        CMidiFileWriter writer(root);
        ok = ok && writer.Build(false);
        const double midiSeconds = Since(midiStart);
        const double seconds = Since(start);
        if (!ok) state.SkipWithError("import or MIDI failed");
        state.SetIterationTime(seconds);
        best = best == 0 ? seconds : std::min(best, seconds);
        bestMidi = bestMidi == 0 ? midiSeconds : std::min(bestMidi, midiSeconds);
        doc.GetScore()->Link(nullptr);
        root.RemoveAllParts();
    }
    qvbench::Record(state, "MusicXML import and MIDI save", measures, best, notes);
    qvbench::Record(state, "MIDI of an imported score", measures, bestMidi, notes);
    state.counters["midi_s"] = bestMidi;
    if (measures == 500) qvbench::RecordFigure("MusicXML 20 x 500 import and MIDI save", best, "s");
}
BENCHMARK(BM_MusicXmlToMidi)->Arg(250)->Arg(500)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

const bool kBounds = [] {
    qvbench::BoundDoublingRatio("MusicXML import and MIDI save", 2.3);
    qvbench::BoundFigureAtMost("MusicXML 20 x 500 import and MIDI save", 1.0);
    return true;
}();

}  // namespace
