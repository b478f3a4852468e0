/*
 * Pins down how curved bands are rasterised: the rounding helper with its running error, and
 * DrawBezierArc, which returns its number of steps and leaves its strokes in a recording device
 * for the tests to inspect.
 */
#include <gtest/gtest.h>

#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"

namespace {

// The carry is added before rounding, and the new carry is the result minus the bare value: 2.4 +
// 0.2 rounds to 3 and leaves 3 - 2.4 = 0.6. Without a carry pointer the value is simply rounded,
// 2.5 going up to 3.
TEST(RoundWithCarryTest, RoundsWithThePreviousError) {
    struct Case {
        double value;
        bool withCarry;
        double carry;
        int result;
        double carryAfter;
    };
    const Case cases[] = {
        {2.5, false, 0, 3, 0},
        {2.4, true, 0.2, 3, 0.6},
        {2.4, true, 0.0, 2, -0.4},
        {7.0, true, 0.0, 7, 0.0},
    };
    for (const Case& c : cases) {
        double carry = c.carry;
        EXPECT_EQ(RoundWithCarry(c.value, c.withCarry ? &carry : nullptr), c.result) << c.value;
        if (c.withCarry) {
            EXPECT_NEAR(carry, c.carryAfter, 1e-9);
        }
    }
}

// Both cases return 0 steps: an arc whose ends coincide draws nothing, and one of thickness 1
// becomes a single PolyBezier. The shared device is still empty after the first, so the later
// count of 1 belongs to the second.
TEST(BezierArcTest, ClosedOrThinArcs) {
    CRecordingDC dc;
    const TPoint closed[4] = {{10, 10}, {20, 0}, {30, 0}, {10, 10}};
    EXPECT_EQ(CScorePainter::DrawBezierArc(&dc, closed, 5, true), 0);
    EXPECT_TRUE(dc.GetCalls().empty());
    const TPoint thin[4] = {{0, 50}, {30, 20}, {70, 20}, {100, 50}};
    EXPECT_EQ(CScorePainter::DrawBezierArc(&dc, thin, 1, false), 0);
    ASSERT_EQ(dc.GetCalls().size(), 1u);
    EXPECT_EQ(dc.GetCalls()[0].name, "PolyBezier");
}

TEST(BezierArcTest, StepsGrowWithThicknessAndTheArcEndsOnItsLastPoint) {
    const TPoint arc[4] = {{0, 100}, {60, 20}, {240, 20}, {300, 100}};
    for (auto [thickness, steps] : {std::pair{3, 100}, std::pair{6, 120}, std::pair{2, 100}}) {
        for (bool filled : {false, true}) {
            CRecordingDC dc;
            EXPECT_EQ(CScorePainter::DrawBezierArc(&dc, arc, thickness, filled), steps);
            const auto& calls = dc.GetCalls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front().name, "MoveTo");
            EXPECT_EQ(calls.front().args, (std::vector<int64_t>{0, 100}));
            const TDcCall& last = calls.back();
            if (filled) {
                ASSERT_EQ(last.name, "Polygon");
                // The first two arguments are skipped; the next four are two corners, and both sit
                // on the arc's end point, so the band closes there.
                EXPECT_EQ(std::vector<int64_t>(last.args.begin() + 2, last.args.begin() + 6),
                          (std::vector<int64_t>{300, 100, 300, 100}));
            } else {
                ASSERT_EQ(last.name, "LineTo");
                EXPECT_EQ(last.args, (std::vector<int64_t>{300, 100}));
            }
        }
    }
}

TEST(BezierArcTest, BandIsAsWideAsTheThicknessInTheMiddle) {
    // A straight horizontal arc: outer and inner edges lie w / 2 either side, rounded.
    const TPoint arc[4] = {{0, 100}, {100, 100}, {200, 100}, {300, 100}};
    CRecordingDC dc;
    CScorePainter::DrawBezierArc(&dc, arc, 8, false);
    int widest = 0;
    const auto moves = dc.CallsNamed("LineTo");
    // The LineTo calls are read in pairs, one end on each side of the band. With thickness 8
    // around y = 100 the ends lie near 96 and 104; rounding may cost 1.
    for (size_t i = 0; i + 1 < moves.size(); i += 2)
        widest = std::max<int>(widest, static_cast<int>(moves[i + 1].args[1] - moves[i].args[1]));
    EXPECT_NEAR(widest, 8, 1);
}

}  // namespace
