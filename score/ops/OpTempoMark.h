#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/SwapAtom.h"

class CTempoMarkChunk;

// Beat unit, dots, beats per minute and the shown flag of a metronome mark.
struct TTempoMarkValues {
    int32_t beatUnit = 0;
    int32_t dots = 0;
    int32_t beatsPerMinute = 0;
    uint8_t shown = 0;
    bool operator==(const TTempoMarkValues&) const = default;
};

// Sets beat unit, dots, beats per minute and the shown flag of a metronome mark.
class COpTempoMarkData : public TSwapAtom<COpTempoMarkData, TTempoMarkValues> {
public:
    COpTempoMarkData(CTempoMarkChunk* mark, int32_t beatUnit, int32_t dots, int32_t beatsPerMinute,
                     bool shown);
    explicit COpTempoMarkData(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};
