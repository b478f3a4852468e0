/*
 * Turns text read from a score into chord symbols, playing directions and lyric syllables. Chords
 * are parsed from left to right into the caller's chord object, while directions are looked up in
 * a fixed table, first as read and then without punctuation. The lyric functions work on words or
 * pieces that carry text, left and right edges and a separator, and match them against a list of
 * horizontal event extents. FindLyricEvent is the shared test for which event a piece belongs to,
 * and it needs the extents sorted from left to right. The functions that split, join or mend
 * pieces change the caller's vector or text in place.
 */
#include "recognition/ocr/TextInterpretation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "score/tables/GuitarChunkData.h"

namespace {

// Numbers the notes from C, so C is 1, E is 3 and B is 7; 0 means no note. Of the small letters
// only c counts as a note; a small b gives 0 and is read as a flat sign after a root or bass.
uint8_t NoteLetter(char c) {
    static const char kLetters[] = "CDEFGAB";
    if (c == 'c') return 1;
    // strchr also finds the terminating zero of its string, so a null character has to be kept
    // away from it.
    const char* at = c ? std::strchr(kLetters, c) : nullptr;
    return at ? uint8_t(at - kLetters + 1) : 0;
}

// p may equal the length of the text, where no token matches, but compare throws for a larger p.
// The chord parser keeps to this by moving p only over characters that are present.
bool StartsWith(const std::string& text, size_t p, const char* token) {
    return text.compare(p, std::strlen(token), token) == 0;
}

void Trim(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void CollapseSpaces(std::string& text) {
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    text = std::move(out);
}

void RemoveCharacters(std::string& text, const char* set) {
    // The extra test on c keeps null characters in the text, since strchr would report them as
    // part of any set.
    text.erase(std::remove_if(text.begin(), text.end(), [&](char c) { return std::strchr(set, c) && c; }),
               text.end());
}

// The casts matter for accented letters: where char is signed they are negative, and tolower is
// undefined for such values.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct TExpressionRow {
    const char* text;
    EExpressionKind kind;
    int32_t value;
    // True compares case as well, so "f" matches but "F" does not; false ignores case, so "Rit."
    // finds "rit.".
    bool exact;
    const char* display;
};

using K = EExpressionKind;
// Several rows hold likely misreadings beside the proper spelling: "(l)- Coda", "(1)- Coda" and
// "(I)- Coda" all give the same result. A new spelling only needs a row with the same kind and
// value.
const TExpressionRow kExpressions[] = {
    {"p", K::Dynamics, 5, false, ""},
    {"(p)", K::Dynamics, 5, false, ""},
    {"pp", K::Dynamics, 4, false, ""},
    {"ppp", K::Dynamics, 3, false, ""},
    {"pppp", K::Dynamics, 13, false, ""},
    {"f", K::Dynamics, 8, true, ""},
    {"(f)", K::Dynamics, 8, true, ""},
    {"ff", K::Dynamics, 9, true, ""},
    {"fff", K::Dynamics, 10, true, ""},
    {"ffff", K::Dynamics, 14, true, ""},
    {"fp", K::Dynamics, 15, true, ""},
    {"mf", K::Dynamics, 7, true, ""},
    {"mp", K::Dynamics, 6, true, ""},
    {"cresc", K::Crescendo, 1, true, "cresc."},
    {"cresc.", K::Crescendo, 1, true, "cresc."},
    {"cresc,", K::Crescendo, 1, true, "cresc."},
    {"crescendo", K::Crescendo, 1, true, ""},
    {"decrescendo", K::Crescendo, 2, true, ""},
    {"decr", K::Crescendo, 2, true, ""},
    {"decr.", K::Crescendo, 2, true, ""},
    {"dim.", K::Crescendo, 2, true, "dim."},
    {"dim", K::Crescendo, 2, true, "dim."},
    {"decresc.", K::Crescendo, 2, true, ""},
    {"decresc", K::Crescendo, 2, true, ""},
    {"accel", K::Accelerando, 3, false, ""},
    {"accel.", K::Accelerando, 3, false, ""},
    {"accelerando", K::Accelerando, 3, false, ""},
    {"descel", K::Accelerando, 4, false, ""},
    {"descel.", K::Accelerando, 4, false, ""},
    {"descelerando", K::Accelerando, 4, false, ""},
    {"poco ritard", K::Accelerando, 9, false, "poco ritard."},
    {"poco rit", K::Accelerando, 9, false, "poco rit."},
    {"poco rit.", K::Accelerando, 9, false, "poco rit."},
    {"rit", K::Accelerando, 9, false, ""},
    {"rit.", K::Accelerando, 9, false, ""},
    {"rit,", K::Accelerando, 9, false, ""},
    {"rit_", K::Accelerando, 9, false, ""},
    {"ritard.", K::Accelerando, 9, false, "ritard."},
    {"ritard", K::Accelerando, 9, false, "ritard."},
    {"Lento", K::Tempo, 1, false, ""},
    {"Largo", K::Tempo, 2, false, ""},
    {"Adagio", K::Tempo, 3, false, ""},
    {"Andante", K::Tempo, 4, false, ""},
    {"Allegro", K::Tempo, 5, false, ""},
    {"Allegretto", K::Tempo, 6, false, ""},
    {"Presto", K::Tempo, 7, false, ""},
    {"Prestissimo", K::Tempo, 8, false, ""},
    {"atempo", K::Tempo, 9, false, ""},
    {"a tempo", K::Tempo, 9, false, ""},
    {"fine", K::Jump, 5, false, ""},
    {"DC", K::Jump, 11, false, ""},
    {"D.C.", K::Jump, 11, false, ""},
    {"D. C.", K::Jump, 11, false, ""},
    {"DS", K::Jump, 12, false, ""},
    {"D.S.", K::Jump, 12, false, ""},
    {"D. S.", K::Jump, 12, false, ""},
    {"To Coda", K::Jump, 9, false, ""},
    {"To Coda -", K::Jump, 9, false, ""},
    {"ToCoda", K::Jump, 9, false, ""},
    {"(l)- Coda", K::Jump, 8, false, ""},
    {"(1)- Coda", K::Jump, 8, false, ""},
    {"(I)- Coda", K::Jump, 8, false, ""},
    {"Coda", K::Jump, 8, false, ""},
    {"D.S. Al Coda", K::Jump, 2, false, ""},
    {"D.X. Al Coda", K::Jump, 2, false, ""},
    {"D.X Al Coda", K::Jump, 2, false, ""},
    {"D S Al Coda", K::Jump, 2, false, ""},
    {"S al Coda", K::Jump, 2, false, ""},
    {"D S. Al C da", K::Jump, 2, false, ""},
    {"D. C. Al Coda", K::Jump, 1, false, ""},
    {"tr", K::Trill, 0, true, ""},
    {"Tr", K::Trill, 0, true, ""},
    {"8va", K::OctaveLine, 5, true, ""},
    {"8 a", K::OctaveLine, 5, true, ""},
    {"8a", K::OctaveLine, 5, true, ""},
    {"8vb", K::OctaveLine, 6, true, ""},
};

// The whole text has to equal a row, so "poco rit" is never taken for plain "rit". An empty text
// matches no row.
std::optional<TExpression> FindRow(const std::string& text) {
    for (const TExpressionRow& row : kExpressions)
        if (row.exact ? text == row.text : EqualsIgnoringCase(text, row.text))
            return TExpression{row.kind, row.value, row.display};
    return std::nullopt;
}

}  // namespace

