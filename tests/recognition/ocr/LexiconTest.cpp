/*
 * Checks how CLexicon stores words, answers lookups by letter position and by syllable count, and
 * fills itself from a dictionary file. Words arrive with "|" between syllables, and the lists that
 * come back hold word indexes in the order of adding, from zero. The second test writes its own
 * files below the test temp directory before loading them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "recognition/ocr/Lexicon.h"

namespace {

using TIndexes = std::vector<int>;

// The index queries may answer a null pointer; it is folded into an empty list here, so {} in the
// tables covers both.
TIndexes Listed(const std::vector<int>* list) { return list != nullptr ? *list : TIndexes{}; }

// Words are indexed by letter count, lower-case letter and position, and by syllable count; a word
// read twice gets two indexes.
TEST(Lexicon, WordsAreIndexedByLetterAtPositionAndBySyllables) {
    CLexicon lexicon;
    EXPECT_EQ(lexicon.AddWord(""), 0);
    EXPECT_EQ(lexicon.GetWordCount(), 0);
    // The answer is the length with its bars, here 10 letters plus 3 bars; an empty word answers 0
    // and takes no index.
    EXPECT_EQ(lexicon.AddWord("Hal|le|lu|jah"), 13);
    EXPECT_EQ(lexicon.AddWord("hold"), 4);
    EXPECT_EQ(lexicon.AddWord("Al|so"), 5);
    EXPECT_EQ(lexicon.AddWord("hold"), 4);
    EXPECT_EQ(lexicon.GetWordCount(), 4);

    EXPECT_EQ(lexicon.GetWord(0, true), "Hal|le|lu|jah");
    EXPECT_EQ(lexicon.GetWord(0, false), "Hallelujah");
    EXPECT_EQ(lexicon.GetWord(4, true), "");
    EXPECT_EQ(lexicon.GetWord(-1, false), "");

    struct TCase {
        int letters;
        char letter;
        int position;
        TIndexes words;
    };
    // Bars count neither as letters nor as positions, so the "j" of word 0 sits at 7 among 10
    // letters. A capital in the query finds nothing, and position 4 is already past the end of a
    // four-letter word.
    const TCase cases[] = {
        {10, 'h', 0, {0}}, {10, 'h', 9, {0}}, {10, 'j', 7, {0}}, {10, 'H', 0, {}},
        {4, 'h', 0, {1, 3}}, {4, 'l', 2, {1, 3}}, {4, 'l', 1, {2}}, {4, 'o', 3, {2}}, {4, 'd', 3, {1, 3}},
        {4, 'a', 0, {2}}, {4, 'x', 0, {}}, {4, 'h', 4, {}}, {5, 'h', 0, {}}, {40, 'h', 0, {}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Listed(lexicon.WordsWithLetterAt(c.letters, c.letter, c.position)), c.words)
            << c.letters << " " << c.letter << " " << c.position;
    }
    EXPECT_EQ(Listed(lexicon.WordsWithSyllables(4)), (TIndexes{0}));
    EXPECT_EQ(Listed(lexicon.WordsWithSyllables(1)), (TIndexes{1, 3}));
    EXPECT_EQ(Listed(lexicon.WordsWithSyllables(2)), (TIndexes{2}));
    EXPECT_EQ(Listed(lexicon.WordsWithSyllables(3)), TIndexes{});
    EXPECT_EQ(Listed(lexicon.WordsWithSyllables(9)), TIndexes{});
}

// A dictionary is UTF-8 words between any white space, kept in code page 1252; a file that does
// not open leaves the lexicon empty and not loaded.
TEST(Lexicon, ADictionaryFileIsReadWordByWord) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "lexicon_test";
    std::filesystem::create_directories(dir);
    CLexicon lexicon;
    lexicon.LoadDictionary((dir / "missing.dic").string());
    EXPECT_FALSE(lexicon.IsLoaded());
    EXPECT_EQ(lexicon.GetWordCount(), 0);

    // The literal is split because a hex escape swallows following hex digits, such as the "d"
    // after \xA4. The temporary stream closes at the end of the statement, so the file is complete
    // before it is loaded.
    std::ofstream(dir / "de.dic", std::ios::binary) << "\t Fr\xC3\xBC" "h|ling\r\n\nM\xC3\xA4" "d|chen  sch\xC3\xB6" "n\f";
    lexicon.LoadDictionary((dir / "de.dic").string());
    EXPECT_TRUE(lexicon.IsLoaded());
    ASSERT_EQ(lexicon.GetWordCount(), 3);
    EXPECT_EQ(lexicon.GetWord(0, true), "Fr\xFC" "h|ling");
    EXPECT_EQ(lexicon.GetWord(1, false), "M\xE4" "dchen");
    EXPECT_EQ(lexicon.GetWord(2, true), "sch\xF6" "n");
    // In code page 1252 the umlaut is one byte, which makes this word 8 letters long with the
    // umlaut at position 2.
    EXPECT_EQ(Listed(lexicon.WordsWithLetterAt(8, '\xFC', 2)), (TIndexes{0}));

    std::ofstream(dir / "empty.dic") << "";
    CLexicon empty;
    empty.LoadDictionary((dir / "empty.dic").string());
    // Being loaded means that the file opened, not that it held a word.
    EXPECT_TRUE(empty.IsLoaded());
    EXPECT_EQ(empty.GetWordCount(), 0);
}

}  // namespace
