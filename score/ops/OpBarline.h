#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"

class CBarlineChunk;
class CPart;

// Base of the barline atoms: the path is the barline's part and the barline's id at level 4; the part
// finds the barline by id when the atom applies.
class COpBarlineBase : public CScoreAtomOperation {
protected:
    COpBarlineBase() = default;
    explicit COpBarlineBase(CBarlineChunk* barline);
    // The addressed barline, or null when the path or the barline is gone.
    CBarlineChunk* FindBarline();
    // Renumbers the measures of the part.
    static void UpdateMeasureNumbers(CPart* part);
};

// Sets whether an ending bracket closes at the barline.
class COpBarlineAltRepeatEnd : public COpBarlineBase {
public:
    COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool closes);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpBarlineAltRepeatEnd(uint8_t oldValue, uint8_t newValue) : m_old(oldValue), m_new(newValue) {}
    uint8_t m_old;
    uint8_t m_new;
};

// Sets the ending set that starts at the barline.
class COpBarlineAltRepeatNum : public COpBarlineBase {
public:
    COpBarlineAltRepeatNum(CBarlineChunk* barline, int32_t endings);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpBarlineAltRepeatNum(int32_t oldValue, int32_t newValue) : m_old(oldValue), m_new(newValue) {}
    int32_t m_old;
    int32_t m_new;
};

// Sets one barline parameter (0 kind, 1 hidden, 2 page layout, 3 repeat count).
class COpBarlineParam : public COpBarlineBase {
public:
    COpBarlineParam(CBarlineChunk* barline, int index, int32_t value);
    static bool Execute(CBarlineChunk* barline, int index, int32_t value);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    COpBarlineParam(int index, int32_t oldValue, int32_t newValue)
        : m_index(index), m_old(oldValue), m_new(newValue) {}
    int m_index;
    int32_t m_old;
    int32_t m_new;
};
