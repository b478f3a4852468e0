/*
 * Moves notes from one clef and key to another: staff positions become diatonic indexes and
 * semitones, these are shifted, and the target side is searched for a spelling that gives the
 * wanted semitone. ComputeShift sets the target side's shifts and may wrap its key, so the
 * target's ResetState belongs after it. Respell then has to see the notes in written order,
 * because it reads and updates the alterations left by earlier ones.
 */
#include "score/containers/PitchSpeller.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::array<int32_t, 7> kScale0 = {0, 2, 4, 5, 7, 9, 11};
// Steps (C = 0 ... B = 6) that the sharps and the flats of a key signature alter, in order.
constexpr std::array<int32_t, 7> kSharpSteps = {3, 0, 4, 1, 5, 2, 6};
constexpr std::array<int32_t, 7> kFlatSteps = {6, 2, 5, 1, 4, 0, 3};
// Indexed by the number of sharps; flat keys negate the entry and rely on a later Mod. One flat
// gives -7, which is 5 modulo 12, an F.
constexpr std::array<int32_t, 8> kTonicSemitone = {0, 7, 2, 9, 4, 11, 6, 1};
constexpr std::array<int32_t, 8> kTonicStep = {0, 4, 1, 5, 2, 6, 3, 0};
// Per clef type 0 ... 11.
constexpr std::array<int32_t, 12> kClefStepOffset = {0, 0, -12, -4, -6, -8, 7, -7, -5, -19, 0, 0};
constexpr std::array<int32_t, 12> kClefSemitone = {0, 0, -20, -7, -10, -13, 12, -12, -8, -32, 0, 0};
// Diatonic steps of 0 ... 12 half steps.
constexpr std::array<int32_t, 13> kHalfStepSteps = {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7};

// Rounds down where plain division rounds towards zero: -1 over 7 gives -1, so Mod(-1, 7) is 6 and
// a negative index still names a step.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t Mod(int32_t a, int32_t b) { return a - FloorDiv(a, b) * b; }

int32_t ClefIndex(int32_t clef) { return clef >= 0 && clef < 12 ? clef : 0; }

// The alteration (-1, 0, 1) that key k puts on a step.
int32_t KeyAlteration(int32_t key, int32_t step) {
    for (int32_t i = 0; i < key && i < 7; ++i) {
        if (kSharpSteps[size_t(i)] == step) return 1;
    }
    for (int32_t i = 0; i < -key && i < 7; ++i) {
        if (kFlatSteps[size_t(i)] == step) return -1;
    }
    return 0;
}

int32_t TonicSemitone(int32_t key) {
    const int32_t k = std::min(std::abs(key), 7);
    return key >= 0 ? kTonicSemitone[size_t(k)] : -kTonicSemitone[size_t(k)];
}

int32_t TonicStep(int32_t key) {
    const int32_t k = std::min(std::abs(key), 7);
    return key >= 0 ? kTonicStep[size_t(k)] : -kTonicStep[size_t(k)];
}

int32_t HalfStepSteps(int32_t halfSteps) {
    const int32_t h = std::abs(halfSteps);
    const int32_t steps = 7 * (h / 12) + kHalfStepSteps[size_t(h % 12)];
    return halfSteps < 0 ? -steps : steps;
}

}  // namespace

void TPitchSpeller::ResetState(bool target) {
    const int32_t key = target ? targetKey : sourceKey;
    for (int32_t d = 0; d < kSteps; ++d) m_state[size_t(d)] = static_cast<int8_t>(KeyAlteration(key, d % 7));
}

int32_t TPitchSpeller::StateAt(int32_t d) const { return d >= 0 && d < kSteps ? m_state[size_t(d)] : 0; }

// Steps beyond the ten octaves keep no alteration: they read as the plain scale.
void TPitchSpeller::SetStateAt(int32_t d, int32_t delta) {
    if (d >= 0 && d < kSteps) m_state[size_t(d)] = static_cast<int8_t>(delta);
}

int32_t TPitchSpeller::DiatonicIndex(int32_t clefType, int32_t position) const {
    // Position 128 with a clef offset of 0 gives 37, five octaves and step 2.
    return kClefStepOffset[size_t(ClefIndex(clefType))] + position - 91;
}

