#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recognition/ocr/OcrEngine.h"
#include "recognition/ocr/OcrLine.h"

namespace {

COcrGuess Glyph(const char* label, int32_t left, int32_t top, int32_t width, int32_t height, int32_t status = 1) {
    COcrGuess g;
    g.label = label;
    g.left = left;
    g.top = top;
    g.right = left + width;
    g.bottom = top + height;
    g.status = status;
    return g;
}

// Glyphs of one text row on the baseline `base`, 3 pixels apart, a space of 20 before a " ";
// small letters two thirds of the others' height, descenders a third below the baseline.
std::vector<COcrGuess> Row(const std::string& text, int32_t base, int32_t x = 100, int32_t letterHeight = 30) {
    std::vector<COcrGuess> glyphs;
    for (char c : text) {
        if (c == ' ') {
            x += 17;
            continue;
        }
        const bool small = std::string("acemnorsuvwxz").find(c) != std::string::npos;
        const bool descends = std::string("gjpqy").find(c) != std::string::npos;
        const int32_t h = small ? letterHeight * 2 / 3 : letterHeight;
        const int32_t top = descends ? base - letterHeight * 2 / 3 : base - h;
        glyphs.push_back(Glyph(std::string(1, c).c_str(), x, top, 18, h));
        x += 18 + 3;
    }
    return glyphs;
}

// Runs the engine's assembly over the glyphs, sorted by left edge as committing leaves them.
std::vector<std::string> Words(COcrEngine& engine, std::vector<COcrGuess> glyphs) {
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const COcrGuess& a, const COcrGuess& b) { return a.left < b.left; });
    for (const COcrGuess& g : glyphs) engine.GetCharacters().push_back(g);
    engine.Run();
    std::vector<std::string> words;
    for (const COcrGuess& w : engine.GetWords()) words.push_back(w.label);
    return words;
}

std::vector<std::string> Words(std::vector<COcrGuess> glyphs) {
    COcrEngine engine(nullptr, nullptr, nullptr);
    return Words(engine, std::move(glyphs));
}

TEST(OcrLineTest, HeightsFallIntoALowerAndAnUpperMode) {
    COcrLine line(1, Glyph("H", 0, 0, 10, 30));
    line.AddHeight(7);
    EXPECT_EQ(line.heights.upper, 0);
    line.AddHeight(20);
    line.AddHeight(20);
    EXPECT_EQ(line.heights.lower, 20);
    EXPECT_EQ(line.heights.lowerCount, 1);
    EXPECT_EQ(line.heights.upper, 20);
    EXPECT_EQ(line.heights.upperCount, 2);
    line.AddHeight(30);
    EXPECT_EQ(line.heights.lower, 20);
    EXPECT_EQ(line.heights.lowerCount, 3);
    EXPECT_EQ(line.heights.upper, 30);
    EXPECT_EQ(line.heights.upperCount, 1);

    COcrLine eight(2, Glyph("H", 0, 0, 10, 30));
    eight.AddHeight(8);
    EXPECT_EQ(eight.heights.upper, 8);
}

TEST(OcrLineTest, AWideGapCountsAsTwentyPixels) {
    COcrLine line(1, Glyph("H", 0, 0, 20, 30));
    COcrGuess far = Glyph("E", 45, 0, 20, 30);
    line.AddGlyph(far);
    EXPECT_EQ(line.gaps.upper, 20);
    EXPECT_EQ(far.lineNumber, 1);
    EXPECT_EQ(line.right, 65);
}

TEST(OcrLineTest, MarksAreCorrectedByTheirPlaceOnTheBaseline) {
    COcrLine line(1, Glyph("H", 100, 70, 18, 30));
    for (COcrGuess g : Row("Hand", 100, 121)) line.AddGlyph(g);
    struct TCase {
        const char* label;
        int32_t top, height;
        const char* becomes;
    } const cases[] = {
        {"-", 96, 4, "_"},   // on the baseline
        {"-", 84, 4, "-"},   // in the middle
        {".", 94, 6, "."},   // on the baseline
        {".", 80, 6, "*"},   // half a line up
        {"p", 80, 20, "P"},  // does not descend
        {"p", 88, 20, "p"},  // descends 8 pixels
    };
    for (const TCase& c : cases) {
        COcrGuess g = Glyph(c.label, 300, c.top, 10, c.height);
        line.CheckUnderscore(g);
        line.CheckPeriod(g);
        line.CheckCapitalP(g);
        EXPECT_EQ(g.label, c.becomes) << c.label << " at " << c.top;
    }
}

TEST(OcrLineTest, WordsBreakAtTheWideGaps) {
    EXPECT_EQ(Words(Row("The cat ran", 100)), (std::vector<std::string>{"The", "cat", "ran"}));
}

