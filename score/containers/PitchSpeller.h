#pragma once
// Respelling of notes for a transposition: the accidentals a target key and the measure's
// earlier accidentals call for.
#include <array>
#include <cstdint>

// A note's place as a position byte (staff position - 0x7F80, the bottom line is 128) and its
// accidental code (0 none, 8 natural, 128 sharp, 192 double sharp, 32 flat, 48 double flat).
struct TSpelledNote {
    int32_t position = 0;
    uint8_t accidental = 0;
};

// One side of a transposition: its clef and keys, the shift (on the target side) and the
// alterations in force on each diatonic step of ten octaves.
class TPitchSpeller {
public:
    static constexpr int32_t kSteps = 70;
    enum EMode : int32_t { kModeClef = 0, kModeKey = 1, kModePitch = 2 };
    enum EDirection : int32_t { kStay = 0, kUp = 1, kDown = -1, kClosest = 2 };
    enum EStrategy : int32_t { kKeepLineSpace = 0, kLinkToKey = 1 };

    int32_t clef = 1;
    int32_t semitoneShift = 0;
    int32_t stepShift = 0;
    int32_t sourceKey = 0;  // fifths, flats negative
    int32_t targetKey = 0;
    int32_t mode = kModeKey;

    // The alterations of the key signature on every octave; the source side takes its source key,
    // the target side its target key.
    void ResetState(bool target);
    // The semitone of diatonic index d under clef c with (or without) the alterations in force.
    int32_t Pitch(int32_t clefType, int32_t d) const;
    int32_t PitchWithoutState(int32_t clefType, int32_t d) const;
    int32_t DiatonicIndex(int32_t clefType, int32_t position) const;
    int32_t StateAt(int32_t d) const;
    void SetStateAt(int32_t d, int32_t delta);

    // The semitone and step shift of this (target) side; p1 is the half steps in pitch mode,
    // the octaves in clef mode (with the target clef in `clef`).
    void ComputeShift(TPitchSpeller& source, int32_t direction, int32_t p1);
    // The note at position byte `position` with `accidental` on the source side, respelled on this
    // side. Position only: the place alone, no alteration recorded on either side.
    TSpelledNote Respell(TPitchSpeller& source, int32_t position, uint8_t accidental, int32_t strategy,
                         bool positionOnly = false);

    static int32_t AccidentalDelta(uint8_t code);
    static uint8_t AccidentalCode(int32_t delta);
    // A key beyond seven sharps or flats, wrapped by twelve fifths into -7 ... 7.
    static int32_t WrapKey(int32_t fifths);
    // A chord symbol's root or bass code (letter 1 C ... 7 B, 0x40 sharp, 0x80 flat) moved by the
    // half steps, spelled with sharps in sharp keys and flats in flat keys.
    static uint8_t TransposeChordRoot(uint8_t code, int32_t shift, int32_t targetKey);

private:
    std::array<int8_t, kSteps> m_state{};
};
