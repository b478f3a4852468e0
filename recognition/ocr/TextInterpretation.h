#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A letter A-Z or a-z; with digits.
bool HasLetter(const std::string& text);
bool HasLetterOrDigit(const std::string& text);