// A single cursor p moves through root, accidental, quality, extension, alteration and bass, and
// each step takes at most one token. "Am7/G" gives root 6, tonality "m", extension "7" and bass 5,
// with p ending at 5, the length of the text. Without a valid root the chord is left untouched;
// after that point its fields are overwritten even when the result is false.
bool ParseChordSymbol(const std::string& raw, CGuitarChunkData& chord) {
    std::string text;
    for (char c : raw) {
        if (c == ' ') continue;
        // Letters that look like a one become digits so that "Cll" can match the extension "11",
        // and a percent sign is taken as a misread flat.
        text += c == 'l' || c == 'I' ? '1' : c == '%' ? 'b' : c;
    }
    if (text.empty()) return false;
    const uint8_t root = NoteLetter(text[0]);
    if (!root) return false;
    chord.root = root;
    chord.SetTonality("");
    chord.SetAugmentation("");
    size_t p = 1;
    if (p < text.size() && text[p] == '#') {
        chord.root |= CGuitarChunkData::kSharp;
        ++p;
    } else if (p < text.size() && text[p] == 'b') {
        chord.root |= CGuitarChunkData::kFlat;
        ++p;
    }
    // The first match wins, so longer tokens stand before their own beginnings. With "m" ahead of
    // "min", "Cmin7" would stop after the m and leave "in7" unread.
    static const std::pair<const char*, const char*> kQualities[] = {
        {"min", "m"}, {"maj", "M"}, {"aug", "aug"}, {"dim", "dim"}, {"ma", "M"},
        {"m", "m"},   {"M", "M"},   {"o", "aug"},   {"+", "dim"}};
    for (const auto& [token, quality] : kQualities)
        if (StartsWith(text, p, token)) {
            chord.SetTonality(quality);
            p += std::strlen(token);
            break;
        }
    chord.SetExtension("");
    for (const char* token : {"6", "7", "9", "11", "13"})
        if (StartsWith(text, p, token)) {
            chord.SetExtension(token);
            p += std::strlen(token);
            break;
        }
    bool altered = false;
    // An alteration counts here with both brackets or with just one, as the reader may lose the
    // other, and it is stored with both. For "C7(b9" the extension takes the 7, then "(b9" moves p
    // by 3 and "(b9)" is stored. A token with no bracket at all is left to the next table.
    for (const char* x : {"6", "7", "9", "11", "13", "b5", "#5", "b7", "#7", "b9", "#9", "add9", "add13"}) {
        const std::string token(x), stored = "(" + token + ")";
        size_t advance = 0;
        if (StartsWith(text, p, stored.c_str()))
            advance = token.size() + 2;
        else if (StartsWith(text, p, ("(" + token).c_str()) || StartsWith(text, p, (token + ")").c_str()))
            advance = token.size() + 1;
        if (advance) {
            chord.SetAugmentation(stored);
            p += advance;
            altered = true;
            break;
        }
    }
    if (!altered) {
        // Tried only when no bracketed alteration was found. Order counts again: "#7" comes before
        // "#" and "(maj7)" before "(maj7", otherwise the tail would be left over for the bass
        // step.
        static const std::pair<const char*, const char*> kPlain[] = {
            {"-5", "-5"}, {"+5", "+5"}, {"#7", "#7"}, {"-9", "-9"}, {"+9", "+9"}, {"+11", "+11"},
            {"#", "#"},   {"b", "b"},   {"(#)", "#"}, {"(b)", "b"}, {"sus", "sus"}, {"(maj7)", "(maj7)"},
            {"(maj7", "(maj7)"}, {"maj7)", "(maj7)"}};
        for (const auto& [token, stored] : kPlain)
            if (StartsWith(text, p, token)) {
                chord.SetAugmentation(stored);
                p += std::strlen(token);
                break;
            }
    }
    // The slash is optional, so a note letter directly after the other parts is also read as the
    // bass. When nothing is left, chord.bass keeps the value the caller gave it.
    if (p < text.size() && text[p] == '/') ++p;
    if (p < text.size()) {
        chord.bass = NoteLetter(text[p]);
        ++p;
        if (p < text.size() && text[p] == '#') {
            chord.bass |= CGuitarChunkData::kSharp;
            ++p;
        } else if (p < text.size() && text[p] == 'b') {
            chord.bass |= CGuitarChunkData::kFlat;
            ++p;
        }
    }
    // Text left over after the bass means the string was not a chord symbol as a whole.
    return p >= text.size();
}

