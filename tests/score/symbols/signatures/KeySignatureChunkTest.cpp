/*
 * Checks key signatures: how much of the previous key they cancel, where their accidentals and
 * naturals sit under a clef, which steps they alter, and the stored record. Keys refer to their
 * neighbours by plain pointers, one call for each direction. Width and naturals both depend on the
 * previous key, so a key without one cancels nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kSharps = CKeySignatureChunk::kSharps;
constexpr uint8_t kFlats = CKeySignatureChunk::kFlats;

std::unique_ptr<CKeySignatureChunk> Key(uint8_t count, uint8_t kind) {
    auto key = std::make_unique<CKeySignatureChunk>(1);
    key->SetKey(count, kind, 0);
    return key;
}

TEST(KeySignatureChunk, NewKeyHasNoAccidentals) {
    CKeySignatureChunk key(9);
    EXPECT_EQ(key.GetTag(), enf::Tag("kysg"));
    EXPECT_EQ(key.GetKind(), 0);
    EXPECT_EQ(key.GetCount(), 0);
    EXPECT_EQ(key.GetFlag(), 0);
    EXPECT_EQ(key.GetPreviousKey(), nullptr);
    EXPECT_EQ(key.GetNextKey(), nullptr);
    EXPECT_EQ(key.GetCancelCount(), 0);
    EXPECT_EQ(key.GetCheckedTool(), 16482);
}

// Within one kind only the surplus of the previous key is cancelled: 4 sharps before 2 give 4 - 2
// = 2, and a smaller previous key gives 0. A change of kind cancels the whole previous key. D
// major after E major is thus 100 * (2 + 2) + 50 = 450 wide with naturals and 250 without. A
// repeated key has width 0 only when naturals are asked for.
TEST(KeySignatureChunk, CancelCountAndWidthAfterThePreviousKey) {
    struct Case {
        const char* name;
        uint8_t count, kind;
        bool hasPrevious;
        uint8_t previousCount, previousKind;
        int cancel;
        int32_t widthWithNaturals, widthWithout;
    };
    // Unit 100: width = unit * (naturals + count) + unit / 2, or 0 when the key repeats the previous.
    const Case cases[] = {
        {"D major after E major", 2, kSharps, true, 4, kSharps, 2, 450, 250},
        {"D major after B-flat major", 2, kSharps, true, 2, kFlats, 2, 450, 250},
        {"D major after C major", 2, kSharps, true, 0, 0, 0, 250, 250},
        {"E major after D major", 4, kSharps, true, 2, kSharps, 0, 450, 450},
        {"three flats repeated", 3, kFlats, true, 3, kFlats, 0, 0, 350},
        {"C major after A major", 0, 0, true, 3, kSharps, 3, 350, 50},
        {"no previous key", 5, kFlats, false, 0, 0, 0, 550, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = Key(c.count, c.kind);
        auto previous = Key(c.previousCount, c.previousKind);
        // Without the link the second key exists but has no effect, so its count does not matter.
        if (c.hasPrevious) {
            key->SetPreviousKey(previous.get());
            previous->SetNextKey(key.get());
        }
        EXPECT_EQ(key->GetCancelCount(), c.cancel);
        EXPECT_EQ(key->GetWidth(100, true), c.widthWithNaturals);
        EXPECT_EQ(key->GetWidth(100, false), c.widthWithout);
    }
}

TEST(KeySignatureChunk, DestroyingAKeyUnlinksItsNeighbours) {
    auto first = Key(1, kSharps);
    auto middle = Key(2, kSharps);
    auto last = Key(3, kSharps);
    first->SetNextKey(middle.get());
    middle->SetPreviousKey(first.get());
    middle->SetNextKey(last.get());
    last->SetPreviousKey(middle.get());
    // The destructor clears the pointers that both neighbours hold to the middle key. It does not
    // join the outer keys: first has no next key afterwards, rather than last.
    middle.reset();
    EXPECT_EQ(first->GetNextKey(), nullptr);
    EXPECT_EQ(last->GetPreviousKey(), nullptr);
}

// Steps follow the order in which accidentals are added: F C G D A E B for sharps, the reverse for
// flats. Bass lies 2 below treble throughout, but alto is no plain shift: its A sharp is at 9, not
// at 3 - 1 = 2. Steps can be negative: the last flat of kind 9 is at 0x7FFF.
TEST(KeySignatureChunk, AccidentalPositionsByClef) {
    struct Case {
        int32_t clefKind;
        uint8_t kind;
        std::array<int32_t, 7> steps;  // above the bottom line
    };
    const Case cases[] = {
        {1, kSharps, {8, 5, 9, 6, 3, 7, 4}}, {6, kFlats, {4, 7, 3, 6, 2, 5, 1}},
        {7, kSharps, {8, 5, 9, 6, 3, 7, 4}}, {2, kSharps, {6, 3, 7, 4, 1, 5, 2}},
        {9, kFlats, {2, 5, 1, 4, 0, 3, -1}}, {3, kSharps, {5, 2, 6, 3, 7, 4, 8}},
        {3, kFlats, {8, 4, 7, 3, 6, 2, 5}},  {4, kSharps, {7, 4, 8, 5, 9, 6, 3}},
        {4, kFlats, {3, 6, 2, 5, 1, 4, 0}},  {5, kSharps, {2, 6, 3, 7, 4, 8, 5}},
        {5, kFlats, {5, 8, 4, 7, 3, 6, 2}},  {0, kSharps, {8, 5, 9, 6, 3, 7, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clef " << c.clefKind << " kind " << int(c.kind));
        std::array<int32_t, 7> positions{};
        ASSERT_TRUE(CKeySignatureChunk::AccidentalPositions(c.clefKind, c.kind, positions));
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(positions[i], 0x8000 + c.steps[i]) << i;
    }
    std::array<int32_t, 7> positions{};
    EXPECT_FALSE(CKeySignatureChunk::AccidentalPositions(10, kSharps, positions));
    EXPECT_FALSE(CKeySignatureChunk::AccidentalPositions(11, kFlats, positions));
}

// Naturals stand where the cancelled accidentals stood. E major has sharps at 8, 5, 9 and 6; D
// major keeps the first two, so the naturals are at 0x8009 and 0x8006. A line start or clef kind
// 10 yields none, although the cancel count of these keys is 2.
TEST(KeySignatureChunk, NaturalsCancelThePreviousKey) {
    struct Case {
        const char* name;
        uint8_t count, kind, previousCount, previousKind;
        int32_t clefKind;
        bool lineStart;
        std::vector<int32_t> naturals;
    };
    const Case cases[] = {
        {"D major after E major, treble", 2, kSharps, 4, kSharps, 1, false, {0x8009, 0x8006}},
        {"D major after B-flat major, treble", 2, kSharps, 2, kFlats, 1, false, {0x8004, 0x8007}},
        {"C major after A major, bass", 0, 0, 3, kSharps, 2, false, {0x8006, 0x8003, 0x8007}},
        {"F major after C major", 1, kFlats, 0, 0, 1, false, {}},
        {"at the start of a line", 2, kSharps, 4, kSharps, 1, true, {}},
        {"percussion clef", 2, kSharps, 4, kSharps, 10, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = Key(c.count, c.kind);
        auto previous = Key(c.previousCount, c.previousKind);
        key->SetPreviousKey(previous.get());
        previous->SetNextKey(key.get());
        std::array<int32_t, 7> positions{};
        const int n = key->GetNaturalPositions(c.clefKind, c.lineStart, positions);
        EXPECT_EQ(std::vector<int32_t>(positions.begin(), positions.begin() + n), c.naturals);
    }
}

TEST(KeySignatureChunk, AccidentalTableMarksEveryOctave) {
    std::array<int32_t, CKeySignatureChunk::kAccidentalTableSize> table{};
    // The index is step + 7 * octave with C as step 0, so F is 3 in the lowest octave and 73 in
    // the top one. Unaltered entries are 0 here only because the table started cleared; the call
    // does not write them.
    Key(2, kSharps)->FillAccidentalTable(table.data());
    for (int octave = 0; octave < 11; ++octave) {
        for (int step = 0; step < 7; ++step) {
            const bool marked = step == 3 || step == 0;  // F and C
            EXPECT_EQ(table[step + 7 * octave], marked ? 1 : 0) << octave << " " << step;
        }
    }

    table.fill(5);  // other entries are left alone
    Key(1, kFlats)->FillAccidentalTable(table.data());
    // The one flat is B, step 6, so it recurs at 6 + 7 = 13 and at 6 + 70 = 76.
    EXPECT_EQ(table[6], -1);
    EXPECT_EQ(table[13], -1);
    EXPECT_EQ(table[76], -1);
    EXPECT_EQ(table[5], 5);

    table.fill(0);
    Key(7, 0)->FillAccidentalTable(table.data());  // a kind other than sharps counts as flats
    for (int32_t value : table) EXPECT_EQ(value, -1);
}

TEST(KeySignatureChunk, PaletteTools) {
    struct Case {
        uint8_t count, kind;
        int32_t tool;
    };
    // Sharps use 16482 + count and flats 16489 + count, so 7 sharps give 16489 and 1 flat 16490.
    // Count 8 falls back to 16482, and kind 0 is numbered like sharps.
    const Case cases[] = {
        {0, kSharps, 16482}, {1, kSharps, 16483}, {7, kSharps, 16489}, {1, kFlats, 16490},
        {2, kFlats, 16491},  {7, kFlats, 16496},  {3, 0, 16485},       {8, kSharps, 16482},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Key(c.count, c.kind)->GetCheckedTool(), c.tool) << int(c.count) << " " << int(c.kind);
    }
    auto key = Key(2, kSharps);
    // Force enables with no flag set. Under 0x10 tool 16496 is the last to pass. Flag 0x40 takes
    // tool 0 but refuses the clef tool 16447, which 0x100000 accepts.
    EXPECT_TRUE(key->IsToolEnabled(0, 16447, 1));
    EXPECT_TRUE(key->IsToolEnabled(0x10, 16496, 0));
    EXPECT_FALSE(key->IsToolEnabled(0x10, 16497, 0));
    EXPECT_TRUE(key->IsToolEnabled(0x40, 0, 0));
    EXPECT_TRUE(key->IsToolEnabled(0x100000, 16447, 0));
    EXPECT_TRUE(key->IsToolEnabled(0x10010, 0, 0));
    EXPECT_FALSE(key->IsToolEnabled(0x40, 16447, 0));
}

TEST(KeySignatureChunk, RecordReadAndWrittenBackByteIdentical) {
    // 'kysg', length 14, id 0x21: flats, count 3, flag 1, shown.
    const Bytes record = {0x6B, 0x79, 0x73, 0x67, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x21, 0x20, 0x03, 0x01, 0x00};
    CEnfReader reader;
    reader.InitFromBytes(record);
    TObjectList list;
    ASSERT_TRUE(ReadObjectStream(list, reader));
    ASSERT_EQ(list.GetCount(), 1u);
    std::unique_ptr<CScoreObject> owned = list[0]->ClaimOwnership();
    auto* key = dynamic_cast<CKeySignatureChunk*>(owned.get());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKind(), kFlats);
    EXPECT_EQ(key->GetCount(), 3);
    EXPECT_EQ(key->GetFlag(), 1);
    EXPECT_FALSE(key->IsHidden());

    CEnfWriter writer;
    key->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), record);
}

}  // namespace
