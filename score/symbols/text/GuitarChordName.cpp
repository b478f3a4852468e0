/*
 * Spells a chord record's name and compares two records by the shape of their fingering, which
 * lets CGuitarChordChunk name a chord from library entries whose frets are stored relative to
 * another position.
 */
#include "score/symbols/text/GuitarChordName.h"

#include <algorithm>
#include <array>

#include "score/symbols/text/GuitarChordChunk.h"

namespace {

// The letter and its sharp or flat of a root or bass byte.
std::string NoteName(uint8_t note) {
    static constexpr char kLetters[] = " CDEFGAB";
    std::string name;
    const int index = note & CGuitarChunkData::kLetterMask;
    // Index 0 or one above 7 gives no letter, though a sharp or flat is still added.
    if (index >= 1 && index < 8) name += kLetters[index];
    if ((note & CGuitarChunkData::kSharp) != 0) name += '#';
    if ((note & CGuitarChunkData::kFlat) != 0) name += 'b';
    return name;
}

// The frets of the strings shifted so that the lowest fretted string lies on fret 1, and the
// shift (smallest fret above 0, less 1).
int32_t ShiftedFrets(const CGuitarChunkData& chord, std::array<int32_t, CGuitarChunkData::kMaxStrings>& frets) {
    const int32_t count = std::min(chord.GetStringCount(), CGuitarChunkData::kMaxStrings);
    int32_t lowest = 0;
    for (int32_t i = 0; i < count; ++i) {
        frets[i] = chord.strings[i] & CGuitarChunkData::kRowMask;
        if (frets[i] > 0 && (lowest == 0 || frets[i] < lowest)) lowest = frets[i];
    }
    const int32_t shift = lowest > 0 ? lowest - 1 : 0;
    // Open strings are shifted too and go negative: 0 2 2 becomes -1 1 1, which differs from 0 1
    // 1, so a shape with open strings matches only at the same shift.
    for (int32_t i = 0; i < count; ++i) frets[i] -= shift;
    return shift;
}

}  // namespace

void CopyChordAllButFrame(CGuitarChunkData& chord, const CGuitarChunkData& other) {
    const uint8_t keep = chord.frame;
    chord = other;
    chord.frame = keep;
}

std::string FormatChordName(const CGuitarChunkData& chord, bool longNames) {
    std::string name = NoteName(chord.root);
    name += CGuitarChordChunk::NormalizeSuffix(chord.GetTonality(), longNames);
    name += chord.GetExtension();
    name += chord.GetAugmentation();
    if (chord.bass != 0) {
        name += '/';
        name += NoteName(chord.bass);
    }
    return name;
}

bool SameChordFingering(const CGuitarChunkData& chord, const CGuitarChunkData& other) {
    if (chord.GetStringCount() != other.GetStringCount()) return false;
    std::array<int32_t, CGuitarChunkData::kMaxStrings> mine{};
    std::array<int32_t, CGuitarChunkData::kMaxStrings> theirs{};
    const int32_t position = ShiftedFrets(chord, mine);
    // Only the other record's stored position counts. A chord with lowest fret 3 has position 2
    // here; an entry with lowest fret 1 can match at stored position 3 but not at 1.
    const int32_t otherPosition = other.GetPositionFret() + ShiftedFrets(other, theirs);
    return otherPosition >= position && mine == theirs;
}
