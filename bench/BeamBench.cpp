// The beam search on pages of 25, 50, 100 and 200 beamed groups (groups per second); the time per
// doubling of the groups stays within 2.3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStavePage.h"
#include "bench/BenchSummary.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr int kWidth = 2600;
constexpr int kLeft = 100;
constexpr int kGroupsPerStave = 10;  // every size a whole number of staves
constexpr int kGroupWidth = 240;
constexpr int kStemDistance = 45;
constexpr int kSpace = 16;
constexpr int kStaveDistance = 220;
constexpr int kBeam = 8;
constexpr const char* kSeries = "beam search (per beamed group)";

int StavesFor(int count) { return (count + kGroupsPerStave - 1) / kGroupsPerStave; }

// A 300 dpi page of five-line staves of beamed groups: four up stems under a beam rising or
// falling by a space, every other group with a second beam line.
struct TBeamPage : qvbench::TBenchStavePage {
    struct TStem {
        int stave, left, top, bottom;
    };
    std::vector<TStem> stems;  // right to left within each stave
    int groups = 0;

    explicit TBeamPage(int count) : TBenchStavePage(kWidth, StavesFor(count) * kStaveDistance + 150), groups(count) {
        const int staves = StavesFor(count);
        int left = count;
        for (int s = 0; s < staves; ++s) {
            const int top = 120 + kStaveDistance * s;
            AddStave(kLeft, top, kSpace);
            std::vector<TStem> stave;
            for (int g = 0; g < kGroupsPerStave && left > 0; ++g, --left) {
                const int x0 = kLeft + 40 + kGroupWidth * g;
                const int rise = g % 2 == 0 ? -kSpace : kSpace;
                const int span = 3 * kStemDistance + 2;
                const auto beamTop = [&](int x) { return top - 2 * kSpace + rise * (x - x0) / span; };
                for (int line = 0; line < (g % 2 == 0 ? 1 : 2); ++line)
                    for (int x = x0; x < x0 + span; ++x) {
                        const int y = beamTop(x) + line * (kBeam + 4);
                        Fill(x, y, x + 1, y + kBeam);
                    }
                for (int n = 0; n < 4; ++n) {
                    const int x = x0 + kStemDistance * n;
                    const int head = top + (2 + n % 3) * kSpace - 6;
                    Fill(x - 16, head, x + 2, head + 13);
                    Fill(x, beamTop(x), x + 2, head + 6);
                    stave.push_back({s, x, beamTop(x), head + 6});
                }
            }
            stems.insert(stems.end(), stave.rbegin(), stave.rend());
        }
    }
};

void BM_Beams(benchmark::State& state) {
    TBeamPage page(int(state.range(0)));
    int16_t large = 50, small = 4;
    CRleImage image(&page.geometry, &large, &small);
    image.Rebuild(page.bits.data());
    const uint16_t pageSize[2] = {page.geometry.width, page.geometry.height};
    std::vector<int16_t> rows(11 * 3000);
    int16_t* rowTable[11];
    for (int r = 0; r < 11; ++r) rowTable[r] = rows.data() + 3000 * r;
    CLocContext context(&image, nullptr, nullptr);
    double seconds = 1e30;
    int beams = 0;
    for (auto _ : state) {
        // The stave records as the stem passes leave them: stems with their end strokes traced.
        context.Beams().RemoveAll();
        for (int s = 0; s < page.table->staveCount; ++s) {
            CStaveRecord& record = context.GetStave(s);
            record.Clear();
            record.Params().Set(&page.table->records[s], pageSize, 22, 24, false);
            record.Params().SetTransferBuffer(rowTable);
        }
        for (const TBeamPage::TStem& stem : page.stems) {
            CStaveRecord& record = context.GetStave(stem.stave);
            CLocStem chord(&context);
            chord.stem = chord.firstRect = TRect{stem.left, stem.top, stem.left + 2, stem.bottom};
            record.InsertStem(record.Count(), chord);
        }
        for (int s = 0; s < page.table->staveCount; ++s) context.GetStave(s).DetectAllEndStrokes();
        const auto start = TClock::now();
        context.Beams().FindBeams();
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
        beams = context.Beams().GetBeamCount();
    }
    qvbench::Record(state, kSeries, page.groups, seconds, page.groups);
    qvbench::RecordFigure("beam search, groups per second, " + std::to_string(page.groups) + " groups",
                          page.groups / seconds, "groups/s");
    state.counters["beams"] = beams;
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio(kSeries, 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_Beams)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
