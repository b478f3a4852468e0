#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CArpeggioChunk;
class CVerticalEventChunk;

// Base of the arpeggio atoms: the measure, the vertical event (level 4) and the arpeggio (level 5).
class COpArpeggioBase : public CScoreAtomOperation {
protected:
    COpArpeggioBase() = default;
    explicit COpArpeggioBase(CArpeggioChunk* arpeggio);
    // The addressed arpeggio, or null.
    CArpeggioChunk* FindArpeggio();
};

// Creates an arpeggio with a given id and arrow on a vertical event.
class COpArpeggioIns : public CScoreAtomOperation {
public:
    COpArpeggioIns(CVerticalEventChunk* event, uint32_t id, int32_t arrow);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpArpeggioIns(int32_t arrow) : m_arrow(arrow) {}
    friend class COpArpeggioDel;
    int32_t m_arrow;
};

// Takes an arpeggio off its vertical event; the hold on it goes to the deleting caller, else it dies here.
class COpArpeggioDel : public COpArpeggioBase {
public:
    explicit COpArpeggioDel(CArpeggioChunk* arpeggio);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpArpeggioDel(int32_t arrow) : m_arrow(arrow) {}
    friend class COpArpeggioIns;
    int32_t m_arrow;
};

// The covered range of an arpeggio: top and bottom pitch words.
struct TArpeggioRange {
    int32_t top = 0;
    int32_t bottom = 0;
    bool operator==(const TArpeggioRange&) const = default;
};

class COpArpeggioChangePitches : public TSwapAtom<COpArpeggioChangePitches, TArpeggioRange, TNoKey, COpArpeggioBase> {
public:
    COpArpeggioChangePitches(CArpeggioChunk* arpeggio, int32_t top, int32_t bottom);
    explicit COpArpeggioChangePitches(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
    bool StaysInColumn() const override { return true; }
};

// The spread of an arpeggio, passed on along its chain.
class COpArpeggioProperty : public TSwapAtom<COpArpeggioProperty, uint8_t, TNoKey, COpArpeggioBase> {
public:
    COpArpeggioProperty(CArpeggioChunk* arpeggio, uint8_t spread);
    explicit COpArpeggioProperty(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
    bool StaysInColumn() const override { return true; }
};

// Links the upper arpeggio to the lower one (connect) or to none (disconnect); both must stand in
// the same part and column.
class COpArpeggioConnect : public COpArpeggioBase {
public:
    COpArpeggioConnect(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpArpeggioConnect(bool connect) : m_connect(connect) {}
    TIdPath m_otherIds{};
    TObjectPath m_otherObjects{};
    bool m_connect;
};
