#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CSystem;
class CTimeSignatureChunk;

// Shows or hides the time signature of a column's run.
class COpHideTimeSignature : public TSwapAtom<COpHideTimeSignature, uint8_t> {
public:
    COpHideTimeSignature(CTimeSignatureChunk* signature, bool hidden);
    explicit COpHideTimeSignature(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};

// Numerator, beat value and flag byte of a time signature.
struct TTimeSignatureValues {
    int32_t numerator = 0;
    int32_t beatValue = 0;
    uint8_t flag = 0;
    bool operator==(const TTimeSignatureValues&) const = default;
};

// Changes numerator, beat value and flag byte of a time signature.
class COpTimeSignatureChg : public TSwapAtom<COpTimeSignatureChg, TTimeSignatureValues> {
public:
    COpTimeSignatureChg(CTimeSignatureChunk* signature, int32_t numerator, int32_t beatValue, uint8_t flag);
    explicit COpTimeSignatureChg(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CTimeSignatureChunk* signature, int32_t numerator, int32_t beatValue, uint8_t flag);

    bool Apply() override;
};

// What an insertion took from the signature in force at its column: that signature's id and values
// and the columns that left it, so that undoing the insertion gives those columns back to it,
// re-created under its id when the insertion replaced it entirely.
struct TReplacedTimeSignature {
    uint32_t id = 0;
    int32_t numerator = 0;
    int32_t beatValue = 0;
    uint8_t flag = 0;
    uint8_t hidden = 0;
    std::vector<uint32_t> columnIds;
};

// Inserts a time signature at a column; it takes over the rest of the run the column was in.
class COpTimeSignatureIns : public CScoreAtomOperation {
public:
    COpTimeSignatureIns(CSystem* column, uint32_t id);
    static bool Execute(CSystem* column, uint32_t id);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpTimeSignatureIns() = default;
    friend class COpTimeSignatureDel;
    TReplacedTimeSignature m_replaced;
};

// Deletes a time signature; its run goes back to the signature in force before it.
class COpTimeSignatureDel : public CScoreAtomOperation {
public:
    explicit COpTimeSignatureDel(CTimeSignatureChunk* signature);
    static TDeletion Execute(CTimeSignatureChunk* signature);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpTimeSignatureDel() = default;
    friend class COpTimeSignatureIns;
    // Gives the columns an insertion took back to the signature it took them from.
    void RestoreReplaced();
    TReplacedTimeSignature m_restore;
};
