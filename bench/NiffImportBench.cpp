// NIFF import: a file of P pages (four systems of two staves, four measures each; 64 notes a page)
// opened into a new score, at P = 25, 50 and 100, in instructions and time per page with the
// growth per doubling of P.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench/BenchSummary.h"
#include "bench/InstructionCounter.h"
#include "edit/UndoTransaction.h"
#include "interchange/niff/NiffImport.h"
#include "score/containers/Score.h"
#include "fixtures/interchange/NiffBytes.h"
#include "fixtures/score/TestDocument.h"

namespace {

constexpr const char* kTime = "NIFF import";
constexpr const char* kInstructions = "NIFF import (instructions)";

void BM_ImportNiff(benchmark::State& state) {
    const int pages = int(state.range(0));
    const niffbytes::Bytes bytes = niffbytes::GenerateNiff(pages);
    qvbench::CInstructionCounter counter;
    double seconds = 1e30;
    uint64_t instructions = UINT64_MAX;
    for (auto _ : state) {
        qvtest::CTestDocument doc;
        doc.SetScore(std::make_unique<CScore>());
        CUndoTransaction transaction(nullptr, nullptr, &doc.GetIdCounter());
        if (counter.Available()) counter.Start();
        const auto start = qvbench::TThreadClock::now();
        int code = 0;
        {
            CNiffImport import(doc.GetScore());
            code = import.ImportBytes(&transaction, bytes, "bench.nif");
        }
        const double elapsed = qvbench::Since(start);
        if (counter.Available()) instructions = std::min(instructions, counter.Stop());
        if (code != 0) state.SkipWithError("import failed");
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    qvbench::Record(state, kTime, pages, seconds, pages);
    if (counter.Available()) qvbench::RecordRun(kInstructions, pages, double(instructions) * 1e-9, pages);
}
BENCHMARK(BM_ImportNiff)->Arg(25)->Arg(50)->Arg(100)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

const bool bounds = [] {
    qvbench::BoundDoublingRatio(kTime, 2.3);
    qvbench::BoundDoublingRatio(kInstructions, 2.3);
    return true;
}();

}  // namespace
