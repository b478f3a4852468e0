#pragma once

#include <array>
#include <cstdint>
#include <string>

// The 56-byte chord record of a guitar chord symbol, also the entry of the chord library: the name
// (root, bass, quality, extension, additions) and the fretboard (frame, base fret, one word per
// string).
struct CGuitarChunkData {
    // Root and bass bytes: bits 0-5 the letter index into " CDEFGAB" (0 and 8 on: no letter).
    static constexpr uint8_t kSharp = 0x40;
    static constexpr uint8_t kFlat = 0x80;
    static constexpr uint8_t kLetterMask = 0x3F;
    // String word: bits 0-3 the fret (0 none), the open and muted flags, the barre start, bits 8-11
    // the barre's fret and bits 12-15 the string where the barre ends (0 none yet).
    static constexpr uint16_t kFretMask = 0x0F;
    static constexpr uint16_t kOpen = 0x10;
    static constexpr uint16_t kMuted = 0x20;
    static constexpr uint16_t kBarreStart = 0x80;
    static constexpr int kQualitySize = 4;
    static constexpr int kExtensionSize = 6;
    static constexpr int kAdditionsSize = 10;
    static constexpr int kMaxStrings = 16;
    // Six strings, five frets shown.
    static constexpr uint8_t kDefaultFrame = 0x65;

    uint8_t root = 0;
    uint8_t bass = 0;
    char quality[kQualitySize] = {};
    char extension[kExtensionSize] = {};
    char additions[kAdditionsSize] = {};
    uint8_t frame = 0;
    uint8_t baseFret = 0;
    std::array<uint16_t, kMaxStrings> strings{};

    int32_t GetStringCount() const { return frame >> 4; }
    int32_t GetFretCount() const { return frame & 0x0F; }
    std::string GetQuality() const { return Text(quality, kQualitySize); }
    std::string GetExtension() const { return Text(extension, kExtensionSize); }
    std::string GetAdditions() const { return Text(additions, kAdditionsSize); }
    // Everything but the frame byte comes from the other record.
    void CopyAllButFrame(const CGuitarChunkData& other);
    // The name: root letter and its sharp or flat, the quality in the long or short form, the
    // extension, the additions and "/" with the bass note when there is one.
    std::string FormatName(bool longNames) const;
    // True when both fingerings, each shifted so that its lowest fretted string lies on fret 1, are
    // equal string by string and the other's position is not below this one's.
    bool SameFingering(const CGuitarChunkData& other) const;

    bool operator==(const CGuitarChunkData& other) const = default;

private:
    static std::string Text(const char* field, int size);
};

static_assert(sizeof(CGuitarChunkData) == 56, "the chord record is 56 bytes");
