/*
 * Checks region algebra mostly by area, bounding box and point tests, which do not depend on how a
 * region is cut into rectangles. One test looks at the rectangles themselves to see that bands are
 * joined.
 */
#include <gtest/gtest.h>

#include "platform/gdi/Region.h"

namespace {

// The sum is the covered area only as long as the region's rectangles do not overlap.
int Area(const CRgn& r) {
    int a = 0;
    for (const TRect& rc : r.GetRects()) a += rc.Width() * rc.Height();
    return a;
}

TEST(RegionTest, CombinesByEveryOperation) {
    const CRgn a(TRect{0, 0, 10, 10});
    const CRgn b(TRect{5, 5, 15, 15});
    struct Case {
        CRgn::ECombine mode;
        int area;
        TRect box;
    };
    // The squares share 5 × 5 = 25, so Or gives 100 + 100 - 25 = 175 and Xor 150. Diff loses only
    // a corner, so its box stays that of a.
    const Case cases[] = {
        {CRgn::ECombine::And, 25, {5, 5, 10, 10}},
        {CRgn::ECombine::Or, 175, {0, 0, 15, 15}},
        {CRgn::ECombine::Xor, 150, {0, 0, 15, 15}},
        {CRgn::ECombine::Diff, 75, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        const CRgn r = CRgn::Combine(a, b, c.mode);
        EXPECT_EQ(Area(r), c.area);
        EXPECT_EQ(r.GetBox(), c.box);
    }
}

TEST(RegionTest, FrameIsRectangleMinusItsInside) {
    const CRgn frame = CRgn::Combine(CRgn(TRect{0, 0, 20, 10}), CRgn(TRect{2, 2, 18, 8}), CRgn::ECombine::Diff);
    EXPECT_EQ(Area(frame), 200 - 96);
    EXPECT_TRUE(frame.Contains({0, 0}));
    // Right and bottom edges are exclusive, which makes (19, 9) the last point inside.
    EXPECT_TRUE(frame.Contains({19, 9}));
    EXPECT_FALSE(frame.Contains({5, 5}));
    // Xor of a frame with itself is nothing.
    EXPECT_TRUE(CRgn::Combine(frame, frame, CRgn::ECombine::Xor).IsEmpty());
}

TEST(RegionTest, EqualBandsJoinIntoOneRectangle) {
    const CRgn r = CRgn::Combine(CRgn(TRect{0, 0, 4, 2}), CRgn(TRect{0, 2, 4, 6}), CRgn::ECombine::Or);
    ASSERT_EQ(r.GetRects().size(), 1u);
    EXPECT_EQ(r.GetRects()[0], (TRect{0, 0, 4, 6}));
}

TEST(RegionTest, EmptyRectangleGivesEmptyRegion) {
    EXPECT_TRUE(CRgn(TRect{3, 3, 3, 9}).IsEmpty());
    EXPECT_EQ(CRgn().GetBox(), TRect{});
}

}  // namespace
