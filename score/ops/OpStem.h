#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/OpDurationChunk.h"
#include "score/symbols/ArticulationSet.h"

class CStemChunk;

// Replaces the articulation record of a chord.
class COpStemArticulationChg : public CDurationChunkOperation {
public:
    COpStemArticulationChg(CStemChunk* stem, const CArticulationSet& articulations);
    COpStemArticulationChg(const TIdPath& ids, CScore* score, const CArticulationSet& newSet,
                           const CArticulationSet& oldSet);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    CArticulationSet m_new;
    CArticulationSet m_old;
};

// Own length of a stem; successive changes of one stem merge (a drag).
class COpStemHeight : public CDurationChunkOperation {
public:
    COpStemHeight(CStemChunk* stem, int32_t length);
    COpStemHeight(const TIdPath& ids, CScore* score, int32_t newLength, int32_t oldLength);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(COperation& later) override;
    static bool Execute(CStemChunk* stem, int32_t length);

private:
    int32_t m_newLength;
    int32_t m_oldLength;
};

// Creates an empty rest, stem or tablature stem under a given id in a vertical event.
class COpStemIns : public CScoreAtomOperation {
public:
    COpStemIns(CVerticalEventChunk* event, int32_t voice, uint32_t tag, int32_t durationCode, uint32_t newId);
    COpStemIns(const TIdPath& ids, CScore* score, int32_t voice, uint32_t tag, int32_t durationCode);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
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

// Removes a rest, stem or tablature stem from its vertical event and deletes it. Keeps only what
// re-creating an empty chunk under the same id needs.
class COpStemDel : public CDurationChunkOperation {
public:
    explicit COpStemDel(CDurationChunk* chunk);
    COpStemDel(const TIdPath& ids, CScore* score, int32_t voice, uint32_t tag, int32_t durationCode);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    static bool Execute(CDurationChunk* chunk);

private:
    int32_t m_voice;
    uint32_t m_tag;
    int32_t m_durationCode;
};
