#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace omrpages {

// One stave of a generated page as it was drawn: its lines' centre rows (before any rotation),
// its ends and its system.
struct TTruthStave {
    int system = 0;
    int lineCount = 5;
    double left = 0;
    double right = 0;
    double systemLeft = 0;
    std::vector<double> lineY;
};

// One barline as drawn (before any rotation): its strokes' x ranges (right exclusive) with their
// widths, the side of its repeat dots, and the runs of staves each stroke crosses in one piece
// (first and last stave of the page, through the gaps between them).
struct TTruthBarline {
    int system = 0;
    std::string kind;  // single, double, final, startrepeat, endrepeat, endstartrepeat
    std::string dots = "none";  // none, left, right, both
    std::vector<std::pair<double, double>> strokes;
    std::vector<std::pair<int, int>> staves;
    double top = 0, bottom = 0;  // rows of its ends
};

// A bracket or brace over staves `first` to `last` of the page.
struct TTruthGroup {
    std::string kind;  // bracket, brace
    int first = 0, last = 0;
};

// One system of the page: its first stave, stave count and measure count.
struct TTruthSystem {
    int first = 0, staves = 0, measures = 0;
};

// One note head as drawn: its stave and measure (column of the page), its centre (before any
// rotation), position code (128 the bottom line), MIDI key, its stem's duration code and dots, and
// the mark of its stem: none, staccato, accent, marcato, tenuto, upbow, downbow or fermata, with
// its side (-1 above, +1 below, 0 for a bowing, which stands where the painter puts it).
struct TTruthNote {
    int stave = 0, measure = 0;
    double x = 0, y = 0;
    int position = 0, key = 0, duration = 0, dots = 0;
    std::string mark = "none";
    int markSide = 0;
    int onset = -1;  // ticks from the measure's start (a quarter 384); -1 unknown
};

// One rest as drawn: its stave and measure (column of the page), the origin of its glyph (before
// any rotation), its duration code and dots and its onset in ticks from the measure's start.
struct TTruthRest {
    int stave = 0, measure = 0;
    double x = 0, y = 0;
    int duration = 0, dots = 0;
    int onset = 0;
};

// A clef, key signature, time signature or note accidental as drawn: its stave and measure
// (column of the page), whether it opens the stave's line, its box (before any rotation; for an
// accidental the box of the head it belongs to) and its code: the clef kind; the accidental count
// plus 0x100 for sharps or 0x200 for flats (0 for none); numerator * 256 + beat value (beat value 0
// for common and cut time); the note's accidental code.
struct TTruthSign {
    std::string kind;  // clef, key, time, accidental
    int stave = 0, measure = 0;
    bool lineStart = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    int code = 0;
};

// A word of a text page as drawn: its line and column (lines count in reading order) and its ink
// box (before any rotation, right and bottom exclusive); the truth file gives the box turned with
// the page.
struct TTruthWord {
    int line = 0, column = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    std::string text;
};

// A generated page: one byte per pixel (1 ink), rows from the top, and what was drawn.
struct TGeneratedPage {
    std::string kind;
    int dpi = 300;
    double degrees = 0;  // positive: lines descend to the right
    int width = 0;
    int height = 0;
    int number = 1, pageCount = 1;
    double space = 0;     // staff space in pixels
    int thickness = 0;    // staff line thickness in pixels
    std::vector<uint8_t> ink;
    // A photographed page's grey levels (0 black, 255 white), else empty; its truth stays as drawn,
    // before the perspective.
    std::vector<uint8_t> grey;
    std::vector<TTruthStave> staves;
    std::vector<TTruthBarline> barlines;
    std::vector<TTruthGroup> groups;
    std::vector<TTruthSystem> systems;
    // Parts: each a run of staves of one instrument (a brace's staves are one part).
    std::vector<std::pair<int, int>> parts;
    std::vector<TTruthNote> notes;
    std::vector<TTruthRest> rests;
    std::vector<TTruthSign> signs;
    std::vector<TTruthWord> words;

    // The rotated centre row of line `line` of stave `s` at column x, and a stave's rotated end.
    double LineYAt(const TTruthStave& s, int line, double x) const;
    double EndXOf(const TTruthStave& s, bool right) const;
    // The rotated x of the unrotated point (x, y).
    double RotatedX(double x, double y) const;
};

// Turns the page's drawn ink by its degrees about the centre and adds scanner dirt from the seed.
void FinishPage(TGeneratedPage& page, unsigned seed);

// The page kinds drawn as plain shapes straight into the page: a guitar staff over a tablature
// stave whose lines nothing interrupts (the layout's tablature, `guitar_tab`, breaks them).
const std::vector<std::string>& PageKinds();
// Draws a page of `kind` at `dpi`, rotated by `degrees`, degraded with a fixed seed; an empty page
// (width 0) for an unknown kind.
TGeneratedPage DrawPage(const std::string& kind, int dpi, double degrees = 0);
// The truth file's text: a header line, then per stave one line of its facts and one line per
// column every 50 pixels with the lines' rows.
std::string TruthText(const TGeneratedPage& page);

}  // namespace omrpages