// The first lookup keeps punctuation because rows such as "D.C." need it. Only when that fails are
// dots, hyphens, commas and underscores dropped: "Rit.." matches nothing at first, then becomes
// "Rit" and finds "rit". Spaces are tidied again before the second lookup, since a removed mark
// can leave one at an end or two side by side.
std::optional<TExpression> LookupExpression(const std::string& raw) {
    std::string text = raw;
    RemoveCharacters(text, "~*@^$");
    Trim(text);
    CollapseSpaces(text);
    if (auto found = FindRow(text)) return found;
    RemoveCharacters(text, ".-,_");
    CollapseSpaces(text);
    Trim(text);
    return FindRow(text);
}

// Returns the index of an event, or -1. The centre and the point a quarter of the way in are tried
// first: a piece from 100 to 140 tests 120 and 110, and the first extent holding either one wins.
// Failing that, the first event whose own centre lies within the piece is taken, which helps when
// a wide piece stands over a narrow event.
int FindLyricEvent(const std::vector<std::pair<int32_t, int32_t>>& extents, int32_t left, int32_t right) {
    const int32_t centre = (left + right) / 2, quarter = (right + 3 * left) / 4;
    for (size_t i = 0; i < extents.size(); ++i) {
        const auto [l, r] = extents[i];
        if ((l <= centre && centre <= r) || (l <= quarter && quarter <= r)) return int(i);
        // With sorted extents, later ones start even further right and cannot hold the centre or
        // the quarter point, which lies left of it.
        if (l > centre) break;
    }
    for (size_t i = 0; i < extents.size(); ++i) {
        const int32_t own = (extents[i].first + extents[i].second) / 2;
        if (own >= left && own <= right) return int(i);
    }
    return -1;
}

