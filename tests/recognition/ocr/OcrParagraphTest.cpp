#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recognition/classify/Image.h"
#include "recognition/ocr/TextReader.h"
#include "tests/recognition/ocr/OcrTestSupport.h"

namespace {

// The generated two-column paragraph (Liberation Serif, 12 points, 300 dpi, scanner dirt), read as
// a whole: the lines of both columns share their rows, so each result line holds a row of both.
TEST(OcrParagraphTest, ReadsTheParagraphRowByRow) {
    qvtest::TTextPage page;
    std::string error;
    ASSERT_TRUE(qvtest::ReadTextPage("paragraph", page, error)) << error;
    ASSERT_EQ(page.lines.size(), 10u);
    std::vector<std::vector<std::string>> rows(5);
    for (size_t l = 0; l < page.lines.size(); ++l)
        rows[l % 5].insert(rows[l % 5].end(), page.lines[l].begin(), page.lines[l].end());
    CTextReader recognizer(qvtest::MakeOcrEngine());
    recognizer.RecognizeRect(*page.image, TRect{0, 0, page.image->GetWidth(), page.image->GetHeight()});
    const auto& lines = recognizer.GetResultLines();
    ASSERT_EQ(lines.size(), rows.size());
    size_t words = 0, rightWords = 0, characters = 0, errors = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string expected;
        for (const std::string& w : rows[r]) expected += w + " ";
        const std::string read = lines[r].JoinWords();
        characters += expected.size();
        errors += qvtest::EditDistance(expected, read);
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

// A line of each face at 8, 12, 16 and 24 points: one result line per drawn line, read word by
// word; the share of right words and characters is printed per line.
TEST(OcrParagraphTest, ReadsEveryFaceAndSize) {
    qvtest::TTextPage page;
    std::string error;
    ASSERT_TRUE(qvtest::ReadTextPage("fonts", page, error)) << error;
    ASSERT_EQ(page.lines.size(), 24u);
    CTextReader recognizer(qvtest::MakeOcrEngine());
    recognizer.RecognizeRect(*page.image, TRect{0, 0, page.image->GetWidth(), page.image->GetHeight()});
    const auto& lines = recognizer.GetResultLines();
    ASSERT_EQ(lines.size(), page.lines.size());
    const char* const faces[] = {"Serif", "Serif italic", "Serif bold", "Sans", "Sans italic", "Sans bold"};
    const int points[] = {8, 12, 16, 24};
    size_t words = 0, rightWords = 0, characters = 0, errors = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        std::string expected;
        for (const std::string& w : page.lines[l]) expected += w + " ";
        const std::string read = lines[l].JoinWords();
        const size_t lineErrors = qvtest::EditDistance(expected, read);
        size_t k = 0, right = 0;
        for (const COcrGuess& word : lines[l].words) right += k < page.lines[l].size() && word.label == page.lines[l][k++];
        std::printf("%-13s %2d pt  %zu of %zu words, %zu of %zu characters wrong: %s\n", faces[l / 4], points[l % 4],
                    right, page.lines[l].size(), lineErrors, expected.size(), read.c_str());
        words += page.lines[l].size();
        rightWords += right;
        characters += expected.size();
        errors += lineErrors;
        const bool italic = l / 4 == 1 || l / 4 == 4;
        EXPECT_EQ(lines[l].IsItalic(), italic) << read;
    }
    std::printf("%zu of %zu words right, %zu of %zu characters wrong\n", rightWords, words, errors, characters);
    // 115 of 145 words and all but 31 of 822 characters today; the rest mostly capital I read for
    // l or i, case of s and c beside descenders, and the gaps of 8 points.
    EXPECT_GE(double(rightWords) / double(words), 0.75);
    EXPECT_LE(double(errors) / double(characters), 0.05);
}

}  // namespace
