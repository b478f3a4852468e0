/*
 * Checks the page geometry model: staves grouped into systems, looked up by their order on the
 * page or by a y coordinate. TwoSystems builds the layout the search and insertion tests share,
 * three staves in two systems, with rectangles in pixels and y growing downward. The remaining
 * tests put a single stave in a bare system to check how a pixel row becomes a vertical position.
 */
#include <gtest/gtest.h>

#include "recognition/builder/PageModel.h"

namespace {

// The braces refuse an implicit narrowing from int, hence the casts; coordinates must fit in 16
// bits.
TPageRect Rect(int left, int top, int right, int bottom) {
    return {int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
}

// Two systems: staves 0 (100..140) and 1 (200..240), then stave 2 (400..440).
CPageModel TwoSystems() {
    CPageModel model;
    CPageSystem* first = model.AddSystem();
    first->AddStave(Rect(50, 100, 900, 140), 0, 0, 5, 10);
    first->AddStave(Rect(40, 200, 910, 240), 1, 0, 5, 10);
    model.AddSystem()->AddStave(Rect(50, 400, 900, 440), 2, 0, 5, 10);
    return model;
}

TEST(PageModelTest, VerticalPositionOfAFiveLineStave) {
    CPageSystem system;
    system.AddStave(Rect(0, 100, 500, 140), 0, 0, 5, 10);
    const CPageStave& stave = *system.Stave(0);
    // The middle line is 0x800400 and a space is 512, growing upward: row 100 is two spaces of 10
    // above row 120, so 1024 (0x400) is added.
    EXPECT_EQ(stave.GetVerticalPosition(100), 0x800800);
    EXPECT_EQ(stave.GetVerticalPosition(120), 0x800400);
    EXPECT_EQ(stave.GetVerticalPosition(140), 0x800000);
    EXPECT_EQ(stave.GetVerticalPosition(125), 0x800400 - 5 * 512 / 10);
}

TEST(PageModelTest, OneLineStaveCountsByItsSpacing) {
    CPageSystem system;
    // The rectangle is already five lines high, so its middle is row 200; row 180 is one spacing
    // of 20 above it, which adds 512.
    system.AddStave(Rect(0, 160, 500, 240), 0, 0, 1, 20);
    EXPECT_EQ(system.Stave(0)->GetVerticalPosition(180), 0x800400 + 20 * 512 / 20);
}

TEST(PageModelTest, SystemRectangleIsTheUnionOfItsStaves) {
    const CPageModel model = TwoSystems();
    const TPageRect& rect = model.System(0)->Rect();
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.right, 910);
    EXPECT_EQ(rect.bottom, 240);
    EXPECT_EQ(model.GetStaveCount(), 3);
    EXPECT_EQ(model.GetStave(2)->Index(), 2);
    EXPECT_EQ(model.GetStave(3), nullptr);
    EXPECT_FALSE(model.GetStave(0)->IsLastInSystem());
    EXPECT_TRUE(model.GetStave(1)->IsLastInSystem());
}

TEST(PageModelTest, SearchesAboveBelowAndBetweenTheStaves) {
    // The two searches differ at the page's edges: below the last stave FindStaveUnder still
    // answers 2, while above the first FindStaveOver answers -1.
    const CPageModel model = TwoSystems();
    struct TCase {
        int y, under, over, systemTop;
    } cases[] = {
        {10, 0, -1, 0},    // above every stave
        {900, 2, 2, -1},   // below every stave
        {300, 2, 1, 2},    // between the systems, over the lower system's top stave
        {170, 1, 0, -1},   // inside a system, above its second stave
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(model.FindStaveUnder(c.y), c.under);
        EXPECT_EQ(model.FindStaveOver(c.y), c.over);
        EXPECT_EQ(model.FindSystemTopStaveUnder(c.y), c.systemTop);
    }
}

TEST(PageModelTest, EqualDistancePicksTheUpperStave) {
    const CPageModel model = TwoSystems();
    // Row 170 is 50 from both centres and the tie goes up; row 171 is 51 from one and 49 from the
    // other.
    EXPECT_EQ(model.FindNearestStave(170), 0);  // centres 120 and 220
    EXPECT_EQ(model.FindNearestStave(171), 1);
    EXPECT_EQ(model.FindNearestStave(320), 1);  // centres 220 and 420 across systems
}

TEST(PageModelTest, InsertedStaveTakesItsPlace) {
    CPageModel model = TwoSystems();
    // The first argument is the place within the system, 9 the stave's own index. The stave
    // formerly at place 1 moves to place 2 but keeps index 1.
    model.System(0)->InsertStave(1, Rect(60, 160, 300, 180), 9, 1, 5, 5);
    EXPECT_EQ(model.System(0)->Stave(1)->Index(), 9);
    EXPECT_EQ(model.System(0)->Stave(1)->Kind(), 1);
    EXPECT_EQ(model.System(0)->Stave(2)->Index(), 1);
    // An ossia never answers the searches for ordinary staves.
    EXPECT_EQ(model.FindStaveUnder(150), 1);
}

}  // namespace
