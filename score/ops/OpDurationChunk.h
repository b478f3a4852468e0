#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"

class CDurationChunk;
class CVerticalEventChunk;

// Base of the atoms that change one rest or chord: the path is its vertical event (level 4) and
// the chunk (level 5) under the measure path.
class CDurationChunkOperation : public CScoreAtomOperation {
protected:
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
class COpDurationChunkPermanentVoice : public CDurationChunkOperation {
public:
    COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice);
    COpDurationChunkPermanentVoice(const TIdPath& ids, CScore* score, int32_t newVoice, int32_t oldVoice);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    int32_t m_newVoice;
    int32_t m_oldVoice;
};

// Moves a rest or chord into another voice slot of its vertical event.
class COpDurationChunkVoice : public CDurationChunkOperation {
public:
    COpDurationChunkVoice(CDurationChunk* chunk, int32_t voice);
    COpDurationChunkVoice(const TIdPath& ids, CScore* score, int32_t newVoice, int32_t oldVoice);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    static bool Execute(CDurationChunk* chunk, int32_t voice);

private:
    int32_t m_newVoice;
    int32_t m_oldVoice;
};

// Shows or hides a rest or chord.
class COpHideDurationChunk : public CDurationChunkOperation {
public:
    COpHideDurationChunk(CDurationChunk* chunk, bool hidden);
    COpHideDurationChunk(const TIdPath& ids, CScore* score, bool newHidden, bool oldHidden);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    bool m_newHidden;
    bool m_oldHidden;
};

// One numbered parameter of a rest or chord (dots, home voice, duration code, fermata, ...).
class COpStemParamChg : public CDurationChunkOperation {
public:
    COpStemParamChg(CDurationChunk* chunk, int32_t index, int32_t value);
    COpStemParamChg(const TIdPath& ids, CScore* score, int32_t index, int32_t newValue, int32_t oldValue);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    static bool Execute(CDurationChunk* chunk, int32_t index, int32_t value);

private:
    int32_t m_index;
    int32_t m_newValue;
    int32_t m_oldValue;
};