// The result runs parallel to pieces, with -1 for a piece without an event. A second pass rescues
// an unplaced piece by testing it together with its close right neighbour. With pieces 100 to 110
// and 114 to 130, a gap of 6 and an event from 112 to 118, the first finds nothing alone, but the
// joint centre 115 lies on the event, so both get it.
std::vector<int> FindLyricEvents(const std::vector<TLyricPiece>& pieces,
                                 const std::vector<std::pair<int32_t, int32_t>>& extents, int32_t gap) {
    std::vector<int> found;
    for (const TLyricPiece& piece : pieces) found.push_back(FindLyricEvent(extents, piece.left, piece.right));
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        const TLyricPiece &a = pieces[i], &b = pieces[i + 1];
        if (found[i] >= 0 || a.separator != ' ' || b.left <= a.right || b.left - a.right > gap ||
            IsVerseNumber(a.text) || IsVerseNumber(b.text))
            continue;
        const int32_t centre = (a.left + b.right) / 2;
        for (size_t e = 0; e < extents.size(); ++e) {
            if (centre < extents[e].first || centre > extents[e].second) continue;
            // A neighbour already placed on another event is not moved, and the piece then stays
            // unplaced.
            if (found[i + 1] < 0 || found[i + 1] == int(e)) found[i] = found[i + 1] = int(e);
            break;
        }
    }
    return found;
}

// Accepts "1." and lists such as "1,2.", but not a bare "1": the closing dot or comma is required.
bool IsVerseNumber(const std::string& text) {
    return !text.empty() && !HasLetter(text) && text.find_first_of("0123456789") != std::string::npos &&
           (text.back() == '.' || text.back() == ',');
}

