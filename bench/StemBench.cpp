// The stem scan, the stroke tracing at the stem ends and the head search along every stem (with its
// ledger lines, accidentals, dots and flags) on pages of 200, 400, 800 and 1600 notes (notes per
// second); the time per doubling of the notes stays within 2.2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStavePage.h"
#include "bench/BenchSummary.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"
#include "recognition/stems/StemScanner.h"

namespace {

using TClock = qvbench::TThreadClock;

// The last note of a full stave starts at 100 + 40 + 45 * 99 = 4595 and its head ends at 4613,
// within this width.
constexpr int kWidth = 4800;
constexpr int kLeft = 100;
constexpr int kNoteDistance = 45;
constexpr int kNotesPerStave = 100;  // every size a whole number of staves
constexpr int kSpace = 16;
constexpr int kStaveDistance = 200;
constexpr const char* kSeries = "stem scan, end strokes and head search (per note)";

// Rounds up, so a partly filled stave counts as one: 200 notes need 2 staves, 201 need 3.
int StavesFor(int count) { return (count + kNotesPerStave - 1) / kNotesPerStave; }

// A 300 dpi page of five-line staves full of eighth and quarter notes: heads on lines and spaces,
// stems up and down, a flag at the free end of every other stem.
struct TNotePage : qvbench::TBenchStavePage {
    int notes = 0;

    explicit TNotePage(int count) : TBenchStavePage(kWidth, StavesFor(count) * kStaveDistance + 150), notes(count) {
        const int staves = StavesFor(count);
        // Notes still to draw; the last stave stops early when the count is not a multiple of
        // kNotesPerStave.
        int left = count;
        for (int s = 0; s < staves; ++s) {
            const int top = 100 + kStaveDistance * s;
            AddStave(kLeft, top, kSpace);
            for (int n = 0; n < kNotesPerStave && left > 0; ++n, --left) {
                const int x = kLeft + 40 + kNoteDistance * n;
                const int position = n % 9;  // half spaces down from the top line
                // The multiplication comes first, so odd positions land on half spaces: 3 * 16 / 2
                // = 24. Taking off 6 centres the 13-row head on that height, here rows 18 to 30
                // below the top line.
                const int head = top + position * kSpace / 2 - 6;
                const bool up = position >= 4;
                Fill(x, head, x + 18, head + 13);
                // The two-pixel stem lies flush with the head's right edge when it goes up and
                // with its left edge when it goes down. Its free end is three spaces (48 rows)
                // beyond the head.
                const int stemX = up ? x + 16 : x;
                const int tip = up ? head - 3 * kSpace : head + 13 + 3 * kSpace;
                // The tip is above the head for one direction and below it for the other, so min
                // and max put the rows in order. The stem starts inside the head, which keeps the
                // two joined.
                Fill(stemX, std::min(tip, head + 6), stemX + 2, std::max(tip, head + 6));
                if (n % 2 == 0) {
                    // The flag is 22 columns of 6 rows, starting right beside the stem and
                    // shifting one row every two columns, back towards the head: 10 rows by the
                    // last column.
                    for (int i = 0; i < 22; ++i) {
                        const int y = up ? tip + i / 2 : tip - 6 - i / 2;
                        Fill(stemX + 2 + i, y, stemX + 3 + i, y + 6);
                    }
                }
            }
        }
    }
};

void BM_Stems(benchmark::State& state) {
    TNotePage page(int(state.range(0)));
    if (page.overfull) {
        state.SkipWithError("more staves than a page holds");
        return;
    }
    // The image is given the address of the metrics, so they are declared before it and outlive
    // it.
    const TPageMetrics metrics{.geometry = page.geometry, .smallUnit = 4, .largeUnit = 50};
    CRleImage image(&metrics);
    image.Rebuild(page.bits.data());
    const uint16_t pageSize[2] = {page.geometry.width, page.geometry.height};
    // One block split into 11 rows of 3000 values; row 2 starts at value 6000. The row table only
    // points into it, so the vector must not be resized while the table is in use.
    std::vector<int16_t> rows(11 * 3000);
    int16_t* rowTable[11];
    for (int r = 0; r < 11; ++r) rowTable[r] = rows.data() + 3000 * r;
    std::vector<int16_t> profiles[2] = {std::vector<int16_t>(kWidth + 1), std::vector<int16_t>(kWidth + 1)};
    CLocContext context(&image, nullptr, nullptr);
    double seconds = 1e30;
    int stems = 0, strokes = 0, heads = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        // Cleared for each pass, so the counters reported at the end are those of one pass and not
        // a sum.
        stems = strokes = heads = 0;
        for (int s = 0; s < page.table->staveCount; ++s) {
            const TStaveRecord& stave = page.table->records[s];
            // The stave is h = 64 rows high with its middle at c. For a top line at 100, c is 132
            // and the bands cover rows 0 to 100 (from -28, clamped to the page), 68 to 196 and 164
            // to 292. Neighbouring bands overlap by 32 rows.
            const int top = stave.samples[0].y[0], h = 4 * kSpace, c = top + h / 2;
            const int16_t l = int16_t(stave.leftX), r = int16_t(stave.rightX);
            const TShortRect bands[3] = {{l, int16_t(std::max(0, c - h / 2 - 2 * h)), r, int16_t(c - h / 2)},
                                         {l, int16_t(c - h), r, int16_t(c + h)},
                                         {l, int16_t(c + h / 2), r, int16_t(std::min<int>(c + h / 2 + 2 * h, pageSize[1]))}};
            CStemScanner& scanner = context.StemScanner();
            scanner.SetStave(s);
            // The neighbours are reached by stepping the record pointer, so the first and last
            // staves pass null instead of reading outside the filled records.
            scanner.Run(s > 0 ? &stave - 1 : nullptr, &stave, s + 1 < page.table->staveCount ? &stave + 1 : nullptr,
                        profiles[0].data(), profiles[1].data(), bands);
            scanner.RemoveContained();
            CStaveParams params;
            params.Set(&stave, pageSize, 22, 24, false);
            params.SetTransferBuffer(rowTable);
            // One object serves all candidates of the stave; Reset and the new rectangle must come
            // before each trace.
            CLocStem chord(&context);
            for (int i = 0; i < scanner.Count(); ++i) {
                const TShortRect candidate = scanner.Candidate(i);
                chord.Reset();
                chord.stem = chord.firstRect = TRect{candidate.left, candidate.top, candidate.right, candidate.bottom};
                strokes += chord.DetectEndStrokes(params);
                // A CLocExc ends the head search of this candidate alone. Its strokes are already
                // added, the stem is still counted and the loop goes on.
                try {
                    if (chord.RecognizeHeads(params)) heads += chord.headCount;
                } catch (const CLocExc&) {
                }
                ++stems;
            }
        }
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    // The rate is per note drawn, not per stem or head found: 400 notes in 0.02 s are 20000 notes
    // per second.
    qvbench::Record(state, kSeries, page.notes, seconds, page.notes);
    qvbench::RecordFigure("stem scan, end strokes and heads, notes per second, " + std::to_string(page.notes) + " notes",
                          page.notes / seconds, "notes/s");
    state.counters["stems"] = stems;
    state.counters["strokes"] = strokes;
    state.counters["heads"] = heads;
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio(kSeries, 2.2);
    return true;
}();

}  // namespace

// The sizes fill 2, 4, 8 and 16 whole staves, so each step doubles the staves as well as the
// notes.
BENCHMARK(BM_Stems)->Arg(200)->Arg(400)->Arg(800)->Arg(1600)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
