// A print job of a long part: every page of a one-staff part of 1,000, 2,000 and 4,000 columns, no
// endings, drawn one after another by one painter into the recording device context, as the print
// job draws them: time and instructions per column, each growing at most 2.3 times per doubling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench/BenchSummary.h"
#include "bench/InstructionCounter.h"
#include "fixtures/layout/LayoutTestStyles.h"
#include "fixtures/score/TestDocument.h"
#include "layout/LayoutPage.h"
#include "layout/PageLayoutServices.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

namespace {

using TClock = qvbench::TThreadClock;

// Both names serve twice, for recording a result and for bounding it at the end of the file, so
// the two uses have to share one spelling.
constexpr const char* kTime = "print job of a long part (per column)";
constexpr const char* kInstructions = "print job of a long part, instructions (per column)";

// One staff of `columns` columns of varied width, laid out on pages.
struct TPrintScore {
    qvtest::CTestDocument doc;
    // The score keeps a pointer to these services but belongs to doc, which is declared first and
    // so destroyed last; the destructor has to undo the link.
    CPageLayoutServices services;
    // Borrowed: the score owns the part once it is appended.
    CPart* part = nullptr;

    explicit TPrintScore(int columns) {
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachLayout(&services);
        auto owned = std::make_unique<CPart>(doc.GetIdCounter().Next());
        owned->InitEmpty(doc.GetScore());
        part = owned.get();
        doc.GetScore()->AppendPart(std::move(owned));
        CSystemManager* manager = part->GetSystemManager();
        manager->InsertStaffAt(0, 0, 0);
        // Widths cycle through 9000, 10500, 12000, 13500 and 15000; column 7 gets 9000 + 2 * 1500
        // = 12000.
        for (int c = 0; c < columns; ++c) manager->InsertSystemRaw(c, 9000 + (c % 5) * 1500, 1);
        // The layout comes before the page list, which the benchmark then walks.
        doc.GetScore()->UpdatePartLayout(nullptr);
        doc.GetScore()->RebuildPageList();
    }
    // Runs before any member is destroyed, so the score never holds a pointer to dead services.
    ~TPrintScore() { doc.GetScore()->AttachLayout(nullptr); }
};

// Keeps the fastest iteration and the lowest instruction count; the score is built once, while
// painter and device context are new in each iteration and set up before the clock starts.
void BM_PrintJobOfALongPart(benchmark::State& state) {
    const int columns = int(state.range(0));
    TPrintScore score(columns);
    CTestStyleTable styles;
    for (int style = 0; style < 5; ++style) styles.Add(300 + 10 * style);
    const std::vector<CLayoutPage*>& pages = score.doc.GetScore()->GetPageList();
    qvbench::CInstructionCounter counter;
    // Both start values are larger than any real result, so the first iteration replaces them.
    double seconds = 1e30;
    uint64_t instructions = UINT64_MAX;
    for (auto _ : state) {
        CScorePainter painter(&styles);
        painter.ResetLayout(0);
        score.doc.GetScore()->RegisterPagesWithPainter(painter);
        CRecordingDC dc;
        if (counter.Available()) counter.Start();
        const auto start = TClock::now();
        for (CLayoutPage* page : pages) {
            // Drops the calls of the previous page, so the recording does not grow with the page
            // count and weigh on the time per column.
            dc.ClearCalls();
            painter.SelectPage(page);
            painter.BeginPaint(&dc, true, true);
            PreparePageForDrawing(painter, *page, nullptr);
            DrawPage(painter, *page, nullptr, nullptr);
            painter.EndPaint();
        }
        const double elapsed = qvbench::Since(start);
        if (counter.Available()) instructions = std::min(instructions, counter.Stop());
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    state.counters["pages"] = double(pages.size());
    qvbench::Record(state, kTime, columns, seconds, columns);
    // The count goes in where seconds are expected, one instruction as one nanosecond: 5,000,000
    // instructions are passed as 0.005.
    if (counter.Available()) qvbench::RecordRun(kInstructions, columns, double(instructions) * 1e-9, columns);
}

// The initializer runs before main, so the bounds are in place when the benchmarks start.
const bool bounds = [] {
    for (const char* name : {kTime, kInstructions}) qvbench::BoundDoublingRatio(name, 2.3);
    return true;
}();

}  // namespace

// Each size is twice the one before, which gives the doubling bound two steps to check.
BENCHMARK(BM_PrintJobOfALongPart)->Arg(1000)->Arg(2000)->Arg(4000)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
