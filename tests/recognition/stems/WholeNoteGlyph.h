#pragma once

#include <algorithm>
#include <iterator>

#include "platform/gdi/GdiTypes.h"
#include "tests/recognition/stems/HeadTestSupport.h"

namespace qvtest {

// A whole note as a music engraver prints it at 300 dpi with a staff space of 22 (no staff line
// through it): a tilted hollow oval, thick at its sides.
inline const char* const kWholeNote[] = {
    "...................####......................",
    "............##################...............",
    ".........########.###############............",
    ".......########........############..........",
    ".....#########..........#############........",
    "...##########............#############.......",
    "..###########.............#############......",
    ".###########...............#############.....",
    ".###########................############.....",
    "############................#############....",
    "############.................############....",
    "############.................############....",
    "#############................############....",
    "#############................############....",
    ".############................############....",
    ".#############...............###########.....",
    "..############...............###########.....",
    "...############..............##########......",
    "....############............#########........",
    ".....#############.........#########.........",
    ".......#############......########...........",
    "..........######################.............",
    ".............###############.................",
};
constexpr int kRows = int(std::size(kWholeNote));
inline constexpr int kWholeNoteRows = int(std::size(kWholeNote));

// The whole note with its middle row at `middle`, its left column at `left`; filled solid between
// its outer edges when asked. Its box.
inline TRect StampWholeNote(THeadPage& page, int left, int middle, bool filled = false) {
    const int top = middle - kWholeNoteRows / 2;
    int right = left;
    for (int row = 0; row < kWholeNoteRows; ++row) {
        const char* line = kWholeNote[row];
        int first = -1, last = -1;
        for (int col = 0; line[col] != 0; ++col)
            if (line[col] == '#') {
                if (first < 0) first = col;
                last = col;
                if (!filled) page.Box(left + col, top + row, left + col + 1, top + row + 1);
            }
        if (filled && first >= 0) page.Box(left + first, top + row, left + last + 1, top + row + 1);
        right = std::max(right, left + last + 1);
    }
    return TRect{left, top, right, top + kWholeNoteRows};
}

}  // namespace qvtest
