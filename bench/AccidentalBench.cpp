// The key search at the stave starts and the accidentals in front of the note heads of a 300 dpi
// page of 4 to 32 staves (three sharps after a clef box, then twelve heads with sharps, naturals,
// flats or nothing in front): time per stave; the time per doubling of the staves stays within 2.3,
// and the searches allocate nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/BenchSummary.h"
#include "recognition/driver/PageRecognizer.h"
#include "fixtures/recognition/signatures/SignGlyphs.h"

namespace {

using TClock = qvbench::TThreadClock;

// The name ties the recorded times to the bound set below, so both must use this constant.
constexpr const char* kSeries = "keys and note accidentals (per stave)";
constexpr int kSpace = 20;
constexpr int kGap = 160;  // from one stave's top line to the next
constexpr int kHeads = 12;

// One synthetic page with everything the searches need. Drawing and page analysis happen in the
// constructor, which leaves only the searches to Run.
struct TAccidentalPage {
    qvtest::TPageBitmap bitmap;
    TBitmapInfoHeader header{};
    std::unique_ptr<TStaveTable> table = std::make_unique<TStaveTable>();
    std::unique_ptr<CPageRecognizer> recognizer = std::make_unique<CPageRecognizer>();
    std::vector<TShortRect> heads;
    std::vector<int32_t> codes;
    std::vector<int16_t> buffer;

    // Staves start at y 60 and repeat every 160 pixels, so the height grows with their number: 740
    // for 4 staves, 5220 for 32. The buffer has one entry per pixel of page width.
    explicit TAccidentalPage(int staves) : bitmap(1400, 100 + kGap * staves), buffer(1400) {
        header.biWidth = bitmap.geometry.width;
        header.biHeight = bitmap.geometry.height;
        header.biBitCount = 1;
        // 300 dots per inch are 300 / 0.0254 ≈ 11811 pixels per metre.
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        *table = {};
        table->staveCount = std::min(staves, kMaxStaves);
        for (int k = 0; k < table->staveCount; ++k) {
            const int top = 60 + kGap * k;
            // Code 0x80 lies on the bottom line and each step goes up half a space, 10 pixels.
            // 0x88 gives the top line, 0x85 gives top + 30, a space, and 0x89 sits just above the
            // stave.
            const auto row = [top](int code) { return top + 4 * kSpace - (code - 0x80) * kSpace / 2; };
            for (int l = 0; l < 5; ++l) bitmap.Fill(40, top + kSpace * l - 1, 1360, top + kSpace * l + 2);
            int x = 70;
            for (int code : {0x88, 0x85, 0x89}) {
                qvtest::DrawSharp(bitmap, x, row(code), kSpace);
                x += 25;
            }
            for (int h = 0; h < kHeads; ++h) {
                // As 5 and 7 share no factor, seven successive heads take seven different heights,
                // from 0x82 to 0x88, before the pattern repeats.
                const int left = 260 + 90 * h, code = 0x82 + (h * 5) % 7, y = row(code);
                bitmap.Fill(left, y - kSpace / 2 + 2, left + 24, y + kSpace / 2 - 2);
                // Each sign is shifted left by its width plus 5 pixels, which keeps a gap before
                // the head. Every fourth head stays without a sign, so the search also meets empty
                // places.
                if (h % 4 == 0) qvtest::DrawSharp(bitmap, left - 5 - kSpace, y, kSpace);
                if (h % 4 == 1) qvtest::DrawNatural(bitmap, left - 5 - 14, y, kSpace);
                if (h % 4 == 2) qvtest::DrawFlat(bitmap, left - 5 - qvtest::FlatWidth(kSpace), y, kSpace);
                // Heads are appended stave by stave, and Run relies on this when it indexes with k
                // * kHeads + h. The box is a full space high, 2 pixels more at top and bottom than
                // the filled head.
                heads.push_back({int16_t(left), int16_t(y - kSpace / 2), int16_t(left + 24), int16_t(y + kSpace / 2)});
                codes.push_back(code);
            }
            TStaveRecord& stave = table->records[k];
            stave.spacing = kSpace;
            stave.leftX = 40;
            stave.rightX = 1360;
            stave.lineThickness = 7;
            stave.sampleCount = 2;
            // Both samples carry the same line heights, which describes a level stave.
            for (int s = 0; s < 2; ++s) {
                stave.samples[s].x = s == 0 ? 40 : 1360;
                stave.samples[s].lineCount = 5;
                for (int l = 0; l < 5; ++l) stave.samples[s].y[l] = top + kSpace * l;
            }
        }
        recognizer->SetPage(header);
        recognizer->BuildPageLists(bitmap.bits.data());
    }

    // Both searches on every stave; the number of signs found.
    int Run() {
        int found = 0;
        const TProfileSpan span{buffer.data(), int(buffer.size())};
        for (int k = 0; k < table->staveCount; ++k) {
            const TStaveRecord& stave = table->records[k];
            TShortRect rects[8] = {};
            // Stands for the clef: it ends at x 60, just before the first sharp drawn at 70. Only
            // the low byte of the search's result enters the count.
            rects[0] = {40, int16_t(stave.samples[0].y[0]), 60, int16_t(stave.samples[0].y[4])};
            found += recognizer->KeySignatureFinder().RecognizeKeySignatureOn(1, 1, rects, stave, span) & 0xFF;
            for (int h = 0; h < kHeads; ++h) {
                // Copies, because the search gets pointers it could write through; each run must
                // start from the same heads and codes.
                TShortRect head = heads[size_t(k * kHeads + h)];
                int32_t value = codes[size_t(k * kHeads + h)];
                found += recognizer->AccidentalFinder().RecognizeNoteAccidentals(&head, &value, 1, span,
                                                                                 stave.samples[0])
                             ? 1
                             : 0;
            }
        }
        return found;
    }
};

// Builds the name under which the count is recorded and bounded. Both sides must call it with the
// same number of staves, or the bound would not meet its figure.
std::string AllocationFigure(int staves) {
    return "allocations in the key and note accidental searches, " + std::to_string(staves) + " staves";
}

void BM_Accidentals(benchmark::State& state) {
    const int staves = int(state.range(0));
    // Built before the timing loop, so its cost and its allocations stay out of the figures.
    TAccidentalPage page(staves);
    double seconds = 1e30;
    int found = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = qvbench::AllocationCount();
        const auto start = TClock::now();
        found = page.Run();
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        // Keeps the worst run, whereas the time keeps the best: noise only lengthens a time, but a
        // single allocating run must fail the bound of zero.
        allocations = std::max(allocations, qvbench::AllocationCount() - before);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    state.counters["signs"] = found;
    qvbench::Record(state, kSeries, staves, seconds, staves);
    qvbench::RecordFigure(AllocationFigure(staves), double(allocations), "allocations");
}

// The initialiser runs for its side effect, setting the bounds during static initialisation.
// Linear growth would give a ratio of 2 per doubling, so 2.3 leaves some room for noise. The stave
// counts repeat the Arg values of the registration below and must change with them.
const bool bounds = [] {
    qvbench::BoundDoublingRatio(kSeries, 2.3);
    for (int staves : {4, 8, 16, 32}) qvbench::BoundFigureAtMost(AllocationFigure(staves), 0);
    return true;
}();

}  // namespace

// UseManualTime makes the library use the time passed to SetIterationTime, which covers Run alone.
// Each argument doubles the one before, as the doubling ratio requires.
BENCHMARK(BM_Accidentals)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
