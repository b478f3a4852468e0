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

    // The flag is stored in the chunk's own record, in its measure.
    bool StaysInColumn() const override { return true; }
    bool Apply() override;
};
