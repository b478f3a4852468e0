/*
 * Turns a guitar chord between its struct form and the 56-byte record, and puts chords in order.
 * ToBytes and FromBytes share one set of offsets, so the two stay mirror images. The text setters
 * and getters go through two helpers that keep each field terminated and bounded.
 * CompareChordsForSort builds on the label and fingering comparisons, which can also be used
 * alone.
 */
#include "score/tables/GuitarChunkData.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The offsets add up from the field sizes: tonality at 2, extension at 6, augmentation at 12,
// frame at 22, strings at 24. Sixteen words of two bytes then end at 56, which the assertion below
// checks when a size changes.
constexpr size_t kTonalityOffset = 2;
constexpr size_t kExtensionOffset = kTonalityOffset + CGuitarChunkData::kTonalitySize;
constexpr size_t kAugmentationOffset = kExtensionOffset + CGuitarChunkData::kExtensionSize;
constexpr size_t kFrameOffset = kAugmentationOffset + CGuitarChunkData::kAugmentationSize;
constexpr size_t kStringsOffset = kFrameOffset + 2;
static_assert(kStringsOffset + 2 * CGuitarChunkData::kMaxStrings == CGuitarChunkData::kRecordSize);

// Clearing the whole field first matters because the struct's equality compares whole arrays, so
// leftovers behind the terminator would make equal texts differ. At most size - 1 characters are
// copied: "major7" in the six-byte extension becomes "major".
void CopyChordField(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

std::string ChordFieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

int Sign(int value) { return (value > 0) - (value < 0); }

// Collation of the running locale.
int Collate(const std::string& a, const std::string& b) { return Sign(std::strcoll(a.c_str(), b.c_str())); }

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a signed char above 127 would give.
std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string CGuitarChunkData::GetTonality() const { return ChordFieldText(tonality, kTonalitySize); }
std::string CGuitarChunkData::GetExtension() const { return ChordFieldText(extension, kExtensionSize); }
std::string CGuitarChunkData::GetAugmentation() const { return ChordFieldText(augmentation, kAugmentationSize); }
void CGuitarChunkData::SetTonality(const std::string& text) { CopyChordField(tonality, kTonalitySize, text); }
void CGuitarChunkData::SetExtension(const std::string& text) { CopyChordField(extension, kExtensionSize, text); }
void CGuitarChunkData::SetAugmentation(const std::string& text) {
    CopyChordField(augmentation, kAugmentationSize, text);
}

std::array<uint8_t, CGuitarChunkData::kRecordSize> CGuitarChunkData::ToBytes() const {
    std::array<uint8_t, kRecordSize> b{};
    b[0] = root;
    b[1] = bass;
    std::memcpy(&b[kTonalityOffset], tonality, kTonalitySize);
    std::memcpy(&b[kExtensionOffset], extension, kExtensionSize);
    std::memcpy(&b[kAugmentationOffset], augmentation, kAugmentationSize);
    b[kFrameOffset] = frame;
    b[kFrameOffset + 1] = position;
    for (int i = 0; i < kMaxStrings; ++i) {
        // The word is split by shifting, so the order is low byte first on any host: 0x1390 is
        // stored as 0x90, 0x13.
        b[kStringsOffset + 2 * i] = static_cast<uint8_t>(strings[i]);
        b[kStringsOffset + 2 * i + 1] = static_cast<uint8_t>(strings[i] >> 8);
    }
    return b;
}

// The caller must supply at least kRecordSize readable bytes; there is no length to check here.
CGuitarChunkData CGuitarChunkData::FromBytes(const uint8_t* bytes) {
    CGuitarChunkData c;
    c.root = bytes[0];
    c.bass = bytes[1];
    std::memcpy(c.tonality, bytes + kTonalityOffset, kTonalitySize);
    std::memcpy(c.extension, bytes + kExtensionOffset, kExtensionSize);
    std::memcpy(c.augmentation, bytes + kAugmentationOffset, kAugmentationSize);
    // A field filled to its last byte loses that character to the terminator, so writing such a
    // record back does not give the same bytes.
    c.tonality[kTonalitySize - 1] = 0;
    c.extension[kExtensionSize - 1] = 0;
    c.augmentation[kAugmentationSize - 1] = 0;
    c.frame = bytes[kFrameOffset];
    c.position = bytes[kFrameOffset + 1];
    for (int i = 0; i < kMaxStrings; ++i) {
        c.strings[i] =
            static_cast<uint16_t>(bytes[kStringsOffset + 2 * i] | (bytes[kStringsOffset + 2 * i + 1] << 8));
    }
    return c;
}

std::string NormalizeChordTonality(const std::string& tonality) {
    if (tonality == "maj" || tonality == "ma" || tonality == "M") return "maj";
    if (tonality == "min" || tonality == "mi" || tonality == "m") return "min";
    return tonality;
}

int CompareChordRoot(uint8_t a, uint8_t b) {
    constexpr uint8_t kAccidentals = CGuitarChunkData::kSharp | CGuitarChunkData::kFlat;
    if ((a & kAccidentals) == (b & kAccidentals)) return int(a) - int(b);
    // Any natural comes before any sharp, whatever the letter: C sharp (0x41) against D (0x02)
    // gives 64 - 0, so C sharp sorts after D.
    return int(a & kAccidentals) - int(b & kAccidentals);
}

int CompareChordLabel(const CGuitarChunkData& a, const CGuitarChunkData& b) {
    if (const int c = CompareChordRoot(a.root, b.root); c != 0) return Sign(c);
    const std::string ta = NormalizeChordTonality(a.GetTonality());
    const std::string tb = NormalizeChordTonality(b.GetTonality());
    const bool bare =
        a.extension[0] == 0 && a.augmentation[0] == 0 && b.extension[0] == 0 && b.augmentation[0] == 0;
    // Plain C with an empty tonality and plain C with "M" skip the tonality test and count as the
    // same label unless the bass differs. With an extension such as "7" on either side, the empty
    // tonality and "maj" stay different.
    const bool majorPair = (ta.empty() && tb == "maj") || (ta == "maj" && tb.empty());
    if (!(bare && majorPair)) {
        if (const int c = Collate(ta, tb); c != 0) return c;
    }
    if (const int c = Collate(a.GetExtension(), b.GetExtension()); c != 0) return c;
    if (const int c = Collate(LowerCase(a.GetAugmentation()), LowerCase(b.GetAugmentation())); c != 0) return c;
    return Sign(CompareChordRoot(a.bass, b.bass));
}

int CompareChordFingering(const CGuitarChunkData& a, const CGuitarChunkData& b) {
    if (const int c = a.GetPositionFret() - b.GetPositionFret(); c != 0) return Sign(c);
    if (const int c = a.GetStringCount() - b.GetStringCount(); c != 0) return Sign(c);
    if (const int c = a.GetRowCount() - b.GetRowCount(); c != 0) return Sign(c);
    // Both counts are equal by now and come from a nibble, so i stays below 16. Words past the
    // string count are not compared.
    for (int i = 0; i < a.GetStringCount(); ++i) {
        if (a.strings[i] != b.strings[i]) return a.strings[i] < b.strings[i] ? -1 : 1;
    }
    return 0;
}

int CompareChordsForSort(const CGuitarChunkData& a, const CGuitarChunkData& b) {
    if (const int c = CompareChordLabel(a, b); c != 0) return c;
    // The primary flag is tested here because the fingering comparison masks it out of the
    // position.
    if (a.IsPrimary() != b.IsPrimary()) return a.IsPrimary() ? -1 : 1;
    return CompareChordFingering(a, b);
}
