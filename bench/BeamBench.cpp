// The beam search, and the passes that settle the chords against each other (sharing stems with the
// neighbouring staves and resolving them), on pages of 25, 50, 100 and 200 beamed groups (groups
// per second); the time per doubling of the groups stays within 2.3 for each.
#include <benchmark/benchmark.h>

#include <algorithm>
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

constexpr int kLeft = 100;
constexpr int kGroupsPerStave = 5;  // every size a whole number of staves
constexpr int kGroupWidth = 240;
constexpr int kWidth = 2 * kLeft + 40 + kGroupsPerStave * kGroupWidth;
constexpr int kStemDistance = 45;
constexpr int kSpace = 16;
constexpr int kStaveDistance = 220;
constexpr int kBeam = 8;
constexpr const char* kSeries = "beam search (per beamed group)";
constexpr const char* kReconcileSeries = "chord reconciling passes (per beamed group)";

int StavesFor(int count) { return (count + kGroupsPerStave - 1) / kGroupsPerStave; }
// The fewest pages that hold the staves.
int PagesFor(int count) { return (StavesFor(count) + kMaxStaves - 1) / kMaxStaves; }

// A 300 dpi page of five-line staves of beamed groups: four up stems under a beam rising or
// falling by a space, every other group with a second beam line.
struct TBeamPage : qvbench::TBenchStavePage {
    struct TStem {
        int stave, left, top, bottom;
    };
    std::vector<TStem> stems;  // right to left within each stave
    int groups = 0;

    TBeamPage(int count, int staves) : TBenchStavePage(kWidth, staves * kStaveDistance + 150), groups(count) {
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

// One page's run lists and the transfer rows its stave records share.
struct TBeamPageRun {
    TBeamPage page;
    TPageMetrics metrics;
    CRleImage image;
    std::vector<int16_t> rows = std::vector<int16_t>(11 * 3000);
    int16_t* rowTable[11] = {};
    CLocContext context;

    TBeamPageRun(int count, int staves)
        : page(count, staves),
          metrics{.geometry = page.geometry, .smallUnit = 4, .largeUnit = 50},
          image(&metrics),
          context(&image, nullptr, nullptr) {
        image.Rebuild(page.bits.data());
        for (int r = 0; r < 11; ++r) rowTable[r] = rows.data() + 3000 * r;
    }

    // The stave records as the stem passes leave them: stems with their end strokes traced.
    void PrepareStems() {
        const uint16_t pageSize[2] = {page.geometry.width, page.geometry.height};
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
        context.DetectStemEnds();
    }
};

// The groups on the fewest pages that hold them, kGroupsPerStave to a stave at every size: a page
// is searched on its own, so the sizes differ in staves a page and, past a page, in pages.
struct TBeamRun {
    std::vector<std::unique_ptr<TBeamPageRun>> pages;
    int groups = 0;

    explicit TBeamRun(int count) : groups(count) {
        // The staves spread so that no two pages differ by more than one; only the last stave of
        // the last page may be short of groups.
        const int pageCount = PagesFor(count), staves = StavesFor(count) / pageCount,
                  extra = StavesFor(count) % pageCount;
        int left = count;
        for (int p = 0; p < pageCount; ++p) {
            const int onPage = std::min(left, (staves + (p < extra ? 1 : 0)) * kGroupsPerStave);
            left -= onPage;
            pages.push_back(std::make_unique<TBeamPageRun>(onPage, StavesFor(onPage)));
        }
    }

    // Each page's fastest time over the iterations, summed: the pages are searched one by one, so the
    // fastest run of all of them is each page at its fastest. The fastest sum of a run would need
    // every page fast in the same iteration, which grows less likely with the pages (and fewer
    // iterations) and so counted noise as growth where the groups go onto a second page.
    std::vector<double> fastest;
    void Time(size_t page, double seconds) {
        if (fastest.size() <= page) fastest.resize(page + 1, 1e30);
        fastest[page] = std::min(fastest[page], seconds);
    }
    double Fastest() const {
        double sum = 0;
        for (const double s : fastest) sum += s;
        return sum;
    }

    bool Overfull() const {
        for (const auto& p : pages)
            if (p->page.overfull) return true;
        return false;
    }
};

void BM_Beams(benchmark::State& state) {
    TBeamRun run(int(state.range(0)));
    if (run.Overfull()) {
        state.SkipWithError("more staves than a page holds");
        return;
    }
    int beams = 0;
    for (auto _ : state) {
        double elapsed = 0;
        beams = 0;
        for (size_t k = 0; k < run.pages.size(); ++k) {
            TBeamPageRun& p = *run.pages[k];
            p.PrepareStems();
            const auto start = TClock::now();
            p.context.Beams().FindBeams();
            const double page = qvbench::Since(start);
            run.Time(k, page);
            elapsed += page;
            beams += p.context.Beams().GetBeamCount();
        }
        state.SetIterationTime(elapsed);
    }
    const double seconds = run.Fastest();
    qvbench::Record(state, kSeries, run.groups, seconds, run.groups);
    qvbench::RecordFigure("beam search, groups per second, " + std::to_string(run.groups) + " groups",
                          run.groups / seconds, "groups/s");
    state.counters["beams"] = beams;
}

// The chords with their beams and heads found, then the stems shared with the neighbouring staves
// and the chords resolved against each other.
void BM_Reconcile(benchmark::State& state) {
    TBeamRun run(int(state.range(0)));
    if (run.Overfull()) {
        state.SkipWithError("more staves than a page holds");
        return;
    }
    int chords = 0;
    for (auto _ : state) {
        double elapsed = 0;
        chords = 0;
        for (size_t k = 0; k < run.pages.size(); ++k) {
            TBeamPageRun& p = *run.pages[k];
            p.PrepareStems();
            p.context.FindBeams();
            p.context.RecognizeNoteHeads();
            const auto start = TClock::now();
            p.context.ShareCrossStaveStems();
            p.context.ResolveStems();
            const double page = qvbench::Since(start);
            run.Time(k, page);
            elapsed += page;
            for (int s = 0; s < p.page.table->staveCount; ++s) chords += p.context.GetStave(s).Count();
        }
        state.SetIterationTime(elapsed);
    }
    const double seconds = run.Fastest();
    // A page whose heads were not found would time passes with nothing to do.
    if (chords < run.groups) state.SkipWithError("fewer chords than beamed groups");
    qvbench::Record(state, kReconcileSeries, run.groups, seconds, run.groups);
    qvbench::RecordFigure("chord reconciling, groups per second, " + std::to_string(run.groups) + " groups",
                          run.groups / seconds, "groups/s");
    state.counters["chords"] = chords;
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio(kSeries, 2.3);
    qvbench::BoundDoublingRatio(kReconcileSeries, 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_Beams)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reconcile)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
