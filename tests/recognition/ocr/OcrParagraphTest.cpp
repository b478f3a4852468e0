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

// The same paragraph in the faces engravers set words in, FreeSerif (MuseScore) and C059
// (LilyPond), read as a whole. A tree that knew only Liberation read 17 and 6 of the 40 words; in
// C059 the "j" reaches back under the letter before it, which joined "choir joins" and "a jubilant"
// into one word each while the gap was taken from the tail (30 words).
TEST(OcrParagraphTest, ReadsTheEngraversFaces) {
    struct TCase {
        const char* kind;
        size_t rightWords;
    };
    for (const TCase& c : {TCase{"paragraph_freeserif", 36}, TCase{"paragraph_c059", 35}}) {
        const char* kind = c.kind;
        qvtest::TTextPage page;
        std::string error;
        ASSERT_TRUE(qvtest::ReadTextPage(kind, page, error)) << error;
        ASSERT_EQ(page.lines.size(), 10u) << kind;
        std::vector<std::vector<std::string>> rows(5);
        for (size_t l = 0; l < page.lines.size(); ++l)
            rows[l % 5].insert(rows[l % 5].end(), page.lines[l].begin(), page.lines[l].end());
        CTextReader recognizer(qvtest::MakeOcrEngine());
        recognizer.RecognizeRect(*page.image, TRect{0, 0, page.image->GetWidth(), page.image->GetHeight()});
        const auto& lines = recognizer.GetResultLines();
        ASSERT_EQ(lines.size(), rows.size()) << kind;
        size_t words = 0, rightWords = 0;
        std::string text;
        for (size_t r = 0; r < rows.size(); ++r) {
            size_t k = 0;
            for (const COcrGuess& word : lines[r].words) rightWords += k < rows[r].size() && word.label == rows[r][k++];
            words += rows[r].size();
            text += lines[r].JoinWords() + " / ";
        }
        std::printf("%s: %zu of %zu words right: %s\n", kind, rightWords, words, text.c_str());
        EXPECT_GE(rightWords, c.rightWords) << kind << ": " << text;
    }
}

}  // namespace
