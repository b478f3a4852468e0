/*
 * Checks a rest on its own, without a score or measure around it. The parameterized part builds a
 * rest from a code and compares its vertical extents, width and palette tool with a table row. The
 * other tests change a rest in steps and read it back after each change, so their expectations
 * depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include "edit/UndoTransaction.h"
#include "score/containers/HitArea.h"
#include "score/containers/LayoutRecord.h"
#include "score/symbols/notes/RestChunk.h"

namespace {

struct TRestCase {
    int32_t code;
    int32_t top;     // staff steps above the position
    int32_t bottom;  // staff steps below it (negative)
    int32_t width;   // quarters of a notehead width
    int32_t tool;    // checked palette tool
};

class RestByCode : public ::testing::TestWithParam<TRestCase> {};

// Extents are staff steps from the rest's pitch word, scaled by 256. Code 4 has top 3, so its top
// is (0x88004 + 3) * 256, which is 0x88007 * 256.
TEST_P(RestByCode, ExtentsAndTool) {
    const TRestCase& c = GetParam();
    CRestChunk rest(1, c.code);
    EXPECT_EQ(rest.GetBasePitch(), 0x88004);
    EXPECT_EQ(rest.GetTopY(false), (0x88004 + c.top) * 256);
    EXPECT_EQ(rest.GetBottomY(false), (0x88004 + c.bottom) * 256);
    EXPECT_EQ(rest.GetRestWidth(), c.width);
    EXPECT_EQ(rest.GetCheckedTool(), c.tool);
}

INSTANTIATE_TEST_SUITE_P(Codes, RestByCode,
                         ::testing::Values(TRestCase{1, 2, -2, 6, 16422}, TRestCase{2, 2, 0, 8, 16423},
                                           TRestCase{3, 2, 0, 8, 16424}, TRestCase{4, 3, -2, 4, 16425},
                                           TRestCase{5, 2, -2, 4, 16426}, TRestCase{6, 2, -3, 4, 16427},
                                           TRestCase{7, 4, -3, 6, 16428}, TRestCase{8, 4, -3, 6, 16429},
                                           TRestCase{9, 4, -5, 6, 16430},
                                           // A code outside 1..9 is brought to the nearest.
                                           TRestCase{0, 2, -2, 6, 16422}, TRestCase{12, 4, -5, 6, 16430}));

TEST(RestChunk, PlacementAndStaffSelectors) {
    CRestChunk rest(1, 4);
    EXPECT_TRUE(rest.IsOnOwnStaff());
    EXPECT_FALSE(rest.IsSounding());
    EXPECT_EQ(rest.GetTopLine(), 0x88004);
    // The bits above the low sixteen select the staff: 0x20 is the staff above, 0x8 the rest's own
    // and 0x1 the staff below. The low half, 0x8004, is the same line in all three.
    rest.SetPosition(0x208004);
    EXPECT_TRUE(rest.IsOnStaffAbove());
    rest.SetPosition(0x18004);
    EXPECT_TRUE(rest.IsOnStaffBelow());
    // The staff argument of a shift is not used: only the steps move the rest.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    rest.ShiftVerticallyUndoable(&direct, 2, 1);
    EXPECT_EQ(rest.GetBasePitch(), 0x18006);
    // A vertical drag takes the handle's y in 1/256 steps.
    TLayoutRecord handle;
    handle.kind = 6;
    // The extra 100 is less than one step of 256 and is dropped. The whole pitch word is replaced,
    // so the rest also returns from the staff below to its own.
    rest.MoveBy(&handle, 0, 0x88001 * 256 + 100, &direct);
    EXPECT_EQ(rest.GetBasePitch(), 0x88001);
    EXPECT_EQ(rest.GetExtraWidth(), 4);
}

TEST(RestChunk, FermataAreasAndDots) {
    CRestChunk rest(1, 4);
    rest.SetFermata(-1);
    EXPECT_EQ(rest.GetCheckedToolForArea(HitArea::kMarksAbove), 16439);
    EXPECT_EQ(rest.GetCheckedToolForArea(HitArea::kMarksBelow), 0);
    EXPECT_EQ(rest.GetCheckedDotTool(), 0);
    rest.SetDots(2);
    EXPECT_EQ(rest.GetCheckedDotTool(), 16433);
    rest.SetDots(1);
    EXPECT_EQ(rest.GetCheckedDotTool(), 16432);
    // Deleting through the fermata's area removes only the fermata.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    // The sign of the fermata gives its side, negative above and positive below, and the area
    // passed to Delete must match it. The dot set earlier has to survive.
    EXPECT_TRUE(rest.Delete(&direct, HitArea::kMarksAbove));
    EXPECT_EQ(rest.GetFermata(), 0);
    EXPECT_EQ(rest.GetDots(), 1);
    rest.SetFermata(1);
    EXPECT_TRUE(rest.Delete(nullptr, HitArea::kMarksBelow));
    EXPECT_EQ(rest.GetFermata(), 0);
}

TEST(RestChunk, ToolsThatApply) {
    CRestChunk rest(1, 4);
    EXPECT_TRUE(rest.IsToolEnabled(0, 0, 1));
    EXPECT_TRUE(rest.IsToolEnabled(0x10, 16422, 0));
    EXPECT_FALSE(rest.IsToolEnabled(0x10, 16425, 0));  // already a quarter rest
    EXPECT_TRUE(rest.IsToolEnabled(0x10, 16432, 0));
    // Under 0x10 the quarter rest's own tool is refused because it would change nothing, while
    // under 0x40 the same tool answers true.
    EXPECT_TRUE(rest.IsToolEnabled(0x40, 16425, 0));
    EXPECT_FALSE(rest.IsToolEnabled(0x40, 16439, 0));
    EXPECT_TRUE(rest.IsToolEnabled(0x100, 16500, 0));
    EXPECT_FALSE(rest.IsToolEnabled(0, 16500, 0));
}

}  // namespace
