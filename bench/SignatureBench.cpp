// The clef pass of a 300 dpi page (the start of every stave, then four measures of each searched
// for clef changes) on pages of 4 to 32 staves: time per stave, the ratio per doubling within 2.3,
// and the allocations the pass makes (none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/BenchPage.h"
#include "bench/BenchSummary.h"
#include "platform/core/ObjectPool.h"
#include "recognition/driver/PageRecognizer.h"

namespace {

std::atomic<long> g_allocations{0};
thread_local bool t_tallying = false;
thread_local qvbench::THeapTally t_tally;
thread_local qv::CObjectPool::TUsage t_tallyPool;

void TallyNew(void* p) {
    if (t_tallying && p != nullptr) {
        ++t_tally.blocks;
        t_tally.bytes += static_cast<long>(malloc_usable_size(p));
    }
}

void Free(void* p) noexcept {
    if (t_tallying && p != nullptr) {
        --t_tally.blocks;
        t_tally.bytes -= static_cast<long>(malloc_usable_size(p));
    }
    std::free(p);
}

}  // namespace

// The score's objects come from the object pool, which counts them itself; its figures are the
// process's, which is the tallying thread's alone while one thread builds.
long qvbench::AllocationCount() {
    return g_allocations.load() + static_cast<long>(qv::PoolUsage().handedOut);
}

void qvbench::StartHeapTally() {
    t_tally = {};
    t_tallyPool = qv::PoolUsage();
    t_tallying = true;
}

qvbench::THeapTally qvbench::StopHeapTally() {
    t_tallying = false;
    const qv::CObjectPool::TUsage pool = qv::PoolUsage();
    t_tally.blocks += static_cast<long>(pool.blocks - t_tallyPool.blocks);
    t_tally.bytes += static_cast<long>(pool.bytes - t_tallyPool.bytes);
    return t_tally;
}

// Every allocation of the benchmark program is counted, so that a pass can be checked for none.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        TallyNew(p);
        return p;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size != 0 ? size : 1);
    TallyNew(p);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

using TClock = qvbench::TThreadClock;

// Five-line staves 20 apart with a clef-like ring and bar at their start and heads with stems.
struct TClefPage : qvbench::TBenchPage {
    std::unique_ptr<TStaveTable> table = std::make_unique<TStaveTable>();
    explicit TClefPage(int staves) : TBenchPage(2480, 200 + 220 * staves) {
        *table = {};
        table->staveCount = std::min(staves, kMaxStaves);
        for (int s = 0; s < table->staveCount; ++s) {
            const int top = 150 + 220 * s;
            for (int line = 0; line < 5; ++line) Fill(150, top + 20 * line, 2330, top + 20 * line + 3);
            for (int y = -20; y < 100; ++y)
                for (int x = -20; x <= 20; ++x) {
                    const int d = x * x * 4 + (y - 50) * (y - 50);
                    if (d > 900 && d < 1600) Fill(190 + x, top + y, 191 + x, top + y + 1);
                }
            Fill(188, top - 25, 192, top + 105);
            for (int x = 300; x < 2250; x += 60) {
                const int head = top + (x * 7) % 80;
                Fill(x, head, x + 20, head + 15);
                Fill(x + 18, head - 60, x + 20, head);
            }
            TStaveRecord& stave = table->records[s];
            stave.spacing = 20;
            stave.leftX = 150;
            stave.rightX = 2329;
            stave.sampleCount = 2;
            for (int k = 0; k < 2; ++k) {
                TStaffLineSample& sample = stave.samples[k];
                sample.x = k == 0 ? 150 : 2329;
                sample.lineCount = 5;
                for (int l = 0; l < 5; ++l) sample.y[l] = top + 20 * l + 1;
            }
        }
    }
};

void BM_ClefPass(benchmark::State& state) {
    const int staves = int(state.range(0));
    TClefPage page(staves);
    CPageRecognizer recognizer;
    recognizer.SetPage(page.header);
    recognizer.BuildPageLists(page.bits.data());
    recognizer.AccidentalFinder().SizeSignProfile();  // as the symbol stage does before its passes
    std::vector<std::vector<int16_t>> storage(kScratchRows, std::vector<int16_t>(kScratchRowValues, 0));
    int16_t* rows[kScratchRows];
    for (int r = 0; r < kScratchRows; ++r) rows[r] = storage[size_t(r)].data();
    double seconds = 1e30;
    long allocations = 0;
    for (auto _ : state) {
        rows[0][0] = rows[0][1] = 4;
        const long before = g_allocations.load();
        const auto start = TClock::now();
        int found = 0;
        for (int k = 0; k < page.table->staveCount; ++k) {
            recognizer.SelectStave(*page.table, k);
            TStaveRecord& stave = page.table->records[k];
            TShortRect clef{};
            found += recognizer.RecognizeStaveClef(clef, rows, kScratchRowValues, stave, k);
            for (int m = 0; m < 4; ++m) {
                const TShortRect measure{int16_t(400 + 450 * m), int16_t(stave.samples[0].y[0]), int16_t(800 + 450 * m),
                                         int16_t(stave.samples[0].y[4])};
                recognizer.FindClefsInMeasure(measure, rows, kScratchRowValues, stave, k);
            }
        }
        const double elapsed = Since(start);
        allocations = std::max(allocations, g_allocations.load() - before);
        benchmark::DoNotOptimize(found);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    qvbench::Record(state, "clef pass (per stave)", staves, seconds, staves);
    // Inner clefs found on this page would be allocations of the clef manager's items; the bars
    // and rings here are no clefs, so every allocation would be the pass's own.
    qvbench::RecordFigure("allocations in the clef pass, " + std::to_string(staves) + " staves", double(allocations),
                          "allocations");
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("clef pass (per stave)", 2.3);
    for (int staves : {4, 8, 16, 32})
        qvbench::BoundFigureAtMost("allocations in the clef pass, " + std::to_string(staves) + " staves", 0);
    return true;
}();

}  // namespace

BENCHMARK(BM_ClefPass)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
