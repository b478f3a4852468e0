// The score editor's pointer work offscreen, for scores of 20, 40 and 80 pages: one pointer move
// over the first page (hit test and highlight), one step of a Nudge drag (the line laid out again),
// and a selection band over a whole page. Each stays on one page, so none should grow with the
// score; a band over a quarter, a half and all of a page shows its cost by the notes it takes.
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "fixtures/painting/SamplePage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/jobs/ProgressJob.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreView.h"
#include "bench/BenchSummary.h"
#include "bench/BenchView.h"
#include "bench/SampleScoreFiles.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/qt/QtFontLibrary.h"
#include "platform/qt/WinApp.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/notes/NoteChunk.h"

namespace {

using TClock = qvbench::TThreadClock;
using PM = CPaletteManager;

// The opened view painted once; the palettes are reset with it.
struct TOpenView : qvbench::TOpenView {
    bool Open(const std::string& path) {
        if (!qvbench::TOpenView::Open(path)) return false;
        view->RenderClient();
        return true;
    }
    ~TOpenView() {
        view.reset();
        g_PaletteManager.Reset();
    }
    // The centre of a note head of the first staff on the first line, in document pixels.
    bool NoteAt(int order, int& x, int& y) {
        CScoreEditor& editor = *view->GetEditor();
        CLayoutStaffEntry* entry = editor.GetPage(0)->GetLine(0)->GetStaffEntry(0);
        int found = 0;
        for (int32_t index : entry->GetChunkRecords()) {
            TChunkHitRect* rect = entry->GetChunkHitRect(index);
            if (rect == nullptr || dynamic_cast<CNoteChunk*>(rect->chunk) == nullptr || found++ != order) continue;
            CScorePainter& painter = editor.GetPainter();
            painter.SetCurrentStaff(entry);
            x = painter.Scale(entry->GetXOrigin() + (rect->left + rect->right) / 2);
            y = (painter.PitchToY(rect->top) + painter.PitchToY(rect->bottom)) / 2;
            return true;
        }
        return false;
    }
};

bool Ready(benchmark::State& state, TOpenView& open) {
    if (!qvbench::QtViewReady(state)) return false;
    if (!open.Open(qvbench::ScoreFileOfPages(static_cast<int>(state.range(0))))) {
        state.SkipWithError("the score did not open");
        return false;
    }
    return true;
}

void BM_PointerMove(benchmark::State& state) {
    TOpenView open;
    if (!Ready(state, open)) return;
    int ax = 0, ay = 0, bx = 0, by = 0;
    if (!open.NoteAt(0, ax, ay) || !open.NoteAt(4, bx, by)) {
        state.SkipWithError("no notes on the first page");
        return;
    }
    CScoreEditor& editor = *open.view->GetEditor();
    double total = 0;
    int moves = 0;
    for (auto _ : state) {
        const bool first = (moves % 2) == 0;
        const auto start = TClock::now();
        benchmark::DoNotOptimize(editor.OnMouseMove(first ? ax : bx, first ? ay : by, 0));
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        total += elapsed;
        ++moves;
    }
    qvbench::Record(state, "pointer move over a page", static_cast<int>(state.range(0)), moves ? total / moves : 0, 1);
}

void BM_NudgeStep(benchmark::State& state) {
    TOpenView open;
    if (!Ready(state, open)) return;
    int x = 0, y = 0;
    if (!open.NoteAt(3, x, y)) {
        state.SkipWithError("no notes on the first page");
        return;
    }
    CScoreEditor& editor = *open.view->GetEditor();
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditNudge);
    editor.OnLButtonDown(x, y, 0);
    if (editor.GetDragMode() != CScoreEditor::DragNudge) {
        state.SkipWithError("no record to nudge");
        return;
    }
    double total = 0;
    int steps = 0;
    for (auto _ : state) {
        // Up and down by a staff step.
        const int to = y - ((steps % 2) == 0 ? 5 : 0);
        const auto start = TClock::now();
        benchmark::DoNotOptimize(editor.OnMouseMove(x, to, 0x1));
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        total += elapsed;
        ++steps;
    }
    editor.OnLButtonUp();
    qvbench::Record(state, "nudge step", static_cast<int>(state.range(0)), steps ? total / steps : 0, 1);
}

// Select mode; a band pressed at (x, y) and released at (right, bottom) in every iteration. Answers
// the fastest band's seconds.
double DrawBands(benchmark::State& state, CScoreEditor& editor, int x, int y, int right, int bottom) {
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditSelect);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        editor.OnLButtonDown(x, y, 0);
        editor.OnMouseMove(right, bottom, 0x1);
        editor.OnLButtonUp();
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    return seconds;
}

void BM_BandOverPage(benchmark::State& state) {
    TOpenView open;
    if (!Ready(state, open)) return;
    CScoreEditor& editor = *open.view->GetEditor();
    const TPoint origin = editor.GetCurrentPageOrigin(true);
    const TSize size = editor.GetCurrentPageSize();
    const int right = origin.x + open.view->GetEditor()->GetPainter().Scale(size.cx) - 2;
    const int bottom = origin.y + open.view->GetEditor()->GetPainter().Scale(size.cy) - 2;
    // Pressed on the first note of the first staff, so that the band starts on a staff entry, and
    // drawn to the page's far corner.
    int x = 0, y = 0;
    if (!open.NoteAt(0, x, y)) {
        state.SkipWithError("no notes on the first page");
        return;
    }
    const double seconds = DrawBands(state, editor, x, y, right, bottom);
    state.counters["chunks"] = static_cast<double>(editor.GetSelection().GetChunks().size());
    qvbench::Record(state, "band over a page", static_cast<int>(state.range(0)), seconds, 1);
}

// A band over the top quarter, half and whole of the first page of a 20-page score: the band's
// notes double while the score stays, so the series shows the cost per chunk the band takes.
void BM_BandByItsNotes(benchmark::State& state) {
    TOpenView open;
    if (!qvbench::QtViewReady(state)) return;
    if (!open.Open(qvbench::ScoreFileOfPages(20))) {
        state.SkipWithError("the score did not open");
        return;
    }
    CScoreEditor& editor = *open.view->GetEditor();
    const TPoint origin = editor.GetCurrentPageOrigin(true);
    const TSize size = editor.GetCurrentPageSize();
    const int right = origin.x + editor.GetPainter().Scale(size.cx) - 2;
    const int bottom = origin.y + editor.GetPainter().Scale(size.cy) * static_cast<int>(state.range(0)) / 4 - 2;
    int x = 0, y = 0;
    if (!open.NoteAt(0, x, y)) {
        state.SkipWithError("no notes on the first page");
        return;
    }
    const double seconds = DrawBands(state, editor, x, y, right, bottom);
    const double chunks = static_cast<double>(editor.GetSelection().GetChunks().size());
    state.counters["chunks"] = chunks;
    qvbench::Record(state, "band by its notes, 20 pages", chunks, seconds, chunks);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("pointer move over a page", 1.15);
    qvbench::BoundDoublingRatio("nudge step", 1.15);
    qvbench::BoundDoublingRatio("band by its notes, 20 pages", 2.2);
    return true;
}();

}  // namespace

BENCHMARK(BM_PointerMove)->Arg(20)->Arg(40)->Arg(80)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NudgeStep)->Arg(20)->Arg(40)->Arg(80)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandOverPage)->Arg(20)->Arg(40)->Arg(80)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandByItsNotes)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);
