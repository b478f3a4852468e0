// The MusicXML export at scale: P parts of M measures of four quarter notes, exported into memory,
// over doublings of M, with the notes per second, the growth per doubling and the memory the
// document takes at its peak.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/BenchHeap.h"
#include "bench/BenchSummary.h"
#include "interchange/musicxml/MusicXmlWriter.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr uint32_t kQuarter = 1u << 7;
constexpr int32_t kPitchBase = 0x88000;

// One score part of P staves (each its own MusicXML part) and M columns in 4/4, each measure
// holding four quarter notes.
struct TExportBenchScore {
    qvtest::CTestDocument doc;
    int64_t notes = 0;

    TExportBenchScore(int parts, int measures) {
        qvtest::MakeGridScore(doc, parts, measures, [this](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
            for (int q = 0; q < 4; ++q) measure.CreateStemAt(&direct, kPitchBase + (c + s + q) % 9, q * 0.25, kQuarter, 0);
            notes += 4;
        });
    }
};

// Page faults of the calling thread so far.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int measures : {250, 500, 1000, 2000}) b->Args({20, measures});
}

// Keeps every size on the same footing while it lives: a document buffer beyond the allocator's map
// threshold (32 MB here) would otherwise be mapped afresh and faulted in on every run, while the
// smaller ones reuse the heap's pages, which measures the kernel's page faults rather than the export.
// For the same reason the heap keeps the pages a freed document leaves at its top: trimmed, they
// would be faulted in again by the next run of the larger sizes only. Afterwards the benchmarks
// that follow run on the heap they started with: the C library's count of mappings, and the
// thresholds BenchMain set.
struct TNoMappedBlocks {
    static constexpr int kDefaultMappingCount = 65536;
    TNoMappedBlocks() {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, qvbench::kBenchTrimThreshold);
    }
    ~TNoMappedBlocks() {
        mallopt(M_MMAP_MAX, kDefaultMappingCount);
        qvbench::RestoreBenchHeapThresholds();
    }
};

void BM_MusicXmlExport(benchmark::State& state) {
    const TNoMappedBlocks sameFooting;
    const int parts = static_cast<int>(state.range(0));
    const int measures = static_cast<int>(state.range(1));
    TExportBenchScore score(parts, measures);
    double seconds = 0;
    double peakBytes = 0;
    size_t documentBytes = 0;
    long faults = 0;
    // A first export untimed: the heap has grown to the document's size before the timed ones, so
    // that a single timed run (the largest sizes) does not pay for faulting its pages in.
    {
        CMusicXmlWriter writer(score.doc.GetScore(), "unused.xml");
        CXmlTextWriter xml;
        writer.BuildDocument(0, xml);
    }
    for (auto _ : state) {
        const size_t before = qvbench::HeapInUse();
        const long faultsBefore = MinorFaults();
        const auto start = TClock::now();
        CMusicXmlWriter writer(score.doc.GetScore(), "unused.xml");
        CXmlTextWriter xml;
        writer.BuildDocument(0, xml);
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        faults = MinorFaults() - faultsBefore;
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
        peakBytes = std::max(peakBytes, double(qvbench::HeapInUse() - before));
        documentBytes = xml.GetSize();
        benchmark::DoNotOptimize(documentBytes);
    }
    state.counters["notes_per_s"] = double(score.notes) / seconds;
    state.counters["document_MB"] = double(documentBytes) / 1e6;
    state.counters["peak_heap_MB"] = peakBytes / 1e6;
    state.counters["page_faults"] = double(faults);
    qvbench::Record(state, "musicxml export 20 parts", measures, seconds, double(score.notes));
    const std::string figure = "musicxml export peak heap per document byte, 20 x " + std::to_string(measures);
    qvbench::RecordFigure(figure, peakBytes / double(std::max<size_t>(documentBytes, 1)), "bytes");
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("musicxml export 20 parts", 2.2);
    return true;
}();

}  // namespace

BENCHMARK(BM_MusicXmlExport)->Apply(Sizes)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