// Gives the right edge of the letters without a trailing extender line. Among the underscore
// glyphs inside the word on the same text line, the leftmost one marks where the letters end.
// Without such a glyph, or for a lone underscore, the word's own edge is returned.
int32_t LyricLettersRight(const COcrGlyphList& glyphs, const COcrGuess& word) {
    if (word.label.size() < 2 || word.label.back() != '_') return word.right;
    int32_t right = word.right;
    for (const COcrGuess& g : glyphs)
        if (g.label == "_" && g.lineNumber == word.lineNumber && g.left > word.left && g.left < right &&
            g.right <= word.right)
            right = g.left;
    return right;
}

void MendVerseNumber(std::vector<TLyricPiece>& words, const std::vector<std::pair<int32_t, int32_t>>& extents) {
    if (words.empty()) return;
    // The number set close before the first syllable ("I.Tra"), wherever it stands.
    std::string& first = words[0].text;
    if (first.size() > 2 && (first[0] == 'l' || first[0] == 'I') && first[1] == '.' && HasLetter(first.substr(2, 1))) {
        first[0] = '1';
        return;
    }
    if (words.size() < 2 || (words[0].text != "l." && words[0].text != "I.") || !HasLetter(words[1].text)) return;
    // A separate "l." or "I." that falls on an event may be sung text, so it becomes a number only
    // when it stands off the events.
    if (FindLyricEvent(extents, words[0].left, words[0].right) < 0) words[0].text = "1.";
}

// Parts words that were read as one, at a capital following a small letter, provided the two
// halves fall on two different events. The cut is placed by character share: "dieSonne" from 100
// to 180 has its capital at 3 of 8 characters, so the cut is at 130.
void SplitJoinedLyricWords(std::vector<TLyricPiece>& words, const std::vector<std::pair<int32_t, int32_t>>& extents) {
    auto small = [](char c) { return c >= 'a' && c <= 'z'; };
    auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& t = words[i].text;
        const size_t n = t.size();
        for (size_t k = 1; k < n; ++k) {
            if (!small(t[k - 1]) || !capital(t[k])) continue;
            const int32_t cut = int32_t(words[i].left + (int64_t(words[i].right) - words[i].left) * int64_t(k) / int64_t(n));
            const int before = FindLyricEvent(extents, words[i].left, cut);
            const int after = FindLyricEvent(extents, cut, words[i].right);
            if (before < 0 || after < 0 || before == after) continue;
            // The copy passes on the word's own separator to the second half, while the first half
            // ends with a space.
            TLyricPiece rest = words[i];
            rest.text = t.substr(k);
            rest.left = cut;
            words[i].text = t.substr(0, k);
            words[i].right = cut;
            words[i].separator = ' ';
            words.insert(words.begin() + std::ptrdiff_t(i) + 1, std::move(rest));
            // The insert may move the vector's storage and leave t dangling, so the inner loop
            // must end here. The outer loop then visits the second half, which may be split again.
            break;
        }
    }
}

namespace {

bool IsVowel(char c) {
    const auto u = static_cast<unsigned char>(c);
    // From 0xC0 up, every code is treated as a vowel except the listed ones, among them the
    // cedilla c, the n with tilde, the sharp s and the multiplication and division signs of code
    // page 1252.
    if (u >= 0xC0) return u != 0xC7 && u != 0xD1 && u != 0xD7 && u != 0xDF && u != 0xE7 && u != 0xF1 && u != 0xF7;
    return std::strchr("AEIOUYaeiouy", c) != nullptr && c != '\0';
}

bool IsWordLetter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (u >= 0xC0 && u != 0xD7 && u != 0xF7);
}

