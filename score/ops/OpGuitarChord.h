#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"
#include "score/tables/GuitarChunkData.h"

class CGuitarChordChunk;
class CMeasure;

// Creates an empty guitar chord symbol under a given id at a position of a measure.
class COpGuitarChordChunkIns : public CScoreAtomOperation {
public:
    COpGuitarChordChunkIns(CMeasure* measure, uint32_t newId, int32_t position);
    static bool Execute(CMeasure* measure, uint32_t newId, int32_t position);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpGuitarChordChunkIns(int32_t position) : m_position(position) {}
    friend class COpGuitarChordChunkDel;
    int32_t m_position;
};

// Removes a guitar chord symbol from its measure; the hold on it goes to the deleting caller, else it dies
// here.
class COpGuitarChordChunkDel : public CScoreAtomOperation {
public:
    explicit COpGuitarChordChunkDel(CGuitarChordChunk* chord);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpGuitarChordChunkDel(int32_t position) : m_position(position) {}
    friend class COpGuitarChordChunkIns;
    int32_t m_position;
};

// Replaces the chord record and the display mode of a guitar chord symbol.
struct TGuitarChordState {
    CGuitarChunkData record;
    uint8_t displayMode = 0;
    bool operator==(const TGuitarChordState&) const = default;
};

class COpGuitarChordChunkChange : public TSwapAtom<COpGuitarChordChunkChange, TGuitarChordState> {
public:
    COpGuitarChordChunkChange(CGuitarChordChunk* chord, const CGuitarChunkData& record, uint8_t displayMode);
    explicit COpGuitarChordChunkChange(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CGuitarChordChunk* chord, const CGuitarChunkData& record, uint8_t displayMode);
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
};
