// The text-line grouper on an arbitrary bitmap: two bytes of width and two of height (each at most
// 400), one byte of region count (at most 4) with four bytes per region (top and bottom rows), then
// the pixel bits row by row, eight a byte, high bit first. Every component found is also normalised
// and measured as a glyph, and the text reader reads the bitmap into lines and words.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/classify/FeatureExtractor.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/NormalizedPicture.h"
#include "recognition/ocr/TextLineGrouper.h"
#include "recognition/ocr/TextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int32_t width = std::min(400, data[0] | (data[1] << 8));
    const int32_t height = std::min(400, data[2] | (data[3] << 8));
    const size_t regionCount = std::min<size_t>(4, data[4]);
    size_t at = 5;
    std::vector<TRect> regions;
    for (size_t i = 0; i < regionCount && at + 4 <= size; ++i, at += 4)
        regions.push_back({0, data[at] | (data[at + 1] << 8), width, data[at + 2] | (data[at + 3] << 8)});
    auto image = std::make_unique<CImage>(width, height);
    size_t bit = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, ++bit) {
            const size_t byte = at + bit / 8;
            if (byte >= size) break;
            image->SetPixel(x, y, (data[byte] >> (7 - bit % 8)) & 1);
        }
    // The whole reader on the same ink: lines, glyphs, words, with the installed models when there
    // are (dots, dashes and rejects without them).
    const CImage page(*image);
    CTextReader reader;
    reader.RecognizeRegions(page, regions.empty() ? std::vector<TRect>{{0, 0, width, height}} : regions, width);
    for (const COcrTextLine& line : reader.GetResultLines()) {
        if (line.words.empty()) __builtin_trap();
        for (const COcrGuess& word : line.words)
            if (word.label.empty() || word.right < word.left || word.bottom < word.top) __builtin_trap();
    }
    CTextLineGrouper grouper;
    grouper.SetRegions(regions);
    grouper.SetImage(std::move(image));
    grouper.Run();
    CNormalizedPictureInterface picture;
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    CVector features(kGlyphFeatureCount);
    for (const auto& line : grouper.GetLines()) {
        if (line->GetComponents().empty()) __builtin_trap();
        int32_t cursor = INT32_MIN;
        for (const CGlyphComponent& c : line->GetComponents()) {
            if (c.x < cursor || c.x < 0 || c.y < 0 || int64_t(c.x) + c.width > width ||
                int64_t(c.y) + c.height > height || !c.GetImage())
                __builtin_trap();
            cursor = c.x;
            CImage glyph(*c.GetImage());
            for (int32_t y = 0; y < glyph.GetHeight(); ++y)
                for (int32_t x = 0; x < glyph.GetWidth(); ++x) glyph.SetPixel(x, y, !glyph.GetPixel(x, y));
            picture.SetRegion(&glyph, {0, 0, glyph.GetWidth(), glyph.GetHeight()}, 0, 0);
            extractor.Compute(0);
            int32_t w = 0, h = 0;
            extractor.GetFeatures(kGlyphFeatureCount, features, w, h);
            for (int32_t i = 0; i < kGlyphFeatureCount; ++i)
                if (features.GetAt(i) < 0 || features.GetAt(i) > 2048) __builtin_trap();
        }
    }
    return 0;
}