int32_t TPitchSpeller::PitchWithoutState(int32_t clefType, int32_t d) const {
    // The clef's semitones are added to an index that already holds its step offset, so results
    // under different clefs compare only through the clef difference in semitoneShift.
    return kClefSemitone[size_t(ClefIndex(clefType))] + 12 * FloorDiv(d, 7) + kScale0[size_t(Mod(d, 7))];
}

int32_t TPitchSpeller::Pitch(int32_t clefType, int32_t d) const { return PitchWithoutState(clefType, d) + StateAt(d); }

void TPitchSpeller::ComputeShift(TPitchSpeller& source, int32_t direction, int32_t p1) {
    if (targetKey < -7 || targetKey > 7) {
        const int32_t wrapped = WrapKey(targetKey);
        source.targetKey += wrapped - targetKey;
        targetKey = wrapped;
    }
    // A change of key decides the shift whatever the mode; mode counts only when the keys match or
    // direction is kStay.
    if (direction != kStay && targetKey != sourceKey) {
        const int32_t g = Mod(TonicStep(targetKey) - TonicStep(sourceKey), 7);
        const int32_t l = Mod(TonicSemitone(targetKey) - TonicSemitone(sourceKey), 12);
        // From key 0 to key -7 the letter stays and l is 11, which stands for one half step down,
        // -1.
        int32_t shift = g == 0 && l > 9 ? l - 12 : l;
        // From key -7 to key 5, g is 6 but l wraps to 0; the shift has to be 12.
        if (g > 5 && shift <= 2) shift += 12;
        int32_t steps = g;
        if (direction == kDown) {
            shift -= 12;
            steps = g - 7;
        } else if (direction == kClosest) {
            if (g < 4) {
                if (shift > 6) shift -= 12;
            } else {
                shift -= 12;
                steps = g - 7;
            }
        }
        if (steps == 0 && direction == kUp) {
            shift += 12;
            steps = 7;
        }
        semitoneShift = shift;
        stepShift = steps;
        return;
    }
    if (mode == kModePitch) {
        semitoneShift = p1;
        stepShift = HalfStepSteps(p1);
    } else if (mode == kModeClef) {
        // From clef type 1 to 2 with p1 = 0 the shifts are -20 and +12. Position 128 has index 37
        // and semitone 64; position 140 has index 37 again and semitone 44, the value sought.
        semitoneShift = kClefSemitone[size_t(ClefIndex(clef))] - kClefSemitone[size_t(ClefIndex(source.clef))] + 12 * p1;
        stepShift = kClefStepOffset[size_t(ClefIndex(source.clef))] - kClefStepOffset[size_t(ClefIndex(clef))] + 7 * p1;
    } else {
        semitoneShift = direction == kDown ? -12 : direction == kUp ? 12 : 0;
        stepShift = direction == kDown ? -7 : direction == kUp ? 7 : 0;
    }
}

