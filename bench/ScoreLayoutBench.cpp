// Laying a whole score out: 20 parts of two staves, four notes a measure; every vertical event
// stacked, every column spaced, every part broken into lines and pages with the chunk and handle
// records of its staff entries. Over 500 and 1000 columns a part (columns per second, growth ratio
// per doubling, 2 being linear).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchSummary.h"
#include "layout/ChordStacker.h"
#include "layout/ColumnSpacer.h"
#include "layout/PageBreaker.h"
#include "layout/PageLayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr int kParts = 20;
constexpr int kStaves = 2;
constexpr int kNotesPerMeasure = 4;

// Four quarter-note chords a measure, some with an accidental and a second voice, placed unevenly.
void FillMeasure(qvtest::CTestDocument& doc, CMeasure& measure, int column, int staff) {
    // Events, stems and notes all draw their ids from the document's one counter, so chunks made
    // in separate calls for the same document keep distinct numbers.
    auto id = [&doc] { return static_cast<uint32_t>(doc.GetIdCounter().Next()); };
    for (int n = 0; n < kNotesPerMeasure; ++n) {
        auto event = std::make_unique<CVerticalEventChunk>(id());
        // The slots lie 7000 apart and the offset stays below 900, so the events keep their order
        // within the measure while columns and staves fall out of line with each other. Column 10,
        // staff 1, n 2 gives 1000 + 14000 + 391 = 15391.
        event->SetPosition(1000 + n * 7000 + (column * 37 + staff * 11 + n * 5) % 900);
        const int32_t base = 0x88000 + (column + n + staff) % 5;
        // The raw pointer serves to fill the stem in; ownership passes to the event with the
        // unique_ptr given to AddVoice.
        auto* stem = new CStemChunk(id(), 4);
        // The three notes of a chord share one accidental. Column 0 has sharps on its first and
        // fourth chords, column 1 on its third.
        const uint8_t accidental = (column + n) % 3 == 0 ? CNoteChunk::kSharp : CNoteChunk::kNoAccidental;
        for (int32_t step : {0, 2, 4}) stem->AddNote(std::make_unique<CNoteChunk>(id(), base + step, accidental));
        stem->SetVoice(0);
        event->AddVoice(std::unique_ptr<CDurationChunk>(stem));
        // The second and fourth events take a lower voice of one note, so a measure holds 4 x 3 +
        // 2 = 14 notes.
        if (n % 2 == 1) {
            auto* lower = new CStemChunk(id(), 4);
            lower->SetStemLength(-CStemChunk::kDefaultStemLength);
            lower->AddNote(std::make_unique<CNoteChunk>(id(), base - 3, CNoteChunk::kFlat));
            lower->SetVoice(1);
            event->AddVoice(std::unique_ptr<CDurationChunk>(lower));
        }
        measure.AdoptChunk(std::move(event));
    }
}

// The services are declared after the document, so they exist before the constructor body fills
// the score and are destroyed before the document.
struct TLayoutScore {
    qvtest::CTestDocument doc;
    CPageLayoutServices services;

    explicit TLayoutScore(int columns) {
        doc.SetScore(std::make_unique<CScore>());
        for (int p = 0; p < kParts; ++p) {
            qvtest::AppendGridPart(doc, kStaves, columns, [this](CUndoTransaction&, CMeasure& measure, int c, int s) {
                FillMeasure(doc, measure, c, s);
            });
        }
    }
};

// Stacking, spacing, breaking and records of every part; answers the pages made.
int32_t LayOut(CScore& score) {
    int32_t pages = 0;
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CPart& part = *score.GetPart(p);
        CSystemManager* manager = part.GetSystemManager();
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
            CSystem& column = *manager->GetSystem(c);
            // Both staves are stacked before the column is spaced, since the spacer below takes
            // staves 0 to kStaves - 1 together.
            for (int32_t s = 0; s < kStaves; ++s) {
                for (CMeasureChunk* chunk : column.GetMeasure(s)->GetChunks()) {
                    // The tag is checked first because the static_cast does no check of its own.
                    if (chunk->GetTag() == CVerticalEventChunk::kTag)
                        CChordStacker::Stack(*static_cast<CVerticalEventChunk*>(chunk));
                }
            }
            CColumnSpacer(column, nullptr, true, 0, kStaves - 1).Run();
        }
        // Breaking waits until the whole part is stacked and spaced, and the page count is read
        // after it.
        CPageBreaker::Relayout(part, false);
        pages += part.GetPageCount();
    }
    return pages;
}

void BM_ScoreLayout(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    // Built once, outside the clock; the iterations lay the same score out again, so just the
    // first one starts from a fresh score.
    TLayoutScore score(columns);
    double seconds = 0;
    int32_t pages = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        pages = LayOut(*score.doc.GetScore());
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        // Zero means no time taken yet; after that the fastest iteration stands.
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    benchmark::DoNotOptimize(pages);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["columns/s"] = seconds > 0 ? columns * kParts / seconds : 0;
    // The item count covers the parts too: 500 columns make 10,000 items. The series name must
    // match the one bounded below.
    qvbench::Record(state, "score layout, 20 parts (per column)", columns, seconds, static_cast<double>(columns) * kParts);
}

// The initialiser is run for its side effect, setting the bound at program start; 2.3 leaves some
// room above the 2 of linear growth.
const bool bounds = [] {
    qvbench::BoundDoublingRatio("score layout, 20 parts (per column)", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_ScoreLayout)->Arg(500)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
