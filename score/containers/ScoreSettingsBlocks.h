#pragma once

#include <cstdint>
#include <vector>

class CEnfReader;

// The block of the score record that belongs to the document's palette settings, which the score
// carries until the document keeps them: read in the reader's version and kept as the bytes the
// current version writes, so a save gives it back unchanged. A count the data cannot hold marks
// the reader as failed.
namespace scoreblocks {

using TBlock = std::vector<uint8_t>;

TBlock ReadPalette(CEnfReader& reader);
// The block of a score without palette settings.
TBlock EmptyPalette();

}  // namespace scoreblocks
