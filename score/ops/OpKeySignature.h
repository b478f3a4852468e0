#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CKeySignatureChunk;
class CMeasure;
class CStaff;

// Shows or hides a key signature.
class COpHideKeySignature : public TSwapAtom<COpHideKeySignature, uint8_t> {
public:
    COpHideKeySignature(CKeySignatureChunk* key, bool hidden);
    explicit COpHideKeySignature(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};

// Count, kind and flag of a key signature.
struct TKeySignatureValues {
    uint8_t count = 0;
    uint8_t kind = 0;
    uint8_t flag = 0;
    bool operator==(const TKeySignatureValues&) const = default;
};

// Changes count, kind and flag of a key signature, then relinks the staff's keys.
class COpKeySignatureChg : public TSwapAtom<COpKeySignatureChg, TKeySignatureValues> {
public:
    COpKeySignatureChg(CKeySignatureChunk* key, uint8_t count, uint8_t kind, uint8_t flag);
    explicit COpKeySignatureChg(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CKeySignatureChunk* key, uint8_t count, uint8_t kind, uint8_t flag);

    bool Apply() override;
};

// Gives a measure a key signature of its own under a given id.
// What an insertion took from the key in force at its measure: that key's id and values and the
// measures that left it, so that undoing the insertion gives those measures back to it, re-created
// under its id when the insertion replaced it entirely.
struct TReplacedKeySignature {
    uint32_t id = 0;
    uint8_t count = 0;
    uint8_t kind = 0;
    uint8_t flag = 0;
    uint8_t hidden = 0;
    std::vector<uint32_t> measureIds;
};

class COpKeySignatureIns : public CScoreAtomOperation {
public:
    COpKeySignatureIns(CMeasure* measure, uint32_t id);
    static bool Execute(CMeasure* measure, uint32_t id);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpKeySignatureIns() = default;
    friend class COpKeySignatureDel;
    TReplacedKeySignature m_replaced;
};

// Deletes a key signature (its users leave it) and relinks the staff's keys.
class COpKeySignatureDel : public CScoreAtomOperation {
public:
    explicit COpKeySignatureDel(CKeySignatureChunk* key);
    static TDeletion Execute(CKeySignatureChunk* key);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpKeySignatureDel() = default;
    friend class COpKeySignatureIns;
    // Gives the measures an insertion took back to the key it took them from.
    void RestoreReplaced(CStaff* staff);
    TReplacedKeySignature m_restore;
};
