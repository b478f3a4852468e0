#include <gtest/gtest.h>

#include <iterator>

#include "recognition/stems/HeadShapes.h"
#include "tests/recognition/stems/HeadTestSupport.h"

namespace {

using qvtest::THeadPage;

THeadBox BoxOf(int left, int top, int right, int bottom, bool leftOfStem, int position) {
    THeadBox box;
    box.rect[0] = left;
    box.rect[1] = top;
    box.rect[2] = right;
    box.rect[3] = bottom;
    box.left = leftOfStem;
    box.position = position;
    return box;
}

struct TShapeResult {
    int hollow = 0, filled = 0;
    double hollowScore = -1, filledScore = -1;
};

TShapeResult TestBoth(THeadPage& p, const THeadBox& box) {
    const std::vector<int16_t> profile = p.ColumnProfile(box.rect);
    TShapeResult r;
    r.hollow = TestHollowHeadShape(*p.image, p.params, box, profile.data(), r.hollowScore);
    r.filled = TestFilledHeadShape(*p.image, p.params, box, profile.data(), r.filledScore);
    return r;
}

TEST(HeadShapesTest, ASolidBlockIsFilledAtOnce) {
    THeadPage p(200, 200);
    p.Box(50, 50, 60, 58).Build();
    const TShapeResult r = TestBoth(p, BoxOf(50, 50, 60, 58, false, 131));
    EXPECT_EQ(r.filled, 1);
    EXPECT_DOUBLE_EQ(r.filledScore, 1.0);
    EXPECT_EQ(r.hollow, 0);
}

// Boxes less than half black are no filled heads, whatever their shape.
TEST(HeadShapesTest, UnderHalfBlackIsNeverFilled) {
    struct TCase {
        const char* name;
        int left, top, right, bottom;  // the black part of the 24 x 18 box at (50, 50)
    } cases[] = {
        {"left third", 50, 50, 58, 68},
        {"top band", 50, 50, 74, 57},
        {"centre blob", 56, 54, 68, 64},
        {"nothing", 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        THeadPage p(200, 200);
        p.Box(c.left, c.top, c.right, c.bottom).Build();
        const TShapeResult r = TestBoth(p, BoxOf(50, 50, 74, 68, false, 131));
        EXPECT_EQ(r.filled, 0) << c.name;
        EXPECT_DOUBLE_EQ(r.filledScore, -1) << c.name << ": refused before its score";
    }
}

TEST(HeadShapesTest, AFilledBoxNarrowerThanThreeQuartersOfItsHeightIsRefusedUnscored) {
    THeadPage p(200, 200);
    // 12 wide, 18 high, mostly black but not solid: a notch in its corner.
    p.Box(50, 50, 62, 68).Clear(50, 50, 53, 53).Clear(59, 65, 62, 68).Build(12, 12);
    const TShapeResult r = TestBoth(p, BoxOf(50, 50, 62, 68, false, 131));
    EXPECT_EQ(r.filled, 0);
    EXPECT_DOUBLE_EQ(r.filledScore, -1);
    // The same shape 14 wide (3/4 of 18 is 13) gets its score.
    THeadPage q(200, 200);
    q.Box(50, 50, 64, 68).Clear(50, 50, 53, 53).Clear(61, 65, 64, 68).Build(14, 14);
    EXPECT_NE(TestBoth(q, BoxOf(50, 50, 64, 68, false, 131)).filledScore, -1);
}

// Drawn heads in a space and on a line, on both sides of the stem: filled ones pass the filled
// test only, hollow ones the hollow test only.
TEST(HeadShapesTest, DrawnHeadsPassTheirOwnTest) {
    struct TCase {
        const char* name;
        bool hollow;
        int position;  // 135: the space below the top line (row 70); 134: the second line (row 80)
        bool leftOfStem;
    } cases[] = {
        {"filled in a space, right", false, 135, false}, {"filled on a line, right", false, 134, false},
        {"filled in a space, left", false, 135, true},   {"filled on a line, left", false, 134, true},
        {"hollow in a space, right", true, 135, false},  {"hollow on a line, right", true, 134, false},
        {"hollow in a space, left", true, 135, true},    {"hollow on a line, left", true, 134, true},
    };
    for (const TCase& c : cases) {
        THeadPage p(240, 200);
        p.Lines();
        const int cy = 60 + (136 - c.position) * 10;
        const int stem = 120;
        const double cx = c.leftOfStem ? stem - 12.5 : stem + 2 + 12.5;
        if (c.hollow)
            p.Head(cx, cy, 13, 8.5, 20, 10, 4, 35);
        else
            p.Head(cx, cy, 13, 9, 15, 0, 0, 0, 2.6);
        p.Box(stem, 20, stem + 2, cy + 2);
        p.Build();
        const int left = c.leftOfStem ? stem - 25 : stem + 2;
        const THeadBox box = BoxOf(left, cy - 9, left + 25, cy + 9, c.leftOfStem, c.position);
        const TShapeResult r = TestBoth(p, box);
        EXPECT_EQ(r.hollow, c.hollow ? 1 : 0) << c.name << " hollow score " << r.hollowScore;
        EXPECT_EQ(r.filled, c.hollow ? 0 : 1) << c.name << " filled score " << r.filledScore;
    }
}

// A hollow box whose hole first opens in the right half of its width passes the first rules but
// is refused by the hole trace.
TEST(HeadShapesTest, AHoleOpeningInTheRightHalfIsNotHollow) {
    THeadPage p(200, 200);
    p.Box(50, 50, 74, 68).Clear(64, 55, 71, 63).Build();
    const TShapeResult r = TestBoth(p, BoxOf(50, 50, 74, 68, false, 131));
    EXPECT_EQ(r.hollow, 0);
    EXPECT_GE(r.hollowScore, 0.75) << "refused by the trace, not by the first rules";
}

// A half note on a ledger line, left of its stem, as the music font draws it at 300 dpi: the
// outline is thick where the hole's lower part begins, so the trace's first columns find ink at
// its start row and one above. The hole still opens a few columns on.
TEST(HeadShapesTest, AHollowHeadOnALedgerLineWithAThickOutlineIsHollow) {
    const char* picture[] = {
        "...................########..##..",  // row 46
        "...............################..",
        "............###################..",
        "..........############.....####..",
        "........############........###..",
        ".......###########..........###..",
        "......###########...........###..",
        ".....##########.............###..",
        ".....########..............####..",
        "#################################",  // the ledger line, rows 55 to 57
        "#################################",
        "#############################.###",
        "...#####..............#######....",
        "...####..............########....",
        "..####..............########.....",
        "..###.............##########.....",
        "..###...........###########......",
        "..###..........###########.......",
        "..###........############........",  // row 64, the box's bottom
        "..####.....############..........",
        "...##################............",
        "....###############..............",
        "......########...................",
    };
    THeadPage p(120, 100);
    for (int r = 0; r < int(std::size(picture)); ++r)
        for (int c = 0; picture[r][c] != 0; ++c)
            if (picture[r][c] == '#') p.Box(40 + c, 46 + r, 41 + c, 47 + r);
    p.Box(20, 55, 40, 58).Box(73, 55, 100, 58).Box(69, 20, 71, 46).Build();
    const TShapeResult r = TestBoth(p, BoxOf(42, 46, 69, 64, true, 122));
    EXPECT_EQ(r.hollow, 1) << "hollow score " << r.hollowScore;
    EXPECT_EQ(r.filled, 0) << "filled score " << r.filledScore;
}

// A hollow head whose lower outline is thick: its hole ends three rows above the trace's start row,
// and the start row climbs to it through the outline, a row per column.
TEST(HeadShapesTest, AHollowHeadWithAThickLowerOutlineIsHollow) {
    const char* picture[] = {
        ".......###############.......",  // row 46
        "....#############.....###....",
        "...###########.........###...",
        "..#########.............###..",
        ".#########..............####.",
        ".#######...............#####.",
        ".######................#####.",
        ".#####................######.",
        ".#####...............#######.",
        "#####..............##########",
        ".####.............##########.",
        ".#####.........#############.",
        ".######.....################.",  // row 58, the hole's lowest row
        ".###########################.",
        ".###########################.",
        "..#########################..",  // row 61, where the trace starts
        "...#######################...",
        "....#####################....",
        ".......###############.......",
    };
    THeadPage p(120, 100);
    for (int r = 0; r < int(std::size(picture)); ++r)
        for (int c = 0; picture[r][c] != 0; ++c)
            if (picture[r][c] == '#') p.Box(40 + c, 46 + r, 41 + c, 47 + r);
    p.Box(69, 20, 71, 50).Build();
    const TShapeResult r = TestBoth(p, BoxOf(40, 46, 69, 65, true, 131));
    EXPECT_EQ(r.hollow, 1) << "hollow score " << r.hollowScore;
    EXPECT_EQ(r.filled, 0) << "filled score " << r.filledScore;
}

}  // namespace
