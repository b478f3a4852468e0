#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CDurationChunk;
class CMidiInstrument;
class CNoteBaseChunk;
class CNoteChunk;
class CStemChunk;

// Base of the atoms that change one notehead: vertical event, stem and note at levels 4 to 6.
class CNoteOperation : public CScoreAtomOperation {
protected:
    CNoteOperation() = default;
    explicit CNoteOperation(CNoteBaseChunk* note);
    CNoteOperation(const TIdPath& ids, CScore* score);
    CNoteBaseChunk* ResolveNote();
};

// Moves a notehead onto another stem.
class COpNoteHeadChgStem : public CNoteOperation {
public:
    COpNoteHeadChgStem(CNoteBaseChunk* note, CDurationChunk* target);
    COpNoteHeadChgStem(const TIdPath& ids, const TIdPath& targetIds, CScore* score);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    void ReleaseTargets() override;
    static bool Execute(CNoteBaseChunk* note, CDurationChunk* target);

private:
    TIdPath m_targetIds{};
    TObjectPath m_targetObjects{};
};

// Creates an empty notehead under a given id on a stem.
class COpNoteIns : public CScoreAtomOperation {
public:
    COpNoteIns(CDurationChunk* stem, uint32_t newId);
    COpNoteIns(const TIdPath& ids, CScore* score, CMidiInstrument* instrument);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static bool Execute(CDurationChunk* stem, uint32_t newId);

private:
    CMidiInstrument* m_instrument = nullptr;  // marked for the built-in sound player by the insertion
};

// Takes a notehead off its stem; the hold on it goes to the deleting caller, else it dies here.
class COpNoteDel : public CNoteOperation {
public:
    explicit COpNoteDel(CNoteBaseChunk* note);
    COpNoteDel(const TIdPath& ids, CScore* score, CMidiInstrument* instrument);
    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static TDeletion Execute(CNoteBaseChunk* note);

private:
    CMidiInstrument* m_instrument = nullptr;  // to unmark when applied
};

// One numbered parameter of a notehead; the key is the parameter index. Successive changes of the
// same parameter merge.
class COpNoteParam : public TSwapAtom<COpNoteParam, int32_t, int32_t, CNoteOperation> {
public:
    COpNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value);
    explicit COpNoteParam(TInverseTag tag) : TSwapAtom(tag) {}
    bool Apply() override;
    bool StaysInColumn() const override { return true; }
    static bool Execute(CNoteBaseChunk* note, int32_t index, int32_t value);
};
