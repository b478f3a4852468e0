#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/OpDurationChunk.h"

class CRestChunk;

// Vertical position of a rest; successive changes of one rest merge.
class COpRestBasePitch : public TSwapAtom<COpRestBasePitch, int32_t, TNoKey, CDurationChunkOperation> {
public:
    COpRestBasePitch(CRestChunk* rest, int32_t position);
    explicit COpRestBasePitch(TInverseTag tag) : TSwapAtom(tag) {}
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static bool Execute(CRestChunk* rest, int32_t position);
};
