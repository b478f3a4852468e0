// The glyph chain: normalising, measuring and classifying 1k, 2k and 4k glyphs with one picture,
// extractor and tree (the time per doubling stays within 2.1), and the text-line grouper on text
// crops at 150, 300 and 600 dpi (within 2.3 per doubling of area).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "recognition/classify/FeatureExtractor.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/NormalizedPicture.h"
#include "recognition/classify/SvmTree.h"
#include "recognition/ocr/TextLineGrouper.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

// The rectangle is given by corner and size, with the right and bottom edges excluded. Nothing is
// clipped here, so the caller keeps x + w and y + h within the image.
void Box(CImage& image, int x, int y, int w, int h) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) image.SetPixel(i, j, 1);
}

// Lines of glyph-like shapes (letters, ascenders, dotted letters) at `dpi`, ink as set bits.
std::unique_ptr<CImage> TextCrop(int dpi, int width, int height) {
    auto image = std::make_unique<CImage>(width, height);
    // Every measure below is a multiple of this unit, so the picture scales with the resolution: 5
    // pixels at 150 dpi, 10 at 300 and 20 at 600.
    const int unit = std::max(1, dpi / 30);  // about the x-height over 3
    // The tallest shape rises 5 units, so the first line starts at row 0, and a pitch of 7 units
    // leaves at least 2 blank between lines.
    for (int baseline = 5 * unit; baseline + 2 * unit < height; baseline += 7 * unit)
        for (int x = unit, k = 0; x + 3 * unit < width; x += 3 * unit, ++k) {
            switch (k % 4) {
                case 0: Box(*image, x, baseline - 3 * unit, 2 * unit, 3 * unit); break;
                case 1: Box(*image, x, baseline - 5 * unit, unit, 5 * unit); break;
                case 2:
                    Box(*image, x, baseline - 5 * unit, unit, unit);
                    Box(*image, x, baseline - 3 * unit, unit, 3 * unit);
                    break;
                default:
                    Box(*image, x, baseline - 3 * unit, 2 * unit, unit);
                    Box(*image, x, baseline - unit, 2 * unit, unit);
                    break;
            }
        }
    return image;
}

// A tree whose every node weighs one feature.
TSvmModelSet BenchModels() {
    TSvmModelSet models;
    std::vector<std::string> names;
    // These are two-digit names, "01" to "67" without "40", so they stay distinct from the
    // one-character "1" to "9" added next. The lists give 133 different names in all.
    for (int i = 1; i <= 67; ++i)
        if (i != 40) names.push_back((i < 10 ? "0" : "") + std::to_string(i));
    for (char c = '1'; c <= '9'; ++c) names.push_back(std::string(1, c));
    for (char c : std::string("ABDEFGHIJKLMNQRTY")) names.push_back(std::string("_") + c);
    for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string(1, c));
    for (char c : std::string("adefhijlmnqrst")) names.push_back(std::string("s") + c);
    names.push_back("gs");
    int feature = 0;
    for (const std::string& name : names) {
        TSvmModel model;
        model.count0 = 1;
        model.coefficients = {1.0};
        model.supportVectors.assign(kGlyphFeatureCount, 0.0);
        // The counter runs on across the names and wraps at kGlyphFeatureCount, which keeps the
        // index inside the vector.
        model.supportVectors[size_t(feature++ % kGlyphFeatureCount)] = 1.0;
        model.rho = 20.0;
        models[name] = model;
    }
    return models;
}

void BM_GlyphChain(benchmark::State& state) {
    const int count = int(state.range(0));
    // At 300 dpi the shapes stand 30 pixels apart in rows of 70, and 38 of each row are used. For
    // 1000 glyphs the last one falls in row 26 and the page is 70 * 28 = 1960 high; with + 1
    // instead of + 2, TextCrop would stop before that row and leave its boxes blank.
    auto page = TextCrop(300, 1200, 70 * (count / 38 + 2));
    std::vector<TRect> boxes;
    // Here right and bottom hold the width and height, 22 by 60, not the far corner. SetRegion
    // below relies on this, taking left and top separately as the offset.
    for (int g = 0; g < count; ++g) boxes.push_back({8 + 30 * (g % 38), 70 * (g / 38), 22, 60});
    const TSvmModelSet models = BenchModels();
    auto root = CSVM::BuildTextTree(models);
    CNormalizedPictureInterface picture;
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    CVector features(kGlyphFeatureCount);
    std::string label;
    double seconds = 1e30;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (const TRect& box : boxes) {
            // The extractor reads the shared picture, so each glyph's region must be set before
            // Compute, and Compute must run before GetFeatures.
            picture.SetRegion(page.get(), {0, 0, box.right, box.bottom}, box.left, box.top);
            extractor.Compute(0);
            int32_t w = 0, h = 0;
            extractor.GetFeatures(kGlyphFeatureCount, features, w, h);
            ClassifyFeatures(*root, label, features);
        }
        benchmark::DoNotOptimize(label);
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    qvbench::Record(state, "glyph normalise, features and tree (per glyph)", count, seconds, count);
}

void BM_TextLines(benchmark::State& state) {
    const int dpi = int(state.range(0));
    // The crop grows from 1200 x 300 to 4800 x 1200 while holding the same 8 lines of 79 shapes,
    // so only the pixel count changes.
    const int width = 1200 * dpi / 150, height = 300 * dpi / 150;
    double seconds = 1e30;
    size_t lines = 0;
    for (auto _ : state) {
        // The grouper takes the crop over, so each run needs a new one, drawn before the clock
        // starts.
        auto crop = TextCrop(dpi, width, height);
        const auto start = TClock::now();
        CTextLineGrouper grouper;
        grouper.SetImage(std::move(crop));
        grouper.Run();
        lines = grouper.GetLines().size();
        const double elapsed = Since(start);
        state.SetIterationTime(elapsed);
        seconds = std::min(seconds, elapsed);
    }
    // Each step in dpi doubles both sides, so the area grows fourfold, not twofold.
    const double area = double(width) * height;
    qvbench::Record(state, "text components and lines (per pixel)", area, seconds, area);
    state.counters["lines"] = double(lines);
}

const bool bounds = [] {
    // These names must match the ones passed to Record letter for letter.
    qvbench::BoundDoublingRatio("glyph normalise, features and tree (per glyph)", 2.1);
    qvbench::BoundDoublingRatio("text components and lines (per pixel)", 2.3);
    return true;
}();

}  // namespace

BENCHMARK(BM_GlyphChain)->Arg(1000)->Arg(2000)->Arg(4000)->MinTime(1.5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLines)->Arg(150)->Arg(300)->Arg(600)->MinTime(0.3)->UseManualTime()->Unit(benchmark::kMillisecond);
