#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/OpDurationChunk.h"
#include "score/symbols/notes/ArticulationSet.h"

class CStemChunk;

// Replaces the articulation record of a chord.
class COpStemArticulationChg
    : public TSwapAtom<COpStemArticulationChg, CArticulationSet, TNoKey, CDurationChunkOperation> {
public:
    COpStemArticulationChg(CStemChunk* stem, const CArticulationSet& articulations);
    explicit COpStemArticulationChg(TInverseTag tag) : TSwapAtom(tag) {}
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static bool Execute(CStemChunk* stem, const CArticulationSet& articulations);
};

// Own length of a stem; successive changes of one stem merge (a drag).
class COpStemHeight : public TSwapAtom<COpStemHeight, int32_t, TNoKey, CDurationChunkOperation> {
public:
    COpStemHeight(CStemChunk* stem, int32_t length);
    explicit COpStemHeight(TInverseTag tag) : TSwapAtom(tag) {}
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static bool Execute(CStemChunk* stem, int32_t length);
};

// Creates an empty rest, stem or tablature stem under a given id in a vertical event.
class COpStemIns : public CScoreAtomOperation {
public:
    COpStemIns(CVerticalEventChunk* event, int32_t voice, uint32_t tag, int32_t durationCode, uint32_t newId);
    COpStemIns(const TIdPath& ids, CScore* score, int32_t voice, uint32_t tag, int32_t durationCode);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    // Creates the chunk; the voice is updated to the slot the event granted. False for an unknown
    // tag or when the event refuses the chunk.
    static bool Execute(CVerticalEventChunk* event, int32_t& voice, uint32_t tag, int32_t durationCode,
                        uint32_t newId);

    int32_t GetVoice() const { return m_voice; }

private:
    int32_t m_voice;
    uint32_t m_tag;
    int32_t m_durationCode;
};

// Removes a rest, stem or tablature stem from its vertical event; the hold on it goes to the deleting
// caller, else it dies here. Keeps only what re-creating an empty chunk under the same id needs.
class COpStemDel : public CDurationChunkOperation {
public:
    explicit COpStemDel(CDurationChunk* chunk);
    COpStemDel(const TIdPath& ids, CScore* score, int32_t voice, uint32_t tag, int32_t durationCode);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static TDeletion Execute(CDurationChunk* chunk);

private:
    int32_t m_voice;
    uint32_t m_tag;
    int32_t m_durationCode;
};
