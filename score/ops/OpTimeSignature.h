#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"

class CSystem;
class CTimeSignatureChunk;

// Shows or hides the time signature of a column's run.
class COpHideTimeSignature : public CScoreAtomOperation {
public:
    COpHideTimeSignature(CTimeSignatureChunk* signature, bool hidden);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpHideTimeSignature(uint8_t oldFlag, uint8_t newFlag) : m_old(oldFlag), m_new(newFlag) {}
    uint8_t m_old;
    uint8_t m_new;
};

// Changes numerator, beat value and flag byte of a time signature.
class COpTimeSignatureChg : public CScoreAtomOperation {
public:
    COpTimeSignatureChg(CTimeSignatureChunk* signature, int32_t numerator, int32_t beatValue, uint8_t flag);
    static bool Execute(CTimeSignatureChunk* signature, int32_t numerator, int32_t beatValue, uint8_t flag);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    struct TValues {
        int32_t numerator;
        int32_t beatValue;
        uint8_t flag;
    };
    COpTimeSignatureChg(TValues oldValues, TValues newValues) : m_old(oldValues), m_new(newValues) {}
    TValues m_old;
    TValues m_new;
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
