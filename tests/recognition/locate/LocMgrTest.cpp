/*
 * Checks the managers that collect located symbols per stave: what they accept, how they order it,
 * and what they emit or paint. Most tests add items through a manager's own add method and then
 * compare the strings that a recording emitter took down, so one list shows order, staves and
 * values together. The remaining tests read items back by index, call the fermata helper directly,
 * or look at the pixels a clef paints through the symbol mask.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recognition/locate/LocExc.h"
#include "recognition/locate/LocMgr.h"
#include "recognition/locate/SymbolMask.h"
#include "tests/recognition/locate/LocTestSupport.h"

namespace {

using qvtest::TRecordingEmitter;
using TCalls = std::vector<std::string>;

// Rectangles are left, top, right, bottom throughout, so rect[0] is the left edge that the emitted
// strings show.
void FillRect(int32_t r[4], int left, int top, int right, int bottom) {
    r[0] = left, r[1] = top, r[2] = right, r[3] = bottom;
}

TCalls Emitted(CLocMgr& manager) {
    TRecordingEmitter emitter;
    manager.EmitAll(emitter, 0);
    return emitter.calls;
}

TEST(LocMgrTest, ItemsEmitByStaveThenRightToLeft) {
    CLocMgrClef clefs;
    int32_t r[4];
    FillRect(r, 10, 0, 20, 40);
    clefs.AddItem(0, r, 1);
    FillRect(r, 30, 0, 40, 40);
    clefs.AddItem(1, r, 2);
    FillRect(r, 50, 0, 60, 40);
    // The value 0x81 is emitted in decimal, as 129.
    clefs.AddItem(0, r, 0x81);
    EXPECT_EQ(Emitted(clefs), (TCalls{"stave 0", "clef 50 129", "clef 10 1", "stave 1", "clef 30 2"}));
    // Emitting keeps the items; out-of-range access throws the index.
    EXPECT_EQ(clefs.GetCount(), 3);
    try {
        clefs.GetItem(3);
        // Reached only if GetItem(3) returned: three items have the indexes 0 to 2.
        ADD_FAILURE();
    } catch (const CLocExc_BadNum& e) {
        EXPECT_EQ(e.GetText(), "CLocExc_BadNum(3)");
    }
    EXPECT_THROW(clefs.RemoveItem(-1), CLocExc_BadNum);
    // Index 0 is the clef at 50, though it was added last, because the items of a stave are kept
    // from right to left. The removed item can still be read after it has left the list.
    const auto removed = clefs.RemoveItem(0);
    EXPECT_EQ(removed->stave, 0);
    EXPECT_EQ(removed->rect[0], 50);
    EXPECT_EQ(clefs.GetCount(), 2);
}

TEST(LocMgrTest, AddOperationsDropDuplicatesAndCutLongInputs) {
    struct TCase {
        const char* name;
        std::function<TCalls()> run;
        TCalls emitted;
    };
    int32_t a[4], b[4];
    FillRect(a, 100, 10, 120, 30);
    FillRect(b, 110, 20, 130, 40);  // overlaps a
    // Tells touching from overlapping: the grace notes keep this rectangle beside a, while b,
    // which starts at 110 inside a, is dropped. It overlaps b too, but b is not in the list by
    // then.
    int32_t touching[4];
    FillRect(touching, 120, 10, 140, 30);  // shares a's right edge
    const TCase cases[] = {
        {"rests of one kind overlapping",
         [&] {
             // The second rest of kind 3 overlaps the first and is dropped; kind 4 on the same
             // rectangle stays, since only rests of one kind exclude each other.
             CLocMgrRest rests(nullptr);
             rests.AddRest(0, a, 3);
             rests.AddRest(0, b, 3);
             rests.AddRest(0, b, 4);
             return Emitted(rests);
         },
         {"stave 0", "rest 110 4 0 0", "rest 100 3 0 0"}},
        {"grace notes",
         [&] {
             CLocMgrGraceNotes grace;
             grace.AddItemUnlessOverlapping(0, a, 1);
             grace.AddItemUnlessOverlapping(0, b, 2);
             grace.AddItemUnlessOverlapping(0, touching, 3);
             return Emitted(grace);
         },
         {"stave 0", "grace 120 3", "grace 100 1"}},
        {"jumps",
         [&] {
             // 'S' comes out as 6 and 'C' as 8, while the unknown letter 'X' adds no item.
             CLocMgrJumps jumps;
             jumps.AddItem(0, a, 'S');
             jumps.AddItem(0, b, 'C');
             jumps.AddItem(0, touching, 'X');
             return Emitted(jumps);
         },
         {"stave 0", "jump 110 8", "jump 100 6"}},
        {"keys: 32 for flats, 128 for sharps",
         [&] {
             CLocMgrKeySign keys;
             const int16_t two[2][4] = {{10, 0, 20, 30}, {22, 5, 30, 35}};
             // The code 0x200 comes out as 32 and 0 as 128. The second call passes a count of 1,
             // so it uses just the first of the two rectangles.
             keys.AddKeySignature(0, 0x200, 2, two);
             keys.AddKeySignature(1, 0, 1, two);
             return Emitted(keys);
         },
         {"stave 0", "key 10 32 2", "stave 1", "key 10 128 1"}},
        {"time signatures: numbers, and symbol times as (0, c)",
         [&] {
             CLocMgrTimeSign times;
             // The second argument is the stave. In this case the calls whose first argument is 1
             // make items, and those with 0 make none.
             times.AddTimeSignature(1, 0, a, 3, 4);
             times.AddTimeSignature(0, 1, touching, 3, 4);  // joins the first stave's item
             times.AddTimeSignature(0, 2, b, 6, 8);         // other numbers: dropped
             times.AddTimeSignature(1, 3, b, 0, 2);
             return Emitted(times);
         },
         {"stave 0", "time 100 3 4", "stave 3", "time 110 0 2"}},
        {"multi-measure rests, repeats, pedals, chords",
         [&] {
             CLocMgrMultiMeasureRests multi;
             multi.AddItem(2, a, 12);
             CLocMgrMeasureRepeat repeats;
             repeats.AppendItem(2, b, 1);
             CLocMgrLongPedal pedals;
             pedals.AddLongPedal(2, a, {1, 2, 3});
             CLocMgrGuitarChord chords;
             chords.AddChord(2, b, {7, 7});
             TCalls all;
             // The list type is spelled out because the four pointers have different types, from
             // which no common element type could be deduced.
             for (CLocMgr* m : std::initializer_list<CLocMgr*>{&multi, &repeats, &pedals, &chords})
                 for (const std::string& call : Emitted(*m)) all.push_back(call);
             return all;
         },
         {"stave 2", "multirest 100 12", "stave 2", "repeat 110 1", "stave 2", "pedal 100 3", "stave 2",
          "chord 110 2"}},
        {"never emitted",
         [&] {
             // Both managers hold an item, yet only the stave line comes out for each.
             CLocMgrTrash trash;
             trash.AddRect(0, a);
             CLocMgrBarline bars;
             bars.AddBarline(0, a);
             TCalls all = Emitted(trash);
             for (const std::string& call : Emitted(bars)) all.push_back(call);
             return all;
         },
         {"stave 0", "stave 0"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.run(), c.emitted) << c.name;
}

TEST(LocMgrTest, KeySignatureKeepsEightRectanglesAndTheirUnion) {
    // Each rectangle reaches further up, right and down than the one before, so the union shows
    // how many were used. The first eight end at i = 7, giving top 50 - 7 = 43, right 108 + 70 =
    // 178 and bottom 80 + 7 = 87; all ten would give 41, 198 and 89.
    int16_t rects[10][4];
    for (int i = 0; i < 10; ++i) {
        rects[i][0] = int16_t(100 + 10 * i);
        rects[i][1] = int16_t(50 - i);
        rects[i][2] = int16_t(108 + 10 * i);
        rects[i][3] = int16_t(80 + i);
    }
    CLocMgrKeySign keys;
    keys.AddKeySignature(0, 0, 10, rects);
    const auto& item = static_cast<const TLocKeySignData&>(keys.GetItem(0));
    EXPECT_EQ(item.count, 8);
    EXPECT_EQ(item.rect[0], 100);
    EXPECT_EQ(item.rect[1], 43);
    EXPECT_EQ(item.rect[2], 178);
    EXPECT_EQ(item.rect[3], 87);
}

TEST(LocMgrTest, BarlinesStayOrderedAndNewOnesGoFirst) {
    CLocMgrBarline bars;
    int32_t r[4];
    // The bottom edge, 100 + k, marks the order of adding. The two barlines at stave 0, left 70
    // differ only in it, and the later one (104) must come before the earlier (101). Left edges
    // ascend here, unlike the right-to-left order of the clefs.
    const int adds[][2] = {{1, 50}, {0, 70}, {0, 20}, {1, 10}, {0, 70}};
    for (int k = 0; k < 5; ++k) {
        FillRect(r, adds[k][1], 0, adds[k][1] + 3, 100 + k);
        bars.AddBarline(adds[k][0], r);
    }
    const int order[][3] = {{0, 20, 102}, {0, 70, 104}, {0, 70, 101}, {1, 10, 103}, {1, 50, 100}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bars.GetItem(i).stave, order[i][0]);
        EXPECT_EQ(bars.GetItem(i).rect[0], order[i][1]);
        EXPECT_EQ(bars.GetItem(i).rect[3], order[i][2]);
    }
}

TEST(LocMgrTest, RestFermataFollowsTheFoundMarks) {
    const int32_t above[4] = {10, 0, 20, 8};
    const int32_t below[4] = {10, 50, 20, 58};
    // Code 4 alone gives -1 with the upper rectangle and code 8 alone gives 1 with the lower one.
    // With both set the value is 1 but the rectangle stays empty.
    struct TCase {
        int32_t code;
        int32_t value;
        int32_t left;  // of the item's fermata rectangle (0: empty)
    } cases[] = {{0, 0, 0}, {4, -1, 10}, {8, 1, 10}, {4 | 8, 1, 0}};
    for (const TCase& c : cases) {
        // Zeroed for each case, so that a rectangle left unwritten reads as 0.
        int32_t fermata[4] = {};
        EXPECT_EQ(ApplyFermataCode(c.code, above, below, fermata), c.value) << c.code;
        EXPECT_EQ(fermata[0], c.left) << c.code;
        // Both marks share the left edge 10, so the top edge, 0 or 50, tells which one was copied.
        EXPECT_EQ(fermata[1], c.code == 8 ? 50 : 0) << c.code;
    }
}

TEST(LocMgrTest, TrebleClefAtTheStartIsPaintedTaller) {
    // A 40 x 60 page of ink, so that every painted pixel shows.
    TPageGeometry geometry;
    geometry.width = 40;
    geometry.height = 60;
    // Eight bytes a row, though 40 pixels fill only five: row offsets must go by the stride, not
    // the width.
    geometry.stride = 8;
    std::vector<uint8_t> bits(8 * 60, 0x00);
    CSymbolMask mask;
    mask.Bind(bits.data(), &geometry, nullptr);
    // Rows are stored bottom up and the highest bit is the leftmost pixel; a set bit is paper. Row
    // 20, x 8 is byte (59 - 20) * 8 + 1 = 313, bit 0x80.
    const auto painted = [&](int row, int x) {
        return (bits[size_t(59 - row) * 8 + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
    };
    // A start-of-stave treble clef (low nibble 1, bit 0x80 clear) grows by 20 / 6 = 3 rows at both
    // ends; other clefs and inner clefs are painted as they are.
    struct TCase {
        int32_t value;
        bool grows;
    } cases[] = {{1, true}, {0x11, true}, {0x81, false}, {2, false}};
    for (const TCase& c : cases) {
        // Makes the page all ink again, or the paint of the case before would still show.
        std::fill(bits.begin(), bits.end(), uint8_t(0));
        CLocMgrClef clefs;
        const int32_t r[4] = {8, 20, 16, 40};
        clefs.AddItem(0, r, c.value);
        clefs.MarkInMask(mask);
        const int top = c.grows ? 17 : 20;
        const int bottom = c.grows ? 43 : 40;
        // The painted area takes in its left and top edges but not its right and bottom ones. For
        // a grown clef rows 17 to 42 are painted and rows 16 and 43 are not; columns run from 8 to
        // 15 in either case, as only the height grows.
        EXPECT_FALSE(painted(top - 1, 8)) << c.value;
        EXPECT_TRUE(painted(top, 8)) << c.value;
        EXPECT_TRUE(painted(bottom - 1, 15)) << c.value;
        EXPECT_FALSE(painted(bottom, 15)) << c.value;
        EXPECT_FALSE(painted(30, 16)) << c.value;
        EXPECT_FALSE(painted(30, 7)) << c.value;
    }
}

}  // namespace
