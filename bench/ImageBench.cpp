// Page-image operations on an A4 page at 300 dpi (2480 × 3508) and on a page of twice its area,
// in megapixels per second, each beside memcpy of the same bytes: the automatic threshold with
// binarisation of a grey page, the half-size reduction and the quarter turns of a 1-bit page, the
// deskew of a 1-bit and a grey page, and the TIFF reader against a bare libtiff scanline loop over
// the same file (Group 4 1-bit and uncompressed 8-bit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchSummary.h"
#include "image/DibRotate.h"
#include "image/DibThreshold.h"
#include "image/TiffFile.h"

namespace {

using TClock = qvbench::TThreadClock;

constexpr int32_t kA4Width = 2480;
constexpr int32_t kA4Height = 3508;
constexpr int kRepeats = 5;

using qvbench::Since;

// The best of a few timings of `work`.
double Best(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = TClock::now();
        work();
        best = std::min(best, Since(start));
    }
    return best;
}

// memcpy of the bytes of a record's pixel rows.
double MemcpySeconds(const TDibImage* image) {
    const size_t bytes = size_t(GetDibStride(image)) * size_t(GetDibHeight(image));
    std::vector<uint8_t> target(bytes);
    return Best([&] {
        std::memcpy(target.data(), GetDibBits(image), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    });
}

// A page like a score: staves of five lines every 200 rows, stems, note heads and a little noise;
// 1 = black, about a tenth of the page inked.
std::unique_ptr<TDibImage> ScorePage(int32_t height) {
    auto page = CreateBlankDibImage(height, kA4Width);
    for (int32_t top = 150; top + 100 < height; top += 200) {
        for (int line = 0; line < 5; ++line) FillDibRect(page.get(), 120, top + 20 * line, kA4Width - 240, 3, 1);
        for (int32_t x = 160; x + 40 < kA4Width - 120; x += 37) {
            const int32_t head = top + (x * 7) % 80;
            FillDibRect(page.get(), x, head, 22, 16, 1);
            FillDibRect(page.get(), x + 19, head - 70, 3, 70, 1);
        }
    }
    return page;
}

// The grey page of the same picture: paper at 230, ink at 30, with a little texture.
std::unique_ptr<TDibImage> GreyPage(int32_t height) {
    auto bilevel = ScorePage(height);
    auto grey = NewDibImage();
    InitDibImage(grey.get(), height, kA4Width, kDibGrey);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = GetDibRow(bilevel.get(), y);
        uint8_t* out = GetDibRow(grey.get(), y);
        for (int32_t x = 0; x < kA4Width; ++x)
            out[x] = uint8_t(((in[x >> 3] >> (7 - (x & 7))) & 1 ? 30 : 230) + ((x * 13 + y * 7) & 15));
    }
    return grey;
}

std::string SizeName(int32_t height) { return height == kA4Height ? "A4" : "2 x A4"; }

// An operation's speed over memcpy of the same bytes, with its lower bound.
void RecordSpeedOverMemcpy(const std::string& series, int32_t height, double seconds, double memcpySeconds,
                           double minimum) {
    const std::string figure = series + ", speed over memcpy, " + SizeName(height);
    qvbench::RecordFigure(figure, memcpySeconds / seconds, "x");
    qvbench::BoundFigureAtLeast(figure, minimum);
}

// Records an operation's run and its speed over memcpy of the same bytes.
void RecordAgainstMemcpy(benchmark::State& state, const std::string& series, int32_t height, double seconds,
                         double memcpySeconds, double minimum) {
    const double pixels = double(kA4Width) * height;
    qvbench::Record(state, series, pixels, seconds, pixels);
    RecordSpeedOverMemcpy(series, height, seconds, memcpySeconds, minimum);
    state.counters["MP/s"] = pixels / seconds / 1e6;
    state.counters["memcpy MP/s"] = pixels / memcpySeconds / 1e6;
}

