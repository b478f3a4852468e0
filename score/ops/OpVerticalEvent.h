#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/symbols/LyricSyllable.h"

class CVerticalEventChunk;

// Base of the atoms that change one vertical event, addressed as a measure chunk.
class CVerticalEventOperation : public CScoreAtomOperation {
protected:
    CVerticalEventOperation() = default;
    explicit CVerticalEventOperation(CVerticalEventChunk* event);
    CVerticalEventChunk* ResolveEvent();
};

// Makes a vertical event a grace column or a normal one.
class COpVeGrace : public CVerticalEventOperation {
public:
    COpVeGrace(CVerticalEventChunk* event, bool grace);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpVeGrace(uint8_t oldGrace, uint8_t newGrace) : m_old(oldGrace), m_new(newGrace) {}
    uint8_t m_old;
    uint8_t m_new;
};

// The syllable of one verse of a vertical event.
class COpVeLyric : public CVerticalEventOperation {
public:
    COpVeLyric(CVerticalEventChunk* event, int32_t verse, const CLyricSyllable& syllable);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpVeLyric(int32_t verse, CLyricSyllable oldSyllable, CLyricSyllable newSyllable)
        : m_verse(verse), m_old(std::move(oldSyllable)), m_new(std::move(newSyllable)) {}
    int32_t m_verse;
    CLyricSyllable m_old;
    CLyricSyllable m_new;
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
