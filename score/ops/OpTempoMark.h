#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"

class CTempoMarkChunk;

// Sets beat unit, dots, beats per minute and the shown flag of a metronome mark.
class COpTempoMarkData : public CScoreAtomOperation {
public:
    COpTempoMarkData(CTempoMarkChunk* mark, int32_t beatUnit, int32_t dots, int32_t beatsPerMinute, bool shown);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    struct TValues {
        int32_t beatUnit;
        int32_t dots;
        int32_t beatsPerMinute;
        uint8_t shown;
    };
    COpTempoMarkData(TValues oldValues, TValues newValues) : m_old(oldValues), m_new(newValues) {}
    TValues m_old;
    TValues m_new;
};