TSpelledNote TPitchSpeller::Respell(TPitchSpeller& source, int32_t position, uint8_t accidental, int32_t strategy,
                                    bool positionOnly) {
    const int32_t ds = source.DiatonicIndex(source.clef, position);
    // Stored before the pitch is read, so that this note and later ones on the step take it.
    if (accidental != 0 && !positionOnly) source.SetStateAt(ds, AccidentalDelta(accidental));
    // Beyond the ten octaves no alteration is kept: the note's own accidental still counts.
    const bool kept = ds >= 0 && ds < kSteps;
    const int32_t e = kept ? source.Pitch(source.clef, ds)
                           : source.PitchWithoutState(source.clef, ds) + AccidentalDelta(accidental);
    const int32_t g = e + semitoneShift;
    int32_t q = position + stepShift;
    int32_t l = 0;
    bool found = false;
    // Starts at the shifted place and moves one step towards the goal while the plain pitch is
    // three or more half steps off. A pitch already in force needs no accidental: from key 0 to
    // key 2, an E (64) lands on F, which the key raises to the wanted 66.
    for (int32_t check = 0; check < 12; ++check) {
        const int32_t d = DiatonicIndex(clef, q);
        if (Pitch(clef, d) == g) return {q, 0};
        l = g - PitchWithoutState(clef, d);
        if (std::abs(l) <= 2) {
            found = true;
            break;
        }
        q += l >= 3 ? 1 : -1;
    }
    if (!found) return {q, AccidentalCode(StateAt(DiatonicIndex(clef, q)))};
    if (positionOnly) return {q, AccidentalCode(l)};

    const int32_t d = DiatonicIndex(clef, q);
    const int32_t step = Mod(d, 7);
    // A single sharp on E or B and a single flat on C or F are written as the next letter.
    const bool awkward = (l == 1 && (step == 2 || step == 6)) || (l == -1 && (step == 0 || step == 3));
    int32_t alternative = 0;
    // With targetKey -1 and a goal of 68 at position 130 under clef type 1, l is 1, so the place
    // above is tried; diff is -1 there, and the result is position 131 with a flat.
    if (strategy == kLinkToKey && l != 0) {
        if (l == 2) {
            alternative = 1;
        } else if (l == -2) {
            alternative = -1;
        } else if (l == 1 && (targetKey < 0 || awkward)) {
            alternative = 1;
        } else if (l == -1 && (targetKey > 0 || awkward)) {
            alternative = -1;
        }
    }
    if (alternative != 0) {
        const int32_t q2 = q + alternative;
        const int32_t d2 = DiatonicIndex(clef, q2);
        if (Pitch(clef, d2) == g) return {q2, 0};
        const int32_t diff = g - PitchWithoutState(clef, d2);
        // The neighbour is turned down if it needs a double accidental, a sharp in a flat key or a
        // flat in a sharp key, unless the first spelling was awkward.
        const bool firstQualifies = diff == 1 ? targetKey < 0 : diff == -1 ? targetKey > 0 : true;
        if (std::abs(diff) <= 2 && !(diff != 0 && firstQualifies && !awkward)) {
            SetStateAt(d2, diff);
            return {q2, AccidentalCode(diff)};
        }
        // The first spelling stays: its own step carries the accidental for later notes.
    }
    SetStateAt(d, l);
    return {q, AccidentalCode(l)};
}

int32_t TPitchSpeller::AccidentalDelta(uint8_t code) {
    // Bit 4 is ignored, so 132 reads like 128; 8 and 0 both mean no alteration.
    switch (code & ~uint8_t(4)) {
        case 128: return 1;
        case 192: return 2;
        case 32: return -1;
        case 48: return -2;
        default: return 0;
    }
}

uint8_t TPitchSpeller::AccidentalCode(int32_t delta) {
    switch (delta) {
        case -2: return 48;
        case -1: return 32;
        case 1: return 128;
        case 2: return 192;
        // Zero yields a natural, not 0; Respell returns 0 itself where no accidental is needed.
        default: return 8;
    }
}

int32_t TPitchSpeller::WrapKey(int32_t fifths) {
    // Twelve fifths lead back to the same semitone: -8 becomes 4, and 8 becomes -4.
    if (fifths < -7) return 4 - Mod(-fifths - 8, 12);
    if (fifths > 7) return Mod(fifths - 8, 12) - 4;
    return fifths;
}

uint8_t TPitchSpeller::TransposeChordRoot(uint8_t code, int32_t shift, int32_t targetKey) {
    static constexpr std::array<uint8_t, 12> kSharpNames = {0x01, 0x41, 0x02, 0x42, 0x03, 0x04,
                                                            0x44, 0x05, 0x45, 0x06, 0x46, 0x07};
    static constexpr std::array<uint8_t, 12> kFlatNames = {0x01, 0x82, 0x02, 0x83, 0x03, 0x04,
                                                           0x85, 0x05, 0x86, 0x06, 0x87, 0x07};
    const int32_t letter = code & 0x3F;
    if (letter < 1 || letter > 7) return code;
    int32_t pitch = kScale0[size_t(letter - 1)] + shift;
    if ((code & 0x40) != 0) ++pitch;
    if ((code & 0x80) != 0) --pitch;
    const size_t pc = size_t(Mod(pitch, 12));
    // Code 0x01 moved by 1 becomes 0x41 for key 0 and 0x82 for key -1.
    return targetKey >= 0 ? kSharpNames[pc] : kFlatNames[pc];
}
