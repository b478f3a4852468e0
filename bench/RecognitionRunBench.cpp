// Whole recognition runs over generated 300 dpi pages: 8 and 16 pages on 1, 2 and 4 workers. Wall
// time, as the workers run side by side; seconds per page per worker (goal below 1 with the stages
// built so far), the ratio of 16 pages over 8 (at most 2.3) and the speed-up of four workers over
// one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPage.h"
#include "bench/BenchSummary.h"
#include "edit/ObjectIdCounter.h"
#include "image/Gear.h"
#include "recognition/driver/RecogJob.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"

namespace {

// A letter page at 300 dpi: five systems of two staves joined by an opening line and barlines,
// note heads and stems; written as a 1-bit BMP (0 = black in the palette's first entry).
std::string WritePage(int seed) {
    qvbench::TBenchPage page(2550, 3300);
    const std::vector<uint8_t>& rows = page.bits;
    const int width = page.header.biWidth, height = page.header.biHeight;
    for (int system = 0; system < 5; ++system) {
        const int top = 300 + 600 * system;
        for (int stave = 0; stave < 2; ++stave) {
            const int y = top + 220 * stave;
            for (int line = 0; line < 5; ++line) page.Fill(300, y + 21 * line, 2400, y + 21 * line + 3);
            for (int x = 420; x < 2300; x += 55) {
                // The seed shifts the pattern, so the pages differ: at x = 420 the offset is 0 for
                // seed 0 and 7 for seed 1. The remainder by 84, four spaces of 21, keeps the
                // head's top between the outer staff lines.
                const int head = y + ((x + seed * 13) * 7) % 84;
                page.Fill(x, head, x + 22, head + 16);
                page.Fill(x + 20, head - 60, x + 22, head);
            }
        }
        for (int bar = 0; bar <= 4; ++bar) {
            // Bars start at 300, 825, 1350 and 1875; the last starts at 2396, so that its four
            // pixels end with the staff lines at 2400.
            const int x = bar == 0 ? 300 : bar == 4 ? 2396 : 300 + bar * 525;
            // The lower staff starts 220 below the upper one and its last line ends 4 * 21 + 3 =
            // 87 further down, so the bar joins both staves completely.
            page.Fill(x, top, x + 4, top + 220 + 87);
        }
    }
    const std::string path = "/tmp/qv_recognition_run_bench_" + std::to_string(seed) + ".bmp";
    std::string bytes;
    // BMP fields are little-endian, so the low byte goes first: put(62, 4) writes 3E 00 00 00.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
    };
    bytes += "BM";
    // The pixels start after 14 bytes of file header, 40 of info header and 8 of palette, 62 in
    // all; a change to any of these has to be carried into both places that use 62.
    put(62 + uint32_t(rows.size()), 4);
    put(0, 4);
    put(62, 4);
    put(40, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(1, 2);
    put(0, 4);
    put(uint32_t(rows.size()), 4);
    // 11811 pixels per metre is 300 dpi, given for both axes.
    put(11811, 4);
    put(11811, 4);
    put(2, 4);
    put(0, 4);
    put(0x000000, 4);
    put(0xFFFFFF, 4);
    // Rows are copied as they are, so the page has to hold them already padded to BMP's four-byte
    // multiple: 320 bytes for 2550 pixels.
    bytes.append(reinterpret_cast<const char*>(rows.data()), rows.size());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Runs the work directly on the calling thread and passes its result back; progress reports cost
// nothing.
class CQuietJob : public IProgressJob {
public:
    void SetText(const std::string&) override {}
    void OpenRange(int32_t) override {}
    void Step() override {}
    void CloseRange() override {}
    bool Run(const std::function<bool()>& work) override { return work(); }
};

// Stands in for the user interface: it never cancels and answers each question at once, so no run
// waits for input.
class CBenchHost : public IRecogRunHost {
public:
    explicit CBenchHost(int workers) : m_jobs(size_t(workers)) {}
    int GetWorkerCount() const override { return int(m_jobs.size()); }
    // The vector keeps the size set in the constructor, so these pointers stay valid as long as
    // the host; worker must be below GetWorkerCount().
    IProgressJob* GetWorkerJob(int worker) override { return &m_jobs[size_t(worker)]; }
    void ResetWorker(int) override {}
    void CountPageDone() override { ++pagesDone; }
    bool IsCancelled() const override { return false; }
    void RequestCancel() override {}
    void SetText(const std::string&) override {}
    void BeginPostProcessing(const std::string&) override {}
    bool AskOkCancel(const std::string&, const std::string&) override { return true; }
    int AskWarning(const std::string&, const std::string&, const std::string&) override { return 2; }
    // Atomic, as workers may count their pages at the same time.
    std::atomic<int> pagesDone{0};

private:
    std::vector<CQuietJob> m_jobs;
};

// Four different pages, loaded once; every run's list takes copies.
std::vector<std::unique_ptr<CGear>>& SourcePages() {
    // Static, so later benchmark sizes reuse the loaded pages; the first call comes from the
    // untimed setup.
    static std::vector<std::unique_ptr<CGear>> pages;
    if (pages.empty()) {
        for (int seed = 0; seed < 4; ++seed) {
            const std::string path = WritePage(seed);
            pages.push_back(std::make_unique<CGear>());
            pages.back()->LoadImage(path, 1, nullptr);
            std::remove(path.c_str());
        }
    }
    return pages;
}

// Times one Recognize call per iteration on a fresh list, score and host, then derives the
// per-page and speed-up figures from the fastest one.
void BM_RecognitionRun(benchmark::State& state) {
    const int pages = int(state.range(0)), workers = int(state.range(1));
    double seconds = 1e30;
    int done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CRecogList list;
        list.Append(std::make_unique<CRecogItem>("bench", 0, std::make_unique<CRecogList>()));
        for (int p = 0; p < pages; ++p) {
            CRecogItem* item = list.Append(std::make_unique<CRecogItem>("page.bmp", 1));
            // Page 5 copies source 1, for example. Lists of 8 and 16 hold each source equally
            // often, so their ratio compares the same mix of music.
            item->Gear().CopyGear(*SourcePages()[size_t(p % 4)]);
        }
        // Declared before the score that is given its address, so it outlives the score; the job
        // comes last and is destroyed before all it points to.
        CObjectIdCounter counter;
        CScore score;
        score.AttachDocument(nullptr, &counter);
        CBenchHost host(workers);
        CRecogJob job(&score, &list, nullptr);
        state.ResumeTiming();
        // A wall clock, because the thread clock of the other benchmarks would miss the work done
        // on the worker threads.
        const auto start = std::chrono::steady_clock::now();
        job.Recognize(&host);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
        done = host.pagesDone;
    }
    // The bounds below spell these names out in full, including the plural s, and have to change
    // with them.
    const std::string series = "recognition run, " + std::to_string(workers) + " worker" + (workers > 1 ? "s" : "");
    qvbench::Record(state, series + " (per page)", pages, seconds, pages);
    state.counters["pages"] = done;
    // Time is multiplied by the workers that shared it: 8 pages in 6 s on 4 workers give 6 * 4 / 8
    // = 3.
    state.counters["s/page/worker"] = seconds * workers / pages;
    qvbench::RecordFigure(series + ", " + std::to_string(pages) + " pages, seconds per page per worker",
                          seconds * workers / pages, "s");
    // Outlives the single run, so a four-worker run can look up the one-worker time for the same
    // page count: 24 s against 8 s gives 3x. If that run was filtered out, no speed-up is
    // recorded.
    static std::map<int, double> oneWorker;
    if (workers == 1) oneWorker[pages] = seconds;
    if (workers == 4 && oneWorker.count(pages))
        qvbench::RecordFigure("recognition run, " + std::to_string(pages) + " pages, speed-up of 4 workers over 1",
                              oneWorker[pages] / seconds, "x");
}

BENCHMARK(BM_RecognitionRun)
    ->ArgsProduct({{8, 16}, {1, 2, 4}})
    ->ArgNames({"pages", "workers"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

const bool kBounds = [] {
    for (const char* series : {"recognition run, 1 worker (per page)", "recognition run, 2 workers (per page)",
                               "recognition run, 4 workers (per page)"})
        qvbench::BoundDoublingRatio(series, 2.3);
    // The limit of one second applies to single-worker runs only; the figures for 2 and 4 workers
    // are recorded without a bound.
    for (int pages : {8, 16})
        qvbench::BoundFigureAtMost("recognition run, 1 worker, " + std::to_string(pages) +
                                       " pages, seconds per page per worker",
                                   1.0);
    return true;
}();

}  // namespace
