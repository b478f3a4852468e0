#pragma once

#include <cstdint>
#include <vector>

class CEnfReader;

// Blocks of the score record whose classes the score does not hold yet (instrument templates,
// text styles, automatic drum styles, the document's palette settings). Each is read in the
// reader's version and kept as the bytes the current version writes, so a save gives them back
// unchanged. A count the data cannot hold marks the reader as failed.
namespace scoreblocks {

using TBlock = std::vector<uint8_t>;

TBlock ReadInstrumentTemplates(CEnfReader& reader);
TBlock ReadTextStyles(CEnfReader& reader);
TBlock ReadDrumStyles(CEnfReader& reader);
TBlock ReadPalette(CEnfReader& reader);

// The blocks of a new score: no template, no style of its own, no drum style, no palette.
TBlock EmptyInstrumentTemplates();
TBlock EmptyTextStyles();
TBlock EmptyDrumStyles();
TBlock EmptyPalette();

}  // namespace scoreblocks
