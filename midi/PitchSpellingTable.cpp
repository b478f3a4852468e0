/*
 * Fills the shared beam group table once and splits a MIDI pitch into octave, step and alteration
 * for a given key.
 */
#include "midi/PitchSpellingTable.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "score/symbols/BeamGroupTable.h"
#include "score/symbols/PitchSpelling.h"

namespace {

void FillBeamGroups() {
    CBeamGroupTable& table = CBeamGroupTable::Instance();
    table.SetDefault(2, 1);
    table.SetDefault(4, 2);
    table.SetDefault(8, 3);
    for (const auto& [numerator, count] : {std::pair{2, 1}, {3, 1}, {4, 1}, {6, 3}}) {
        table.SetCount(numerator, 4, count);
    }
    for (const auto& [numerator, count] : {std::pair{3, 3}, {4, 2}, {6, 3}, {8, 2}, {9, 3}, {12, 3}}) {
        table.SetCount(numerator, 8, count);
    }
}

}  // namespace

void InitPitchSpellingTable() {
    static std::once_flag filled;
    // Further calls do nothing, and a thread that arrives during the filling waits until it is
    // done.
    std::call_once(filled, [] { FillBeamGroups(); });
}

// The octave comes from the pitch alone: 59 gives 4 and 60 gives 5. A negative pitch gives octave
// 0, but reaches Spell unchanged.
void SpellMidiPitch(int32_t pitch, int32_t keyKind, int32_t keyCount, int32_t& octave, int32_t& step,
                    int32_t& alteration) {
    const PitchSpelling::TSpelling spelled = PitchSpelling::Spell(pitch, keyKind, keyCount);
    // The sounding octave, also for a Cb or B#.
    octave = std::max(pitch, 0) / 12;
    step = spelled.step;
    alteration = spelled.accidental;
}
