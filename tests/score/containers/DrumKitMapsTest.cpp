/*
 * Checks five drum kits of 25 positions, each holding a key or 0. Position p also goes by a pitch
 * word, kFirstPitch + p, and the tests move between the two forms. Starting from the defaults they
 * cover lookup, the swap on assignment, the layout for a set of used keys, and reading and
 * writing. The layout either rewrites a small kit around the middle position 12 or fills places in
 * kit 5, and returns the number of the kit it chose.
 */
#include "score/containers/DrumKitMaps.h"
#include "score/stream/LoadContext.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::ReaderOver;

// Pitch words step by one per position from 0x87FF8, so 0x88000 is position 8 and 0x88004 is
// position 12.
constexpr int32_t kBottomLine = 0x88000;
constexpr int32_t kDrumMiddleLine = 0x88004;

TEST(DrumKitMapsTest, DefaultKitsGrowOutwardFromTheStaff) {
    const TDrumKitMaps maps;
    // Kit 1 rows: positions 8..16 only.
    const std::vector<uint8_t> kit1 = {0,  0,  0,  0,  0, 0, 0, 0, 46, 44, 45, 69, 49,
                                       51, 53, 74, 54, 0, 0, 0, 0, 0,  0,  0,  0};
    const std::vector<uint8_t> kit5 = {36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49,
                                       51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81};
    for (int p = 0; p < TDrumKitMaps::kPositions; ++p) {
        EXPECT_EQ(maps.GetKeyAt(1, p), kit1[p]) << "kit 1 position " << p;
        EXPECT_EQ(maps.GetKeyAt(5, p), kit5[p]) << "kit 5 position " << p;
    }
    // Kits 2 to 4: the used range and the first position outside it on each side.
    struct TRange {
        int kit, first, last;
    };
    for (const TRange& r : {TRange{2, 6, 18}, TRange{3, 4, 20}, TRange{4, 2, 22}}) {
        EXPECT_EQ(maps.GetKeyAt(r.kit, r.first), kit5[r.first]) << "kit " << r.kit;
        EXPECT_EQ(maps.GetKeyAt(r.kit, r.last), kit5[r.last]) << "kit " << r.kit;
        EXPECT_EQ(maps.GetKeyAt(r.kit, r.first - 1), 0) << "kit " << r.kit;
        EXPECT_EQ(maps.GetKeyAt(r.kit, r.last + 1), 0) << "kit " << r.kit;
    }
    uint8_t kit[TDrumKitMaps::kPositions];
    // The buffer starts at 9 so that zeros can only come from SetDefaultKit. Number 6 gives an
    // empty kit here and does not wrap to kit 1 as it does in GetKey.
    std::fill(std::begin(kit), std::end(kit), uint8_t(9));
    TDrumKitMaps::SetDefaultKit(6, kit);
    for (uint8_t key : kit) EXPECT_EQ(key, 0);
}

TEST(DrumKitMapsTest, LookupsByPitchWordAndKey) {
    TDrumKitMaps maps;
    EXPECT_EQ(maps.GetKey(1, kDrumMiddleLine), 49);
    // 0x87FF0 lies eight below position 0 and 0x88011 would be position 25, one past the end; both
    // answer 0. 0x88010 is the last position, 24.
    EXPECT_EQ(maps.GetKey(1, 0x87FF0), 0);
    EXPECT_EQ(maps.GetKey(5, 0x88011), 0);
    EXPECT_EQ(maps.GetKey(5, 0x88010), 81);
    EXPECT_EQ(maps.FindPosition(3, 35), 0x87FFC);
    EXPECT_EQ(maps.FindPosition(1, 35), -1);
    // Kit numbers wrap: 6 is kit 1, 0 is kit 5, -4 is kit 1.
    EXPECT_EQ(maps.GetKey(6, kBottomLine), 46);
    EXPECT_EQ(maps.GetKey(0, 0x87FF8), 36);
    EXPECT_EQ(maps.GetKey(-4, 0x87FF8), 0);

    maps.SetKey(2, kDrumMiddleLine, 77);
    EXPECT_EQ(maps.GetKey(2, kDrumMiddleLine), 77);
    // A write outside the 25 positions must leave every kit alone, so whole objects are compared
    // and not one key.
    const TDrumKitMaps before = maps;
    maps.SetKey(2, 0x88011, 12);
    EXPECT_EQ(maps, before);
}

TEST(DrumKitMapsTest, AssignKeySwapsWithTheKeysFormerPosition) {
    TDrumKitMaps maps;
    // Kit 1 has 49 at position 12 and 46 at position 8. Assigning 46 to 12 sends the displaced 49
    // to 8, so neither key is lost or doubled.
    maps.AssignKey(1, 12, 46);
    EXPECT_EQ(maps.GetKey(1, kDrumMiddleLine), 46);
    EXPECT_EQ(maps.GetKey(1, kBottomLine), 49);
    // A key that is not in the kit just overwrites.
    maps.AssignKey(1, 0, 99);
    EXPECT_EQ(maps.GetKeyAt(1, 0), 99);
    EXPECT_EQ(maps.FindPosition(1, 99), 0x87FF8);
}

