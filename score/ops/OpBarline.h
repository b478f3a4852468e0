#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/ScoreAtomOperation.h"
#include "score/ops/SwapAtom.h"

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
class COpBarlineAltRepeatEnd : public TSwapAtom<COpBarlineAltRepeatEnd, uint8_t, TNoKey, COpBarlineBase> {
public:
    COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool closes);
    explicit COpBarlineAltRepeatEnd(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};

// Sets the ending set that starts at the barline.
class COpBarlineAltRepeatNum : public TSwapAtom<COpBarlineAltRepeatNum, int32_t, TNoKey, COpBarlineBase> {
public:
    COpBarlineAltRepeatNum(CBarlineChunk* barline, int32_t endings);
    explicit COpBarlineAltRepeatNum(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};

// Sets one barline parameter (0 kind, 1 hidden, 2 page layout, 3 repeat count); the key is the
// parameter index.
class COpBarlineParam : public TSwapAtom<COpBarlineParam, int32_t, int, COpBarlineBase> {
public:
    COpBarlineParam(CBarlineChunk* barline, int index, int32_t value);
    explicit COpBarlineParam(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CBarlineChunk* barline, int index, int32_t value);

    bool Apply() override;
};