// Where a word may part between syllables: before a consonant followed by a vowel, after a vowel
// (V|CV); or between two consonants with a vowel on either side (VC|CV).
std::vector<size_t> SyllableCuts(const std::string& t) {
    std::vector<size_t> cuts;
    // A cut k means a new syllable starts at character k, and the cuts come out in rising order.
    // "Maria" gives 2 (Ma|ria) and "Sonne" gives 3 (Son|ne). The bounds keep a letter before the
    // cut and two from it onwards.
    for (size_t k = 1; k + 1 < t.size(); ++k) {
        if (!IsWordLetter(t[k - 1]) || !IsWordLetter(t[k]) || !IsWordLetter(t[k + 1])) continue;
        if (IsVowel(t[k]) || !IsVowel(t[k + 1])) continue;
        if (IsVowel(t[k - 1]) || (k >= 2 && IsWordLetter(t[k - 2]) && IsVowel(t[k - 2]))) cuts.push_back(k);
    }
    return cuts;
}

}  // namespace

// Divides a word printed without hyphens over the events it spans. It needs two to eight event
// centres within the word, none of them claimed by another piece, and enough syllable cuts;
// otherwise the word stays whole.
void SplitWordAcrossNotes(std::vector<TLyricPiece>& pieces, const std::vector<std::pair<int32_t, int32_t>>& extents) {
    auto centre = [&](size_t e) { return (extents[e].first + extents[e].second) / 2; };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TLyricPiece& word = pieces[i];
        const std::string& t = word.text;
        if (t.find_first_of("-_") != std::string::npos || word.right <= word.left) continue;
        std::vector<int> covered;
        // The right edge is excluded, so an event centred exactly where two words touch is counted
        // for one of them only.
        for (size_t e = 0; e < extents.size(); ++e)
            if (centre(e) >= word.left && centre(e) < word.right) covered.push_back(int(e));
        const size_t parts = covered.size();
        // The choices are tried one by one: a word of a line of many notes is no syllable run.
        constexpr size_t kMostParts = 8, kLongest = 32;
        if (parts < 2 || parts > kMostParts || t.size() > kLongest) continue;
        const bool claimed = std::any_of(pieces.begin(), pieces.end(), [&](const TLyricPiece& other) {
            if (&other == &word) return false;
            const int e = FindLyricEvent(extents, other.left, other.right);
            return std::find(covered.begin(), covered.end(), e) != covered.end();
        });
        const std::vector<size_t> cuts = SyllableCuts(t);
        // This also stops an empty text, which has no cuts, before its length is used as a divisor
        // below.
        if (claimed || cuts.size() + 1 < parts) continue;
        const int64_t width = int64_t(word.right) - word.left, n = int64_t(t.size());
        auto at = [&](size_t k) { return int32_t(word.left + width * int64_t(k) / n); };
        // Every choice of parts - 1 cuts; the best puts each piece under its own event, nearest it.
        std::vector<size_t> chosen, best;
        int64_t bestMiss = INT64_MAX;
        // The lambda takes itself as an argument in order to recurse, and from keeps the chosen
        // cuts rising. For "Maria" from 100 to 150 with events 104 to 114 and 130 to 140, cut 2
        // lies at 120. The pieces centre on 110 and 135 against event centres 109 and 135, a miss
        // of 1.
        auto search = [&](auto&& self, size_t from) -> void {
            if (chosen.size() + 1 == parts) {
                int64_t miss = 0;
                for (size_t p = 0; p < parts; ++p) {
                    const size_t begin = p == 0 ? 0 : chosen[p - 1], end = p + 1 < parts ? chosen[p] : t.size();
                    // One piece that lands on a different event rules out the whole choice,
                    // however close the others are.
                    if (FindLyricEvent(extents, at(begin), at(end)) != covered[p]) return;
                    miss += std::abs((int64_t(at(begin)) + at(end)) / 2 - centre(size_t(covered[p])));
                }
                if (miss < bestMiss) bestMiss = miss, best = chosen;
                return;
            }
            for (size_t c = from; c < cuts.size(); ++c) {
                chosen.push_back(cuts[c]);
                self(self, c + 1);
                chosen.pop_back();
            }
        };
        search(search, 0);
        // With at least two parts a valid choice holds at least one cut, so an empty best means
        // that none fitted.
        if (best.empty()) continue;
        std::vector<TLyricPiece> syllables;
        for (size_t p = 0; p < parts; ++p) {
            const size_t begin = p == 0 ? 0 : best[p - 1], end = p + 1 < parts ? best[p] : t.size();
            TLyricPiece piece = word;
            piece.text = t.substr(begin, end - begin);
            // The outer edges are taken from the word itself; only the inner ones are estimated.
            piece.left = p == 0 ? word.left : at(begin);
            piece.right = p + 1 < parts ? at(end) : word.right;
            if (p + 1 < parts) piece.separator = '-';
            syllables.push_back(std::move(piece));
        }
        // word and t refer into pieces and are invalid after this erase, so the syllables had to
        // be complete beforehand.
        pieces.erase(pieces.begin() + std::ptrdiff_t(i));
        pieces.insert(pieces.begin() + std::ptrdiff_t(i), syllables.begin(), syllables.end());
        // Together with the loop's own step this passes over the new syllables, so they are not
        // split again.
        i += parts - 1;
    }
}

