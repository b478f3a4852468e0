#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"

namespace omrpages {

// The page kind of rests: "rests", one treble stave per line, measures of 4/4 holding rests of every
// value from the whole to the thirty-second, alone, in groups and between quarter and half notes,
// and whole-measure rests. The truth holds every note with its onset and every rest as a sign of
// kind "rest" whose code is its duration code (whole 2 … thirty-second 7) plus 0x10 per dot, at its
// glyph's left.
const std::vector<std::string>& RestKinds();
std::vector<TGeneratedPage> DrawRestPages(const std::string& kind, int dpi, double degrees = 0);

}  // namespace omrpages
