#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"

namespace omrpages {

// The page kinds of signatures: "keys" (one stave per line), "keys2" to "keys5" (systems of two to
// five staves), every clef, key and time opening the lines and changing inside them, notes
// with every accidental (an empty measure of signatures would merge into the one before it).
const std::vector<std::string>& SignatureKinds();
// The first page of a signature kind at `dpi`, rotated by `degrees` and degraded with a fixed seed;
// empty for another kind.
std::vector<TGeneratedPage> DrawSignaturePages(const std::string& kind, int dpi, double degrees = 0);

}  // namespace omrpages
