#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"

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

// Removes a clef from its measure and deletes it.
class COpClefDel : public CScoreAtomOperation {
public:
    explicit COpClefDel(CClefChunk* clef);
    static bool Execute(CClefChunk* clef);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpClefDel(int32_t position) : m_position(position) {}
    friend class COpClefIns;
    int32_t m_position;
};

// Changes a clef's kind and rebuilds the staff's clef chain.
class COpClefChg : public CScoreAtomOperation {
public:
    COpClefChg(CClefChunk* clef, int32_t kind);
    static bool Execute(CClefChunk* clef, int32_t kind);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpClefChg(int32_t oldKind, int32_t newKind) : m_old(oldKind), m_new(newKind) {}
    int32_t m_old;
    int32_t m_new;
};

// Sets one open-string pitch of a tablature clef; the old value is what the clef answered before.
class COpClefTabStringPitch : public CScoreAtomOperation {
public:
    COpClefTabStringPitch(CClefChunk* clef, int32_t index, int32_t pitch);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpClefTabStringPitch(int32_t index, int32_t oldPitch, int32_t newPitch)
        : m_index(index), m_old(oldPitch), m_new(newPitch) {}
    int32_t m_index;
    int32_t m_old;
    int32_t m_new;
};
