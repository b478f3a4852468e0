// A dense page (the sample score repeated to four lines of a braced pair of staves) drawn whole:
// pages per second into a QImage through the Qt device context and into the recording device
// context, whose rate gives the share of the painter's own work; the summary shows the ratio.
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "fixtures/painting/SamplePage.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>

#include "bench/BenchSummary.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/qt/QtDC.h"
#include "platform/qt/QtFontLibrary.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr int kRepeats = 2;

// The fastest page of each backend, in seconds; 0 until measured.
double g_qtPage = 0;
double g_recordedPage = 0;

// Times whole pages (manual time on the thread's CPU clock) and keeps the fastest.
template <class TDraw>
double TimePages(benchmark::State& state, TDraw draw) {
    double fastest = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        draw();
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        fastest = fastest == 0 ? elapsed : std::min(fastest, elapsed);
    }
    state.counters["pages/s"] = fastest > 0 ? 1.0 / fastest : 0.0;
    return fastest;
}

void RecordRatio() {
    if (g_qtPage > 0 && g_recordedPage > 0)
        qvbench::RecordFigure("dense page: Qt time / recording time", g_qtPage / g_recordedPage, "x");
}

void BM_DensePageIntoQImage(benchmark::State& state) {
    EnsureQtGui();
    if (CQtFontLibrary::Instance().GetMusicFontFile().empty()) {
        state.SkipWithError("Notane11 was not built");
        return;
    }
    qvtest::CSamplePage page(kRepeats);
    QImage image(qvtest::CSamplePage::kImageWidth, qvtest::CSamplePage::kImageHeight, QImage::Format_RGB32);
    CQtDC dc(image);
    page.Draw(dc);  // fonts and glyph outlines realised once
    g_qtPage = TimePages(state, [&] { page.Draw(dc); });
    qvbench::RecordFigure("dense page into a QImage", g_qtPage > 0 ? 1.0 / g_qtPage : 0.0, "pages/s");
    RecordRatio();
}

void BM_DensePageIntoRecording(benchmark::State& state) {
    qvtest::CSamplePage page(kRepeats);
    CRecordingDC dc;
    g_recordedPage = TimePages(state, [&] {
        dc.ClearCalls();
        page.Draw(dc);
    });
    qvbench::RecordFigure("dense page into the recording DC", g_recordedPage > 0 ? 1.0 / g_recordedPage : 0.0,
                          "pages/s");
    RecordRatio();
}

}  // namespace

BENCHMARK(BM_DensePageIntoQImage)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensePageIntoRecording)->MinTime(0.5)->UseManualTime()->Unit(benchmark::kMillisecond);
