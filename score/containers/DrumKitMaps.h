#pragma once

#include <array>
#include <cstdint>

class CEnfReader;
class CEnfWriter;

// Five drum kits of a percussion staff: each kit maps the 25 staff positions around the staff to
// General MIDI percussion keys (0 = no instrument). Position p stands for the pitch word 0x87FF8 + p,
// so 8 is the bottom line and 16 the top line of a five-line staff. Kits are numbered 1 to 5; any
// other number k stands for kit ((k - 1) mod 5) + 1.
struct TDrumKitMaps {
    static constexpr int kKitCount = 5;
    static constexpr int kPositions = 25;
    static constexpr int kSize = kKitCount * kPositions;  // 125 bytes, kit 1 first
    static constexpr int32_t kFirstPitch = 0x87FF8;       // pitch word of position 0
    static constexpr int32_t kLastPitch = kFirstPitch + kPositions - 1;
    // Files before this version keep a single kit of 25 bytes (read into kit 5).
    static constexpr uint16_t kVersionFiveKits = 576;

    TDrumKitMaps() { Init(); }

    // Zeroes every byte and fills kits 1 to 5 with their defaults.
    void Init();
    // Writes default kit 1..5 into the 25 bytes (zeroed first); any other type leaves them zero.
    static void SetDefaultKit(int kitType, uint8_t* keys);

    // Kit number 1..5 that the given number stands for.
    static int NormalizeKit(int kit);

    // Key at the pitch word's position; 0 outside 0x87FF8..0x88010.
    int GetKey(int kit, int32_t pitchWord) const;
    // Lowest pitch word holding the key; -1 when none.
    int32_t FindPosition(int kit, int key) const;
    // Stores the key at the pitch word's position; a word outside the kit's range changes nothing.
    void SetKey(int kit, int32_t pitchWord, int key);
    // Puts the key at position p; a position that already held the key receives the key that was at p.
    void AssignKey(int kit, int position, int key);
    // Places the drum keys a track uses (256 flags, by key) onto a kit and answers that kit's number.
    int LayoutForKeys(const bool used[256]);

    // Key at position p (0..24) of a kit; 0 for a position outside the kit.
    int GetKeyAt(int kit, int position) const;

    // 125 bytes from version 576 on; before it 25 bytes into kit 5.
    void Read(CEnfReader& reader);
    void Write(CEnfWriter& writer) const;

    bool operator==(const TDrumKitMaps& other) const = default;

    std::array<uint8_t, kSize> keys{};

private:
    uint8_t* Kit(int kit) { return keys.data() + (NormalizeKit(kit) - 1) * kPositions; }
    const uint8_t* Kit(int kit) const { return keys.data() + (NormalizeKit(kit) - 1) * kPositions; }
};
