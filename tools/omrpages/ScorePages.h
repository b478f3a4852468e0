#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"

namespace omrpages {

// The page kinds built as scores, laid out by the program's layout and drawn by its painter.
const std::vector<std::string>& ScoreKinds();
// The pages of a score kind at `dpi`, each rotated by `degrees` and degraded with a fixed seed;
// empty for a kind that is not a score kind. Single-page kinds give their first page only.
std::vector<TGeneratedPage> DrawScorePages(const std::string& kind, int dpi, double degrees = 0);

}  // namespace omrpages
