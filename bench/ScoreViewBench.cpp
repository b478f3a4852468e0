// The score view offscreen, for scores of 20, 40 and 80 pages: from opening the file to the first
// painted view, the frame of a line scroll and of a page scroll at 100 % and 200 % (only the pages
// in view are drawn, so a frame should not grow with the score), and PDF pages per second.
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "fixtures/painting/SamplePage.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/jobs/ProgressJob.h"
#include "app/view/ScoreView.h"
#include "bench/BenchSummary.h"
#include "bench/BenchView.h"
#include "bench/SampleScoreFiles.h"
#include "platform/core/EnfWriter.h"
#include "platform/qt/QtFontLibrary.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Score.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::TOpenView;

bool Ready(benchmark::State& state) { return qvbench::QtViewReady(state); }

void BM_OpenToFirstPaintedPage(benchmark::State& state) {
    if (!Ready(state)) return;
    const int pages = static_cast<int>(state.range(0));
    const std::string path = qvbench::ScoreFileOfPages(pages);
    double seconds = 0;
    for (auto _ : state) {
        TOpenView open;
        const auto start = TClock::now();
        if (!open.Open(path)) state.SkipWithError("the score did not open");
        const QImage shown = open.view->RenderClient();
        benchmark::DoNotOptimize(shown.constBits());
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    qvbench::Record(state, "open to first painted page", pages, seconds, pages);
}

// One frame: the view moves down by a line or a page and is painted again. A frame's cost depends
// on its position (on how many pages it meets), so every score size is drawn at the same positions:
// an iteration is one pass of frames from the top down through the first pages, which every size
// has (kLinePassPages for line scrolls, kPagePassPages for page scrolls), frame i showing the view i
// lines or pages below the top. The move is the line or page size in pixels, not the line-down or
// page-down code, which moves the scroll bar's scale times that size: the scale grows with the score
// (at 100 %, 1 at 20 pages and 2 at 40, where a page down then moves by a page and its gap and meets
// two pages every frame, not one and two in turn). The figure is the fastest pass over its frames,
// so every size is timed over the same frames.
constexpr int kLinePassPages = 2;
constexpr int kPagePassPages = 10;

void ScrollFrames(benchmark::State& state, const std::string& series, bool page, int zoomCommand) {
    if (!Ready(state)) return;
    const int pages = static_cast<int>(state.range(0));
    TOpenView open;
    if (!open.Open(qvbench::ScoreFileOfPages(pages))) {
        state.SkipWithError("the score did not open");
        return;
    }
    CQuavertine4View& view = *open.view;
    view.OnZoomCommand(zoomCommand);
    view.ScrollTo(0, 0);
    view.RenderClient();
    const int step = page ? view.GetPageSize().cy : view.GetLineSize().cy;
    const int passEnd =
        view.GetEditor()->GetPainter().GetPageRect((page ? kPagePassPages : kLinePassPages) - 1).bottom;
    if (step <= 0 || passEnd < step) {
        state.SkipWithError("the score is shorter than one pass");
        return;
    }
    const int frames = passEnd / step;
    double fastest = 0;
    for (auto _ : state) {
        view.ScrollTo(0, 0);
        double pass = 0;
        for (int i = 1; i <= frames; ++i) {
            const auto start = TClock::now();
            // A scaled bar rounds the position down to its own units: the sizes agree to within a
            // few pixels.
            view.ScrollVert(CScrView::kThumbTrack, i * step);
            const QImage shown = view.RenderClient();
            benchmark::DoNotOptimize(shown.constBits());
            pass += std::chrono::duration<double>(TClock::now() - start).count();
        }
        state.SetIterationTime(pass);
        fastest = fastest == 0 ? pass : std::min(fastest, pass);
    }
    state.counters["frames"] = frames;
    qvbench::Record(state, series, pages, fastest / frames, 1);
}

void BM_LineScroll100(benchmark::State& state) {
    ScrollFrames(state, "line scroll frame at 100 %", false, CScrollZoomView::kCmdZoom100);
}
void BM_PageScroll100(benchmark::State& state) {
    ScrollFrames(state, "page scroll frame at 100 %", true, CScrollZoomView::kCmdZoom100);
}
void BM_LineScroll200(benchmark::State& state) {
    ScrollFrames(state, "line scroll frame at 200 %", false, CScrollZoomView::kCmdZoom100 + 1);
}
void BM_PageScroll200(benchmark::State& state) {
    ScrollFrames(state, "page scroll frame at 200 %", true, CScrollZoomView::kCmdZoom100 + 1);
}

void BM_PdfPages(benchmark::State& state) {
    if (!Ready(state)) return;
    const int pages = static_cast<int>(state.range(0));
    TOpenView open;
    if (!open.Open(qvbench::ScoreFileOfPages(pages))) {
        state.SkipWithError("the score did not open");
        return;
    }
    const std::string pdf = (std::filesystem::temp_directory_path() /
                             ("qv_view_bench_" + std::to_string(::getpid()) + ".pdf"))
                                .string();
    double seconds = 0;
    const int count = open.view->GetPageCount();
    for (auto _ : state) {
        std::string error;
        const auto start = TClock::now();
        if (!open.view->WritePdf(pdf, &error)) state.SkipWithError(error.c_str());
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = seconds == 0 ? elapsed : std::min(seconds, elapsed);
    }
    std::filesystem::remove(pdf);
    state.counters["pages/s"] = seconds > 0 ? count / seconds : 0;
    qvbench::Record(state, "PDF of the score", pages, seconds, count);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("open to first painted page", 2.2);
    qvbench::BoundDoublingRatio("line scroll frame at 100 %", 1.15);
    qvbench::BoundDoublingRatio("page scroll frame at 100 %", 1.15);
    qvbench::BoundDoublingRatio("line scroll frame at 200 %", 1.15);
    qvbench::BoundDoublingRatio("page scroll frame at 200 %", 1.15);
    qvbench::BoundDoublingRatio("PDF of the score", 2.2);
    return true;
}();

}  // namespace

BENCHMARK(BM_OpenToFirstPaintedPage)->Arg(20)->Arg(40)->Arg(80)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineScroll100)->Arg(20)->Arg(40)->Arg(80)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScroll100)->Arg(20)->Arg(40)->Arg(80)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineScroll200)->Arg(20)->Arg(40)->Arg(80)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScroll200)->Arg(20)->Arg(40)->Arg(80)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfPages)->Arg(20)->Arg(40)->Arg(80)->UseManualTime()->Unit(benchmark::kMillisecond);
