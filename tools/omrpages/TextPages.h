#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"

namespace omrpages {

// The text page kinds: "paragraph", a paragraph of Liberation Serif set in two columns whose lines
// share their rows, as the glyph trainer draws its text glyphs (painter paths filled with
// antialiasing, thresholded, scanner dirt); "fonts", a line of text in each of Liberation Serif
// and Sans, regular, italic and bold, at 8, 12, 16 and 24 points (face f at size s is line 4f + s).
// The truth holds every word's box, line and column.
const std::vector<std::string>& TextKinds();
// The page of a text kind at `dpi`, rotated by `degrees`; empty for another kind or when the font
// file cannot be read.
std::vector<TGeneratedPage> DrawTextPages(const std::string& kind, int dpi, double degrees = 0);

}  // namespace omrpages
