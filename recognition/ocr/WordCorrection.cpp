/*
 * Repairs words of read text against a lexicon, where a marker character holds the place of a
 * letter or of nothing. CorrectText and CorrectLyricText cut the text with FindWordEnd and hand
 * each unknown word to LookupWithConfusions, which tries the word with its markers kept or deleted
 * and with one confused letter group replaced. Lookup answers a word index, -1 for no match, or -2
 * when the match rests on markers; ResolveMarkers then turns those markers into letters. The word
 * is edited in place, and a failed search puts the original back.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "recognition/ocr/Lexicon.h"

namespace {

// These four are wildcards for Lookup. The '~' belongs to the wider set alone: ResolveMarkers can
// delete it, but Lookup treats it as an ordinary character.
const char* const kMarkers = "*@^$";
const char* const kMarkersAndNarrow = "*@^$~";

struct TConfusionEntry {
    const char* read;
    std::vector<const char*> replacements;
};

// Texts the reader produces for others, with the texts to try in their place, in order.
const std::vector<TConfusionEntry>& ConfusionTable() {
    // Built on the first call and shared afterwards. The order decides the outcome, because
    // LookupWithConfusions stops at its first match: for "l" a word with "u" wins over one with
    // "i".
    static const std::vector<TConfusionEntry> table = {
        {"l", {"u", "i", "I", "T"}}, {"c", {"e"}},       {"e", {"c"}},      {"m", {"rn"}},    {"t", {"l"}},
        {"T", {"r"}},                {"n", {"h", "ri"}}, {"I", {"l", "L"}}, {"Nl", {"M"}},    {"ll", {"n"}},
        {"u", {"a"}},                {"i", {"r", "f"}},  {"In", {"m"}},     {"ln", {"m"}},    {"nl", {"m", "in"}},
        {"nI", {"m"}},               {"U", {"Li"}},      {"1", {"l", "I"}}, {"f", {"r"}},     {"l)", {"D"}},
        {"I)", {"D"}},               {"(l", {"d"}},      {"li", {"h"}},     {"r", {"T"}},     {"(", {"o"}}};
    return table;
}

// Gives the letters to try for a marker, likeliest shape first: small letters without stems for
// '@', tall ones for '^', descending ones for '$'. ResolveMarkers takes the first letter that
// makes a word, so reordering a string changes results. With `upper`, '^' starts with the capitals
// and the others end with them.
const char* MarkerLetters(char marker, bool upper) {
    switch (marker) {
    case '*':
        return upper ? "'abcdefghijklmnopqrtsuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" : "'abcdefghijklmnopqrtsuvwxyz";
    case '@':
        return upper ? "'acemnosuvwxrzibdfghjklpqtyABCDEFGHIJKLMNOPQRSTUVWXYZ" : "'acemnosuvwxrzibdfghjklpqty";
    case '^':
        return upper ? "ABCDEFGHIJKLMNOPQRSTUVWXYZbdfhkltij'acegmnopqrsuvwxyz" : "bdfhkltij'acegmnopqrsuvwxyz";
    case '$':
        return upper ? "gpqjyf'abcdehiklmnortsuvwxzABCDEFGHIJKLMNOPQRSTUVWXYZ" : "gpqjyf'abcdehiklmnortsuvwxz";
    default:
        return "'abcdefghijklmnopqrtsuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    }
}

// strchr also finds the terminating zero of the set, so a zero character has to be ruled out
// separately.
bool IsMarker(char c) { return std::strchr(kMarkers, c) != nullptr && c != 0; }

int FirstOf(const std::string& text, const char* set, size_t from = 0) {
    const size_t at = text.find_first_of(set, from);
    return at == std::string::npos ? -1 : int(at);
}

char Lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Works in one pass from left to right and does not look again at text it has inserted. `from`
// must not be empty, or the position would never advance.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}

}  // namespace

int CountTextMarkers(const std::string& text) {
    return int(std::count_if(text.begin(), text.end(), IsMarker));
}

bool HasTextMarker(const std::string& text) { return CountTextMarkers(text) > 0; }

// Text without small letters counts as upper case, even when it has no letters; with as many small
// letters as capitals, as in "Ab", it does not.
bool IsMostlyUpperCase(const std::string& text) {
    int lower = 0, upper = 0;
    for (char c : text) {
        lower += c >= 'a' && c <= 'z';
        upper += c >= 'A' && c <= 'Z';
    }
    return lower == 0 || lower < upper;
}

// Returns 0 for digits throughout and -1 otherwise. An empty text gives 0 too, which lets
// CorrectText pass over the empty words between neighbouring separators.
int CheckNumber(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ? 0 : -1;
}

// Returns the index of the character that ends the word begun at `start`, or -1 when the word runs
// to the end of the text. A '(' ends it only at the start of the text or after a space, since
// inside a word it may be part of a misread letter, as in "(l" for "d".
int FindWordEnd(const std::string& text, int start) {
    int found = -1;
    for (int i = std::max(0, start); i < int(text.size()); ++i) {
        const char c = text[size_t(i)];
        const bool separator = std::strchr(" ,.-?!:\"_", c) != nullptr && c != 0;
        const bool opening = c == '(' && (i == 0 || text[size_t(i) - 1] == ' ');
        if (separator || opening) {
            found = i;
            break;
        }
    }
    // A ')' before the end found so far wins if the text ends there or a space, full stop or comma
    // follows. In "l)o" it stays in the word, so that the confusion table can still make "D" of
    // "l)".
    for (int i = std::max(0, start); i < int(text.size()) && (found < 0 || i < found); ++i) {
        if (text[size_t(i)] != ')') continue;
        const char next = size_t(i) + 1 < text.size() ? text[size_t(i) + 1] : 0;
        if (next == 0 || next == ' ' || next == '.' || next == ',') {
            found = i;
            break;
        }
    }
    return found;
}

void RemoveTextMarkers(std::string& text, bool asSpaces) {
    if (!asSpaces) {
        text.erase(std::remove_if(text.begin(), text.end(),
                                  [](char c) { return c == '~' || c == '@' || c == '^' || c == '*'; }),
                   text.end());
        return;
    }
    for (char& c : text)
        if (c == '~' || c == '@' || c == '^') c = '*';
    // Shortens runs of markers before they become spaces: four turn into two here, then into one
    // in the next pass.
    ReplaceAll(text, "***", "*");
    ReplaceAll(text, "**", "*");
    ReplaceAll(text, "*", " ");
}

// Lists the word with each marker kept or deleted, kept first: "a*b@" gives "a*b@", "a*b", "ab@",
// "ab". The list doubles with every marker, so callers have to bound their number.
std::vector<std::string> ExpandMarkerVariants(const std::string& word) {
    std::vector<std::string> variants;
    std::function<void(const std::string&, size_t)> expand = [&](const std::string& w, size_t from) {
        const int at = FirstOf(w, kMarkers, from);
        if (at < 0) {
            variants.push_back(w);
            return;
        }
        expand(w, size_t(at) + 1);
        std::string deleted = w;
        deleted.erase(size_t(at), 1);
        // After the deletion the next character has moved to `at`, so the search goes on from
        // there and not one further.
        expand(deleted, size_t(at));
    };
    expand(word, 0);
    return variants;
}

// Intersects, position by position, the lists of words that have the query's letter there,
// ignoring case. With `syllables` of 1 or more the start list is the words of that syllable count,
// otherwise the list of the first letter that is no marker. `candidates` is written only on a
// match.
int CLexicon::Lookup(const std::string& query, int syllables, bool allowMarkers, std::vector<int>* candidates) const {
    // An empty query gives the word count, which is one past the last index; callers that fetch
    // the word must check for it.
    if (query.empty()) return GetWordCount();
    if (!allowMarkers && FirstOf(query, kMarkersAndNarrow) >= 0) return -1;
    const size_t n = query.size();
    if (n >= m_letterIndex.size()) return -1;
    const auto& letters = m_letterIndex[n];
    auto listAt = [&](char c, size_t position) -> const std::vector<int>* {
        const std::vector<std::vector<int>>& positions = letters[uint8_t(Lower(c))];
        if (position >= positions.size()) return nullptr;
        return &positions[position];
    };
    std::vector<int> list;
    size_t position = 0;
    if (syllables >= 1) {
        if (size_t(syllables) >= m_syllableIndex.size() || m_syllableIndex[size_t(syllables)].empty()) return -1;
        // Only words of the query's length can match.
        for (int index : m_syllableIndex[size_t(syllables)])
            if (m_plainWords[size_t(index)].size() == n) list.push_back(index);
    } else {
        while (position < n && IsMarker(query[position])) ++position;
        // Without a syllable count, a query of nothing but markers has no letter to start from and
        // fails.
        if (position == n) return -1;
        const std::vector<int>* first = listAt(query[position], position);
        if (!first) return -1;
        list = *first;
        ++position;
    }
    bool wildcard = false;
    for (; position < n; ++position) {
        if (IsMarker(query[position])) {
            wildcard = true;
            continue;
        }
        const std::vector<int>* at = listAt(query[position], position);
        if (!at) return -1;
        std::vector<int> both;
        // set_intersection needs both lists in ascending order, and its result keeps that order,
        // so front() below is the lowest matching index.
        std::set_intersection(list.begin(), list.end(), at->begin(), at->end(), std::back_inserter(both));
        list = std::move(both);
        if (list.empty()) return -1;
    }
    if (list.empty()) return -1;
    if (candidates) *candidates = list;
    return wildcard ? -2 : list.front();
}

// Settles the marker at `position` (the first one when negative), and the others by recursion.
// Deleting it is tried before any letter, so a shorter word wins over one of full length. On
// success `word` holds the settled text, on failure its text at entry.
int CLexicon::ResolveMarkers(std::string& word, int position, int syllables, bool upper) const {
    if (position < 0) position = FirstOf(word, kMarkersAndNarrow);
    if (position < 0 || size_t(position) >= word.size()) return -1;
    const char marker = word[size_t(position)];
    const std::string saved = word;
    word.erase(size_t(position), 1);
    const int remaining = FirstOf(word, kMarkersAndNarrow);
    int result = remaining >= 0 ? ResolveMarkers(word, remaining, syllables, upper) : Lookup(word, syllables, false);
    if (result != -1) return result;
    word = saved;
    const int later = FirstOf(word, kMarkersAndNarrow, size_t(position) + 1);
    // With no marker after this one, a single wildcard lookup tells whether any letter can fit,
    // which saves trying the whole alphabet in vain.
    if (later < 0) {
        std::vector<int> candidates;
        if (Lookup(word, syllables, true, &candidates) != -2) {
            word = saved;
            return -1;
        }
        if (candidates.size() == 1) {
            const std::string& plain = m_plainWords[size_t(candidates.front())];
            for (size_t i = 0; i < word.size() && i < plain.size(); ++i) {
                // Only marker places are taken from the lexicon word; letters that were read keep
                // their case.
                if (i != size_t(position) && !IsMarker(word[i])) continue;
                const char was = word[i];
                word[i] = plain[i];
                if (upper && (was == '*' || was == '^'))
                    word[i] = char(std::toupper(static_cast<unsigned char>(word[i])));
            }
            return candidates.front();
        }
    }
    for (const char* letter = MarkerLetters(marker, upper); *letter; ++letter) {
        word = saved;
        word[size_t(position)] = *letter;
        result = later >= 0 ? ResolveMarkers(word, later, syllables, upper) : Lookup(word, syllables, false);
        if (result != -1) return result;
    }
    word = saved;
    return -1;
}

// Returns the index of the lexicon word and leaves in `word` the text that matched it, or returns
// -1 with `word` unchanged.
int CLexicon::LookupWithConfusions(std::string& word, int syllables) const {
    // Fewer markers than this are allowed: none in a word of two or three characters, one in four
    // or five, two from six on. Words shorter than two fail at once. This also keeps the variants
    // to four at most.
    const int limit = std::min(3, int(word.size()) / 2);
    if (CountTextMarkers(word) >= limit) return -1;
    const std::string original = word;
    int result = -1;
    for (const std::string& variant : ExpandMarkerVariants(original)) {
        word = variant;
        result = Lookup(word, syllables, true);
        for (const TConfusionEntry& entry : ConfusionTable()) {
            if (result != -1) break;
            const size_t length = std::strlen(entry.read);
            // Each try replaces one occurrence in the untouched variant, so replacements do not
            // add up: "mo1to" becomes "molto" through "1" at 2. Going on from `at + 1` finds
            // overlapping occurrences too.
            for (size_t at = variant.find(entry.read); at != std::string::npos && result == -1;
                 at = variant.find(entry.read, at + 1))
                for (const char* replacement : entry.replacements) {
                    // A capital inside a word of small letters is no reading ("molto" is no
                    // "moTto", though that is "motto" ignoring case).
                    if (at > 0 && std::isupper(static_cast<unsigned char>(replacement[0])) &&
                        !IsMostlyUpperCase(variant))
                        continue;
                    word = variant;
                    word.replace(at, length, replacement);
                    result = Lookup(word, syllables, true);
                    if (result != -1) break;
                }
        }
        if (result != -1) break;
    }
    if (result >= 0) return result;
    if (result == -2) {
        result = ResolveMarkers(word, FirstOf(word, kMarkersAndNarrow), syllables, IsMostlyUpperCase(word));
        if (result != -1) return result;
    }
    word = original;
    return -1;
}

// Corrects the text word by word but keeps the reading's own case, since the repaired word is put
// back and not the lexicon's spelling. Numbers and words found as they stand are left alone.
void CLexicon::CorrectText(std::string& text) const {
    ReplaceAll(text, "''", "\"");
    int c = 0;
    while (true) {
        int d = FindWordEnd(text, c);
        const size_t end = d < 0 ? text.size() : size_t(d);
        std::string word = text.substr(size_t(c), end - size_t(c));
        const bool known = CheckNumber(word) == 0 || (!HasTextMarker(word) && Lookup(word, 0, false) >= 0);
        if (!known && LookupWithConfusions(word, 0) != -1) {
            text.replace(size_t(c), end - size_t(c), word);
            // The separator moves with the change in length: "Nl" corrected to "M" brings it one
            // place nearer.
            if (d >= 0) d += int(word.size()) - int(end - size_t(c));
        }
        if (d < 0) return;
        c = d + 1;
        if (size_t(c) >= text.size()) return;
    }
}

// Works like CorrectText on words whose syllables are parted by '|': the bars give the syllable
// count to match and are left out of the search. A match is replaced by the spelling GetWord
// returns; without one the written text keeps its bars.
void CLexicon::CorrectLyricText(std::string& text) const {
    int c = 0;
    while (true) {
        int d = FindWordEnd(text, c);
        const size_t end = d < 0 ? text.size() : size_t(d);
        const std::string written = text.substr(size_t(c), end - size_t(c));
        std::string word = written;
        const int syllables = int(std::count(word.begin(), word.end(), '|')) + 1;
        word.erase(std::remove(word.begin(), word.end(), '|'), word.end());
        if (!word.empty() && (HasTextMarker(word) || Lookup(word, syllables, false) < 0)) {
            const int found = LookupWithConfusions(word, syllables);
            // Excludes the word count that Lookup returns for an empty query, as it is no valid
            // index.
            if (found >= 0 && found < GetWordCount()) {
                const std::string& replacement = GetWord(found, true);
                text.replace(size_t(c), written.size(), replacement);
                if (d >= 0) d += int(replacement.size()) - int(written.size());
            }
        }
        if (d < 0) return;
        c = d + 1;
        if (size_t(c) >= text.size()) return;
    }
}