// A lyric line: syllables far apart under their notes, and two words under two close notes with a
// gap of 11 pixels between them (letters 3 apart). Its word gap lies well below the line's wide
// gaps, yet nearer them than the letter gaps: it parts the words.
TEST(OcrLineTest, AWordGapOfALyricLineOfWideGapsPartsTheWords) {
    std::vector<COcrGuess> glyphs;
    int32_t x = 100;
    for (const auto& [text, gap] : std::vector<std::pair<std::string, int32_t>>{
             {"Ly", 60}, {"rics", 90}, {"on", 11}, {"notes", 70}, {"with", 80}, {"graces", 0}}) {
        for (const COcrGuess& g : Row(text, 100, x)) glyphs.push_back(g);
        x = glyphs.back().right + gap;
    }
    EXPECT_EQ(Words(glyphs), (std::vector<std::string>{"Ly", "rics", "on", "notes", "with", "graces"}));
}

TEST(OcrLineTest, ATitleWordStaysWholeWithItsSmallLettersSmall) {
    // "Beams" as a 300 dpi title sets it: letter gaps of 7, 6, 3 and 4 pixels. Alone on its line,
    // the gaps fall into two clusters, and the heights after the capital into one.
    struct TCase {
        std::vector<std::pair<const char*, int32_t>> glyphs;  // label and height, bottoms on one row
        std::vector<int32_t> gaps;
        std::vector<std::string> words;
    } const cases[] = {
        {{{"B", 50}, {"e", 37}, {"a", 37}, {"m", 36}, {"s", 37}}, {7, 6, 3, 4}, {"Beams"}},
        // As tall as the capital: a capital.
        {{{"B", 50}, {"e", 37}, {"a", 37}, {"m", 36}, {"s", 49}}, {7, 6, 3, 4}, {"BeamS"}},
        {{{"B", 50}, {"e", 37}, {"a", 37}, {"m", 36}, {"s", 37}, {"t", 45}, {"o", 37}, {"o", 37}},
         {7, 6, 3, 4, 20, 3, 4},
         {"Beams", "too"}},
    };
    for (const TCase& c : cases) {
        std::vector<COcrGuess> glyphs;
        int32_t x = 100;
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            const auto& [label, height] = c.glyphs[i];
            glyphs.push_back(Glyph(label, x, 300 - height, label[0] == 'm' ? 56 : 28, height));
            x = glyphs.back().right + (i < c.gaps.size() ? c.gaps[i] : 0);
        }
        EXPECT_EQ(Words(glyphs), c.words) << c.words.front();
    }
}

TEST(OcrLineTest, SmallLettersAsTallAsTheCapitalsBecomeCapitals) {
    std::vector<COcrGuess> glyphs = Row("HETANR", 100);
    for (const char* label : {"o", "s", "x"}) glyphs.push_back(Glyph(label, glyphs.back().right + 3, 70, 18, 30));
    glyphs.push_back(Glyph("o", glyphs.back().right + 3, 80, 18, 20));
    EXPECT_EQ(Words(glyphs), (std::vector<std::string>{"HETANROSXo"}));
}

TEST(OcrLineTest, DigitLetterConfusionsAreMendedByTheWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"l0", "10"}, {"lI", "II"}, {"llI", "llI"}, {"O5", "05"}, {"lO", "IO"}, {"al", "al"},
        // Zeros read as "O" or "o" beside ones only: the word is still a number.
        {"1OO", "100"}, {"1O", "10"}, {"1o", "10"}, {"lOO", "IOO"}, {"1Oa", "1Oa"},
        // Among digits and signs with no other letter, a small "o" as well.
        {"(16o)", "(160)"}, {"(5oo)", "(500)"}, {"6ob", "6ob"},
        // Ones and zeros only, in brackets: a tempo number; no digit, no number.
        {"1oo)", "100)"}, {"(1O", "(10"}, {"(lo)", "(lo)"},
        // The word as a whole decides: more letters than digits keep the letters.
        {"lilypond2024", "lilypond2024"}, {"lilypond24", "lilypond24"}, {"l2", "12"}, {"2l", "21"},
        {"lO5", "105"}, {"b2l", "b21"},
        // An "l" read as "1" or "I" among small letters.
        {"1yrics", "lyrics"}, {"1st", "1st"},
        {"vaIue", "value"}, {"soIid", "solid"}, {"Iis", "lis"}, {"Ia", "la"}, {"It", "It"}, {"In", "In"},
        {"II", "II"}};
    for (const auto& [text, word] : cases) EXPECT_EQ(Words(Row(text, 100)), std::vector<std::string>{word}) << text;
}

