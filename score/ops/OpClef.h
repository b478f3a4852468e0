#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

class CClefChunk;
class CMeasure;

// Inserts a clef of the default kind under a given id; the caller sets the kind with COpClefChg.
class COpClefIns : public CScoreAtomOperation {
public:
    COpClefIns(CMeasure* measure, int32_t position, uint32_t id);
    static bool Execute(CMeasure* measure, int32_t position, uint32_t id);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpClefIns(int32_t position) : m_position(position) {}
    friend class COpClefDel;
    int32_t m_position;
};

// Removes a clef from its measure; the hold on it goes to the deleting caller, else it dies here.
class COpClefDel : public CScoreAtomOperation {
public:
    explicit COpClefDel(CClefChunk* clef);
    static TDeletion Execute(CClefChunk* clef);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpClefDel(int32_t position) : m_position(position) {}
    friend class COpClefIns;
    int32_t m_position;
};

// Changes a clef's kind and rebuilds the staff's clef chain.
class COpClefChg : public TSwapAtom<COpClefChg, int32_t> {
public:
    COpClefChg(CClefChunk* clef, int32_t kind);
    explicit COpClefChg(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CClefChunk* clef, int32_t kind);

    bool Apply() override;
};

// Sets one open-string pitch of a tablature clef; the old value is what the clef answered before.
// The key is the string index.
class COpClefTabStringPitch : public TSwapAtom<COpClefTabStringPitch, int32_t, int32_t> {
public:
    COpClefTabStringPitch(CClefChunk* clef, int32_t index, int32_t pitch);
    explicit COpClefTabStringPitch(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CClefChunk* clef, int32_t index, int32_t pitch);

    bool Apply() override;
};
