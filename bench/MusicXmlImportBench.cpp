// MusicXML import: P parts of M measures of generated MusicXML (four quarters a measure with a
// dynamics mark, staccatos and accidentals; 20 x 500 is 40,000 notes, about 11 MB) read into a new
// score, at M = 125, 250 and 500, in notes per second with the growth per doubling of M and the
// heap the tree and the score hold together at the end of the import (the peak of the import), with
// the tree's share; one part with slurs, wedges and key changes at M = 1000 to 16000; and one measure
// of 1000 to 4000 notes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <utility>
#include <memory>
#include <string>

#include "bench/BenchHeap.h"
#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/musicxml/XmlTree.h"
#include "layout/PageLayoutServices.h"
#include "score/containers/Score.h"
#include "fixtures/interchange/MusicXmlGenerator.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr int kParts = 20;
constexpr int kNotesPerMeasure = 4;

// The generated file of a size, written once; with spanners one part with slurs, wedges and key
// changes.
const std::string& FileOf(int measures, bool spanners = false) {
    static std::map<std::pair<int, bool>, std::string> paths;
    std::string& path = paths[{measures, spanners}];
    if (path.empty()) {
        const int parts = spanners ? 1 : kParts;
        path = "/tmp/qv_musicxml_bench_" + std::to_string(parts) + "x" + std::to_string(measures) +
               (spanners ? "_spanners" : "") + ".xml";
        std::ofstream(path, std::ios::binary) << qvtest::GenerateMusicXml(parts, measures, spanners);
    }
    return path;
}

// Imports the file, the tree kept to the end; answers false when the import fails. Under callgrind
// the mark counts the instructions of the parse and the import.
bool Import(const std::string& path, double& seconds, double& treeMiB, double& peakMiB, qvbench::CCallgrindMark& mark) {
    qvtest::CTestDocument doc;
    doc.SetScore(std::make_unique<CScore>());
    malloc_trim(0);
    const size_t before = qvbench::HeapInUse();
    const auto start = TClock::now();
    bool ok = false;
    {
        // The reader's own steps with the tree kept to the end, so the heap can be read at its peak.
        TXmlTree tree;
        CUndoTransaction transaction(nullptr, nullptr, &doc.GetIdCounter());
        transaction.Begin(0);
        CMusicXmlReader reader(*doc.GetScore(), nullptr);
        mark.Start();
        ok = ParseXmlFile(tree, path);
        treeMiB = double(qvbench::HeapInUse() - before) / (1024.0 * 1024.0);
        ok = ok && reader.ImportTree(transaction, tree.GetRoot());
        transaction.Commit();
        mark.Dump();
        peakMiB = double(qvbench::HeapInUse() - before) / (1024.0 * 1024.0);
    }
    seconds = std::chrono::duration<double>(TClock::now() - start).count();
    return ok;
}

void BM_ImportMusicXml(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    const std::string& path = FileOf(measures);
    const double notes = double(kParts) * measures * kNotesPerMeasure;
    double peakMiB = 0;
    double treeMiB = 0;
    qvbench::CCallgrindMark mark("import musicxml", measures);
    for (auto _ : state) {
        double seconds = 0;
        if (!Import(path, seconds, treeMiB, peakMiB, mark)) state.SkipWithError("import failed");
        state.SetIterationTime(seconds);
        qvbench::Record(state, "import MusicXML", measures, seconds, notes);
        state.counters["notes_per_s"] = notes / seconds;
        state.counters["peak_MiB"] = peakMiB;
        state.counters["tree_MiB"] = treeMiB;
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    state.counters["file_MB"] = double(file.tellg()) / 1e6;
    if (measures == 500) {
        qvbench::RecordFigure("MusicXML import 20 x 500 peak heap", peakMiB, "MiB");
    }
}
BENCHMARK(BM_ImportMusicXml)->Arg(125)->Arg(250)->Arg(500)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// One part of M measures with a slur over every four, a wedge in every eight, a key change and a
// time change every hundred, at M = 1000 to 16000: a spanner or a change re-links only its own
// stretch.
void BM_ImportMusicXmlOnePart(benchmark::State& state) {
    const int measures = static_cast<int>(state.range(0));
    const std::string& path = FileOf(measures, true);
    const double notes = double(measures) * kNotesPerMeasure;
    qvbench::CCallgrindMark mark("import musicxml one part", measures);
    for (auto _ : state) {
        double seconds = 0;
        double treeMiB = 0;
        double peakMiB = 0;
        if (!Import(path, seconds, treeMiB, peakMiB, mark)) state.SkipWithError("import failed");
        state.SetIterationTime(seconds);
        qvbench::Record(state, "import MusicXML one part with spanners", measures, seconds, notes);
        state.counters["notes_per_s"] = notes / seconds;
    }
}
BENCHMARK(BM_ImportMusicXmlOnePart)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// One part of one 4/4 measure holding N hundred-twenty-eighths (N = 1000 to 4000, each at a place of
// its own within the 32 measures past the end a score stores), imported with its layout as the
// program opens it: the notes enter the one measure, the spacer moves them all.
void BM_ImportMusicXmlOneMeasure(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const std::string path = "/tmp/qv_musicxml_bench_one_measure_" + std::to_string(notes) + ".xml";
    {
        std::string xml =
            "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><part-list><score-part id=\"P1\">"
            "<part-name>A</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes>"
            "<divisions>32</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
            "<line>2</line></clef></attributes>";
        for (int i = 0; i < notes; ++i) {
            xml += std::string("<note><pitch><step>") + "CDEFGAB"[i % 7] + "</step><octave>" + std::to_string(4 + i % 3) +
                   "</octave></pitch><duration>1</duration><type>128th</type></note>";
        }
        xml += "</measure></part></score-partwise>";
        std::ofstream(path, std::ios::binary) << xml;
    }
    for (auto _ : state) {
        qvtest::CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        CPageLayoutServices layout;
        doc.GetScore()->AttachLayout(&layout);
        const auto start = TClock::now();
        CUndoTransaction transaction(nullptr, nullptr, &doc.GetIdCounter());
        transaction.Begin(0);
        CMusicXmlReader reader(*doc.GetScore(), nullptr);
        if (!reader.Import(transaction, path)) state.SkipWithError("import failed");
        transaction.Commit();
        const double seconds = qvbench::Since(start);
        doc.GetScore()->AttachLayout(nullptr);
        state.SetIterationTime(seconds);
        qvbench::Record(state, "import MusicXML one measure", notes, seconds, notes);
        state.counters["notes_per_s"] = notes / seconds;
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ImportMusicXmlOneMeasure)->Arg(1000)->Arg(2000)->Arg(4000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

struct TBounds {
    TBounds() {
        qvbench::BoundDoublingRatio("import MusicXML one part with spanners", 2.3);
        qvbench::BoundDoublingRatio("import MusicXML", 2.2);
        qvbench::BoundDoublingRatio("import MusicXML one measure", 2.3);
        qvbench::BoundFigureAtMost("MusicXML import 20 x 500 peak heap", 100);
    }
} bounds;

}  // namespace
