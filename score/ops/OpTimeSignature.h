#pragma once

#include <cstdint>
#include <memory>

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
};

// Deletes a time signature; its run goes back to the signature in force before it.
class COpTimeSignatureDel : public CScoreAtomOperation {
public:
    explicit COpTimeSignatureDel(CTimeSignatureChunk* signature);
    static bool Execute(CTimeSignatureChunk* signature);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpTimeSignatureDel() = default;
    friend class COpTimeSignatureIns;
};
