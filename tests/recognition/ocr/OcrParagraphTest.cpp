#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/classify/Image.h"
#include "recognition/ocr/TextRecognizer.h"
#include "tests/recognition/GeneratedPages.h"
#include "tests/recognition/ocr/OcrTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

// Levenshtein distance of two texts.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The generated two-column paragraph (Liberation Serif, 12 points, 300 dpi, scanner dirt), read as
// a whole: the lines of both columns share their rows, so each result line holds a row of both.
TEST(OcrParagraphTest, ReadsTheParagraphRowByRow) {
    qvtest::TGeneratedPageFile page;
    std::string error;
    const std::string name = std::string(qvtest::kPagesDir) + "/paragraph_300";
    ASSERT_TRUE(qvtest::ReadGeneratedPage(name, page, error)) << error;
    std::vector<std::vector<std::string>> rows(5);
    {
        std::ifstream in(name + ".txt");
        std::string line, key, text;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            int number = 0;
            if (!(fields >> key) || key != "word") continue;
            fields >> key >> number;
            for (int i = 0; i < 11; ++i) fields >> key;
            fields >> text;
            rows[size_t(number % 5)].push_back(text);
        }
    }
    const int width = page.header.biWidth, height = page.header.biHeight;
    const size_t stride = size_t((width + 31) / 32) * 4;
    CImage image(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = page.bits.data() + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x)
            if (!(row[x >> 3] & (0x80 >> (x & 7)))) image.SetPixel(x, y, 1);
    }
    CTextRecognizer recognizer(qvtest::MakeOcrEngine());
    recognizer.RecognizeRect(image, TRect{0, 0, width, height});
    const auto& lines = recognizer.GetResultLines();
    ASSERT_EQ(lines.size(), rows.size());
    size_t words = 0, rightWords = 0, characters = 0, errors = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string expected;
        for (const std::string& w : rows[r]) expected += w + " ";
        const std::string read = lines[r].JoinWords();
        characters += expected.size();
        errors += EditDistance(expected, read);
        size_t k = 0;
        for (const COcrGuess& word : lines[r].words) rightWords += k < rows[r].size() && word.label == rows[r][k++];
        words += rows[r].size();
        EXPECT_EQ(lines[r].words.size(), rows[r].size()) << read;
    }
    // 38 of 40 words today: the colon of "singing:" reads as a reject, the semicolon of "minuet;"
    // as a comma.
    EXPECT_GE(rightWords, 37u) << rightWords << " of " << words;
    EXPECT_LE(errors, 3u) << errors << " of " << characters;
}

}  // namespace