void BM_ThresholdAndBinarize(benchmark::State& state) {
    const int32_t height = int32_t(state.range(0));
    auto grey = GreyPage(height);
    double seconds = 1e30;
    for (auto _ : state) {
        const auto start = TClock::now();
        TDibImage bilevel;
        BinarizeDib(&bilevel, grey.get(), ComputeAutoThreshold(grey.get()));
        benchmark::DoNotOptimize(GetDibBits(&bilevel));
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    RecordAgainstMemcpy(state, "threshold + binarize (per pixel)", height, seconds, MemcpySeconds(grey.get()), 0.1);
}

// A 1-bit operation timed against memcpy of the 1-bit page.
void BilevelOperation(benchmark::State& state, const std::string& series,
                      const std::function<void(const TDibImage*, TDibImage*)>& operation) {
    const int32_t height = int32_t(state.range(0));
    auto page = ScorePage(height);
    double seconds = 1e30;
    for (auto _ : state) {
        TDibImage out;
        const auto start = TClock::now();
        operation(page.get(), &out);
        benchmark::DoNotOptimize(GetDibBits(&out));
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    RecordAgainstMemcpy(state, series, height, seconds, MemcpySeconds(page.get()), 0.05);
}

// The half reduction at both sizes by turns, each keeping its fastest turn. One size after the
// other, the A4 page ran twice as often as the 2 x A4 page in the same time, so that its fastest
// run was picked from twice as many, and each run started with a run of its own size just before
// it; by turns, both sizes keep the best of as many runs, each started after the other size's.
void BM_ReduceHalf(benchmark::State& state) {
    const std::string series = "1-bit half reduction (per pixel)";
    const int32_t heights[] = {kA4Height, 2 * kA4Height};
    const std::unique_ptr<TDibImage> pages[] = {ScorePage(heights[0]), ScorePage(heights[1])};
    double fastest[] = {1e30, 1e30};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            TDibImage out;
            const auto start = TClock::now();
            ReduceDibHalf(&out, pages[k].get());
            benchmark::DoNotOptimize(GetDibBits(&out));
            fastest[k] = std::min(fastest[k], Since(start));
        }
    }
    for (int k = 0; k < 2; ++k) {
        const double pixels = double(kA4Width) * heights[k];
        qvbench::RecordRun(series, pixels, fastest[k], pixels);
        RecordSpeedOverMemcpy(series, heights[k], fastest[k], MemcpySeconds(pages[k].get()), 0.05);
        state.counters["MP/s " + SizeName(heights[k])] = pixels / fastest[k] / 1e6;
    }
}

void BM_Rotate90(benchmark::State& state) {
    BilevelOperation(state, "1-bit quarter turn by 90 (per pixel)",
                     [](const TDibImage* in, TDibImage* out) { RotateDib90(out, in); });
}

void BM_RotateMinus90(benchmark::State& state) {
    BilevelOperation(state, "1-bit quarter turn by -90 (per pixel)",
                     [](const TDibImage* in, TDibImage* out) { RotateDibMinus90(out, in); });
}

// Deskewing a page by 1.5 degrees as the image window does: a 1-bit page turned within its own
// size by three shears (inverted around them), a grey page turned free and cropped back to its
// size. Each run works on a fresh copy of the page; the copy is not timed.
void Deskew(benchmark::State& state, const std::string& series, bool bilevel) {
    const int32_t height = int32_t(state.range(0));
    const std::unique_ptr<TDibImage> page = bilevel ? ScorePage(height) : GreyPage(height);
    double seconds = 1e30;
    for (auto _ : state) {
        TDibImage work;
        CopyDibImage(&work, page.get());
        const auto start = TClock::now();
        if (bilevel) {
            InvertDibImage(&work);
            ShearRotateDib(&work, 1.5, 1);
            InvertDibImage(&work);
            benchmark::DoNotOptimize(GetDibBits(&work));
        } else {
            RotateDibImage(&work, -1.5);
            const int32_t dx = (GetDibWidth(&work) - kA4Width) / 2, dy = (GetDibHeight(&work) - height) / 2;
            std::unique_ptr<TDibImage> cropped = CopyDibRect(&work, dx, dy, kA4Width, height);
            benchmark::DoNotOptimize(GetDibBits(cropped.get()));
        }
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    const double pixels = double(kA4Width) * height;
    qvbench::Record(state, series, pixels, seconds, pixels);
    if (height == kA4Height) {
        qvbench::RecordFigure(series + ", seconds for an A4 page at 300 dpi", seconds, "s");
        qvbench::BoundFigureAtMost(series + ", seconds for an A4 page at 300 dpi", 0.3);
    }
    state.counters["ms"] = seconds * 1e3;
}

void BM_DeskewBilevel(benchmark::State& state) { Deskew(state, "1-bit deskew in place (per pixel)", true); }
void BM_DeskewGrey(benchmark::State& state) { Deskew(state, "grey deskew and crop (per pixel)", false); }

// libtiff's own decode of a page into memory: each scanline into its row of a block allocated for
// the pass, as a reader must deliver the page. The block is freed after the stopwatch, as the
// reader's record is.
double BareLibtiffSeconds(const std::string& path) {
    std::unique_ptr<uint8_t[]> page;
    const auto start = TClock::now();
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    const size_t lineBytes = size_t(TIFFScanlineSize(tiff));
    uint32_t rows = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &rows);
    page.reset(new uint8_t[lineBytes * rows]);
    for (uint32_t row = 0; row < rows; ++row) TIFFReadScanline(tiff, page.get() + row * lineBytes, row, 0);
    benchmark::DoNotOptimize(page.get());
    TIFFClose(tiff);
    return Since(start);
}

