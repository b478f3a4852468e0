#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recognition/ocr/OcrGuess.h"

struct CGuitarChunkData;

// Reads a chord name ("Cmaj7", "Bbm7(b5)", "F#7/A#") into the chord record's root, bass,
// tonality, extension and augmentation; false when the whole text is no chord name. "l" and "I"
// read as "1", "%" as "b", spaces are ignored, and one unknown character after the chord passes.
bool ParseChordSymbol(const std::string& text, CGuitarChunkData& chord);

// What a text of the expression table makes.
enum class EExpressionKind { Dynamics, Crescendo, Accelerando, Tempo, Jump, Trill, OctaveLine };

struct TExpression {
    EExpressionKind kind;
    int32_t value;
    std::string display;  // the text the made object shows, or empty
};

// The first row of the expression table matching the whole text (some rows in any case), the
// reader's marks removed; then once more without ".", "-", "," and "_".
std::optional<TExpression> LookupExpression(const std::string& text);

// The event under a word from `left` to `right` among events given by their source extents, in
// order: the first holding the word's centre or its quarter point (up to the first event right of
// the centre), else the first whose own centre lies within the word; -1 for none.
int FindLyricEvent(const std::vector<std::pair<int32_t, int32_t>>& extents, int32_t left, int32_t right);

// The right edge of a lyric word's letters among the page's glyphs: a syllable held on ("ma___")
// ends where the extender line after its letters starts, so that its letters find their note;
// any other word ends at its own right.
int32_t LyricLettersRight(const COcrGlyphList& glyphs, const COcrGuess& word);

// A piece of a lyric line: the text of one syllable, its left and right, the separator after it
// (' ' word end, '-' hyphen, '_' extender), the index of the line's word it came from and how many
// of the line's words, from that one, it holds (JoinPartedWords).
struct TLyricPiece {
    std::string text;
    int32_t left = 0;
    int32_t right = 0;
    char separator = ' ';
    size_t word = 0;
    size_t words = 1;
};

// The syllables of a lyric line's words (text, left, right), in reading order. A hyphen or an
// underscore is no syllable: read alone, at the start of a word or as a trailing hyphen it is the
// separator of the syllable before it; a hyphen or underscore between two letters of a word parts
// two syllables, each given its share of the word's width by its characters. A trailing underscore
// stays with its syllable. Each keeps the `word` of the word it came from.
std::vector<TLyricPiece> LyricSyllables(const std::vector<TLyricPiece>& words);

// The event of each piece of a lyric line (FindLyricEvent), -1 where none. A word under no note
// and the next word, at most `gap` after it, whose middle together lies on a note that the next
// word finds or no note, share that note: words centred together under one note ("reh. 12+bis",
// an elision around a whole note, "d‿e", each word beside the head). A verse number ("2.") shares
// no note.
std::vector<int> FindLyricEvents(const std::vector<TLyricPiece>& pieces,
                                 const std::vector<std::pair<int32_t, int32_t>>& extents, int32_t gap);

// A verse's number before its first syllable: digits and marks, no letter, ending in "." or ","
// ("1.", "2.-4./5.", "6.,").
bool IsVerseNumber(const std::string& text);

// A lyric line's verse number "1." read as "l." or "I.": its first word, under no event and
// before a word with a letter, becomes "1.", which holds no letter to be placed or kept as text;
// set close before the first syllable ("I.Tra"), the first word starts with "1." wherever it stands.
void MendVerseNumber(std::vector<TLyricPiece>& words, const std::vector<std::pair<int32_t, int32_t>>& extents);

// Two lyric words set so close that they were read as one ("ofVoice1"): a word with a capital
// after a small letter is parted there when its two parts, by their share of its letters, stand
// under two different events.
void SplitJoinedLyricWords(std::vector<TLyricPiece>& words, const std::vector<std::pair<int32_t, int32_t>>& extents);

// A lyric syllable (of LyricSyllables) set across several notes, the syllables of a word printed
// without hyphens as close as letters ("TRALALI" under three notes): when the centres of two or
// more events lie within it and no other syllable of the line stands under them, it is parted
// between syllables (after a vowel before a consonant and a vowel, "TRA|LA|LI", or between two
// consonants with vowels around them) into as many pieces as events, each under its own event in
// order, nearest their centres; the pieces but the last go on with a hyphen. Any other stays.
void SplitWordAcrossNotes(std::vector<TLyricPiece>& pieces, const std::vector<std::pair<int32_t, int32_t>>& extents);

// A word the reader parted at a wide gap between its letters ("Verse" and "1A" of "Verse1A"): a
// piece under no note that follows a piece under a note, at most `gap` after it, with no hyphen or
// extender between, goes on that piece's word, joined to it without a space.
void JoinPartedWords(std::vector<TLyricPiece>& pieces, const std::vector<std::pair<int32_t, int32_t>>& extents,
                     int32_t gap);

// A list of verses before a line's first syllable ("2.-4./5.", "6.,"), under no note, at most `gap`
// before the first piece under a note: that piece's text, the list and a no-break space before
// it, which the verse's own number does not say. A single verse's number ("2.") stays apart.
void JoinVerseList(std::vector<TLyricPiece>& pieces, const std::vector<std::pair<int32_t, int32_t>>& extents,
                   int32_t gap);

// A lyric syllable that is a number with marks between its digits (an accordion's registration
// "0/1/0") read with letters for its zeros and ones ("O/1/o", or "O/I/O" with no digit left): the
// digits. The line was placed as lyrics for its letters; any other word without a digit stays.
void MendNumberSyllable(std::string& text);

// A letter A-Z or a-z; with digits.
bool HasLetter(const std::string& text);
bool HasLetterOrDigit(const std::string& text);