// Zeros and ones read as letters in a word of their own are digits when a number or an "=" sits
// beside them; alone, or among other letters, they stay letters.
TEST(OcrLineTest, ZerosAndOnesReadAsLettersBesideANumberAreDigits) {
    using TWords = std::vector<std::string>;
    const std::pair<const char*, TWords> cases[] = {
        {"(O, 15)", {"(0,", "15)"}},
        {"(IOO, 160)", {"(100,", "160)"}},
        {"= IOO", {"=", "100"}},
        {"=lOO", {"=100"}},
        {"15 lOO", {"15", "100"}},
        {"lOO", {"IOO"}},
        {"(O,", {"(O,"}},
        {"O 15", {"O", "15"}},
        {"I, 15", {"I,", "15"}},
        {"Oh 15", {"Oh", "15"}},
        {"Ol, pin", {"OI,", "pin"}}};
    for (const auto& [text, words] : cases) EXPECT_EQ(Words(Row(text, 100)), words) << text;
}

// A lyric's extender line running up to the next syllable ends its word: "lisma___Me".
TEST(OcrLineTest, AWordEndsAfterAnExtenderHoweverCloseTheNextLetter) {
    std::vector<COcrGuess> glyphs = Row("lisma", 100);
    glyphs.push_back(Glyph("_", glyphs.back().right + 2, 98, 70, 3));
    for (const COcrGuess& g : Row("Me", 100, glyphs.back().right + 3)) glyphs.push_back(g);
    EXPECT_EQ(Words(glyphs), (std::vector<std::string>{"lisma_", "Me"}));
}

// A "j" whose tail reaches back under the letter before it: the word gap is its stem's, so
// "major" stays one word and "a jubilant" two.
TEST(OcrLineTest, AJsTailUnderTheLetterBeforeItNeitherJoinsNorPartsWords) {
    struct TCase {
        const char* before;
        const char* after;
        int32_t gap;  // from the letter before to the j's stem
        std::vector<std::string> words;
    } const cases[] = {
        {"ma", "or", 3, {"major"}},
        {"a", "ubilant", 20, {"a", "jubilant"}},
    };
    for (const TCase& c : cases) {
        std::vector<COcrGuess> glyphs = Row(std::string("The ") + c.before, 100);
        // The j: 27 wide, its tail 9 pixels left of the stem.
        const int32_t stem = glyphs.back().right + c.gap;
        glyphs.push_back(Glyph("j", stem - 9, 78, 27, 32));
        for (const COcrGuess& g : Row(c.after, 100, glyphs.back().right + 3)) glyphs.push_back(g);
        std::vector<std::string> words = {"The"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Words(glyphs), words) << c.before << "j" << c.after;
    }
}

TEST(OcrLineTest, LinesWithoutLettersAndWordsOfRejectsAreDropped) {
    std::vector<COcrGuess> glyphs = Row("Ab", 100);
    // Two rejects after a wide gap: a word of rejects only.
    glyphs.push_back(Glyph("*", 180, 70, 18, 30, -1));
    glyphs.push_back(Glyph("*", 201, 70, 18, 30, -1));
    // The last line holds only a dot and a dash.
    glyphs.push_back(Glyph(".", 100, 194, 8, 6));
    glyphs.push_back(Glyph("-", 115, 185, 12, 4));
    COcrEngine engine(nullptr, nullptr, nullptr);
    EXPECT_EQ(Words(engine, glyphs), (std::vector<std::string>{"Ab"}));
    ASSERT_EQ(engine.GetResultLines().size(), 1u);
    EXPECT_EQ(engine.GetResultLines().front().JoinWords(), "Ab ");
    for (const COcrGuess& g : engine.GetCharacters())
        if (g.top > 150) EXPECT_TRUE(g.IsRejected()) << g.label;
}

TEST(OcrLineTest, ResultLinesRunTopToBottomWithTheirWordsLeftToRight) {
    std::vector<COcrGuess> glyphs = Row("lower line", 300);
    for (const COcrGuess& g : Row("Upper one", 100, 140)) glyphs.push_back(g);
    // The words of the lower line vote italic.
    for (COcrGuess& g : glyphs)
        if (g.top > 200) g.italicVotes = 1;
    COcrEngine engine(nullptr, nullptr, nullptr);
    Words(engine, glyphs);
    const auto& lines = engine.GetResultLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].JoinWords(), "Upper one ");
    EXPECT_EQ(lines[1].JoinWords(), "lower line ");
    EXPECT_FALSE(lines[0].IsItalic());
    EXPECT_TRUE(lines[1].IsItalic());
    EXPECT_EQ(lines[0].rect.left, 140);
    const int32_t upper = lines[0].words.front().lineNumber, lower = lines[1].words.front().lineNumber;
    EXPECT_EQ(engine.GetLineStartY(upper), 70);
    EXPECT_EQ(engine.GetLineTextHeight(upper), 30);
    EXPECT_EQ(engine.GetLineStartY(99), -1);
    EXPECT_EQ(engine.GetLineTextHeight(99), 0);
    EXPECT_EQ(lines[0].words.front().lineOrder, 101);
    EXPECT_EQ(lines[1].words.front().lineOrder, 102);
    EXPECT_NE(upper, lower);
}

}  // namespace
