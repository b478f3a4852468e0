/*
 * Checks how words read with errors are looked up in a small word list, mended in place and
 * stripped of marker characters. The lexicon tests build their own list from literals, so the
 * numbers they expect from a lookup are positions in that list. Correcting calls rewrite the
 * string they are given, which is why the tests pass a copy and compare it afterwards. The text
 * helpers at the end need no lexicon.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/ocr/Lexicon.h"

namespace {

// Words keep the order they are added in, and the expected indices rely on it: reordering a list
// changes the results.
CLexicon Lexicon(const std::vector<const char*>& words) {
    CLexicon lexicon;
    for (const char* w : words) lexicon.AddWord(w);
    return lexicon;
}

TEST(WordCorrectionTest, LookupMatchesLetterByLetterWithMarkersForOneLetterEach) {
    const CLexicon lexicon = Lexicon({"Hello", "Hallo", "music", "sing", "mu|sic", "Hal|le|lu|jah"});
    struct TCase {
        const char* query;
        int syllables;
        bool markers;
        int result;
    } const cases[] = {
        {"hello", 0, false, 0},  {"HALLO", 0, false, 1}, {"music", 0, false, 2}, {"music", 2, false, 4},
        {"music", 3, false, -1}, {"H@llo", 0, true, -2}, {"H@llo", 0, false, -1}, {"@@@@@", 0, true, -1},
        {"sin", 0, false, -1},   {"sin~", 0, true, -1},  {"", 0, false, 6},      {"averylongword", 0, false, -1}};
    // A syllable count of 0 accepts any division, so "music" finds entry 2, while a count of 2
    // skips to "mu|sic" at 4 and a count of 3 finds nothing. The empty query answers 6, the number
    // of words.
    for (const TCase& c : cases) EXPECT_EQ(lexicon.Lookup(c.query, c.syllables, c.markers), c.result) << c.query;
    std::vector<int> candidates;
    // -2 means that several words fit; the optional vector then receives their indices in list
    // order.
    EXPECT_EQ(lexicon.Lookup("H@llo", 0, true, &candidates), -2);
    EXPECT_EQ(candidates, (std::vector<int>{0, 1}));
}

TEST(WordCorrectionTest, TextWordsAreMendedByConfusionsAndMarkers) {
    const CLexicon lexicon = Lexicon({"music", "Hello", "Hallo", "calm", "night", "Andante", "legato", "dolce", "motto"});
    const std::pair<const char*, const char*> cases[] = {
        {"musie", "music"},          // "e" read for "c"
        {"rnusic", "rnusic"},        // "rn" is never read back as "m"
        {"H@llo", "Hallo"},          // the marker's letters in their order: a before e
        {"MUSIC", "MUSIC"},          // known words keep their case
        {"1897", "1897"},            // numbers are left alone
        {"le@ato", "legato"},        // one marker filled
        {"dolce, calrn", "dolce, calrn"},
        {"AIIegro", "AIIegro"},      // unknown: left as read
        {"ni@@t", "ni@@t"},          // 5 letters, 2 markers: not tried
        {"An@ante", "Andante"},
        {"sin~", "sin~"},            // "~" matches no letter
        {"n^ght", "night"},
        {"dolee", "dolce"},
        {"can't''", "can't\""},
        {"molto", "molto"},          // an unknown word: no capital "T" for its "l" to match "motto"
    };
    for (const auto& [read, corrected] : cases) {
        std::string text = read;
        lexicon.CorrectText(text);
        EXPECT_EQ(text, corrected) << read;
    }
}

TEST(WordCorrectionTest, MarkerLimitsDependOnTheWordLength) {
    const CLexicon lexicon = Lexicon({"abcdefgh"});
    std::string three = "a*c*e*gh", two = "a*cde*gh";
    // Three markers in eight letters are too many, so the result is -1 and the string stays as
    // read; with two, the word's index comes back and the string is overwritten.
    EXPECT_EQ(lexicon.LookupWithConfusions(three, 0), -1);
    EXPECT_EQ(three, "a*c*e*gh");
    EXPECT_EQ(lexicon.LookupWithConfusions(two, 0), 0);
    EXPECT_EQ(two, "abcdefgh");
}

TEST(WordCorrectionTest, LyricWordsTakeTheLexiconsSyllablesWithTheirCount) {
    const CLexicon lexicon = Lexicon({"mu|sic", "musik", "Hal|le|lu|jah", "glo|ry"});
    const std::pair<const char*, const char*> cases[] = {
        {"mu|sie", "mu|sic"},                 // two syllables, corrected
        {"musie", "musie"},                   // one syllable: no one-syllable word fits
        {"Hal|le|lu|j@h glo|rv", "Hal|le|lu|jah glo|rv"},
        {"glo|r@", "glo|ry"},
    };
    for (const auto& [read, corrected] : cases) {
        std::string text = read;
        lexicon.CorrectLyricText(text);
        EXPECT_EQ(text, corrected) << read;
    }
}

TEST(WordCorrectionTest, TextHelpers) {
    const std::pair<const char*, const char*> spaced[] = {
        {"a*~b", "a b"}, {"a****b", "a b"}, {"a*****b", "a  b"}, {"a$b", "a$b"}};
    for (const auto& [text, result] : spaced) {
        std::string s = text;
        // Two to four adjacent markers give one space and five give two; "$" is no marker and
        // stays.
        RemoveTextMarkers(s, true);
        EXPECT_EQ(s, result) << text;
    }
    std::string plain = "a*~@^$b";
    RemoveTextMarkers(plain, false);
    EXPECT_EQ(plain, "a$b");
    // Each marker is either kept or dropped, so two markers give four variants, the unchanged text
    // first.
    EXPECT_EQ(ExpandMarkerVariants("a*b@"), (std::vector<std::string>{"a*b@", "a*b", "ab@", "ab"}));
    EXPECT_TRUE(IsMostlyUpperCase(""));
    // Two capitals out of three letters are enough, one is not.
    EXPECT_TRUE(IsMostlyUpperCase("ABc"));
    EXPECT_FALSE(IsMostlyUpperCase("Abc"));
    EXPECT_EQ(CheckNumber(""), 0);
    EXPECT_EQ(CheckNumber("12"), 0);
    EXPECT_EQ(CheckNumber("1a"), -1);
    EXPECT_EQ(FindWordEnd("dolce, e", 0), 5);
    // Starting on a bracket returns the start itself, an empty word; from the digit after it, the
    // end is the closing bracket's index.
    EXPECT_EQ(FindWordEnd("(1897)", 0), 0);
    EXPECT_EQ(FindWordEnd("Adagio (1897)", 7), 7);
    EXPECT_EQ(FindWordEnd("Adagio (1897)", 8), 12);
    EXPECT_EQ(FindWordEnd("f(x)y", 0), -1);
    EXPECT_EQ(CountTextMarkers("a*~@^$"), 4);
}

}  // namespace
