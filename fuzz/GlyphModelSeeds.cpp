// Writes the seeds of fuzz_glyph_models with the model writers: a text tree, digits, an italic
// vote and a music-symbol model, each behind its selector byte.
//   fuzz_glyph_model_seeds <corpus folder>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "recognition/classify/ModelReader.h"

namespace {

// The selector goes out as one raw byte, so 0 is a zero byte and not the character '0'. Binary
// mode keeps line ends in the text as the model writer made them.
void Save(const std::string& path, char selector, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << selector << text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_glyph_model_seeds <corpus folder>\n");
        return 2;
    }
    // The folder must already exist, since opening an output stream creates no directories.
    const std::string folder = argv[1];
    // Each name becomes the key of one tree node. The two-digit names run from 01 to 67 without
    // 40.
    const char* names[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14",
                           "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28",
                           "29", "30", "31", "32", "33", "34", "35", "36", "37", "38", "39", "41", "42", "43",
                           "44", "45", "46", "47", "48", "49", "50", "51", "52", "53", "54", "55", "56", "57",
                           "58", "59", "60", "61", "62", "63", "64", "65", "66", "67", "1",  "2",  "3",  "4",
                           "5",  "6",  "7",  "8",  "9",  "_A", "_B", "_D", "_E", "_F", "_G", "_H", "_I", "_J",
                           "_K", "_L", "_M", "_N", "_Q", "_R", "_T", "_Y", "a",  "b",  "c",  "d",  "e",  "f",
                           "g",  "h",  "i",  "j",  "k",  "l",  "m",  "n",  "o",  "p",  "q",  "r",  "s",  "t",
                           "u",  "v",  "w",  "x",  "y",  "z",  "gs", "sa", "sd", "se", "sf", "sh", "si", "sj",
                           "sl", "sm", "sn", "sq", "sr", "ss", "st"};
    TTextTreeModel tree;
    int feature = 0;
    for (const char* name : names) {
        // Each node has a single support vector: one coefficient, and one value for each glyph
        // feature.
        TSvmModel node;
        node.count0 = 1;
        node.coefficients = {1.0};
        node.supportVectors.assign(kGlyphFeatureCount, 0.0);
        // Nodes take turns on the features: "01" sets index 0, "02" index 1, and the remainder
        // wraps back to 0 if there are more names than features, which keeps the index in range.
        node.supportVectors[size_t(feature++ % kGlyphFeatureCount)] = 0.5;
        node.rho = 0.25;
        tree.nodes[name] = node;
    }
    // The table is flat, with two rows per class and kGlyphFeatureCount values per row. Even rows
    // stay 0; the loop fills rows 1, 3, 5 and so on with half of each feature's bound, row 1
    // starting at index kGlyphFeatureCount.
    tree.ranges.rows.assign(size_t(2 * kTextClassCount) * kGlyphFeatureCount, 0);
    for (size_t row = 1; row < size_t(2 * kTextClassCount); row += 2)
        for (int32_t i = 0; i < kGlyphFeatureCount; ++i) tree.ranges.rows[row * kGlyphFeatureCount + size_t(i)] = FeatureBound(i) / 2;
    // The model is written to a string first because Save has to put the selector byte in front of
    // it.
    std::ostringstream treeText;
    WriteTextTreeModel(treeText, tree);
    Save(folder + "/text-tree", 0, treeText.str());

    TDigitModel digits;
    digits.scale.fill(0.5);
    // Digit d gets weight 1.5 on feature d and limits that shift with it: for d = 3 the minimum is
    // 8 and the maximum 33.
    for (int32_t d = 0; d < kDigitCount; ++d) {
        digits.weights[size_t(d)][size_t(d)] = 1.5;
        digits.minimum0[size_t(d)] = 5 + d;
        digits.maximum0[size_t(d)] = 30 + d;
    }
    std::ostringstream digitText;
    WriteDigitModel(digitText, digits);
    Save(folder + "/digits", 1, digitText.str());

    // Only the weight at index 3 is set here, and it is negative, so the seed also carries a minus
    // sign.
    TItalicModel italic;
    italic.scale.fill(0.125);
    italic.offset.fill(0.125);
    italic.weights[3] = -2.0;
    italic.constant = 0.75;
    std::ostringstream italicText;
    WriteItalicModel(italicText, italic);
    Save(folder + "/italic", 2, italicText.str());

    TSymbolModel symbols;
    symbols.labels = {'C', 'S', '0'};
    symbols.scale.fill(0.015625);
    symbols.offset[0] = -0.03125;
    // Each feature has three weights, as many as there are labels and biases. The third cycles
    // with the index through 0, 0.125 and 0.25; for i = 5 the remainder is 2, giving 0.25.
    for (int32_t i = 0; i < kGlyphFeatureCount; ++i) symbols.weights[size_t(i)] = {0.25, -0.5, 0.125 * (i % 3)};
    // Unlike the other fractions in this model, 0.55 has no exact binary form, so its text depends
    // on how the writer rounds.
    symbols.bias = {0.55, 0.75, -2.25};
    std::ostringstream symbolText;
    WriteSymbolModel(symbolText, symbols);
    Save(folder + "/symbols", 3, symbolText.str());
    return 0;
}
