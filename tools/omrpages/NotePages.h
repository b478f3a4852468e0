#pragma once

#include <string>
#include <vector>

#include "tools/omrpages/PageDrawing.h"

namespace omrpages {

// The page kinds of unbeamed notes: "notes" (one treble stave per line) and "notes_grand" (piano).
const std::vector<std::string>& NoteKinds();
// The first page of a note kind at `dpi`, rotated by `degrees` and degraded with a fixed seed;
// empty for another kind.
std::vector<TGeneratedPage> DrawNotePages(const std::string& kind, int dpi, double degrees = 0);

}  // namespace omrpages