TEST(DrumKitMapsTest, LayoutForFewKeysUsesSmallKits) {
    struct TCase {
        std::vector<int> keys;
        int kit;
        std::vector<int> positions;
    };
    const TCase cases[] = {
        {{38}, 1, {12}},
        {{35, 42}, 2, {10, 14}},
        {{35, 38, 42}, 3, {10, 12, 14}},
        {{35, 38, 42, 49}, 3, {10, 11, 12, 14}},
        {{35, 38, 42, 49, 51}, 3, {10, 11, 12, 13, 14}},
        {{35, 38, 42, 49, 51, 57}, 2, {9, 10, 11, 13, 14, 15}},
    };
    for (const TCase& c : cases) {
        // The layout rewrites the kit it chooses, so each case needs a fresh map.
        TDrumKitMaps maps;
        bool used[256] = {};
        for (int key : c.keys) used[key] = true;
        EXPECT_EQ(maps.LayoutForKeys(used), c.kit) << c.keys.size() << " keys";
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(maps.GetKeyAt(c.kit, c.positions[i]), c.keys[i]) << c.keys.size() << " keys, key " << i;
            // Each key stands once in the kit.
            EXPECT_EQ(maps.FindPosition(c.kit, c.keys[i]), TDrumKitMaps::kFirstPitch + c.positions[i]);
        }
    }
}

TEST(DrumKitMapsTest, LayoutForManyKeysFillsFreePositionsAroundTheMiddleLine) {
    TDrumKitMaps maps;
    bool used[256] = {};
    // 49 (position 12) and 46 (position 8) are in kit 5 already; the others are not.
    for (int key : {46, 49, 27, 28, 29, 30, 31}) used[key] = true;
    // Seven keys are more than the small layouts above take, so kit 5 is used, and used keys
    // already in it stay where they are.
    EXPECT_EQ(maps.LayoutForKeys(used), 5);
    EXPECT_EQ(maps.GetKeyAt(5, 12), 49);
    EXPECT_EQ(maps.GetKeyAt(5, 8), 46);
    // Missing keys in ascending order go to 13, 11, 14, 10, 15.
    EXPECT_EQ(maps.GetKeyAt(5, 13), 27);
    EXPECT_EQ(maps.GetKeyAt(5, 11), 28);
    EXPECT_EQ(maps.GetKeyAt(5, 14), 29);
    EXPECT_EQ(maps.GetKeyAt(5, 10), 30);
    EXPECT_EQ(maps.GetKeyAt(5, 15), 31);
    EXPECT_EQ(maps.GetKeyAt(5, 16), 54);
}

TEST(DrumKitMapsTest, LayoutSkipsAKeyWhenEveryPositionHoldsAUsedKey) {
    TDrumKitMaps maps;
    bool used[256] = {};
    // Together with 100 this makes 24 used keys. Positions 0 and 24 still hold the unused keys 36
    // and 81, yet 100 is not placed there: the fill does not reach the two outermost positions.
    for (int p = 1; p <= 23; ++p) used[maps.GetKeyAt(5, p)] = true;
    used[100] = true;
    const TDrumKitMaps before = maps;
    EXPECT_EQ(maps.LayoutForKeys(used), 5);
    EXPECT_EQ(maps, before);
    EXPECT_EQ(maps.FindPosition(5, 100), -1);
}

TEST(DrumKitMapsTest, ReadsFiveKitsFromVersion576AndOneKitBefore) {
    std::vector<uint8_t> bytes(125);
    // The values 1 to 125 are distinct and nonzero, so a byte that lands in the wrong kit or
    // position shows up.
    for (int i = 0; i < 125; ++i) bytes[i] = uint8_t(i + 1);
    auto reader = ReaderOver(bytes, 576);
    TDrumKitMaps maps;
    maps.Read(*reader);
    EXPECT_EQ(reader->GetPosition(), 125);
    EXPECT_EQ(maps.GetKeyAt(1, 0), 1);
    EXPECT_EQ(maps.GetKeyAt(5, 24), 125);

    CEnfWriter writer;
    maps.Write(writer);
    EXPECT_EQ(writer.GetBuffer(), bytes);

    // Version 575: 25 bytes into kit 5, the other kits keep their defaults.
    std::vector<uint8_t> old(25, 0);
    old[12] = 0x31;
    old[0] = 0x7F;
    auto oldReader = ReaderOver(old, 575);
    TDrumKitMaps oldMaps;
    oldMaps.Read(*oldReader);
    EXPECT_EQ(oldReader->GetPosition(), 25);
    EXPECT_EQ(oldMaps.GetKeyAt(5, 0), 0x7F);
    EXPECT_EQ(oldMaps.GetKeyAt(5, 12), 0x31);
    // Position 8 holds 46 by default; the 0 in the data replaces it, so zeros are taken over like
    // any other key.
    EXPECT_EQ(oldMaps.GetKeyAt(5, 8), 0);
    for (int kit = 1; kit <= 4; ++kit) EXPECT_EQ(oldMaps.GetKeyAt(kit, 12), 49);
}

TEST(DrumKitMapsTest, TruncatedKitsReadAsZerosAndFailTheReader) {
    auto reader = ReaderOver({1, 2, 3}, 585);
    TDrumKitMaps maps;
    maps.Read(*reader);
    EXPECT_TRUE(reader->HasFailed());
    EXPECT_EQ(maps.GetKeyAt(1, 2), 3);
    EXPECT_EQ(maps.GetKeyAt(1, 3), 0);
    // Kit 5 has 81 here by default, so a 0 shows that missing bytes are stored as zeros and the
    // defaults do not survive a short read.
    EXPECT_EQ(maps.GetKeyAt(5, 24), 0);
}

}  // namespace

namespace {

TEST(DrumKitMapsLoad, ALoadContextStartsWithTheDefaultKits) {
    TScoreLoadContext context;
    EXPECT_EQ(context.drumKits, TDrumKitMaps());
}

}  // namespace
