// Spacing and stacking of one part of two staves, four notes a measure: every column spaced by the
// column spacer and every vertical event stacked, over parts of 500 and 1000 columns (time per
// column, columns per second, growth ratio per doubling).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchSummary.h"
#include "edit/UndoTransaction.h"
#include "layout/ChordStacker.h"
#include "layout/ColumnSpacer.h"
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

constexpr int kStaves = 2;
constexpr int kNotesPerMeasure = 4;

// One part of two staves in 4/4; every measure holds four quarter-note chords, some with sharps
// and a second voice, placed unevenly as recognition leaves them.
struct TSpacingScore {
    // The document holds the score and, through it, the part and its chunks. `part` and `events`
    // are plain pointers into it and must not be used once it is gone.
    qvtest::CTestDocument doc;
    CPart* part = nullptr;
    std::vector<CVerticalEventChunk*> events;

    // Chords are added column by column, then staff by staff, and `events` keeps that order: 500
    // columns give 500 * 2 * 4 = 4000 entries.
    explicit TSpacingScore(int columns) {
        doc.SetScore(std::make_unique<CScore>());
        auto owned = std::make_unique<CPart>(doc.GetIdCounter().Next());
        owned->InitEmpty(doc.GetScore());
        // The pointer is taken before the move below, which leaves `owned` empty.
        part = owned.get();
        doc.GetScore()->AppendPart(std::move(owned));
        CSystemManager* manager = part->GetSystemManager();
        for (int s = 0; s < kStaves; ++s) manager->InsertStaffAt(0, 0, s);
        for (int c = 0; c < columns; ++c) manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1);
        CUndoTransaction direct(&doc, nullptr, &doc.GetIdCounter());
        direct.Begin(0);
        manager->GetSystem(0)->SetTimeSignature(&direct, 4, 4);
        direct.Commit();
        for (int c = 0; c < columns; ++c) {
            for (int s = 0; s < kStaves; ++s) {
                CMeasure* measure = manager->GetSystem(c)->GetMeasure(s);
                for (int n = 0; n < kNotesPerMeasure; ++n) AddChord(measure, c, s, n);
            }
        }
    }

    uint32_t Id() { return static_cast<uint32_t>(doc.GetIdCounter().Next()); }

    void AddChord(CMeasure* measure, int column, int staff, int n) {
        auto event = std::make_unique<CVerticalEventChunk>(Id());
        // The uneven part stays under 900 while chords lie 7000 apart, so the four keep their
        // order. Column 1, staff 1, n = 2 gives 1000 + 14000 + 58 = 15058; staff 0 gives 15047, so
        // the two staves do not line up exactly.
        event->SetPosition(1000 + n * 7000 + (column * 37 + staff * 11 + n * 5) % 900);
        const int32_t base = 0x88000 + (column + n + staff) % 5;
        auto* stem = new CStemChunk(Id(), 4);
        const uint8_t accidental = (column + n) % 3 == 0 ? CNoteChunk::kSharp : CNoteChunk::kNoAccidental;
        for (int32_t step : {0, 2, 4}) stem->AddNote(std::make_unique<CNoteChunk>(Id(), base + step, accidental));
        stem->SetVoice(0);
        event->AddVoice(std::unique_ptr<CDurationChunk>(stem));
        // The second and fourth chords get a lower voice of one flat note, so a measure holds 4 *
        // 3 + 2 = 14 notes. The negated stem length sets it apart from the first voice.
        if (n % 2 == 1) {
            auto* lower = new CStemChunk(Id(), 4);
            lower->SetStemLength(-CStemChunk::kDefaultStemLength);
            lower->AddNote(std::make_unique<CNoteChunk>(Id(), base - 3, CNoteChunk::kFlat));
            lower->SetVoice(1);
            event->AddVoice(std::unique_ptr<CDurationChunk>(lower));
        }
        // The address is stored before the event is moved into the measure, as `event` is null
        // afterwards.
        events.push_back(event.get());
        measure->AdoptChunk(std::move(event));
    }
};

// A new score is built for every iteration, before the clock starts, so each one begins from the
// uneven positions. All events are stacked before the first column is spaced.
void BM_SpaceAndStackPart(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        TSpacingScore score(columns);
        CSystemManager* manager = score.part->GetSystemManager();
        const auto start = TClock::now();
        for (CVerticalEventChunk* event : score.events) CChordStacker::Stack(*event);
        for (int c = 0; c < columns; ++c)
            CColumnSpacer(*manager->GetSystem(c), nullptr, true, 0, kStaves - 1).Run();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        // Zero means that nothing has been measured yet; after that the fastest iteration is kept.
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    state.counters["columns/s"] = seconds > 0 ? columns / seconds : 0;
    qvbench::Record(state, "spacing and stacking (per column)", columns, seconds, columns);
}

// The initializer runs before main, so the limit is registered before the benchmark runs. The
// series name must match the one given to Record.
const bool bounds = [] {
    qvbench::BoundDoublingRatio("spacing and stacking (per column)", 2.3);
    return true;
}();

}  // namespace

// With manual time, only the seconds passed to SetIterationTime count, which leaves the building
// of the score out.
BENCHMARK(BM_SpaceAndStackPart)
    ->Arg(500)
    ->Arg(1000)
    ->MinTime(0.5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
