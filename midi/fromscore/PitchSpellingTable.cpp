#include "midi/fromscore/PitchSpellingTable.h"

#include <algorithm>

#include "score/symbols/notes/PitchSpelling.h"

void SpellMidiPitch(int32_t pitch, int32_t keyKind, int32_t keyCount, int32_t& octave, int32_t& step,
                    int32_t& alteration) {
    const PitchSpelling::TSpelling spelled = PitchSpelling::Spell(pitch, keyKind, keyCount);
    // The sounding octave, also for a Cb or B#.
    octave = std::max(pitch, 0) / 12;
    step = spelled.step;
    alteration = spelled.accidental;
}
