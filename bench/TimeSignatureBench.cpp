// The time-signature pass at the stave starts of a 300 dpi page of 4 to 32 staves, each with a
// numeric signature after its clef: time per stave; the time per doubling of the staves stays
// within 2.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench/BenchSummary.h"
#include "edit/ObjectIdCounter.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Score.h"
#include "fixtures/recognition/signatures/TimePainter.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr const char* kSeries = "time signatures at the stave starts (per stave)";

// Staves 160 pixels apart in systems of two, 3/4 or 6/8 behind a clef box ending at x 90.
struct TTimePage {
    // Members are destroyed in reverse order: the recognizer goes before the builder it points to,
    // the builder before the score, and the score before the counter. Keep this order when adding
    // members.
    qvtest::TPageBitmap bitmap;
    TBitmapInfoHeader header{};
    TStaveTable table{};
    std::unique_ptr<TSignatureFrame> frame = std::make_unique<TSignatureFrame>();
    CObjectIdCounter counter;
    CScore score;
    std::unique_ptr<CScoreBuilder> builder;
    CPageRecognizer recognizer;

    explicit TTimePage(int staves) : bitmap(1200, 100 + 160 * staves) {
        header.biWidth = bitmap.geometry.width;
        header.biHeight = bitmap.geometry.height;
        header.biBitCount = 1;
        // 300 dots per inch is 300 / 0.0254 = 11811 pixels per metre, matching the 300 passed to
        // the page format below.
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        table.staveCount = staves;
        for (int k = 0; k < staves; ++k) {
            const int top = 60 + 160 * k;
            // Staves 0 and 1 get 3/4, staves 2 and 3 get 6/8, and so on, so both staves of a
            // system agree. The lower number starts 40 pixels down, on the middle line.
            qvtest::DrawStaveLines(bitmap, 40, 1160, top);
            qvtest::DrawTimeNumber(bitmap, k % 4 < 2 ? 3 : 6, 120, top);
            qvtest::DrawTimeNumber(bitmap, k % 4 < 2 ? 4 : 8, 120, top + 40);
            TStaveRecord& stave = table.records[k];
            // An even stave is joined to the next if there is one; with an odd count the last
            // stave stands alone.
            stave.systemFlags = k % 2 == 0 && k + 1 < staves ? kStaveJoinedBelow : 0;
            stave.spacing = 20;
            stave.leftX = 40;
            stave.rightX = 1160;
            stave.sampleCount = 2;
            // The lines are level, so the two end samples hold the same heights: 60, 80, 100, 120
            // and 140 for stave 0.
            for (int s = 0; s < 2; ++s) {
                stave.samples[s].x = s == 0 ? 40 : 1160;
                stave.samples[s].lineCount = 5;
                for (int l = 0; l < 5; ++l) stave.samples[s].y[l] = top + 20 * l;
            }
        }
        score.AttachDocument(nullptr, &counter);
        builder = std::make_unique<CScoreBuilder>(&score, &counter);
        builder->BeginPart();
        CPageFormat format;
        format.SetSizeFromPixels(header.biWidth, header.biHeight, 300);
        builder->BeginPage(nullptr, 1, format, 300);
        // Reads the table, which must be completely filled by now.
        builder->CreateSystems(table);
        recognizer.SetPage(header);
        recognizer.BuildPageLists(bitmap.bits.data());
        recognizer.SetBuilder(builder.get());
    }
    // Leaves one clef box per stave, from 10 pixels above the top line to 10 below the bottom one,
    // so nothing a pass wrote into the frame reaches the next.
    void ResetFrame() {
        *frame = {};
        for (int k = 0; k < table.staveCount; ++k)
            frame->signs[k][0] = {45, int16_t(50 + 160 * k), 90, int16_t(150 + 160 * k)};
    }
};

void BM_TimeSignatures(benchmark::State& state) {
    const int staves = int(state.range(0));
    TTimePage page(staves);
    double seconds = 1e30;
    int items = 0;
    for (auto _ : state) {
        page.ResetFrame();
        // Removed before the clock starts, so the count read below is that of a single pass.
        page.recognizer.LocContext().TimeSignatures().RemoveAll();
        const auto start = TClock::now();
        page.recognizer.TimeSignatureFinder().RecognizeTimeSignatures(0, *page.frame, page.table);
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
        items = page.recognizer.LocContext().TimeSignatures().GetCount();
    }
    state.counters["items"] = items;
    qvbench::Record(state, kSeries, staves, seconds, staves);
}

// The initializer runs once at program start, so the bound is set however often the benchmark
// function is called.
const bool bounds = [] {
    qvbench::BoundDoublingRatio(kSeries, 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_TimeSignatures)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
