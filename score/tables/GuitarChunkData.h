#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// One guitar chord: its label (root, tonality, extension, augmentation, bass) and its fretboard
// fingering. The 56-byte record is the same in memory, in the chord library files and in every
// chord symbol; its integers are little-endian.
//
// Root and bass: bits 0-5 the letter (1 C, 2 D, 3 E, 4 F, 5 G, 6 A, 7 B, 0 none), bit 6 sharp,
// bit 7 flat. Frame: high nibble the strings, low nibble the rows (frets shown plus the row above
// the nut). Position: low nibble the fret at the top of the diagram (1 = open position), bit 7 the
// primary fingering of its label.
//
// String word: bits 0-3 the row of the marker, 0x10 a marker (an open circle on row 0), 0x20
// muted, 0x80 a barre starts here, bits 8-11 the barre's row, bits 12-15 the last string it covers.
struct CGuitarChunkData {
    static constexpr size_t kRecordSize = 56;
    static constexpr size_t kTonalitySize = 4;
    static constexpr size_t kExtensionSize = 6;
    static constexpr size_t kAugmentationSize = 10;
    static constexpr int kMaxStrings = 16;

    static constexpr uint8_t kLetterMask = 0x3F;
    static constexpr uint8_t kSharp = 0x40;
    static constexpr uint8_t kFlat = 0x80;
    static constexpr uint8_t kPrimary = 0x80;
    // Six strings, five frets shown.
    static constexpr uint8_t kDefaultFrame = 0x65;

    static constexpr uint16_t kRowMask = 0x000F;
    static constexpr uint16_t kMarker = 0x0010;
    static constexpr uint16_t kMuted = 0x0020;
    static constexpr uint16_t kBarre = 0x0080;
    static constexpr int kBarreRowShift = 8;
    static constexpr int kBarreEndShift = 12;

    uint8_t root = 0;
    uint8_t bass = 0;
    char tonality[kTonalitySize] = {};
    char extension[kExtensionSize] = {};
    char augmentation[kAugmentationSize] = {};
    uint8_t frame = 0;
    uint8_t position = 0;
    std::array<uint16_t, kMaxStrings> strings{};

    int GetStringCount() const { return frame >> 4; }
    int GetRowCount() const { return frame & 0x0F; }
    int GetPositionFret() const { return position & 0x0F; }
    bool IsPrimary() const { return (position & kPrimary) != 0; }
    void SetPrimary(bool primary) { position = primary ? (position | kPrimary) : (position & ~kPrimary); }

    std::string GetTonality() const;
    std::string GetExtension() const;
    std::string GetAugmentation() const;
    // Keep at most 3, 5 and 9 characters.
    void SetTonality(const std::string& text);
    void SetExtension(const std::string& text);
    void SetAugmentation(const std::string& text);

    std::array<uint8_t, kRecordSize> ToBytes() const;
    // Reads a whole record; the texts stay terminated.
    static CGuitarChunkData FromBytes(const uint8_t* bytes);

    bool operator==(const CGuitarChunkData& other) const = default;
};

// The long form of a tonality: "maj", "ma" and "M" give "maj", "min", "mi" and "m" give "min";
// anything else stays (exact, case-sensitive).
std::string NormalizeChordTonality(const std::string& tonality);

// Roots and bass notes: the difference of the bytes when both carry the same accidental bits,
// else of the accidental bits alone (naturals, then sharps, then flats).
int CompareChordRoot(uint8_t a, uint8_t b);
// Labels: root, tonality (long form; a bare major equals "maj" when neither has an extension or
// augmentation), extension, augmentation (without case), bass. -1, 0 or 1.
int CompareChordLabel(const CGuitarChunkData& a, const CGuitarChunkData& b);
// Fingerings: position fret, strings, rows, then the string words. -1, 0 or 1.
int CompareChordFingering(const CGuitarChunkData& a, const CGuitarChunkData& b);
// Library order: label, the primary fingering first, fingering.
int CompareChordsForSort(const CGuitarChunkData& a, const CGuitarChunkData& b);