// Attaches a piece that has no event to the piece before it, when that one has an event, ends in a
// space separator and is near enough. The texts are joined without a space. The word and words
// fields show that both pieces follow each other directly in the source line.
void JoinPartedWords(std::vector<TLyricPiece>& pieces, const std::vector<std::pair<int32_t, int32_t>>& extents,
                     int32_t gap) {
    for (size_t i = 1; i < pieces.size();) {
        TLyricPiece &a = pieces[i - 1], &b = pieces[i];
        const bool parted = a.separator == ' ' && b.word == a.word + a.words && b.left >= a.right &&
                            b.left - a.right <= gap && HasLetterOrDigit(b.text) &&
                            FindLyricEvent(extents, b.left, b.right) < 0 && FindLyricEvent(extents, a.left, a.right) >= 0;
        if (!parted) {
            ++i;
            continue;
        }
        a.text += b.text;
        a.right = b.right;
        a.separator = b.separator;
        a.words += b.words;
        // i stays put, so the lengthened piece is tested against its next neighbour. Adding up
        // words above keeps that adjacency test right.
        pieces.erase(pieces.begin() + std::ptrdiff_t(i));
    }
}

// Attaches a list of verse numbers such as "1.2." to the first syllable, when the list stands off
// the events and the syllable is on one. A plain "2." counts as single and remains its own piece.
void JoinVerseList(std::vector<TLyricPiece>& pieces, const std::vector<std::pair<int32_t, int32_t>>& extents,
                   int32_t gap) {
    if (pieces.size() < 2) return;
    TLyricPiece &list = pieces[0], &first = pieces[1];
    const std::string& t = list.text;
    const size_t digits = t.find_first_not_of("0123456789");
    const bool single = digits > 0 && digits + 1 == t.size() && t.back() == '.';
    if (!IsVerseNumber(t) || single || list.separator != ' ' || first.word != list.word + list.words ||
        first.left < list.right || first.left - list.right > gap || !HasLetter(first.text) ||
        FindLyricEvent(extents, list.left, list.right) >= 0 || FindLyricEvent(extents, first.left, first.right) < 0)
        return;
    // The two are parted by 0xA0, the no-break space of code page 1252, which the space handling
    // here does not treat as a space. The syllable keeps its left edge, so it is still matched to
    // the same event.
    first.text = t + "\xA0" + first.text;
    first.word = list.word;
    first.words += list.words;
    pieces.erase(pieces.begin());
}

