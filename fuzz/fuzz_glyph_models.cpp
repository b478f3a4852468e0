// The glyph model tables: the first byte chooses the text tree (0), the digits (1), the italic
// vote (2) or a music-symbol model (3); the rest is the table. A table read is written and read back to the same text, and a
// tree read classifies a glyph.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include "recognition/classify/Image.h"
#include "recognition/classify/ModelReader.h"

namespace {

template <typename Model, typename Read, typename Write>
void Check(const std::string& text, Read read, Write write) {
    Model model;
    std::string message;
    std::istringstream in(text);
    if (!read(in, "fuzz", model, message)) {
        if (message.rfind("fuzz:", 0) != 0) __builtin_trap();
        return;
    }
    std::ostringstream first;
    write(first, model);
    Model again;
    std::istringstream back(first.str());
    if (!read(back, "again", again, message)) __builtin_trap();
    std::ostringstream second;
    write(second, again);
    if (first.str() != second.str()) __builtin_trap();
    if constexpr (std::is_same_v<Model, TTextTreeModel>) {
        auto root = CSVM::BuildTextTree(model.nodes);
        if (!root) __builtin_trap();
        std::string result;
        ClassifyFeatures(*root, result, CVector(kGlyphFeatureCount));
        if (result.empty()) __builtin_trap();
        RejectByProfile(model.ranges, CVector(kGlyphFeatureCount), 0, 'a');
    }
    if constexpr (std::is_same_v<Model, TSymbolModel>) {
        CSymbolClassifier classifier(&model);
        CImage image(5, 9);
        image.SetPixel(2, 4, 1);
        const char label = classifier.ClassifyImage(image);
        if (label != ' ' && std::find(model.labels.begin(), model.labels.end(), label) == model.labels.end())
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: Check<TTextTreeModel>(text, ReadTextTreeModel, WriteTextTreeModel); break;
        case 1: Check<TDigitModel>(text, ReadDigitModel, WriteDigitModel); break;
        case 2: Check<TItalicModel>(text, ReadItalicModel, WriteItalicModel); break;
        default: Check<TSymbolModel>(text, ReadSymbolModel, WriteSymbolModel); break;
    }
    return 0;
}
