/*
 * Draws a bare stave with a block standing in for a clef, puts a small figure near it and checks
 * which octave shift the search reports. Each search test draws lines, clef and figure first,
 * builds the page next, and only then passes the clef's rectangle to Find. The last test needs no
 * page: it checks how a clef class and a shift combine into one kind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#include "recognition/signatures/OctaveClefMark.h"
#include "tests/recognition/stems/HeadTestSupport.h"

namespace octaveclefmarktest {

// The 8 a music engraver prints under a guitar's treble clef at 300 dpi (staff space 22).
const char* const kEight[] = {
    "...#########...",
    "..###......##..",
    ".####.......##.",
    ".###........##.",
    "#####.......##.",
    "#####.......##.",
    "#######.....##.",
    ".########..##..",
    ".###########...",
    "..##########...",
    "..###########..",
    ".##...########.",
    "##......#######",
    "##.......######",
    "#.........#####",
    "##.........####",
    "##.........####",
    "##........####.",
    ".###......###..",
    "...###.#####...",
};
// With these values the bottom line lies on row 188, so a clef reaching 14 rows below ends at 202.
constexpr int kSpace = 22, kTop = 100, kBottom = kTop + 4 * kSpace;

struct TClefPage {
    qvtest::THeadPage page{200, 340, kTop, kSpace, 2};
    // A clef's body over the stave, `below` rows past the bottom line and `above` rows over the top.
    TShortRect Clef(int below, int above) {
        page.Box(40, kTop - above, 70, kBottom + below);
        // The casts are needed because braces refuse to narrow a run-time int to int16_t.
        return TShortRect{40, int16_t(kTop - above), 70, int16_t(kBottom + below)};
    }
    void Eight(int left, int top) {
        // The row count comes from the array, and each row ends at its terminating zero, so the
        // figure can be redrawn at another size without touching this loop.
        for (int r = 0; r < int(std::size(kEight)); ++r)
            for (int c = 0; kEight[r][c] != 0; ++c)
                if (kEight[r][c] == '#') page.Box(left + c, top + r, left + c + 1, top + r + 1);
    }
};

TEST(OctaveClefMarkTest, AnEightCloseUnderOrOverTheClefShiftsItsOctave) {
    struct TCase {
        const char* name;
        int below, above;  // the clef's reach past the stave
        int eightTop;      // 0: no figure
        // -1 for a figure below the clef, 1 for one above, 0 for none.
        int shift;
    } cases[] = {
        {"a guitar's clef, its 8 three rows under the tail", 14, 40, kBottom + 14 + 3, -1},
        {"an 8 touching the tail", 14, 40, kBottom + 14, -1},
        {"an 8 over the clef", 14, 40, kTop - 40 - 4 - 20, 1},
        {"a plain clef", 14, 40, 0, 0},
        {"a figure three spaces under the tail belongs to something else", 14, 40, kBottom + 14 + 3 * kSpace, 0},
    };
    for (const TCase& c : cases) {
        TClefPage p;
        p.page.Lines();
        const TShortRect clef = p.Clef(c.below, c.above);
        if (c.eightTop != 0) p.Eight(48, c.eightTop);
        p.page.Build();
        const TOctaveClefMark mark = COctaveClefMark(*p.page.image, p.page.stave).Find(clef);
        EXPECT_EQ(mark.shift, c.shift) << c.name;
        // Only a found mark has its box compared, each checked edge within 22 / 5 = 4 pixels; the
        // right edge is left unchecked.
        if (c.shift != 0) {
            // The box holds the figure's holes grown by a stroke of a fifth of a space.
            EXPECT_LE(std::abs(mark.box.left - 48), kSpace / 5) << c.name;
            EXPECT_LE(std::abs(mark.box.top - c.eightTop), kSpace / 5) << c.name;
            EXPECT_LE(std::abs(mark.box.bottom - (c.eightTop + 20)), kSpace / 5) << c.name;
        }
    }
}

TEST(OctaveClefMarkTest, ARoundFigureWithOneHoleIsNoEight) {
    TClefPage p;
    p.page.Lines();
    const TShortRect clef = p.Clef(14, 40);
    // Same place and 15 by 20 size as the 8 that is accepted three rows under the tail, so only
    // the shape differs.
    p.page.Box(48, kBottom + 17, 63, kBottom + 37);
    p.page.Clear(52, kBottom + 21, 59, kBottom + 33);  // a 0
    p.page.Build();
    EXPECT_EQ(COctaveClefMark(*p.page.image, p.page.stave).Find(clef).shift, 0);
}

TEST(OctaveClefMarkTest, TheKindTheScoreGets) {
    struct TCase {
        // Classes 1 and 2 become 2 * class + 4 when shifted up and one more when shifted down, so
        // 2 gives 8 or 9; classes 4 and 10 keep their number despite a shift.
        int clefClass, shift, kind;
    } cases[] = {{1, -1, 7}, {1, 1, 6}, {2, -1, 9}, {2, 1, 8}, {1, 0, 1}, {2, 0, 2}, {4, -1, 4}, {10, 1, 10}};
    for (const TCase& c : cases)
        EXPECT_EQ(COctaveClefMark::ClefKind(c.clefClass, c.shift), c.kind) << c.clefClass << " " << c.shift;
}

}  // namespace octaveclefmarktest
