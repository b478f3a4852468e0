// Voice timing of one part whose staves all stand in one brace group (no grace notes), 500 columns
// of 8, 16 and 32 staves: the whole part timed, as after an import, and one measure timed again
// after an edit. Grace notes are timed across a group's staves, so the cost per staff must not grow
// with the group's size: under callgrind.sh, instructions at most 2.3 times per doubling of staves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/BenchSummary.h"
#include "bench/CallgrindMarks.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;
using qvbench::Since;

constexpr uint32_t kQuarter = 1u << 7;
constexpr int kColumns = 500;

// A part of the given staves, one brace over all of them, every measure four quarters.
struct TBracedScore {
    qvtest::CTestDocument doc;
    CSystemManager* manager = nullptr;

    explicit TBracedScore(int staves) {
        manager = qvtest::MakeGridScore(doc, staves, kColumns, [](CUndoTransaction& direct, CMeasure& measure, int c, int s) {
            const int32_t pitch = 0x88000 + (c + s) % 7;
            for (int i = 0; i < 4; ++i) measure.CreateStemAt(&direct, pitch + i, 0.25 * i, kQuarter, 0);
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

void BM_BracedPartTimes(benchmark::State& state) {
    const int staves = static_cast<int>(state.range(0));
    TBracedScore score(staves);
    double seconds = 0;
    qvbench::CCallgrindMark mark("braced part times", staves);
    for (auto _ : state) {
        const auto start = TClock::now();
        mark.Start();
        score.manager->ComputeVoiceTimes();
        mark.Dump();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    qvbench::Record(state, "braced part times", staves, seconds, double(staves) * kColumns);
}

// One measure in the middle of the group timed again, as an edit does.
void BM_BracedEditTimes(benchmark::State& state) {
    const int staves = static_cast<int>(state.range(0));
    TBracedScore score(staves);
    CSystem* column = score.manager->GetSystem(kColumns / 2);
    CMeasure* measure = column->GetMeasure(staves / 2);
    double seconds = 0;
    qvbench::CCallgrindMark mark("braced edit times", staves);
    for (auto _ : state) {
        const auto start = TClock::now();
        mark.Start();
        column->ComputeVoiceTimesAfterChange(measure);
        mark.Dump();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    qvbench::Record(state, "braced edit times", staves, seconds, 1);
}

}  // namespace

BENCHMARK(BM_BracedPartTimes)->Arg(8)->Arg(16)->Arg(32)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BracedEditTimes)->Arg(8)->Arg(16)->Arg(32)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);
