#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CDurationChunk;
class CVerticalEventChunk;

// Base of the atoms that change one rest or chord: the path is its vertical event (level 4) and
// the chunk (level 5) under the measure path.
class CDurationChunkOperation : public CScoreAtomOperation {
protected:
    CDurationChunkOperation() = default;
    explicit CDurationChunkOperation(CDurationChunk* chunk);
    CDurationChunkOperation(const TIdPath& ids, CScore* score);
    // The chunk of the resolved path, or null when the path no longer leads to a rest or stem.
    CDurationChunk* ResolveChunk();
};

// Moves a rest or chord into another vertical event, in a given voice.
class COpDurationChunkChangeVe : public CDurationChunkOperation {
public:
    COpDurationChunkChangeVe(CDurationChunk* chunk, CVerticalEventChunk* target, int32_t voice);
    COpDurationChunkChangeVe(const TIdPath& ids, const TIdPath& targetIds, CScore* score, int32_t newVoice,
                             int32_t oldVoice);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    void ReleaseTargets() override;

private:
    TIdPath m_targetIds{};
    TObjectPath m_targetObjects{};
    int32_t m_newVoice;
    int32_t m_oldVoice;
};

// Sets the voice a rest or chord is fixed to (-1: not fixed).
class COpDurationChunkPermanentVoice
    : public TSwapAtom<COpDurationChunkPermanentVoice, int32_t, TNoKey, CDurationChunkOperation> {
public:
    COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice);
    explicit COpDurationChunkPermanentVoice(TInverseTag tag) : TSwapAtom(tag) {}
    bool Apply() override;
    static bool Execute(CDurationChunk* chunk, int32_t voice);
};

// Moves a rest or chord into another voice slot of its vertical event.
class COpDurationChunkVoice
    : public TSwapAtom<COpDurationChunkVoice, int32_t, TNoKey, CDurationChunkOperation> {
public:
    COpDurationChunkVoice(CDurationChunk* chunk, int32_t voice);
    explicit COpDurationChunkVoice(TInverseTag tag) : TSwapAtom(tag) {}
    bool Apply() override;
    static bool Execute(CDurationChunk* chunk, int32_t voice);
};

// Shows or hides a rest or chord.
class COpHideDurationChunk : public TSwapAtom<COpHideDurationChunk, bool, TNoKey, CDurationChunkOperation> {
public:
    COpHideDurationChunk(CDurationChunk* chunk, bool hidden);
    explicit COpHideDurationChunk(TInverseTag tag) : TSwapAtom(tag) {}
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static bool Execute(CDurationChunk* chunk, bool hidden);
};

// One numbered parameter of a rest or chord (dots, home voice, duration code, fermata, ...); the
// key is the parameter index.
class COpStemParamChg : public TSwapAtom<COpStemParamChg, int32_t, int32_t, CDurationChunkOperation> {
public:
    COpStemParamChg(CDurationChunk* chunk, int32_t index, int32_t value);
    explicit COpStemParamChg(TInverseTag tag) : TSwapAtom(tag) {}
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static bool Execute(CDurationChunk* chunk, int32_t index, int32_t value);
};
