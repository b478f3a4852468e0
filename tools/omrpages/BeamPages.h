#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"
#include "tools/omrpages/ScanProfiles.h"

namespace omrpages {

// Pages of beamed groups (and measures of two voices) drawn from a seed, in a degradation profile:
// the kind "beams" (one treble stave per line) or "beams_grand" (piano), optionally followed by
// "-s" and the seed and by "-" and a profile name ("beams_grand-s17-office"; seed 1 and the clean
// profile by default).
bool IsBeamKind(const std::string& kind);
// The page of such a kind at `dpi`; `degrees` adds to the profile's turn. Empty for another kind.
std::vector<TGeneratedPage> DrawBeamPages(const std::string& kind, int dpi, double degrees = 0);
}  // namespace omrpages
