#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A word list of one language, indexed letter by letter for the text reader's corrections. Words
// are code page 1252 texts in which "|" separates syllables.
class CLexicon {
public:
    CLexicon() = default;

    // Reads the UTF-8 file's white-space separated words and adds each; the lexicon counts as
    // loaded once the file opened. A file that cannot be opened changes nothing.
    void LoadDictionary(const std::string& path);
    // Adds a word; answers its length in characters. An empty word changes nothing.
    int AddWord(const std::string& text);

    bool IsLoaded() const { return m_loaded; }
    int GetWordCount() const { return static_cast<int>(m_words.size()); }
    // Word i with its syllable separators, or without them; empty for an index out of range.
    const std::string& GetWord(int index, bool withSeparators) const;
    // Indexes of the words of `letters` letters holding `letter` (lower case) at `position`,
    // ascending; null when there are none.
    const std::vector<int>* WordsWithLetterAt(int letters, char letter, int position) const;
    // Indexes of the words of `syllables` syllables, ascending; null when there are none.
    const std::vector<int>* WordsWithSyllables(int syllables) const;

    // The lowest index of a word of the query's length that matches it letter by letter, ignoring
    // case, among the words of `syllables` syllables (any count below 1); "*", "@", "^" and "$"
    // each stand for one letter, and a match that needs them answers -2. -1 when nothing matches
    // or, without `allowMarkers`, the query holds one of "*@^$~". An empty query answers the word
    // count. `candidates` receives the matching indexes.
    int Lookup(const std::string& query, int syllables, bool allowMarkers,
               std::vector<int>* candidates = nullptr) const;
    // Tries the word, its variants without some of its markers, and the reader's usual confusions
    // ("m" read for "rn", ...) one at a time, then fills the markers; the index of the word found,
    // with `word` holding the matched spelling, or -1 with `word` unchanged. A word with as many
    // markers as min(3, half its length) is not tried.
    int LookupWithConfusions(std::string& word, int syllables) const;
    // Fills the markers from `position` (the first marker when below 0) by deleting them or
    // trying the letters of their kind; the index found, or -1 with `word` unchanged.
    int ResolveMarkers(std::string& word, int position, int syllables, bool upper) const;
    // Corrects every word of a text that is no number and unknown to the lexicon; the case of the
    // recognised letters stays. Two apostrophes become a double quote.
    void CorrectText(std::string& text) const;
    // Corrects the words of a lyric line (words between spaces, syllables joined by "|"): a
    // corrected word takes the lexicon's spelling and syllables, with as many syllables as before.
    void CorrectLyricText(std::string& text) const;

private:
    std::vector<std::string> m_words;
    std::vector<std::string> m_plainWords;
    // By letter count: lower-case letter (its byte) -> by letter position -> word indexes; a letter
    // no word of that count holds has no positions.
    std::vector<std::array<std::vector<std::vector<int>>, 256>> m_letterIndex;
    // By syllable count: word indexes.
    std::vector<std::vector<int>> m_syllableIndex;
    bool m_loaded = false;
};

// The reader's marks of rejected glyphs that a correction fills: "*", "@", "^", "$".
int CountTextMarkers(const std::string& text);
bool HasTextMarker(const std::string& text);
// True when the text has no letter a-z or fewer of them than letters A-Z.
bool IsMostlyUpperCase(const std::string& text);
// 0 for an empty text or digits only, else -1.
int CheckNumber(const std::string& text);
// The first word separator at or after `start`, or -1.
int FindWordEnd(const std::string& text, int start);
// Deletes "~", "@", "^" and "*"; or, `asSpaces`, turns each run of marks into spaces (a run of up to
// three marks one space).
void RemoveTextMarkers(std::string& text, bool asSpaces);
// The variants of a word with each of its markers kept or deleted, the word itself first.
std::vector<std::string> ExpandMarkerVariants(const std::string& word);