// Our reader against libtiff alone over the same file, the two taking turns so that both keep the
// best of as many runs under the same load.
void TiffRead(benchmark::State& state, const std::string& series, bool bilevel) {
    const int32_t height = int32_t(state.range(0));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qv-image-bench-" + std::to_string(::getpid()) + (bilevel ? "-g4.tif" : "-grey.tif")))
                                 .string();
    std::unique_ptr<TDibImage> page = bilevel ? ScorePage(height) : GreyPage(height);
    SaveTiffImage(path, page.get(), bilevel ? kTiffGroup4 : kTiffNone);
    double seconds = 1e30, bare = 1e30;
    for (auto _ : state) {
        {
            const auto start = TClock::now();
            auto file = OpenTiffFile(path);
            TDibImage read;
            ReadTiffPage(file.get(), &read);
            CloseTiffFile(file);
            benchmark::DoNotOptimize(GetDibBits(&read));
            const double elapsed = Since(start);
            state.SetIterationTime(elapsed);
            seconds = std::min(seconds, elapsed);
        }
        bare = std::min(bare, BareLibtiffSeconds(path));
    }
    std::filesystem::remove(path);
    const double pixels = double(kA4Width) * height;
    qvbench::Record(state, series, pixels, seconds, pixels);
    const std::string figure = series + ", time over a bare libtiff loop, " + SizeName(height);
    qvbench::RecordFigure(figure, seconds / bare, "x");
    qvbench::BoundFigureAtMost(figure, 1.5);
    state.counters["MP/s"] = pixels / seconds / 1e6;
    state.counters["libtiff MP/s"] = pixels / bare / 1e6;
}

void BM_TiffReadGroup4(benchmark::State& state) { TiffRead(state, "TIFF read, Group 4 1-bit (per pixel)", true); }
void BM_TiffReadGrey(benchmark::State& state) { TiffRead(state, "TIFF read, uncompressed 8-bit (per pixel)", false); }

const bool bounds = [] {
    for (const char* series : {"threshold + binarize (per pixel)", "1-bit half reduction (per pixel)",
                               "1-bit quarter turn by 90 (per pixel)", "1-bit quarter turn by -90 (per pixel)",
                               "TIFF read, Group 4 1-bit (per pixel)", "TIFF read, uncompressed 8-bit (per pixel)",
                               "1-bit deskew in place (per pixel)", "grey deskew and crop (per pixel)"})
        qvbench::BoundDoublingRatio(series, 2.2);
    return true;
}();

}  // namespace

BENCHMARK(BM_ThresholdAndBinarize)->Arg(kA4Height)->Arg(2 * kA4Height)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
// 400 turns of both sizes.
BENCHMARK(BM_ReduceHalf)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90)->Arg(kA4Height)->Arg(2 * kA4Height)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateMinus90)->Arg(kA4Height)->Arg(2 * kA4Height)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewBilevel)->Arg(kA4Height)->Arg(2 * kA4Height)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewGrey)->Arg(kA4Height)->Arg(2 * kA4Height)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffReadGroup4)->Arg(kA4Height)->Arg(2 * kA4Height)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffReadGrey)->Arg(kA4Height)->Arg(2 * kA4Height)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
