#pragma once

#include <cstdint>

class CNoteChunk;
class CUndoTransaction;

// How a head writes a MIDI key at its place, in two halves: the spelling by the key signature
// alone, then the accidental that the alterations already in force before its column call for.
namespace KeySpelling {

// The staff word, the diatonic step the measure's pass reads the head at, and the accidental of
// the key signature's spelling (none for a natural).
struct TKeySpelling {
    int32_t word = 0;
    int32_t step = 0;
    uint8_t accidental = 0;
};

// False on a percussion or tablature staff and for a key no line of the staff holds.
bool Spell(const CNoteChunk& head, int32_t key, TKeySpelling& spelling);
// The head's place for a diatonic step (C4 = 35, before its stem's octave shift) with the
// accidental code that alters it; false as for Spell.
bool SpellStep(const CNoteChunk& head, int32_t step, uint8_t accidental, TKeySpelling& spelling);
// The accidental a spelling shows after the alteration in force before its column (-2..2);
// `shown` writes it even where that alteration already sounds.
uint8_t AccidentalAfter(const TKeySpelling& spelling, int32_t before, bool shown);
// Places the head on the spelling's word with that accidental.
bool Write(CNoteChunk& head, CUndoTransaction* transaction, const TKeySpelling& spelling, int32_t before, bool shown);

}  // namespace KeySpelling
