/*
 * Turns the packed chord record into a readable name and compares two fingerings by shape. The
 * name is joined from root, quality, extension, additions and an optional bass. The comparison
 * shifts both string arrays down to their lowest fretted string and judges the positions on the
 * neck separately.
 */
#include "score/symbols/GuitarChunkData.h"

#include <cstring>

#include "score/symbols/GuitarChordChunk.h"

namespace {

// The letter and its sharp or flat of a root or bass byte.
std::string NoteName(uint8_t note) {
    static constexpr char kLetters[] = " CDEFGAB";
    std::string name;
    // The mask drops the sharp and flat bits: 0x44 gives index 4, the letter F, and its 0x40 bit
    // then adds '#'.
    const int index = note & CGuitarChunkData::kLetterMask;
    if (index >= 1 && index < 8) name += kLetters[index];
    if ((note & CGuitarChunkData::kSharp) != 0) name += '#';
    if ((note & CGuitarChunkData::kFlat) != 0) name += 'b';
    return name;
}

// The frets of the strings shifted so that the lowest fretted string lies on fret 1, and the
// shift (smallest fret above 0, less 1).
int32_t ShiftedFrets(const CGuitarChunkData& chord,
                     std::array<int32_t, CGuitarChunkData::kMaxStrings>& frets) {
    const int32_t count = chord.GetStringCount();
    int32_t lowest = 0;
    for (int32_t i = 0; i < count; ++i) {
        frets[i] = chord.strings[i] & CGuitarChunkData::kFretMask;
        if (frets[i] > 0 && (lowest == 0 || frets[i] < lowest)) lowest = frets[i];
    }
    // Frets 3, 5 and 5 have the lowest fret 3, so the shift is 2 and they become 1, 3 and 3.
    const int32_t shift = lowest > 0 ? lowest - 1 : 0;
    for (int32_t i = 0; i < count; ++i) frets[i] -= shift;
    return shift;
}

}  // namespace

std::string CGuitarChunkData::Text(const char* field, int size) {
    // A field filled to its last byte has no terminator, so the length is bounded by the field
    // size.
    return std::string(field, strnlen(field, size));
}

void CGuitarChunkData::CopyAllButFrame(const CGuitarChunkData& other) {
    const uint8_t keep = frame;
    *this = other;
    frame = keep;
}

std::string CGuitarChunkData::FormatName(bool longNames) const {
    std::string name = NoteName(root);
    name += CGuitarChordChunk::NormalizeSuffix(GetQuality(), longNames);
    name += GetExtension();
    name += GetAdditions();
    if (bass != 0) name += "/" + NoteName(bass);
    return name;
}

bool CGuitarChunkData::SameFingering(const CGuitarChunkData& other) const {
    if (GetStringCount() != other.GetStringCount()) return false;
    std::array<int32_t, kMaxStrings> mine{};
    std::array<int32_t, kMaxStrings> theirs{};
    const int32_t position = ShiftedFrets(*this, mine);
    // Only the other record's base fret is added, so swapping the two records can change the
    // answer.
    const int32_t otherPosition = (other.baseFret & 0x0F) + ShiftedFrets(other, theirs);
    return otherPosition >= position && mine == theirs;
}