void MendNumberSyllable(std::string& text) {
    if (text.find_first_not_of("0123456789OolI/.,:-+()") != std::string::npos) return;
    // Without a digit, three or more single characters parted by slashes ("O/I/O") are a number all
    // the same; a word is no such run.
    bool slashed = std::count(text.begin(), text.end(), '/') >= 2;
    // Slashes must stand at exactly the odd positions; the odd length required below then makes
    // the run end in a character and not in a slash.
    for (size_t k = 0; slashed && k < text.size(); ++k)
        slashed = (k % 2 == 1) == (text[k] == '/');
    if (text.find_first_of("0123456789") == std::string::npos && !(slashed && text.size() % 2 == 1)) return;
    for (char& c : text) c = c == 'O' || c == 'o' ? '0' : c == 'l' || c == 'I' ? '1' : c;
}

// Only unaccented letters count, unlike in IsWordLetter, which also takes the accented ones.
bool HasLetter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

bool HasLetterOrDigit(const std::string& text) {
    return HasLetter(text) || std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

bool IsLyricMark(char c) { return c == '-' || c == '_'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The separator a run of marks stands for: an extender when it holds an underscore.
char MarkOf(const std::string& text, size_t begin, size_t end) {
    // Without an underscore find returns npos, the largest value, so the comparison fails and the
    // run counts as a hyphen.
    return text.find('_', begin) < end ? '_' : '-';
}

}  // namespace

// Cuts words into syllables at hyphen or underscore runs and records each run as the separator of
// the piece before it. "Hal-le" from 100 to 160 gives "Hal" from 100 to 130 with a hyphen and "le"
// from 140 to 160 with a space. Each piece keeps the word number of its source.
std::vector<TLyricPiece> LyricSyllables(const std::vector<TLyricPiece>& words) {
    std::vector<TLyricPiece> pieces;
    auto separateLast = [&](char mark) {
        // Only a space is replaced, so a mark that the previous piece already carries is kept.
        if (!pieces.empty() && pieces.back().separator == ' ') pieces.back().separator = mark;
    };
    for (size_t index = 0; index < words.size(); ++index) {
        const TLyricPiece& w = words[index];
        const std::string& t = w.text;
        const size_t n = t.size();
        size_t begin = 0, end = n;
        while (begin < end && IsLyricMark(t[begin])) ++begin;
        if (begin == end) {
            // A word made up of marks alone yields no piece; its mark goes to the syllable before
            // it, if there is one.
            if (n > 0) separateLast(MarkOf(t, 0, n));
            continue;
        }
        if (begin > 0) separateLast(MarkOf(t, 0, begin));
        // A trailing underscore stays: the extender of the syllable reaches the next event.
        while (end > begin && t[end - 1] == '-') --end;
        const int64_t width = int64_t(w.right) - w.left;
        auto at = [&](size_t k) { return int32_t(w.left + width * int64_t(k) / int64_t(n)); };
        for (size_t start = begin;;) {
            // The next hyphen or underscore run with a letter on either side.
            size_t cut = end, after = end;
            for (size_t j = start + 1; j < end; ++j) {
                // A letter is needed on both sides, so "1-2" remains one piece.
                if (!IsLyricMark(t[j]) || !IsLetter(t[j - 1])) continue;
                size_t a = j;
                while (a < end && IsLyricMark(t[a])) ++a;
                if (a < end && IsLetter(t[a])) {
                    cut = j;
                    after = a;
                    break;
                }
                // The character at a is neither a mark nor a letter, or the end is reached, so the
                // loop's step may pass over it without missing a cut.
                j = a;
            }
            TLyricPiece piece;
            piece.text = t.substr(start, cut - start);
            piece.left = at(start);
            piece.word = w.word;
            if (cut == end) {
                // The exact edge is used unless hyphens were trimmed off; then the edge is
                // estimated and the piece is marked as continuing.
                piece.right = end == n ? w.right : at(end);
                piece.separator = end < n ? '-' : ' ';
                pieces.push_back(piece);
                break;
            }
            piece.right = at(cut);
            piece.separator = MarkOf(t, cut, after);
            pieces.push_back(piece);
            start = after;
        }
    }
    return pieces;
}
