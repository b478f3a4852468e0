#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"

class CKeySignatureChunk;
class CMeasure;

// Shows or hides a key signature.
class COpHideKeySignature : public CScoreAtomOperation {
public:
    COpHideKeySignature(CKeySignatureChunk* key, bool hidden);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpHideKeySignature(uint8_t oldFlag, uint8_t newFlag) : m_old(oldFlag), m_new(newFlag) {}
    uint8_t m_old;
    uint8_t m_new;
};

// Changes count, kind and flag of a key signature, then relinks the staff's keys.
class COpKeySignatureChg : public CScoreAtomOperation {
public:
    COpKeySignatureChg(CKeySignatureChunk* key, uint8_t count, uint8_t kind, uint8_t flag);
    static bool Execute(CKeySignatureChunk* key, uint8_t count, uint8_t kind, uint8_t flag);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    struct TValues {
        uint8_t count;
        uint8_t kind;
        uint8_t flag;
    };
    COpKeySignatureChg(TValues oldValues, TValues newValues) : m_old(oldValues), m_new(newValues) {}
    TValues m_old;
    TValues m_new;
};

// Gives a measure a key signature of its own under a given id.
class COpKeySignatureIns : public CScoreAtomOperation {
public:
    COpKeySignatureIns(CMeasure* measure, uint32_t id);
    static bool Execute(CMeasure* measure, uint32_t id);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpKeySignatureIns() = default;
    friend class COpKeySignatureDel;
};

// Deletes a key signature (its users leave it) and relinks the staff's keys.
class COpKeySignatureDel : public CScoreAtomOperation {
public:
    explicit COpKeySignatureDel(CKeySignatureChunk* key);
    static bool Execute(CKeySignatureChunk* key);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpKeySignatureDel() = default;
    friend class COpKeySignatureIns;
};
