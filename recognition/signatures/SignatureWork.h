#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognition/staves/StaveTable.h"

// The signature searches' state on a worker: the stave table whose current stave the band, column
// and clef queries read, the stave the clef tests measure against, and the profile buffers of the
// sign tests and the time signature tests, kept between pages.
struct TSignatureWork {
    TStaveTable* table = nullptr;         // set by the symbol stage's stave walk, null outside it
    const TStaveRecord* stave = nullptr;  // the clef tests' stave
    std::vector<int16_t> signProfile;     // the sign tests' profile: the page's longer side
    std::vector<int16_t> timeProfiles;    // profile slots of timeProfileSide values each
    int timeProfileSide = 0;

    // The table's current stave (its index clamped into the table); the table must be set.
    const TStaveRecord& CurrentStave() const {
        return table->records[std::clamp(table->currentStave, 0, kMaxStaves - 1)];
    }
};
