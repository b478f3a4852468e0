/*
 * Reads a dictionary into a lexicon and answers index queries on it. Loading splits the text at
 * white space and hands each word to the adder, which stores it with and without its separators
 * and enters its index in two tables, one by letter count, letter and position, the other by
 * syllable count. Indexes only grow, so each table list is ascending. The queries point into these
 * lists, and adding a word can invalidate such a pointer.
 */
#include "recognition/ocr/Lexicon.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/core/CodePage.h"

void CLexicon::LoadDictionary(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    for (size_t i = 0; i < bytes.size();) {
        while (i < bytes.size() && isSpace(bytes[i])) ++i;
        const size_t start = i;
        while (i < bytes.size() && !isSpace(bytes[i])) ++i;
        // White space at the end of the file leaves an empty run here, as start is then the file's
        // size.
        if (i == start) continue;
        std::string word;
        qv::AppendUtf8As1252(bytes.data() + start, i - start, word);
        AddWord(word);
    }
    m_loaded = true;
}

int CLexicon::AddWord(const std::string& text) {
    if (text.empty()) return 0;
    const int index = GetWordCount();
    // "mu|sic" has 6 characters: 5 letters and, with one separator, 6 - 5 + 1 = 2 syllables.
    const int letters = static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return c != '|'; }));
    const int syllables = static_cast<int>(text.size()) - letters + 1;
    if (static_cast<int>(m_letterIndex.size()) <= letters) m_letterIndex.resize(letters + 1);
    if (static_cast<int>(m_syllableIndex.size()) <= syllables) m_syllableIndex.resize(syllables + 1);
    m_syllableIndex[syllables].push_back(index);
    std::string plain;
    plain.reserve(letters);
    for (const char c : text) {
        if (c == '|') continue;
        // The position counts letters only, so the "s" of "mu|sic" goes to position 2.
        const int position = static_cast<int>(plain.size());
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<std::vector<int>>& positions = m_letterIndex[letters][uint8_t(lower)];
        if (static_cast<int>(positions.size()) <= position) positions.resize(position + 1);
        positions[position].push_back(index);
        plain += c;
    }
    m_words.push_back(text);
    m_plainWords.push_back(std::move(plain));
    return static_cast<int>(text.size());
}

const std::string& CLexicon::GetWord(int index, bool withSeparators) const {
    // A static empty text gives the returned reference something that outlives the call.
    static const std::string kNone;
    if (index < 0 || index >= GetWordCount()) return kNone;
    return withSeparators ? m_words[index] : m_plainWords[index];
}

const std::vector<int>* CLexicon::WordsWithLetterAt(int letters, char letter, int position) const {
    if (letters < 0 || letters >= static_cast<int>(m_letterIndex.size()) || position < 0) return nullptr;
    const std::vector<std::vector<int>>& positions = m_letterIndex[letters][uint8_t(letter)];
    if (position >= static_cast<int>(positions.size())) return nullptr;
    return positions[position].empty() ? nullptr : &positions[position];
}

const std::vector<int>* CLexicon::WordsWithSyllables(int syllables) const {
    if (syllables < 0 || syllables >= static_cast<int>(m_syllableIndex.size())) return nullptr;
    return m_syllableIndex[syllables].empty() ? nullptr : &m_syllableIndex[syllables];
}
