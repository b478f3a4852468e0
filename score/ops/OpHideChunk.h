#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"

class CMeasureChunk;

// Shows or hides a chunk that lies in a measure.
class COpHideChunk : public CScoreAtomOperation {
public:
    COpHideChunk(CMeasureChunk* chunk, bool hidden);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpHideChunk(uint8_t oldFlag, uint8_t newFlag) : m_old(oldFlag), m_new(newFlag) {}
    uint8_t m_old;
    uint8_t m_new;
};
