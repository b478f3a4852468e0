#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/SwapAtom.h"

class CMeasureChunk;

// Shows or hides a chunk that lies in a measure.
class COpHideChunk : public TSwapAtom<COpHideChunk, uint8_t> {
public:
    COpHideChunk(CMeasureChunk* chunk, bool hidden);
    explicit COpHideChunk(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};
