#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "recognition/locate/LocEmitter.h"
#include "recognition/locate/LocMgr.h"
#include "recognition/long/LongSymbols.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/recognition/builder/BuilderTestSupport.h"
#include "tests/recognition/long/LongDrawnPage.h"

namespace longcurvestest {

using TDraw = std::function<void(TLongDrawnPage&)>;

// Staves of 10-pixel spaces (B 6, W 12); an arc drawn from x0 to x1 is read with its ends a few
// pixels inside the drawn ones (where the limbs turn steep), on their rows.
TEST(LongArcsTest, ArcsAreReadWithTheirKindBulgeEndsAndStave) {
    struct TCase {
        const char* name;
        std::vector<int> tops;
        TDraw draw;
        int32_t kind, stave, bulgesDown;
        int32_t left[2], right[2];
    } cases[] = {
        {"a slur over the stave, its ends apart in height",
         {150},
         [](TLongDrawnPage& p) { p.Arc(100, 220, 140, 128, 12, 4); },
         kLongSlur,
         0,
         0,
         {100, 140},
         {220, 128}},
        {"a tie under the stave",
         {150},
         [](TLongDrawnPage& p) { p.Arc(300, 380, 210, 210, -10, 3); },
         kLongTie,
         0,
         1,
         {300, 210},
         {380, 210}},
        {"ends 5 rows apart (B - 1) still a tie",
         {150},
         [](TLongDrawnPage& p) { p.Arc(100, 220, 140, 135, 12, 4); },
         kLongTie,
         0,
         0,
         {100, 140},
         {220, 135}},
        {"a slur crossing a stem",
         {150},
         [](TLongDrawnPage& p) {
             p.Arc(100, 220, 140, 128, 12, 4);
             p.page.Fill(130, 60, 132, 150);
         },
         kLongSlur,
         0,
         0,
         {100, 140},
         {220, 128}},
        {"a tie touching the heads it joins",
         {150},
         [](TLongDrawnPage& p) {
             p.Head(100, 135);
             p.Head(220, 135);
             p.Arc(104, 216, 130, 130, 10, 3);
         },
         kLongTie,
         0,
         0,
         {104, 130},
         {216, 130}},
        {"a tie in the stave under its heads",
         {150},
         [](TLongDrawnPage& p) {
             p.Head(100, 165);
             p.Head(160, 165);
             p.Arc(104, 156, 170, 170, -6, 3);
         },
         kLongTie,
         0,
         1,
         {104, 170},
         {156, 170}},
        // between two heads of a chord: its widest row (11) shorter than a head (12), over three
        // quarters of one
        {"a short tie under the stave",
         {150},
         [](TLongDrawnPage& p) {
             const int rows[][4] = {{300, 302, 317, 319}, {300, 303, 316, 319}, {301, 304, 315, 318},
                                    {302, 306, 313, 317}, {304, 315, 0, 0},     {306, 313, 0, 0}};
             for (int y = 0; y < 6; ++y) {
                 p.page.Fill(rows[y][0], 198 + y, rows[y][1], 199 + y);
                 p.page.Fill(rows[y][2], 198 + y, rows[y][3], 199 + y);
             }
         },
         kLongTie,
         0,
         1,
         {300, 198},
         {318, 198}},
        {"a slur over more than half the page, both ends dropping",
         {150},
         [](TLongDrawnPage& p) { p.Arc(60, 500, 140, 128, 20, 4); },
         kLongSlur,
         0,
         0,
         {60, 140},
         {500, 128}},
        {"an arc over the lower stave nearer to it than to the upper",
         {100, 260},
         [](TLongDrawnPage& p) { p.Arc(300, 400, 230, 230, 10, 3); },
         kLongTie,
         1,
         0,
         {300, 230},
         {400, 230}},
        {"an arc under the upper stave nearer to it",
         {100, 260},
         [](TLongDrawnPage& p) { p.Arc(300, 400, 160, 160, -10, 3); },
         kLongTie,
         0,
         1,
         {300, 160},
         {400, 160}},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongDrawnPage p(c.tops);
        c.draw(p);
        CLongSymbols& symbols = p.Find();
        ASSERT_EQ(symbols.Arcs().size(), 1u);
        const CArcheInfo& arc = *symbols.Arcs()[0];
        EXPECT_EQ(arc.kind, c.kind);
        EXPECT_EQ(arc.stave, c.stave);
        EXPECT_EQ(arc.bulgesDown, c.bulgesDown);
        const int32_t reach = 8 + (c.right[0] - c.left[0]) / 30;  // where a long limb turns steep
        EXPECT_NEAR(arc.leftEnd[0], c.left[0], reach);
        EXPECT_NEAR(arc.leftEnd[1], c.left[1], 3);
        EXPECT_NEAR(arc.rightEnd[0], c.right[0], reach);
        EXPECT_NEAR(arc.rightEnd[1], c.right[1], 3);
        EXPECT_LE(arc.extent.left, arc.inner.left);
        EXPECT_GE(arc.extent.right, arc.inner.right - 1);
    }
}

// Heads on the second line with stems up (20-pixel spaces, as a 300 dpi page prints them): the tie
// over them rises from inside the stave through the top line, its crown above it.
TEST(LongArcsTest, ATieWhoseCrownCrossesTheTopLineIsRead) {
    TLongDrawnPage p({150}, 600, 400, 20, 24);
    for (const int x : {100, 236}) {
        p.Head(x, 170);
        p.page.Fill(x + 10, 110, x + 12, 170);
    }
    p.Arc(117, 219, 164, 164, 18, 4);
    CLongSymbols& symbols = p.Find();
    ASSERT_EQ(symbols.Arcs().size(), 1u);
    const CArcheInfo& arc = *symbols.Arcs()[0];
    EXPECT_EQ(arc.kind, kLongTie);
    EXPECT_EQ(arc.bulgesDown, 0);
    EXPECT_NEAR(arc.leftEnd[0], 117, 10);
    EXPECT_NEAR(arc.rightEnd[0], 219, 10);
    EXPECT_NEAR(arc.leftEnd[1], 164, 4);
    EXPECT_NEAR(arc.rightEnd[1], 164, 4);
}

// A long flat tie over heads in the top space (20-pixel spaces): its crown, five rows thick and
// wider than three heads, lies just over the top line; its limbs cross the line.
TEST(LongArcsTest, ALongFlatTieWhoseCrownLiesJustOverTheTopLineIsRead) {
    TLongDrawnPage p({150}, 600, 400, 20, 24);
    p.Arc(100, 400, 156, 156, 12, 5);  // crown rows 144 .. 148, the line at 150 .. 151
    CLongSymbols& symbols = p.Find();
    ASSERT_EQ(symbols.Arcs().size(), 1u);
    const CArcheInfo& arc = *symbols.Arcs()[0];
    EXPECT_EQ(arc.kind, kLongTie);
    EXPECT_EQ(arc.bulgesDown, 0);
    // The limbs are followed past the line, to the outer sixths of the span.
    EXPECT_LT(arc.leftEnd[0], 150);
    EXPECT_GT(arc.rightEnd[0], 350);
    EXPECT_GT(arc.leftEnd[1], 151);
    EXPECT_GT(arc.rightEnd[1], 151);
}

// Two chords of heads on the second and fourth lines, stems up: the upper heads' tie bulges down to
// the lower heads' tie bulging up, the two meeting between the heads just under the middle line,
// which the upper tie's crown touches. Both are read, each with its own heads' ends.
TEST(LongArcsTest, TiesMeetingBetweenTheHeadsOfTwoChordsAreBothRead) {
    TLongDrawnPage p({150}, 600, 400, 20, 24);
    for (const int x : {100, 260}) {
        p.Head(x, 170);
        p.Head(x, 210);
        p.page.Fill(x + 10, 110, x + 12, 210);
    }
    p.Arc(117, 243, 178, 178, -18, 5);  // crown rows 192 .. 196, under the line at 190 .. 191
    p.Arc(117, 243, 213, 213, 16, 5);   // crown rows 197 .. 201
    CLongSymbols& symbols = p.Find();
    ASSERT_EQ(symbols.Arcs().size(), 2u);
    for (const auto& arc : symbols.Arcs()) {
        SCOPED_TRACE(arc->bulgesDown);
        const int32_t ends = arc->bulgesDown != 0 ? 178 : 213;
        EXPECT_EQ(arc->kind, kLongTie);
        EXPECT_NEAR(arc->leftEnd[0], 117, 10);
        EXPECT_NEAR(arc->rightEnd[0], 243, 10);
        EXPECT_NEAR(arc->leftEnd[1], ends, 4);
        EXPECT_NEAR(arc->rightEnd[1], ends, 4);
    }
    EXPECT_NE(symbols.Arcs()[0]->bulgesDown, symbols.Arcs()[1]->bulgesDown);
}

TEST(LongArcsTest, CurvesThatAreNoArcsAreDropped) {
    const struct {
        const char* name;
        TDraw draw;
    } cases[] = {
        {"too flat: its ends drop less than 0.6 B",
         [](TLongDrawnPage& p) { p.Arc(100, 220, 140, 140, 3, 3); }},
        {"over half the page with one end dropping less than B",
         [](TLongDrawnPage& p) { p.Arc(60, 500, 140, 134, 6, 3); }},
        {"a closed oval",
         [](TLongDrawnPage& p) {
             p.Arc(100, 160, 120, 120, 10, 3);
             p.Arc(100, 160, 122, 122, -10, 3);
         }},
        {"a solid bar", [](TLongDrawnPage& p) { p.page.Fill(100, 120, 200, 128); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLongDrawnPage p({150});
        c.draw(p);
        EXPECT_TRUE(p.Find().Arcs().empty());
    }
}

// LilyPond's tie between two D heads on the second line of a 300 dpi page (spaces of 21, W 26),
// cut out of the scan: 26 pixels across, its widest row (19) shorter than three quarters of a head.
const std::vector<std::string> kScannedShortTie = {
    "...........#######............",
    "........##############........",
    "......#################.......",
    ".....###################......",
    "...#######.........#######....",
    "..#####...............#####...",
    "..###...................###...",
    "..##......................#...",
};

// Heads (x 112 and 174) with stems up on the second line (row 121) or, mirrored, with stems down on
// the fourth line (row 163); hollow heads are open ovals three pixels thick.
TEST(LongArcsTest, AShortTieBetweenHeadsInTheStaveIsRead) {
    const auto paste = [](TLongDrawnPage& p, int x, int y, bool flip) {
        const int rows = int(kScannedShortTie.size());
        for (int r = 0; r < rows; ++r)
            for (size_t c = 0; c < kScannedShortTie[size_t(r)].size(); ++c)
                if (kScannedShortTie[size_t(r)][c] == '#') p.page.Set(x + int(c), flip ? y + rows - 1 - r : y + r, true);
    };
    const auto hollow = [](TLongDrawnPage& p, int x, int y) {
        p.Head(x, y);
        const double a = (p.headWidth - 6) / 2.0, b = (p.space - 6) / 2.0;
        for (int dy = -p.space; dy <= p.space; ++dy)
            for (int dx = -p.headWidth; dx <= p.headWidth; ++dx)
                if (dx * dx / (a * a) + dy * dy / (b * b) < 1.0) p.page.Set(x + dx, y + dy, false);
    };
    const auto chord = [](TLongDrawnPage& p, int y, bool up) {
        for (const int x : {112, 174}) {
            p.Head(x, y);
            if (up) p.page.Fill(x + 10, y - 60, x + 13, y);
            else p.page.Fill(x - 13, y, x - 10, y + 60);
        }
    };
    struct TCase {
        const char* name;
        TDraw draw;
        size_t arcs;
        int32_t bulgesDown, ends;
    } cases[] = {
        {"over heads with stems up",
         [&](TLongDrawnPage& p) {
             chord(p, 121, true);
             paste(p, 129, 109, false);
         },
         1, 0, 115},
        {"under heads with stems down",
         [&](TLongDrawnPage& p) {
             chord(p, 163, false);
             paste(p, 129, 169, true);
         },
         1, 1, 170},
        {"alone in a space", [&](TLongDrawnPage& p) { paste(p, 129, 109, false); }, 1, 0, 115},
        {"hollow heads without a tie",
         [&](TLongDrawnPage& p) {
             hollow(p, 112, 131);
             hollow(p, 174, 152);
             hollow(p, 240, 121);
         },
         0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongDrawnPage p({100}, 400, 300, 21, 26);
        c.draw(p);
        CLongSymbols& symbols = p.Find();
        ASSERT_EQ(symbols.Arcs().size(), c.arcs);
        if (c.arcs == 0) continue;
        const CArcheInfo& arc = *symbols.Arcs()[0];
        EXPECT_EQ(arc.kind, kLongTie);
        EXPECT_EQ(arc.stave, 0);
        EXPECT_EQ(arc.bulgesDown, c.bulgesDown);
        EXPECT_NEAR(arc.leftEnd[0], 131, 2);
        EXPECT_NEAR(arc.rightEnd[0], 156, 2);
        EXPECT_NEAR(arc.leftEnd[1], c.ends, 2);
        EXPECT_NEAR(arc.rightEnd[1], c.ends, 2);
    }
}

// LilyPond's slurs G-C and C-A of one measure chained at the C (spaces of 21), cut out of the scan
// from x 503 and row 129: the first rises to its end beside the C's stem (x 567 .. 570), the second
// falls away from its other side, each a few pixels short of it.
const std::vector<std::string> kScannedChainedSlurs = {
    "................................................................####......................................................",
    "................................................................####......................................................",
    "................................................................####......................................................",
    "................................................................####......................................................",
    "................................................................####......................................................",
    "................................................................####............#######...................................",
    "........................................#################.......####.......#################..............................",
    "....................................#######################.....####.....######################...........................",
    ".................................#################...######.....####.....####.....################........................",
    "...............................###########......................####.....................###########......................",
    "............................###########.........................####........................##########....................",
    "..........................##########............................####...........................########...................",
    ".........................########...............................####.............................########.................",
    ".......................########.................................####...............................#######................",
    "......................#######...................................####.................................######...............",
    "....................#######.....................................####..................................######..............",
    "...................#######......................................####....................................#####.............",
    "..................######........................................####.....................................#####............",
    "##########################################################################################################################",
    "##########################################################################################################################",
    "..............######..............................##################........................................#####.........",
    ".............######..............................###################.........................................####.........",
    ".............#####.............................#####################..........................................####........",
    "............####..............................######################...........................................###........",
    "...........####..............................#######################............................................###.......",
    "...........###..............................#######################..............................................##.......",
    "..........####.............................########################..............................................###......",
    ".........####.............................#########################...............................................##......",
    "........####.............................##########################...............................................###.....",
    "........###..............................#########################........................................................",
    ".......###...............................#########################........................................................",
    ".......###..............................##########################........................................................",
    "......###...............................#########################.........................................................",
    "......###...............................########################..........................................................",
    "......##................................#######################...........................................................",
    ".....##.................................######################............................................................",
    "......#.................................#####################.............................................................",
    ".........................................###################..............................................................",};

// The two are two slurs, not one cut by the stem; pieces that run into the stem are one slur.
TEST(LongArcsTest, SlursChainedAtAStemAreTwo) {
    for (const bool touching : {false, true}) {
        SCOPED_TRACE(touching);
        TLongDrawnPage p({126}, 700, 320, 21, 26);
        for (size_t r = 0; r < kScannedChainedSlurs.size(); ++r)
            for (size_t c = 0; c < kScannedChainedSlurs[r].size(); ++c)
                if (kScannedChainedSlurs[r][c] == '#') p.page.Set(503 + int(c), 129 + int(r), true);
        p.page.Fill(567, 88, 571, 129);  // the stem above the cut-out
        if (touching) {
            p.page.Fill(562, 135, 567, 138);
            p.page.Fill(570, 135, 576, 138);
        }
        CLongSymbols& symbols = p.Find();
        ASSERT_EQ(symbols.Arcs().size(), touching ? 1u : 2u);
        std::vector<const CArcheInfo*> arcs;
        for (const auto& arc : symbols.Arcs()) arcs.push_back(arc.get());
        std::sort(arcs.begin(), arcs.end(), [](auto* a, auto* b) { return a->leftEnd[0] < b->leftEnd[0]; });
        EXPECT_NEAR(arcs.front()->leftEnd[0], 508, 6);
        EXPECT_NEAR(arcs.back()->rightEnd[0], 619, 6);
        if (touching) continue;
        EXPECT_NEAR(arcs[0]->rightEnd[0], 561, 2);
        EXPECT_NEAR(arcs[1]->leftEnd[0], 576, 2);
    }
}

// LilyPond's accordion register sign above a stave (spaces of 21, W 26), cut out of the scan: a
// ring 64 rows high crossed by two lines, with a dot. Its crown and its foot are traced as arcs
// whose ends stop ten rows apart, on the outline between the lines.
const std::vector<std::string> kScannedRegisterRing = {
    "............................##############............................",
    "...................#.....####################.........................",
    "......................######..............######......................",
    "....................#####....................#####....................",
    "..................#####........................#####..................",
    ".................####............................####.................",
    "...............####................................####...............",
    "..............####..................................####..............",
    ".............###......................................###.............",
    "............###........................................###............",
    "...........###..........................................###...........",
    "..........###............................................###..........",
    ".........###..............................................###.........",
    "........###................................................###........",
    "........###................................................###........",
    ".......###..................................................###.......",
    "......###....................................................###......",
    "......###....................................................###......",
    ".....###......................................................###.....",
    ".....###......................................................###.....",
    ".....############################################################.....",
    "....##############################################################....",
    "....##############################################################....",
    "....##..........................................................##....",
    "...###..........................................................###...",
    "...###..........................................................###...",
    "...###..........................................................###...",
    "...###..........................................................###...",
    "...##............................................................##...",
    "...##............................................................##...",
    "..###............................................................###..",
    "..###............................................................###..",
    "..###............................................................###..",
    "..###............................................................###..",
    "...##............................................................##...",
    "...##............................................................##...",
    "...###..........................................................###...",
    "...###..........................................................###...",
    "...###..........................................................###...",
    "...###..........................................................###...",
    "....##..........................................................##....",
    "....##############################################################....",
    "....##############################################################....",
    ".....###......................................................###.....",
    ".....###......................................................###.....",
    "......##......................................................##......",
    "......###....................................................###......",
    ".......###..................................................###.......",
    ".......###......................######......................###.......",
    "........###....................########....................###........",
    ".........###..................##########..................###.........",
    ".........###..................##########..................###.........",
    "..........###.................##########.................###..........",
    "...........###................##########................###...........",
    "............###...............##########...............###............",
    ".............###..............##########..............###.............",
    "..............####.............########.............####..............",
    "...............####.............######.............####...............",
    ".................####............................####.................",
    "..................#####........................#####..................",
    "....................######..................######....................",
    ".......................######............######.......................",
    ".........................####################.........................",
    "..............................##########..............................",
};

// Both halves of the ring, above the stave or mirrored below it, are one closed sign and no arc.
TEST(LongArcsTest, ARingWhoseHalvesEndApartOnItsOutlineIsNoArc) {
    for (const bool below : {false, true}) {
        SCOPED_TRACE(below);
        TLongDrawnPage p({150}, 400, 400, 21, 26);
        const int rows = int(kScannedRegisterRing.size()), top = below ? 260 : 64;
        for (int r = 0; r < rows; ++r)
            for (size_t c = 0; c < kScannedRegisterRing[size_t(r)].size(); ++c)
                if (kScannedRegisterRing[size_t(r)][c] == '#')
                    p.page.Set(150 + int(c), top + (below ? rows - 1 - r : r), true);
        EXPECT_TRUE(p.Find().Arcs().empty());
    }
}

// A whole note on a scanned page (21-pixel staff space) whose head the note search missed: its ring,
// crossed by the staff line in its middle (rows 10-12).
const std::vector<std::string> kScannedWholeNote = {
    "..................................................",
    ".................###############..................",
    ".............######################...............",
    "...........########.......############............",
    ".........#########..........############..........",
    "........#########............############.........",
    ".......#########..............############........",
    "......##########...............############.......",
    ".....###########...............#############......",
    "....############................############......",
    "##################################################",
    "##################################################",
    "##################################################",
    "....############.................############.....",
    "....#############................###########......",
    ".....############................###########......",
    "......############...............##########.......",
    ".......############.............##########........",
    "........############............#########.........",
    ".........############..........#########..........",
    "...........############.......########............",
    ".............######################...............",
    ".................###############..................",
    "..................................................",
};

// A whole note hanging from a ledger line under the stave (MuseScore, 20-pixel staff space): the
// line's rows 3-6 join the top of the ring.
const std::vector<std::string> kScannedWholeNoteUnderLedger = {
    "......................................................................",
    "......................................................................",
    "......................................................................",
    "......#########################################################.......",
    "......#########################################################.......",
    "......#########################################################.......",
    "......#########################################################.......",
    ".....................########........############.....................",
    "...................#########..........#############...................",
    ".................##########............#############..................",
    "................###########.............#############.................",
    "...............###########...............#############................",
    "...............###########................############................",
    "..............############................#############...............",
    "..............############.................############...............",
    "..............############.................############...............",
    "..............############.................############...............",
    "..............#############................############...............",
    "...............############................############...............",
    "...............#############...............###########................",
    "................############...............###########................",
    ".................############..............##########.................",
    "..................############............#########...................",
    "...................#############.........#########....................",
    ".....................#############......########......................",
    "........................######################........................",
    "...........................###############............................",
    "......................................................................",
    "......................................................................",
};

// The half of a ring traced from its crown is no arc, also where its limbs stop short on the head's
// thick sides; the same half, its outline open beyond its ends, is one.
TEST(LongArcsTest, HalfOfAWholeNotesRingIsNoArc) {
    const struct {
        const char* name;
        const std::vector<std::string>* cut;
        int top;                // the page row of the cut-out's first row
        size_t openFrom, openTo;  // the rows drawn when the ring is open
    } cases[] = {
        {"on the stave's fourth line, three rows thick", &kScannedWholeNote, 163 - 10, 0, 17},
        {"under a ledger line below the stave", &kScannedWholeNoteUnderLedger, 205 - 3, 10, 29},
    };
    for (const auto& c : cases)
        for (const bool closed : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (closed ? ", closed" : ", open"));
            TLongDrawnPage p({100}, 400, 300, 21, 26);
            p.page.Fill(20, 165, 380, 166);
            const std::vector<std::string>& cut = *c.cut;
            for (size_t r = 0; r < cut.size(); ++r)
                for (size_t x = 0; x < cut[r].size(); ++x)
                    if (cut[r][x] == '#' && (closed || (r >= c.openFrom && r < c.openTo)))
                        p.page.Set(150 + int(x), c.top + int(r), true);
            EXPECT_EQ(p.Find().Arcs().empty(), closed);
        }
}

// Staves 40 pixels high, 80 apart (a gap of 2 H): an up arc's middle 0.5 H under the upper stave
// goes to the lower one, 0.3 H under it stays; a down arc mirrors it.
TEST(LongArcsTest, AnArcOutsideGoesToTheStaveItLiesNearer) {
    TLongDrawnPage p({100, 220});
    CLongSymbols& symbols = p.Bind();
    const struct {
        int32_t stave, direction, y, expected;
    } cases[] = {
        {0, -1, 140 + 20, 1}, {0, -1, 140 + 12, 0}, {1, 1, 220 - 20, 0},
        {1, 1, 220 - 12, 1},  {1, -1, 300, 1},      {0, 1, 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stave << " " << c.direction << " " << c.y);
        EXPECT_EQ(symbols.ChooseStaveForArc(c.stave, c.direction, 200, c.y), c.expected);
    }
}

// With tuplets on, a curved bracket is an arc with its number inside the curve: under the apex of
// one bulging up (over the notes), over the apex of one bulging down. It becomes a tuplet and is no
// longer an arc; without a number, or with tuplets off, it stays an arc.
TEST(LongArcsTest, AnArcWithANumberInsideItsCurveIsATupletBracket) {
    struct TCase {
        const char* name;
        bool up, number, tuplets;
        size_t arcs, tuplets_;
    } cases[] = {
        {"over the notes", true, true, true, 0, 1},
        {"under the notes", false, true, true, 0, 1},
        {"no number", true, false, true, 1, 0},
        {"tuplets off", true, true, false, 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongDrawnPage p({150});
        p.settings.SetInternalBool(CLongSymbols::kOptionTuplets, c.tuplets);
        // Ends on row 140 and the apex 14 rows higher, or ends on row 210 and the apex 14 lower.
        const TLongBox digit = c.up ? TLongBox{156, 131, 164, 141} : TLongBox{156, 210, 164, 220};
        if (c.up) p.Arc(100, 220, 140, 140, 14, 3);
        else p.Arc(100, 220, 210, 210, -14, 3);
        if (c.number) p.page.Fill(digit.left, digit.top, digit.right, digit.bottom);
        CLongSymbols& symbols = p.Bind();
        symbols.SetNumberReader([&](TLongBox& box) {
            if (!c.number || !box.Touches(digit)) return -1;
            box = digit;
            return 3;
        });
        symbols.Find();
        EXPECT_EQ(symbols.Arcs().size(), c.arcs);
        ASSERT_EQ(symbols.Tuplets().size(), c.tuplets_);
        if (c.tuplets_ == 0) continue;
        const CTuplet& t = *symbols.Tuplets()[0];
        EXPECT_EQ(t.kind, 0);
        EXPECT_EQ(t.side, c.up ? -1 : 1);
        EXPECT_EQ(t.stave, 0);
        EXPECT_EQ(t.number, 3);
        EXPECT_EQ(t.numberBox, digit);
        EXPECT_TRUE(t.IsComplete());
        // The halves reach a head's width past the arc's ends.
        EXPECT_NEAR(t.box.left, 100 - 12, 10);
        EXPECT_NEAR(t.box.right, 220 + 12, 10);
    }
}

// The page of the emitter fixture: its stave (lines 900 .. 980, spaces of 20) drawn, heads below
// it at x 410 and 510 on rows 990 .. 1010 written to the score with the line codes given, and an
// arc under them found on the page and written through the builder.
TEST(LongArcsTest, AnArcUnderHeadsOfOnePitchIsTheirTieElseASlur) {
    for (const bool samePitch : {true, false}) {
        SCOPED_TRACE(samePitch);
        TEmitterFixture f;
        CNoteChunk* heads[2] = {};
        for (int i = 0; i < 2; ++i) {
            const int32_t x = 400 + 100 * i;
            ASSERT_NE(f.builder->AddStem(0, x + 20, 4, 0, true, nullptr), nullptr);
            const int32_t rect[4] = {x, 990, x + 20, 1010};
            heads[i] = f.builder->AddNote(i == 1 && !samePitch ? -4 : -6, 0, 0, rect);
            ASSERT_NE(heads[i], nullptr);
        }
        TLongDrawnPage p({900}, 700, 1100, 20, 24);
        p.Head(410, 1000);
        p.Head(510, 1000);
        p.Arc(414, 506, 1012, 1012, -14, 4);
        CLongSymbols& symbols = p.Find();
        ASSERT_EQ(symbols.Arcs().size(), 1u);
        CBuilderEmitter emitter(*f.builder);
        symbols.EmitToScore(emitter, 0);
        const auto& chunks = f.Staff()->GetLongChunks();
        ASSERT_EQ(chunks.size(), 1u);
        if (samePitch) {
            const auto* tie = dynamic_cast<const CTieChunkData*>(chunks[0].get());
            ASSERT_NE(tie, nullptr);
            EXPECT_EQ(tie->GetStartNote(), heads[0]);
            EXPECT_EQ(tie->GetEndNote(), heads[1]);
            EXPECT_TRUE(tie->IsBelowFlag());
            EXPECT_EQ(symbols.Arcs()[0]->kind, kLongTie);
        } else {
            EXPECT_NE(dynamic_cast<const CSlurChunkData*>(chunks[0].get()), nullptr);
            EXPECT_EQ(symbols.Arcs()[0]->kind, kLongSlur);
        }
    }
}

// Hairpins drawn from the apex to a wide end 16 rows open (2-pixel lines): the box spans them, the
// code gives the opening side, the stave is the nearer one.
TEST(LongHairpinsTest, HairpinsAreReadWithTheirOpeningSideBoxAndStave) {
    struct TCase {
        const char* name;
        std::vector<int> tops;
        TDraw draw;
        int32_t kind, stave;
        TLongBox box;
    } cases[] = {
        {"a crescendo under the stave",
         {150},
         [](TLongDrawnPage& p) { p.Hairpin(true, 100, 250, 240, 16); },
         kLongCrescendo,
         0,
         {100, 232, 250, 249}},
        {"a diminuendo over the stave",
         {150},
         [](TLongDrawnPage& p) { p.Hairpin(false, 300, 450, 100, 16); },
         kLongDiminuendo,
         0,
         {300, 92, 450, 109}},
        {"a crescendo crossing a stem",
         {150},
         [](TLongDrawnPage& p) {
             p.Hairpin(true, 100, 250, 240, 16);
             p.page.Fill(180, 200, 182, 260);
         },
         kLongCrescendo,
         0,
         {100, 232, 250, 249}},
        {"a diminuendo crossing a stem",
         {150},
         [](TLongDrawnPage& p) {
             p.Hairpin(false, 100, 250, 240, 16);
             p.page.Fill(180, 200, 182, 260);
         },
         kLongDiminuendo,
         0,
         {100, 232, 250, 249}},
        {"between two staves, nearer the lower",
         {100, 300},
         [](TLongDrawnPage& p) { p.Hairpin(true, 100, 250, 270, 16); },
         kLongCrescendo,
         1,
         {100, 262, 250, 279}},
        {"between two staves, nearer the upper",
         {100, 300},
         [](TLongDrawnPage& p) { p.Hairpin(true, 100, 250, 170, 16); },
         kLongCrescendo,
         0,
         {100, 162, 250, 179}},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongDrawnPage p(c.tops);
        c.draw(p);
        CLongSymbols& symbols = p.Find();
        ASSERT_EQ(symbols.Arcs().size(), 1u);
        const CArcheInfo& hairpin = *symbols.Arcs()[0];
        EXPECT_EQ(hairpin.kind, c.kind);
        EXPECT_EQ(hairpin.stave, c.stave);
        EXPECT_NEAR(hairpin.inner.left, c.box.left, 2);
        EXPECT_NEAR(hairpin.inner.top, c.box.top, 2);
        EXPECT_NEAR(hairpin.inner.right, c.box.right, 2);
        EXPECT_NEAR(hairpin.inner.bottom, c.box.bottom, 2);
    }
}

TEST(LongHairpinsTest, WedgesThatAreNoHairpinsAreDropped) {
    const struct {
        const char* name;
        TDraw draw;
    } cases[] = {
        {"a lower line 150 long under an upper one 60 long",
         [](TLongDrawnPage& p) {
             p.Line(100, 240, 160, 237, 2);
             p.Line(100, 240, 250, 248, 2);
         }},
        {"a wedge reaching into the stave", [](TLongDrawnPage& p) { p.Hairpin(true, 100, 250, 196, 16); }},
        {"a wedge filled black",
         [](TLongDrawnPage& p) {
             for (int x = 100; x <= 250; ++x)
                 p.page.Fill(x, 240 - (x - 100) * 8 / 150, x + 1, 242 + (x - 100) * 8 / 150);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLongDrawnPage p({150});
        c.draw(p);
        for (const auto& arc : p.Find().Arcs()) EXPECT_FALSE(arc->IsHairpin()) << arc->inner.left;
    }
}

std::vector<int32_t> Steps(const TLocMgrData& item) {
    return static_cast<const TLocLongPedalData&>(item).steps;
}

// Pedal lines under (or over) a stave whose lines lie at 150 .. 190: a 2-pixel line at row 240 with
// strokes 14 rows high at its ends or none, notches 10 rows high rising to a peak between its pieces.
TEST(LongPedalsTest, PedalLinesAreKeptWithTheirEndsAndChanges) {
    const auto notch = [](TLongDrawnPage& p, int x) {
        p.Line(x, 240, x + 8, 230, 2);
        p.Line(x + 8, 230, x + 16, 240, 2);
    };
    const struct {
        const char* name;
        std::function<void(TLongDrawnPage&)> draw;
        std::vector<int32_t> rect;  // empty: no pedal line
        std::vector<int32_t> steps;
    } cases[] = {
        {"a line between two strokes up",
         [](TLongDrawnPage& p) {
             p.page.Fill(100, 240, 300, 242);
             p.page.Fill(100, 226, 102, 242);
             p.page.Fill(298, 226, 300, 242);
         },
         {100, 226, 300, 242},
         {}},
        {"a change notch: one line, the change at its peak",
         [notch](TLongDrawnPage& p) {
             p.page.Fill(100, 240, 200, 242);
             notch(p, 200);
             p.page.Fill(216, 240, 320, 242);
             p.page.Fill(100, 226, 102, 242);
             p.page.Fill(318, 226, 320, 242);
         },
         {100, 226, 320, 242},
         {208}},
        {"two notches: the farther change first",
         [notch](TLongDrawnPage& p) {
             p.page.Fill(100, 240, 200, 242);
             notch(p, 200);
             p.page.Fill(216, 240, 320, 242);
             notch(p, 320);
             p.page.Fill(336, 240, 450, 242);
             p.page.Fill(100, 226, 102, 242);
             p.page.Fill(448, 226, 450, 242);
         },
         {100, 226, 450, 242},
         {328, 208}},
        {"a plain line", [](TLongDrawnPage& p) { p.page.Fill(100, 240, 300, 242); }, {}, {}},
        {"a stroke going down at one end",
         [](TLongDrawnPage& p) {
             p.page.Fill(100, 240, 300, 242);
             p.page.Fill(100, 226, 102, 242);
             p.page.Fill(298, 240, 300, 256);
         },
         {},
         {}},
        {"over the stave",
         [](TLongDrawnPage& p) {
             p.page.Fill(100, 120, 300, 122);
             p.page.Fill(100, 106, 102, 122);
             p.page.Fill(298, 106, 300, 122);
         },
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLongDrawnPage p({150});
        c.draw(p);
        CLongSymbols& symbols = p.Find();
        EXPECT_TRUE(symbols.Arcs().empty());
        CLocMgrLongPedal& pedals = p.Context().LongPedals();
        ASSERT_EQ(pedals.GetCount(), c.rect.empty() ? 0 : 1);
        if (c.rect.empty()) continue;
        const int32_t* r = pedals.GetItem(0).rect;
        EXPECT_EQ(std::vector<int32_t>(r, r + 4), c.rect);
        EXPECT_EQ(Steps(pedals.GetItem(0)), c.steps);
    }
}

// A box meeting a kept line is taken as part of it; a line found again that meets a kept one is
// merged into it, each change listed once.
TEST(LongPedalsTest, LinesFoundTwiceAreOneItem) {
    TLongDrawnPage p({150});
    p.page.Fill(100, 240, 200, 242);
    p.Line(200, 240, 208, 230, 2);
    p.Line(208, 230, 216, 240, 2);
    p.page.Fill(216, 240, 320, 242);
    p.page.Fill(100, 226, 102, 242);
    p.page.Fill(318, 226, 320, 242);
    CLongSymbols& symbols = p.Bind();
    CLocMgrLongPedal& pedals = p.Context().LongPedals();
    const int32_t other[4] = {280, 236, 330, 244};
    pedals.AddLongPedal(0, other, {300, 208});
    EXPECT_TRUE(symbols.FindLongPedalLine({290, 230, 310, 242}, 0));
    ASSERT_EQ(pedals.GetCount(), 1);
    EXPECT_TRUE(symbols.FindLongPedalLine({100, 231, 199, 241}, 0));
    ASSERT_EQ(pedals.GetCount(), 1);
    const int32_t* r = pedals.GetItem(0).rect;
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{100, 226, 330, 244}));
    EXPECT_EQ(Steps(pedals.GetItem(0)), (std::vector<int32_t>{300, 208}));
    EXPECT_FALSE(symbols.FindLongPedalLine({100, 100, 199, 110}, 0));
}

}  // namespace longcurvestest
