#pragma once

#include <cstdint>

#include "score/ops/OpLongChunk.h"

// The accidental byte of a trill's auxiliary note.
class COpTrillChangeAccdt : public TSpannerSwapAtom<COpTrillChangeAccdt, uint8_t> {
public:
    COpTrillChangeAccdt(CLongChunkData* data, uint8_t accidental);
    explicit COpTrillChangeAccdt(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, uint8_t accidental);
    bool Apply() override { return Execute(ResolveSpanner(), m_new); }
};

// The playback value (permutation level) of a trill.
class COpTrillChangeValue : public TSpannerSwapAtom<COpTrillChangeValue, int32_t> {
public:
    COpTrillChangeValue(CLongChunkData* data, int32_t value);
    explicit COpTrillChangeValue(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CLongChunkData* data, int32_t value);
    bool Apply() override { return Execute(ResolveSpanner(), m_new); }
};
