/*
 * Checks the bookkeeping of a stem with its note heads: slot storage, reading order, counts per
 * side, rectangles, direction and stem ends. Most chords come from ChordWith, which fills slots
 * from a short plan and orders them; others are built through AddHead or by setting fields
 * directly. Tests then change the chord and compare counts, order and rectangles, since a removal
 * has to keep the three in step. Refusals are compared by exception text, which carries the
 * offending number or rectangle where there is one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/stems/LocStem.h"

namespace {

// An empty result means f ran through without throwing. Only CLocExc is caught, so an exception of
// an unrelated type still fails the test that raised it.
std::string ThrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const CLocExc& e) {
        return e.GetText();
    }
    return "";
}

struct THeadPlan {
    int32_t position;
    bool left;
    // Left out of most plans, so {131, true} is a filled head left of the stem.
    bool filled = true;
};

// A stem at x 100…102, y 40…160, with heads stored as the head search stores them: left heads
// first, each group from the highest position down; a head is 12 × 10 at its position.
CLocStem ChordWith(const std::vector<THeadPlan>& plans) {
    CLocStem chord;
    chord.stem = LocRect(100, 40, 102, 160);
    for (const THeadPlan& plan : plans) {
        // Taking slot headCount before it counts as used works because GetHead checks against the
        // number of slots, not against headCount.
        TNoteHead& head = chord.GetHead(chord.headCount++);
        // Position 132 is centred on row 100 and a step up is 5 rows: 133 gives y 95 and a head on
        // rows 90 to 100, 129 gives y 115 and rows 110 to 120.
        const int32_t y = 100 + (132 - plan.position) * 5;
        head.Init(plan.position, plan.left ? LocRect(88, y - 5, 100, y + 5) : LocRect(102, y - 5, 114, y + 5));
        head.left = plan.left ? 1 : 0;
        head.filled = plan.filled ? 1 : 0;
    }
    // Has to follow the filling of the slots: the loop sets only headCount and the heads, while
    // leftHeads, rightHeads and the order come from this call.
    chord.OrderHeads();
    return chord;
}

std::vector<int32_t> OrderedPositions(CLocStem& chord) {
    std::vector<int32_t> positions;
    // Relies on OrderedHead returning null past the last head, so a stale entry left in the order
    // after a removal would show up as an extra position.
    for (int k = 0; chord.OrderedHead(k) != nullptr; ++k) positions.push_back(chord.OrderedHead(k)->position);
    return positions;
}

TEST(LocStemTest, HeadsAreOrderedFromTheTopRightHeadsFirstOnATie) {
    struct TCase {
        std::vector<THeadPlan> heads;
        std::vector<int32_t> order;
        int32_t left, right;
    } cases[] = {
        {{{131, true}, {133, false}, {129, false}}, {133, 131, 129}, 1, 2},
        {{{131, true}, {131, false}}, {131, 131}, 1, 1},
        {{}, {}, 0, 0},
    };
    for (TCase& c : cases) {
        CLocStem chord = ChordWith(c.heads);
        EXPECT_EQ(OrderedPositions(chord), c.order);
        EXPECT_EQ(chord.leftHeads, c.left);
        EXPECT_EQ(chord.rightHeads, c.right);
    }
    // Both heads have position 131, so the table above can't tell which came first. The left head
    // sits in slot 0, yet the right one must lead the order.
    CLocStem tie = ChordWith({{131, true}, {131, false}});
    EXPECT_EQ(tie.OrderedHead(0)->left, 0);
}

TEST(LocStemTest, HeadIndicesOutsideTheSlotsThrowTheirNumber) {
    CLocStem chord;
    // Slot 15 is reachable though the chord has no heads; the limit for GetHead is the 16 slots.
    EXPECT_EQ(ThrownText([&] { chord.GetHead(15); }), "");
    EXPECT_EQ(ThrownText([&] { chord.GetHead(16); }), "CLocExc_BadNumNote(16)");
    EXPECT_EQ(ThrownText([&] { chord.GetHead(-1); }), "CLocExc_BadNumNote(-1)");
    CLocStem three = ChordWith({{131, true}, {133, false}, {129, false}});
    // RemoveHead is bound by headCount instead: slot 3 exists but holds no head, and the refusal
    // must leave the count at 3.
    EXPECT_EQ(ThrownText([&] { three.RemoveHead(3); }), "CLocExc_BadNumNote(3)");
    EXPECT_EQ(three.headCount, 3);
    // A full chord takes no further head.
    CLocStem full;
    for (int i = 0; i < CLocStem::kHeads; ++i) full.AddHead(120 + i, LocRect(10, 10 * i, 20, 10 * i + 8));
    EXPECT_EQ(ThrownText([&] { full.AddHead(140, LocRect(10, 200, 20, 208)); }), "CLocExc_BadNumNote(16)");
}

TEST(LocStemTest, ResetLeavesAFilledChordWithoutHeads) {
    CLocStem chord = ChordWith({{131, true}, {133, false}});
    chord.GetHead(0).accidental = 32;
    // Slot 15 lies beyond the two heads in use, so a Reset that cleared only the first headCount
    // slots would be caught here.
    chord.GetHead(15).accidental = 128;
    chord.filled = 0;
    chord.marks = 0x400;
    chord.tracers[0].found = 1;
    chord.ends[1].leftCount = 2;
    chord.Reset();
    EXPECT_EQ(chord.headCount, 0);
    EXPECT_EQ(chord.filled, 1);
    EXPECT_EQ(chord.marks, 0u);
    EXPECT_EQ(chord.tracers[0].found, 0);
    EXPECT_EQ(chord.ends[1].leftCount, 0);
    EXPECT_EQ(chord.OrderedHead(0), nullptr);
    for (int i = 0; i < CLocStem::kHeads; ++i) {
        EXPECT_EQ(chord.GetHead(i).accidental, -1) << i;
        EXPECT_EQ(chord.GetHead(i).valid, 0) << i;
    }
}

TEST(LocStemTest, AddHeadMakesAStemlessValidChordOfTheHead) {
    CLocStem chord;
    const TRect head = LocRect(50, 60, 64, 71);
    chord.AddHead(130, head);
    EXPECT_EQ(chord.stem, head);
    EXPECT_EQ(chord.bounds, head);
    EXPECT_EQ(chord.headsRect, head);
    EXPECT_EQ(chord.stemless, 1);
    EXPECT_EQ(chord.valid, 1);
    EXPECT_EQ(chord.headCount, 1);
    EXPECT_EQ(chord.GetHead(0).valid, 1);
    EXPECT_EQ(chord.GetHead(0).position, 130);
    // A second head grows them.
    chord.AddHead(134, LocRect(50, 40, 64, 51));
    // The stem of a stemless chord is the union of its heads: rows 60 to 71 and 40 to 51 give 40
    // to 71. The order is updated by AddHead itself, without a call to OrderHeads.
    EXPECT_EQ(chord.stem, LocRect(50, 40, 64, 71));
    EXPECT_EQ(OrderedPositions(chord), (std::vector<int32_t>{134, 130}));
}

TEST(LocStemTest, AnEmptyStemIsRefusedWithItsRectangle) {
    CLocStem chord;
    // Left equals right, so the stem has height but no width, which already counts as empty.
    chord.stem = LocRect(10, 20, 10, 40);
    CStaveParams params;
    EXPECT_EQ(ThrownText([&] { chord.RecognizeHeads(params); }), "CLocExc_BadRect(10,20,10,40)");
}

TEST(LocStemTest, RemovingHeadsKeepsSlotsCountsAndOrderInStep) {
    // One head by index: the others move down and the order follows them.
    CLocStem chord = ChordWith({{131, true}, {133, false}, {129, false}});
    // Slot 1 holds the right head at 133. The head at 129 drops from slot 2 to slot 1, and the
    // vacated slot must lose its valid flag.
    chord.RemoveHead(1);
    EXPECT_EQ(chord.headCount, 2);
    EXPECT_EQ(chord.rightHeads, 1);
    EXPECT_EQ(chord.GetHead(1).position, 129);
    EXPECT_EQ(chord.GetHead(2).valid, 0);
    EXPECT_EQ(OrderedPositions(chord), (std::vector<int32_t>{131, 129}));

    // A whole side: the rest in slot order, the rectangles recomputed.
    CLocStem sides = ChordWith({{135, true}, {131, true}, {133, false}, {129, false}});
    // Side 0 is the left: 135 and 131 go, and 133 and 129 close up into slots 0 and 1.
    sides.RemoveHeadsOnSide(0);
    EXPECT_EQ(sides.headCount, 2);
    EXPECT_EQ(sides.leftHeads, 0);
    EXPECT_EQ(OrderedPositions(sides), (std::vector<int32_t>{133, 129}));
    EXPECT_EQ(sides.headsRect, UnionLocRects(sides.GetHead(0).rect, sides.GetHead(1).rect));
    EXPECT_EQ(sides.bounds, UnionLocRects(sides.stem, sides.headsRect));
    sides.RemoveHeadsOnSide(0);  // nothing left there
    EXPECT_EQ(sides.headCount, 2);

    // By kind: 1 removes the hollow heads, 0 the filled ones.
    struct TCase {
        int32_t hollow;
        std::vector<int32_t> kept;
    } kinds[] = {{1, {135, 129}}, {0, {133}}};
    for (const TCase& c : kinds) {
        CLocStem mixed = ChordWith({{135, true, true}, {133, false, false}, {129, false, true}});
        mixed.RemoveHeadsOfKind(c.hollow);
        EXPECT_EQ(OrderedPositions(mixed), c.kept) << c.hollow;
        EXPECT_EQ(mixed.headCount, int32_t(c.kept.size()));
    }
}

TEST(LocStemTest, BoundsCoverStemHeadsAccidentalsDotsAndTheFirstMark) {
    CLocStem chord = ChordWith({{131, false}});
    chord.GetHead(0).accidental = 32;
    chord.GetHead(0).accidentalRect = LocRect(70, 95, 80, 115);
    chord.GetHead(1).accidentalRect = LocRect(0, 0, 5, 5);  // an empty slot's: not counted
    chord.dotCount = 1;
    chord.dotsRight = 130;
    const int16_t mark[4] = {98, 20, 106, 28};
    chord.SetMarkRect(0, mark);
    const int16_t other[4] = {98, 200, 106, 208};
    chord.SetMarkRect(3, other);  // only mark rect 0 joins the bounds
    chord.UpdateBounds(1);
    EXPECT_EQ(chord.headsRect, LocRect(102, 100, 114, 110));
    EXPECT_EQ(chord.headsAndAccidentalsRect, LocRect(70, 95, 114, 115));
    // The edges come from different parts: left 70 from the accidental, top 20 from mark 0, right
    // 130 from dotsRight, bottom 160 from the stem. Mark 3 would have pushed the bottom to 208.
    EXPECT_EQ(chord.bounds, LocRect(70, 20, 130, 160));
    EXPECT_EQ(ThrownText([&] { chord.SetMarkRect(16, mark); }), "CLocExc_BadNum(16)");
    // The free-end region only with flags counted there.
    chord.freeEndRect = LocRect(100, 0, 120, 30);
    chord.UpdateBounds(0);
    EXPECT_EQ(chord.bounds.top, 20);
    chord.freeEndFlags = 1;
    chord.UpdateBounds(0);
    EXPECT_EQ(chord.bounds.top, 0);
}

TEST(LocStemTest, DirectionFollowsEndLinesThenHeadSides) {
    struct TCase {
        const char* name;
        std::vector<THeadPlan> heads;
        int topLines, bottomLines;
        TRect stem;
        int32_t direction;
    } cases[] = {
        {"lines at the top", {{129, false}}, 1, 1, LocRect(100, 40, 102, 160), 0},
        {"lines at the bottom", {{129, true}}, 0, 2, LocRect(100, 40, 102, 160), 1},
        {"no left heads", {{129, false}}, 0, 0, LocRect(100, 40, 102, 160), 1},
        {"two left heads", {{131, true}, {129, true}}, 0, 0, LocRect(100, 40, 102, 160), 0},
        // heads at y 100…120: free stem 40 above and 40 below, 20 and 60, 80 and 10
        {"both sides, even", {{131, true}, {129, false}}, 0, 0, LocRect(100, 60, 102, 160), 1},
        {"both sides, more below", {{131, true}, {129, false}}, 0, 0, LocRect(100, 80, 102, 180), 1},
        {"both sides, more above", {{131, true}, {129, false}}, 0, 0, LocRect(100, 20, 102, 130), 0},
    };
    for (const TCase& c : cases) {
        CLocStem chord = ChordWith(c.heads);
        chord.stem = c.stem;
        chord.ends[0].rightCount = c.topLines;
        chord.ends[1].leftCount = c.bottomLines;
        chord.UpdateBounds(1);
        // Neither valid result, so a direction left unset can't pass for a computed one. With
        // heads on both sides, 0 needs strictly more free stem above than below; the even 40 and
        // 40 gives 1.
        chord.direction = -1;
        chord.UpdateDirection();
        EXPECT_EQ(chord.direction, c.direction) << c.name;
    }
}

TEST(LocStemTest, EndBandsAndTracers) {
    CLocStem chord = ChordWith({});
    EXPECT_EQ(ThrownText([&] { chord.GetEndTracer(0); }), "CLocExc_NotRecognizedBeam");
    chord.tracers[1].found = 1;
    // Compares addresses: the caller gets the chord's own tracer, not a copy.
    EXPECT_EQ(&chord.GetEndTracer(1), &chord.tracers[1]);
    // A side without lines leaves the outputs alone.
    int32_t x = -5, top = -5, bottom = -5;
    EXPECT_EQ(chord.GetEndBand(1, 0, x, top, bottom), 0);
    EXPECT_EQ(x, -5);
    chord.ends[1] = TStemEnd{1, 0, 160, 150, 0, -6, 0.0};
    EXPECT_EQ(chord.GetEndBand(1, 0, x, top, bottom), 1);
    // For side 0 the band starts at the stem's left edge, x 100, and spans rows 150 to 160 from
    // the end record.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(top, 150);
    EXPECT_EQ(bottom, 160);
    // Drops the line count but keeps the measured edge, so edgeY remains 160.
    chord.ClearEndCounts(1);
    EXPECT_EQ(chord.ends[1].leftCount, 0);
    EXPECT_EQ(chord.ends[1].edgeY, 160);
}

}  // namespace
