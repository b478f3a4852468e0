/*
 * Gives the OCR tests their common means: an engine on the committed models, words read from a
 * small drawn cut-out, generated pages loaded with the words they hold, and an edit distance to
 * compare texts. The models sit in one static that engines point into, so building a further
 * engine loads nothing again. Images made here mark ink with 1.
 */
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/Image.h"
#include "recognition/ocr/OcrEngine.h"
#include "recognition/ocr/TextReader.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/support/TestPaths.h"

namespace qvtest {

// The committed text models, read once for the test process from the source tree.
struct TOcrModels {
    std::unique_ptr<TTextTreeModel> tree;
    std::unique_ptr<TItalicModel> italic;
    std::unique_ptr<TDigitModel> digits;
};

inline const TOcrModels& CommittedOcrModels() {
    // A local static is initialised on the first call, under the language's own locking, so later
    // calls just return the loaded models.
    static const TOcrModels models = [] {
        TOcrModels m;
        const std::string folder = std::string(kSourceDir) + "/resources/models/";
        std::string message;
        m.tree = LoadTextTreeModel(folder + "text-tree.model", message);
        m.italic = LoadItalicModel(folder + "italic.model", message);
        m.digits = LoadDigitModel(folder + "digits.model", message);
        return m;
    }();
    return models;
}

inline std::unique_ptr<COcrEngine> MakeOcrEngine() {
    const TOcrModels& m = CommittedOcrModels();
    // The engine gets plain pointers; ownership stays with the static models, which live until the
    // process ends.
    return std::make_unique<COcrEngine>(m.tree.get(), m.italic.get(), m.digits.get());
}

// The words read from the cut-out, set on a margin of 10 pixels.
inline std::vector<std::string> ReadCutoutWords(const std::vector<std::string>& ink) {
    // The width comes from the first row, so the cut-out needs at least one row. Rows of 30
    // characters, 12 of them, give an image of 50 x 32.
    auto image = std::make_unique<CImage>(int32_t(ink.front().size()) + 20, int32_t(ink.size()) + 20);
    for (size_t y = 0; y < ink.size(); ++y)
        for (size_t x = 0; x < ink[y].size(); ++x)
            if (ink[y][x] == '#') image->SetPixel(int32_t(x) + 10, int32_t(y) + 10, 1);
    CTextReader reader(qvtest::MakeOcrEngine());
    reader.RecognizeRect(*image, TRect{0, 0, image->GetWidth(), image->GetHeight()});
    std::vector<std::string> words;
    // Words are appended line after line, so the result no longer shows where a line ended.
    for (const COcrTextLine& line : reader.GetResultLines())
        for (const COcrGuess& word : line.words) words.push_back(word.label);
    return words;
}

// Levenshtein distance of two texts.
inline size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the distance table is enough: before pass i, row[j] is the distance from the
    // first i - 1 characters of a to the first j of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value is kept before it is overwritten, as it is the diagonal for the next
            // j. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1, so the distance is 1.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// A generated text page with ink as set bits, and its words by drawn line number.
struct TTextPage {
    std::unique_ptr<CImage> image;
    std::vector<std::vector<std::string>> lines;
};

inline bool ReadTextPage(const std::string& kind, TTextPage& out, std::string& error) {
    TGeneratedPageFile page;
    const std::string name = std::string(kPagesDir) + "/" + kind + "_300";
    if (!ReadGeneratedPage(name, page, error)) return false;
    std::ifstream in(name + ".txt");
    std::string row, key, text;
    // In a "word" row the third field is the line number and the fifteenth the text; other rows
    // are skipped.
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        int number = 0;
        if (!(fields >> key) || key != "word") continue;
        fields >> key >> number;
        for (int i = 0; i < 11; ++i) fields >> key;
        fields >> text;
        if (size_t(number) >= out.lines.size()) out.lines.resize(size_t(number) + 1);
        out.lines[size_t(number)].push_back(text);
    }
    const int width = page.header.biWidth, height = page.header.biHeight;
    // Rows are padded to whole groups of 4 bytes: a width of 83 gives 12 bytes.
    const size_t stride = size_t((width + 31) / 32) * 4;
    out.image = std::make_unique<CImage>(width, height);
    for (int y = 0; y < height; ++y) {
        // The rows are stored bottom up, so y = 0 is the last one. The leftmost pixel is the
        // highest bit, and a clear bit is ink: x = 10 tests byte 1 with mask 0x20.
        const uint8_t* bits = page.bits.data() + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x)
            if (!(bits[x >> 3] & (0x80 >> (x & 7)))) out.image->SetPixel(x, y, 1);
    }
    return true;
}

}  // namespace qvtest
