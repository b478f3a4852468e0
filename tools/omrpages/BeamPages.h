#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"
#include "tools/omrpages/ScanProfiles.h"

namespace omrpages {

// Pages of music drawn from a seed, in a degradation profile: the kind "beams" (beamed groups and
// measures of two voices, one treble stave per line) or "beams_grand" (piano), "restnotes" or
// "restnotes_grand" (rests of every value among flagged notes), "flags" or "flags_grand" (single
// notes with flags), "wholes" or "wholes_grand" (whole notes and chords), "octave" (the treble
// clef with an 8 below), "changes" or "changes_grand" (key and time changes inside the lines) or
// "staffcounts" (a line of piano alone, then voice and piano), optionally followed by "-s" and the
// seed and by "-" and a profile name ("beams_grand-s17-office"; seed 1 and the clean profile by
// default).
bool IsBeamKind(const std::string& kind);
// The page of such a kind at `dpi`; `degrees` adds to the profile's turn. Empty for another kind.
std::vector<TGeneratedPage> DrawBeamPages(const std::string& kind, int dpi, double degrees = 0);

}  // namespace omrpages
