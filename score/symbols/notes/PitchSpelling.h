#pragma once

#include <cstdint>

// How a MIDI key is written in a key: octave, diatonic step (0 = C .. 6 = B) and accidental code,
// from one fixed table by pitch class and key (seven flats to seven sharps). The score spells the
// heads it sets from a MIDI key with it, and the MIDI layer's conversion reads the same table.
namespace PitchSpelling {

struct TSpelling {
    int32_t octave = 0;
    int32_t step = 0;
    uint8_t accidental = 0;
};

// Key kinds of a key signature.
inline constexpr int32_t kFlatKey = 32;
inline constexpr int32_t kSharpKey = 128;

// The octave is that of the written step (Cb of key 71 in octave 6, B# of key 60 in octave 4). A key
// below 0 is spelled as 0; a key kind other than flats or sharps reads the column without
// accidentals, and the count is clamped to 0..7.
TSpelling Spell(int32_t key, int32_t keyKind, int32_t keyCount);

}  // namespace PitchSpelling
