#pragma once

#include <cstdint>

// How a MIDI key is written in a key: octave, diatonic step (0 = C .. 6 = B) and accidental code.
// The MIDI layer registers its full spelling table; until then keys are spelled with the black
// keys written as sharps in sharp keys, as flats in flat keys, and as C#/Eb/F#/Ab/Bb... in C.
namespace PitchSpelling {

struct TSpelling {
    int32_t octave = 0;
    int32_t step = 0;
    uint8_t accidental = 0;
};

// Key kinds of a key signature.
inline constexpr int32_t kFlatKey = 32;
inline constexpr int32_t kSharpKey = 128;

using TSpellFn = TSpelling (*)(int32_t key, int32_t keyKind, int32_t keyCount);

// Null restores the built-in spelling.
void SetSpeller(TSpellFn speller);
TSpelling Spell(int32_t key, int32_t keyKind, int32_t keyCount);

}  // namespace PitchSpelling
