#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "recognition/stems/Flags.h"
#include "tests/recognition/stems/HeadTestSupport.h"

namespace {

// A hand-drawn page whose stave record holds, in its line-thickness word, the column-ink level of
// its lines together, as the barline stage leaves it for the stems.
struct TFlagPage : qvtest::THeadPage {
    TFlagPage(int width, int height, int staveTop = 60, int staffSpace = 20, int lineThickness = 2)
        : THeadPage(width, height, staveTop, staffSpace, lineThickness) {
        SetLineCount(5);
    }
    void SetLineCount(int lines) {
        for (TStaffLineSample& sample : stave.samples) sample.lineCount = lines;
        stave.lineThickness = lines * thickness;
    }
};


// An engraved flag leaving the stem's right edge at row `start`: thick at the stem, bending away
// from the tip over 2.2 spaces and thinning to 2 pixels.
void DrawFlag(TFlagPage& p, int stemRight, int start, bool up) {
    const double W = 0.9 * p.space, length = 2.2 * p.space, thick = 0.45 * p.space;
    for (int x = stemRight; x < stemRight + int(W); ++x) {
        const double u = (x - stemRight) / W;
        const double edge = length * std::pow(u, 1.6);
        const double th = thick * (1 - u) + 2;
        for (int d = 0; d < int(th); ++d) {
            const int y = up ? start + int(edge) + d : start - int(edge) - d;
            p.page.Set(x, y, true);
        }
    }
}

struct TStem {
    int32_t rect[4];
    bool up;
};

// A stem at x 100 … 102 from row `tip` (up) or down to it, its head end at row 150, with n flags
// 0.75 spaces apart from the tip.
TStem DrawStemWithFlags(TFlagPage& p, int n, bool up, int tip = 30) {
    const int head = up ? 150 : 30;
    const int top = up ? tip : head, bottom = up ? head : (tip == 30 ? 150 : tip);
    p.Box(100, top, 102, bottom);
    for (int k = 0; k < n; ++k) {
        const int step = k * (3 * p.space) / 4;
        DrawFlag(p, 102, up ? top + step : bottom - 1 - step, up);
    }
    return {{100, top, 102, bottom}, up};
}

TEST(FlagsTest, EachFlagOfAStemCountsAndTheRegionCoversThemAll) {
    for (bool up : {true, false})
        for (int n : {0, 1, 2, 3}) {
            TFlagPage p(300, 260, 60, 20);
            p.Lines(0, 90);
            const TStem stem = DrawStemWithFlags(p, n, up);
            p.Build();
            int32_t region[4] = {-1, -1, -1, -1};
            EXPECT_EQ(CountFreeEndFlags(*p.image, stem.rect, stem.up, region, p.params), n) << (up ? "up " : "down ") << n;
            if (n == 0) {
                EXPECT_EQ(region[0], -1) << "the region is written only for flags";
                continue;
            }
            // From the first flag's widest row near the tip past the last flag's start.
            const int last = (n - 1) * 15;
            EXPECT_EQ(region[0], 102);
            EXPECT_GE(region[2], 102 + 12);
            if (up) {
                EXPECT_LE(region[1], 30 + 10);
                EXPECT_GE(region[3], 30 + last + 20);
            } else {
                EXPECT_GE(region[3], 150 - 10);
                EXPECT_LE(region[1], 150 - last - 20);
            }
        }
}

// A flag as the program's painter draws it at 300 dpi, leaving the stem's right edge at row `start`:
// a wedge that widens by a pixel every row and a half over 0.6 space, then a stroke 0.3 space wide
// that parts from the stem and bends away from the tip, 2.4 spaces long in all.
void DrawPaintedFlag(TFlagPage& p, int stemRight, int start, bool up) {
    const double s = p.space;
    const int wedge = int(0.6 * s), length = int(2.4 * s);
    for (int r = 0; r < length; ++r) {
        int left = stemRight, right = stemRight + 1 + (2 * r) / 3;
        if (r >= wedge) {
            left = stemRight + 1 + std::min(int(0.7 * (r - wedge)), int(0.65 * s));
            right = left + int(0.3 * s);
        }
        const int y = up ? start + r : start - r;
        p.Box(left, y, right, y + 1);
    }
}

// Single notes of 8th to 64th as the painter draws them (flags 0.9 space apart, the first from
// a pixel below the tip; stems of 3.5 spaces, longer as the flags need) on a stave of 3-pixel
// lines (space 21) whose record holds the column-ink level: every flag counts, up and down.
TEST(FlagsTest, PaintedFlagsOfSingleNotesCount) {
    struct TCase {
        bool up;
        int flags;
    } cases[] = {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {false, 1}, {false, 2}, {false, 3}, {false, 4}};
    for (const int scale : {1, 2})
    for (const TCase& c : cases) {
        TFlagPage p(200 * scale, 340 * scale, 110 * scale, 21 * scale, 3 * scale);
        p.Lines();
        const int pitch = int(0.9 * p.space);
        const int length = std::max(int(3.5 * p.space), (c.flags - 1) * pitch + int(2.4 * p.space) + p.space / 2);
        // An up stem's tip a space above the stave, a down stem's a space below it.
        const int top = c.up ? 110 * scale - p.space : 110 * scale + 4 * p.space + p.space - length;
        const int bottom = top + length;
        p.Box(100 * scale, top, 102 * scale, bottom);
        for (int k = 0; k < c.flags; ++k)
            DrawPaintedFlag(p, 102 * scale, c.up ? top + 1 + k * pitch : bottom - 2 - k * pitch, c.up);
        p.Build();
        const int32_t rect[4] = {100 * scale, top, 102 * scale, bottom};
        int32_t region[4] = {};
        EXPECT_EQ(CountFreeEndFlags(*p.image, rect, c.up, region, p.params), c.flags)
            << (c.up ? "up " : "down ") << c.flags << " at " << 300 * scale << " dpi";
    }
}

// The lower part of a down stem (columns 14 … 16) of a LilyPond chord at 300 dpi (space 21, lines
// at rows 6, 27 and 48) with three tremolo slashes across it, 8 rows thick, rising to the right
// 14 columns left of the stem to 15 right of it, and the eighth's flag rising from the tip (row 66);
// the chord's heads end at row 5.
const char* const kTremoloEighth[] = {
        "#########################...................",
        "######################......................",
        "####################........................",
        "##################..........................",
        "#################...........................",
        "#############.###...........###.............",
        "############################################",
        "############################################",
        "############################################",
        "####..........###.#############.####........",
        "#.............#################.#####.......",
        ".............##################..####.......",
        "...........####################..####.......",
        ".........######################...####......",
        ".......########################...####......",
        "....#########################.....####......",
        "..#########################........###......",
        "########################...........####.....",
        "######################.............####.....",
        "####################...............####.....",
        "#################..................####.....",
        "#################..................####.....",
        "#############.###..........####....####.....",
        "##########....###........######....####.....",
        "########......###......########....####.....",
        "#####.........###...###########....####.....",
        "###...........###.#############....####.....",
        "############################################",
        "############################################",
        "############################################",
        "........#######################...####......",
        "......#########################..#####......",
        "....#########################...#####.......",
        ".#########################......#####.......",
        "########################.......#####........",
        "######################........######........",
        "###################..........######.........",
        "#################...........######..........",
        "#################..........######...........",
        "############..###........########...........",
        "##########....###.......########............",
        "#######.......###......########.............",
        "#####.........###....#########..............",
        "###...........###...#########...............",
        "..............###.##########................",
        "..............##############................",
        "..............#############.................",
        "..............############..................",
        "############################################",
        "############################################",
        "..............##########....................",
        "..............#########.....................",
        "..............########......................",
        "..............#######.......................",
        "..............#######.......................",
        "..............######........................",
        "..............######........................",
        "..............#####.........................",
        "..............#####.........................",
        "..............####..........................",
        "..............####..........................",
        "..............####..........................",
        "..............###...........................",
        "..............###...........................",
        "..............###...........................",
        "..............###...........................",
        "..............##............................",
};

// Slashes that reach as far left of the stem as right are no flags: the eighth keeps its one flag.
TEST(FlagsTest, TremoloSlashesAcrossTheStemAreNoFlags) {
    constexpr int kLeft = 40, kTop = 60;
    TFlagPage p(120, 160, kTop - 36, 21, 3);
    for (int row = 0; row < int(std::size(kTremoloEighth)); ++row)
        for (int col = 0; kTremoloEighth[row][col] != 0; ++col)
            if (kTremoloEighth[row][col] == '#') p.Box(kLeft + col, kTop + row, kLeft + col + 1, kTop + row + 1);
    p.Build();
    const int32_t rect[4] = {kLeft + 14, kTop, kLeft + 17, kTop + 67};
    int32_t region[4] = {};
    EXPECT_EQ(CountFreeEndFlags(*p.image, rect, false, region, p.params), 1);
}

// A stave of one or three lines (a percussion or a short tablature stave) is too low to size a
// flag by: the counts and traces go by its staff space.
TEST(FlagsTest, OnStavesOfThreeLinesOrFewerTheSpaceSizesTheFlags) {
    for (int lines : {1, 3})
        for (bool up : {true, false})
            for (int n : {1, 2, 3}) {
                TFlagPage p(300, 260, 60, 20);
                p.SetLineCount(lines);
                for (int l = 0; l < lines; ++l) p.Line(0, 90, 60 + 20 * l);
                const TStem stem = DrawStemWithFlags(p, n, up);
                p.Build();
                int32_t region[4] = {};
                EXPECT_EQ(CountFreeEndFlags(*p.image, stem.rect, stem.up, region, p.params), n)
                    << lines << (up ? " lines, up " : " lines, down ") << n;
            }
}

// Flags stacked as the music font draws them: 1 or 2 white rows between neighbours at the stem,
// on a stem of 3 spaces, so that the strokes of the later flags run into a staff line or the next
// flag.
TEST(FlagsTest, StackedFlagsCountWithOneOrTwoWhiteRowsBetweenThem) {
    for (int gap : {1, 2})
        for (bool lines : {false, true})
            for (bool up : {true, false})
                for (int n : {2, 3, 4}) {
                    TFlagPage p(300, 260, 100, 20);
                    if (lines) p.Lines();
                    const int thick = int(0.45 * p.space + 2), step = thick + gap;
                    const int top = up ? 110 : 130, bottom = up ? 170 : 190;
                    p.Box(100, top, 102, bottom);
                    for (int k = 0; k < n; ++k)
                        DrawFlag(p, 102, up ? top + k * step : bottom - 1 - k * step, up);
                    p.Build();
                    const int32_t rect[4] = {100, top, 102, bottom};
                    int32_t region[4] = {};
                    EXPECT_EQ(CountFreeEndFlags(*p.image, rect, up, region, p.params), n)
                        << "gap " << gap << (lines ? " lines" : "") << (up ? " up " : " down ") << n;
                }
}

// Beside a flag traced at the tip of an up stem (space 20): the wedge of a second flag whose stroke
// is cut off at the stem counts when it follows within a space; a staff-line piece with a stroke
// hanging from it (3 rows high at the stem) or a one-pixel bump counts nothing.
TEST(FlagsTest, HumpsFollowingATracedFlag) {
    struct TCase {
        const char* name;
        int start;  // first row of the second shape; the traced flag starts at 110
        int kind;   // 0 a wedge growing to 9 pixels over 9 rows, 1 a line piece, 2 a bump
        int count;
    } cases[] = {
        {"wedge within a space", 122, 0, 2},
        {"wedge beyond a space", 142, 0, 1},
        {"line piece", 150, 1, 1},
        {"bump", 128, 2, 1},
    };
    for (const TCase& c : cases) {
        TFlagPage p(300, 260, 100, 20);
        p.Box(100, 110, 102, 180);
        DrawFlag(p, 102, 110, true);
        if (c.kind == 0) {
            for (int d = 0; d < 9; ++d) p.Box(102, c.start + d, 103 + d, c.start + d + 1);
        } else if (c.kind == 1) {
            p.Box(102, c.start, 111, c.start + 3);
            for (int d = 0; d < 24; ++d) p.Box(109 + d / 3, c.start + 3 + d, 113 + d / 3, c.start + 4 + d);
        } else {
            p.Box(102, c.start, 103, c.start + 4);
        }
        p.Build();
        const int32_t rect[4] = {100, 110, 102, 180};
        int32_t region[4] = {};
        EXPECT_EQ(CountFreeEndFlags(*p.image, rect, true, region, p.params), c.count) << c.name;
    }
}

// An up stem of a 32nd on a page turned by half a degree, as drawn at 300 dpi (space 21, lines 3
// rows): the stem leaning from columns 5 and 6 at its tip (row 0) to 4 and 5 at its foot, three
// flags from the tip. The third flag's root lies under the staff line at rows 51 … 53; below it the
// leaning stem parts from the flag by a white column, so that the flag's hump at the stem is a long
// thin wedge rising to the line.
const char* const kTurnedFlagStack[] = {
        ".....##........................",
        ".....##........................",
        ".....##........................",
        ".....##........................",
        ".....##........................",
        ".....##........................",
        ".....##........................",
        ".....###.......................",
        ".....###.......................",
        "##############.................",
        "###############################",
        "###############################",
        ".....#####....#################",
        ".....######....................",
        ".....######....................",
        ".....#######...................",
        ".....#######...................",
        ".....########..................",
        ".....#########.................",
        ".....##.######.................",
        ".....##..#####.................",
        ".....##...#####................",
        ".....##...#####................",
        ".....##....#####...............",
        ".....##.....#####..............",
        "....###.....####...............",
        "....###......####..............",
        "....####.....####..............",
        "....####......####.............",
        "....#####.....#####............",
        "##############.####............",
        "###############################",
        "###############################",
        "....#######...#################",
        "....########.....###...........",
        "....#########....####..........",
        "....#########....####..........",
        "....##.#######....###..........",
        "....##..######....###..........",
        "....##...######...###..........",
        "....##....#####...###..........",
        "....##.....#####..###..........",
        "....##......#####.###..........",
        "....###......########..........",
        "....###.......#######..........",
        "....####......######...........",
        "....####.......#####...........",
        "....#####......#####...........",
        "....#####.......####...........",
        "....######......#####..........",
        "....#######......####..........",
        "##############....###..........",
        "###############################",
        "###############################",
        "....#########.#################",
        "....##.#######.....###.........",
        "....##..######.....###.........",
        "....##...######....###.........",
        "....##....######..####.........",
        "....##.....#####..####.........",
        "....##......#####.####.........",
        "....##.......#########.........",
        "....##........#######..........",
        "....##........#######..........",
        "###.##.........######..........",
        "######..........####...........",
        "######..........#####..........",
        "######...........####..........",
        "######...........#####.........",
        "######............####.........",
        "######............####.........",
        "######.............###.........",
        "##############.....####........",
        "###############################",
        "###############################",
        "#####.........#################",
        "####...............####........",
        "####...............####........",
        "###................###.........",
        "##.................###.........",
        "#.................####.........",
        "..................####.........",
        "..................####.........",
        "..................###..........",
        ".................####..........",
        ".................####..........",
        "................####...........",
        "................####...........",
        "................####...........",
        "................###............",
        "...............................",
};

// The same drawing at 300 dpi and, every pixel doubled, at 600 dpi: the rows bridged around the
// staff line grow with the music.
TEST(FlagsTest, AFlagWhoseRootAStaffLineCoversCounts) {
    for (const int scale : {1, 2}) {
        constexpr int kLeft = 40, kTop = 20;  // the drawing's place; its row 10 is the top staff line
        TFlagPage p(100 * scale, 140 * scale, (kTop + 10) * scale, 21 * scale, 3 * scale);
        for (int row = 0; row < int(std::size(kTurnedFlagStack)); ++row)
            for (int col = 0; kTurnedFlagStack[row][col] != 0; ++col)
                if (kTurnedFlagStack[row][col] == '#')
                    p.Box((kLeft + col) * scale, (kTop + row) * scale, (kLeft + col + 1) * scale, (kTop + row + 1) * scale);
        p.Build();
        const int32_t rect[4] = {(kLeft + 4) * scale, kTop * scale, (kLeft + 6) * scale, (kTop + 75) * scale};
        int32_t region[4] = {};
        EXPECT_EQ(CountFreeEndFlags(*p.image, rect, true, region, p.params), 3) << 300 * scale << " dpi";
    }
}

TEST(FlagsTest, NeverMoreThanSixFlags) {
    TFlagPage p(300, 320, 200, 20);
    const TStem stem = DrawStemWithFlags(p, 7, true, 20);
    p.Box(100, 20, 102, 300);
    const int32_t rect[4] = {100, 20, 102, 300};
    p.Build();
    int32_t region[4] = {};
    EXPECT_EQ(CountFreeEndFlags(*p.image, rect, stem.up, region, p.params), 6);
}

// A beam-wide bar at the tip and a neighbour's head on the stem make rows wider than a fifth of
// the stave: they are bridged over and count nothing. A square dot on the stem ends at once
// toward the tip: no taper, no flag.
TEST(FlagsTest, WideRowsAndDotsOnTheStemAreNoFlags) {
    struct TCase {
        const char* name;
        int left, top, right, bottom;
    } cases[] = {
        {"beam at the tip", 102, 30, 160, 40},
        {"head beside the stem", 102, 60, 128, 78},
        {"square dot", 102, 44, 106, 50},
    };
    for (const TCase& c : cases) {
        TFlagPage p(300, 260, 60, 20);
        p.Box(100, 30, 102, 150).Box(c.left, c.top, c.right, c.bottom).Build();
        const int32_t rect[4] = {100, 30, 102, 150};
        int32_t region[4] = {};
        EXPECT_EQ(CountFreeEndFlags(*p.image, rect, true, region, p.params), 0) << c.name;
    }
}

TEST(FlagsTest, CleaningTheProfileBridgesWideAndJumpingRows) {
    struct TCase {
        std::vector<int16_t> in;
        int largest;
        std::vector<int16_t> out;
    } cases[] = {
        // Rows over the largest extent are bridged by a straight line.
        {{1, 2, 3, 30, 30, 30, 3, 2, 1}, 16, {1, 2, 3, 3, 3, 3, 3, 2, 1}},
        // A jump of more than 5 takes out the row after it; a value between a gap and a much
        // smaller neighbour goes too (here every value but the ends).
        {{1, 1, 9, 9, 9, 1, 1}, 16, {1, 1, 5, 9, 9, 5, 1}},
        {{2, 4, 20, 20, 8, 4, 2}, 16, {2, 2, 2, 2, 2, 2, 2}},
        // A wide start rises from 0 at row 0; a wide end falls along the line that reaches 0 one
        // row after its first row.
        {{30, 30, 4, 4}, 16, {0, 2, 4, 4}},
        {{4, 4, 4, 30}, 16, {4, 4, 4, 2}},
        {{6, 6, 6, 6, 30, 30, 30}, 16, {6, 6, 6, 6, 3, 0, -3}},
    };
    for (const TCase& c : cases) {
        std::vector<int16_t> v = c.in;
        flags::CleanExtentProfile(v.data(), int(v.size()), c.largest, true);
        EXPECT_EQ(v, c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(FlagsTest, HymnalFlagsAreBandsAQuarterStaveHighThatAreNotSolid) {
    struct TCase {
        const char* name;
        int rows;     // band height below the tip (H = 80)
        bool solid;   // the band fills the strip
        int count;
    } cases[] = {
        {"a quarter stave", 20, false, 1},
        {"half the stave", 40, false, 2},
        {"solid band", 20, true, 0},
        {"too thin", 9, false, 0},
    };
    for (const TCase& c : cases) {
        TFlagPage p(300, 260, 60, 20);
        p.Box(100, 30, 102, 150);
        // A band right of the stem, 24 wide (the head width), half black unless solid.
        for (int y = 30; y < 30 + c.rows; ++y) p.Box(102, y, c.solid ? 126 : 102 + 13 + (y % 2), y + 1);
        p.Build(24, 24);
        const int32_t rect[4] = {100, 30, 102, 150};
        int32_t region[4] = {};
        EXPECT_EQ(CountFreeEndFlagsHymnal(*p.image, rect, true, region, p.params), c.count) << c.name;
        if (c.count > 0) {
            EXPECT_EQ(region[1], 30) << c.name;
            EXPECT_EQ(region[3], 30 + c.rows) << c.name;
        }
    }
}

}  // namespace
