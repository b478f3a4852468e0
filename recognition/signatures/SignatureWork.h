#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognition/signatures/TimeCode.h"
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

// The symbol stage's state at the start of one measure column, for up to 100 staves: clef, key
// (low byte the count, 0x200 flats) and time codes, and nine rectangles per stave (the clef, seven
// key accidentals, the time signature).
struct TSignatureFrame {
    static constexpr int kStaves = 100;
    int16_t clef[kStaves];
    int16_t key[kStaves];
    TTimeCode time[kStaves];
    TShortRect signs[kStaves][9];
};
static_assert(sizeof(TSignatureFrame) == 7800);
