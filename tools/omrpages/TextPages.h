#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"

namespace omrpages {

// The text page kinds: "paragraph", a paragraph of Liberation Serif set in two columns whose lines
// share their rows, as the glyph trainer draws its text glyphs (painter paths filled with
// antialiasing, thresholded, scanner dirt). The truth holds every word's box, line and column.
const std::vector<std::string>& TextKinds();
// The page of a text kind at `dpi`, rotated by `degrees`; empty for another kind or when the font
// file cannot be read.
std::vector<TGeneratedPage> DrawTextPages(const std::string& kind, int dpi, double degrees = 0);

}  // namespace omrpages
