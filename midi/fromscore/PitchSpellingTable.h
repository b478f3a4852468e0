#pragma once

#include <cstdint>

// The spelling of a MIDI pitch in a key, from the score's fixed table (PitchSpelling::Spell).

// Octave (pitch / 12), diatonic step (0 = C .. 6 = B) and alteration value (48 double flat,
// 32 flat, 0 none, 128 sharp, 192 double sharp) of a pitch in the key of that kind (32 flats,
// 128 sharps, anything else none) and accidental count.
void SpellMidiPitch(int32_t pitch, int32_t keyKind, int32_t keyCount, int32_t& octave, int32_t& step,
                    int32_t& alteration);
