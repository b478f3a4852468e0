// Music glyphs drawn by the painter into a QImage through the Qt device context: glyphs per second
// with a warm font cache at one staff size, and with two staff sizes alternating the way a page of
// staves of two sizes prepares its fonts.
#include <benchmark/benchmark.h>

#include <QImage>

#include "painting/ScorePainter.h"
#include "platform/qt/QtDC.h"
#include "platform/qt/QtFontLibrary.h"

namespace {

constexpr int kGlyphsPerStaff = 64;

void DrawStaffOfHeads(CScorePainter& painter, CDC& dc, int space) {
    painter.PrepareFonts(&dc, space, 40, 100.0);
    for (int i = 0; i < kGlyphsPerStaff; ++i)
        painter.DrawNoteheadGlyph(20 + (i % 32) * 30, 300 + (i % 9) * 10, 0, false, false, 10);
}

void RunGlyphs(benchmark::State& state, bool alternate) {
    EnsureQtGui();
    if (CQtFontLibrary::Instance().GetMusicFontFile().empty()) {
        state.SkipWithError("Notane11 was not built");
        return;
    }
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    CQtDC dc(image);
    CScorePainter painter;
    painter.BeginPaint(&dc, false, false);
    DrawStaffOfHeads(painter, dc, 40);
    DrawStaffOfHeads(painter, dc, 50);
    int staff = 0;
    for (auto _ : state) {
        DrawStaffOfHeads(painter, dc, alternate && (staff++ % 2) ? 50 : 40);
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kGlyphsPerStaff, benchmark::Counter::kIsRate);
    painter.EndPaint();
}

void BM_GlyphsOneStaffSize(benchmark::State& state) { RunGlyphs(state, false); }
void BM_GlyphsTwoStaffSizesAlternating(benchmark::State& state) { RunGlyphs(state, true); }

BENCHMARK(BM_GlyphsOneStaffSize);
BENCHMARK(BM_GlyphsTwoStaffSizesAlternating);

}  // namespace
