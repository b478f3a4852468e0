#pragma once

#include <map>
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

private:
    std::vector<std::string> m_words;
    std::vector<std::string> m_plainWords;
    // By letter count: lower-case letter -> by letter position -> word indexes.
    std::vector<std::map<char, std::vector<std::vector<int>>>> m_letterIndex;
    // By syllable count: word indexes.
    std::vector<std::vector<int>> m_syllableIndex;
    bool m_loaded = false;
};
