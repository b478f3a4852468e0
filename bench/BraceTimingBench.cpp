// Voice timing of one part whose staves all stand in one brace group, 500 columns of 8, 16 and 32
// staves: the whole part timed, as after an import, and one measure timed again after an edit. Grace
// notes are timed across a group's staves, so the cost per staff must not grow with the group's size:
// under callgrind.sh, instructions at most 2.3 times per doubling of staves, without grace notes and
// with one on every staff before each measure's third quarter (played on the beat, so that the
// column's third quarters are delayed together).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "edit/ObjectIdCounter.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;
using qvbench::Since;

constexpr uint32_t kQuarter = 1u << 7;
constexpr int kColumns = 500;

// A grace note on a stem of its own, before the third of the measure's four quarters.
void AddGraceBeforeThirdQuarter(CMeasure& measure, int32_t pitch) {
    std::vector<const CVerticalEventChunk*> events;
    for (const CMeasureChunk* chunk : measure.GetChunks()) {
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) events.push_back(event);
    }
    if (events.size() < 3) return;
    CObjectIdCounter& ids = *measure.GetScore()->GetIdCounter();
    auto grace = std::make_unique<CVerticalEventChunk>(static_cast<uint32_t>(ids.Next()));
    grace->SetPosition((events[1]->GetPosition() + events[2]->GetPosition()) / 2);
    grace->SetGrace(true);
    auto stem = std::make_unique<CStemChunk>(static_cast<uint32_t>(ids.Next()), 5, 0);
    stem->AddNote(std::make_unique<CNoteChunk>(static_cast<uint32_t>(ids.Next()), pitch));
    grace->AddVoice(std::move(stem));
    measure.AdoptChunk(std::move(grace));
}

// A part of the given staves, one brace over all of them, every measure four quarters.
struct TBracedScore {
    qvtest::CTestDocument doc;
    CSystemManager* manager = nullptr;

    TBracedScore(int staves, bool graces) {
        manager = qvtest::MakeGridScore(doc, staves, kColumns, [graces](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
            const int32_t pitch = 0x88000 + (c + s) % 7;
            for (int i = 0; i < 4; ++i) measure.CreateStemAt(&direct, pitch + i, 0.25 * i, kQuarter, 0);
            if (graces) AddGraceBeforeThirdQuarter(measure, pitch + 3);
        });
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
            CStaff* staff = manager->GetStaff(s);
            uint32_t flags = staff->GetBracketing() | 0x100;
            if (s == 0) flags |= 0x200;
            if (s == manager->GetStaffCount() - 1) flags |= 0x400;
            staff->SetBracketing(flags);
        }
    }
};

void PartTimes(benchmark::State& state, bool graces) {
    const int staves = static_cast<int>(state.range(0));
    TBracedScore score(staves, graces);
    const char* step = graces ? "braced grace part times" : "braced part times";
    double seconds = 0;
    qvbench::CCallgrindMark mark(step, staves);
    for (auto _ : state) {
        const auto start = TClock::now();
        mark.Start();
        score.manager->ComputeVoiceTimes();
        mark.Dump();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    qvbench::Record(state, step, staves, seconds, double(staves) * kColumns);
}

void BM_BracedPartTimes(benchmark::State& state) { PartTimes(state, false); }
void BM_BracedGracePartTimes(benchmark::State& state) { PartTimes(state, true); }

// One measure in the middle of the group timed again, as an edit does.
void EditTimes(benchmark::State& state, bool graces) {
    const int staves = static_cast<int>(state.range(0));
    TBracedScore score(staves, graces);
    const char* step = graces ? "braced grace edit times" : "braced edit times";
    CSystem* column = score.manager->GetSystem(kColumns / 2);
    CMeasure* measure = column->GetMeasure(staves / 2);
    double seconds = 0;
    qvbench::CCallgrindMark mark(step, staves);
    for (auto _ : state) {
        const auto start = TClock::now();
        mark.Start();
        column->ComputeVoiceTimesAfterChange(measure);
        mark.Dump();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    qvbench::Record(state, step, staves, seconds, 1);
}

void BM_BracedEditTimes(benchmark::State& state) { EditTimes(state, false); }
void BM_BracedGraceEditTimes(benchmark::State& state) { EditTimes(state, true); }

}  // namespace

BENCHMARK(BM_BracedPartTimes)->Arg(8)->Arg(16)->Arg(32)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BracedEditTimes)->Arg(8)->Arg(16)->Arg(32)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BracedGracePartTimes)->Arg(8)->Arg(16)->Arg(32)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BracedGraceEditTimes)->Arg(8)->Arg(16)->Arg(32)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);
