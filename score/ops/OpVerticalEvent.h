#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"
#include "score/symbols/text/LyricSyllable.h"

class CVerticalEventChunk;

// Base of the atoms that change one vertical event, addressed as a measure chunk.
class CVerticalEventOperation : public CScoreAtomOperation {
public:
    CVerticalEventChunk* ResolveEvent();

protected:
    CVerticalEventOperation() = default;
    explicit CVerticalEventOperation(CVerticalEventChunk* event);
};

// Makes a vertical event a grace column or a normal one.
class COpVeGrace : public TSwapAtom<COpVeGrace, uint8_t, TNoKey, CVerticalEventOperation> {
public:
    COpVeGrace(CVerticalEventChunk* event, bool grace);
    explicit COpVeGrace(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CVerticalEventChunk* event, bool grace);
    // The flag is stored in the event's own record, in its measure.
    bool StaysInColumn() const override { return true; }
    bool Apply() override;
};

// The syllable of one verse of a vertical event.
class COpVeLyric : public TSwapAtom<COpVeLyric, CLyricSyllable, int32_t, CVerticalEventOperation> {
public:
    COpVeLyric(CVerticalEventChunk* event, int32_t verse, const CLyricSyllable& syllable);
    explicit COpVeLyric(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CVerticalEventChunk* event, int32_t verse, const CLyricSyllable& syllable);
    bool Apply() override;
};

// Reorders the four voice slots of a vertical event: slot i receives the chunk of slot order[i].
class COpVeReorderVoices : public CVerticalEventOperation {
public:
    using TOrder = std::array<int32_t, 4>;

    COpVeReorderVoices(CVerticalEventChunk* event, const TOrder& order);
    // False for an order that is not a permutation of 0..3.
    static bool Execute(CVerticalEventChunk* event, const TOrder& order);
    static TOrder Inverse(const TOrder& order);
    static bool IsPermutation(const TOrder& order);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpVeReorderVoices(const TOrder& order) : m_order(order) {}
    TOrder m_order;
};
