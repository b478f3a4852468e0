#pragma once

#include <cstdint>
#include <string>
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

// A generated page: one byte per pixel (1 ink), rows from the top, and what was drawn.
struct TGeneratedPage {
    std::string kind;
    int dpi = 300;
    double degrees = 0;  // positive: lines descend to the right
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;
    std::vector<TTruthStave> staves;

    // The rotated centre row of line `line` of stave `s` at column x, and a stave's rotated end.
    double LineYAt(const TTruthStave& s, int line, double x) const;
    double EndXOf(const TTruthStave& s, bool right) const;
};

// The page kinds the generator knows.
const std::vector<std::string>& PageKinds();
// Draws a page of `kind` at `dpi`, rotated by `degrees`, degraded with a fixed seed; an empty page
// (width 0) for an unknown kind.
TGeneratedPage DrawPage(const std::string& kind, int dpi, double degrees = 0);
// The truth file's text: a header line, then per stave one line of its facts and one line per
// column every 50 pixels with the lines' rows.
std::string TruthText(const TGeneratedPage& page);

}  // namespace omrpages
