#pragma once

#include <cstdint>
#include <memory>

#include "score/ops/OpBarline.h"
#include "score/ops/SwapAtom.h"

class CJumpChunk;

// Base of the jump atoms: the barline's address and the jump's id at level 5.
class COpJumpBase : public COpBarlineBase {
protected:
    COpJumpBase() = default;
    explicit COpJumpBase(CJumpChunk* jump);
    // The addressed jump of the addressed barline, or null.
    CJumpChunk* FindJump();
};

// Shows or hides a jump symbol.
class COpHideJumpSymbol : public TSwapAtom<COpHideJumpSymbol, uint8_t, TNoKey, COpJumpBase> {
public:
    COpHideJumpSymbol(CJumpChunk* jump, bool hidden);
    explicit COpHideJumpSymbol(TInverseTag tag) : TSwapAtom(tag) {}

    bool Apply() override;
};

// Where a jump symbol stands: its vertical position and its offset from the barline's x.
struct TJumpPlace {
    int32_t verticalPosition = 0;
    int32_t xOffset = 0;
    bool operator==(const TJumpPlace&) const = default;
};

// Moves a jump symbol; successive drags of one jump in one step fold together.
class COpJumpSymbolPos : public TSwapAtom<COpJumpSymbolPos, TJumpPlace, TNoKey, COpJumpBase> {
public:
    COpJumpSymbolPos(CJumpChunk* jump, int32_t verticalPosition, int32_t xOffset);
    explicit COpJumpSymbolPos(TInverseTag tag) : TSwapAtom(tag) {}
    static bool Execute(CJumpChunk* jump, int32_t verticalPosition, int32_t xOffset);

    bool Apply() override;
};

// Attaches a new jump symbol of a kind under a given id to a barline.
class COpJumpSymbolIns : public COpBarlineBase {
public:
    COpJumpSymbolIns(CBarlineChunk* barline, uint32_t id, int32_t kind);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpJumpSymbolIns(int32_t kind) : m_kind(kind) {}
    friend class COpJumpSymbolDel;
    int32_t m_kind;
};

// Takes a jump symbol off its barline; the hold on it goes to the deleting caller, else it dies here.
class COpJumpSymbolDel : public COpJumpBase {
public:
    explicit COpJumpSymbolDel(CJumpChunk* jump);

    std::unique_ptr<COperation> MakeInverse() const override;
    bool Apply() override;

private:
    explicit COpJumpSymbolDel(int32_t kind) : m_kind(kind) {}
    friend class COpJumpSymbolIns;
    int32_t m_kind;
};
