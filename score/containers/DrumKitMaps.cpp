/*
 * Fills, searches and edits five kits stored back to back in one byte array. Kit numbers are
 * wrapped into range on access, while positions and pitch words outside a kit are ignored or
 * answer 0. LayoutForKeys changes the kit it picks, using FindPosition and AssignKey, and returns
 * its number so the caller knows which kit to use.
 */
#include "score/containers/DrumKitMaps.h"

#include <algorithm>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

// Default kit 5 uses every position; kit k keeps the positions from kFirstUsed[k] to kLastUsed[k].
constexpr uint8_t kFullKit[TDrumKitMaps::kPositions] = {36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49,
                                                        51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81};
// Entry 0 is a filler, as kits count from 1. Each range is centred on position 12: kit 3 keeps 6
// to 18.
constexpr int kFirstUsed[6] = {0, 8, 6, 4, 2, 0};
constexpr int kLastUsed[6] = {0, 16, 18, 20, 22, 24};

constexpr int kMiddleLine = 12;

}  // namespace

void TDrumKitMaps::Init() {
    keys.fill(0);
    for (int kit = 1; kit <= kKitCount; ++kit) SetDefaultKit(kit, Kit(kit));
}

// The type is not wrapped here, unlike kit numbers elsewhere: type 6 leaves the kit empty.
void TDrumKitMaps::SetDefaultKit(int kitType, uint8_t* kitKeys) {
    std::fill(kitKeys, kitKeys + kPositions, uint8_t(0));
    if (kitType < 1 || kitType > kKitCount) return;
    for (int p = kFirstUsed[kitType]; p <= kLastUsed[kitType]; ++p) kitKeys[p] = kFullKit[p];
}

int TDrumKitMaps::NormalizeKit(int kit) {
    // The remainder of a negative number is negative in C++, hence the correction below: kit 0
    // gives -1, then 4, and so kit 5.
    const int zeroBased = (kit - 1) % kKitCount;
    return (zeroBased < 0 ? zeroBased + kKitCount : zeroBased) + 1;
}

int TDrumKitMaps::GetKeyAt(int kit, int position) const {
    if (position < 0 || position >= kPositions) return 0;
    return Kit(kit)[position];
}

int TDrumKitMaps::GetKey(int kit, int32_t pitchWord) const {
    if (pitchWord < kFirstPitch || pitchWord > kLastPitch) return 0;
    return Kit(kit)[pitchWord - kFirstPitch];
}

int32_t TDrumKitMaps::FindPosition(int kit, int key) const {
    const uint8_t* k = Kit(kit);
    for (int p = 0; p < kPositions; ++p) {
        // Returns a pitch word, not a position; callers subtract kFirstPitch to index the kit.
        if (k[p] == key) return kFirstPitch + p;
    }
    return -1;
}

void TDrumKitMaps::SetKey(int kit, int32_t pitchWord, int key) {
    if (pitchWord < kFirstPitch || pitchWord > kLastPitch) return;
    Kit(kit)[pitchWord - kFirstPitch] = static_cast<uint8_t>(key);
}

void TDrumKitMaps::AssignKey(int kit, int position, int key) {
    if (position < 0 || position >= kPositions) return;
    uint8_t* k = Kit(kit);
    const int32_t found = FindPosition(kit, key);
    // Must run before the position is overwritten. With 38 at position 6 and 42 at 7, assigning 42
    // to 6 moves 38 to 7.
    if (found >= 0) k[found - kFirstPitch] = k[position];
    k[position] = static_cast<uint8_t>(key);
}

int TDrumKitMaps::LayoutForKeys(const bool used[256]) {
    // Key 0 means "no instrument" and is never placed.
    std::vector<int> usedKeys;
    for (int key = 1; key < 256; ++key) {
        if (used[key]) usedKeys.push_back(key);
    }
    struct TPlacement {
        int kit;
        std::vector<int> positions;
    };
    static const TPlacement kSmallLayouts[] = {
        {1, {kMiddleLine}},        {2, {10, 14}},
        {3, {10, 12, 14}},         {3, {10, 11, 12, 14}},
        {3, {10, 11, 12, 13, 14}}, {2, {9, 10, 11, 13, 14, 15}},
    };
    const size_t n = usedKeys.size();
    if (n >= 1 && n <= 6) {
        // Keys go in ascending order: four keys take positions 10, 11, 12 and 14 of kit 3.
        const TPlacement& layout = kSmallLayouts[n - 1];
        for (size_t i = 0; i < n; ++i) AssignKey(layout.kit, layout.positions[i], usedKeys[i]);
        return layout.kit;
    }
    // Every other count goes onto kit 5, each missing key on the free position nearest the middle line.
    uint8_t* k = Kit(5);
    // A position counts as free when it is empty or holds a key the track does not use.
    const auto isUsed = [&](int key) { return key > 0 && used[key]; };
    for (int key : usedKeys) {
        // A key already on the kit keeps its place.
        if (FindPosition(5, key) >= 0) continue;
        // Tries 12, 13, 11, 14, 10 and so on, the higher position first at each distance.
        for (int step = 0; step <= 11; ++step) {
            const int above = kMiddleLine + step;
            const int below = kMiddleLine - step;
            if (!isUsed(k[above])) {
                k[above] = static_cast<uint8_t>(key);
                break;
            }
            if (!isUsed(k[below])) {
                k[below] = static_cast<uint8_t>(key);
                break;
            }
        }
    }
    return 5;
}

void TDrumKitMaps::Read(CEnfReader& reader) {
    if (reader.GetVersion() >= kVersionFiveKits) {
        reader.ReadRaw(keys.data(), kSize);
    } else {
        // Kits 1 to 4 keep what they held before the call.
        reader.ReadRaw(Kit(5), kPositions);
    }
}

void TDrumKitMaps::Write(CEnfWriter& writer) const {
    for (uint8_t key : keys) writer.WriteBigEndian(key, 1);
}
