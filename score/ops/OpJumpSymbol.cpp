/*
 * Atoms that hide, move, insert and delete jump symbols on a barline. They address a jump by its
 * barline's path plus the jump's id, and Apply looks it up again through the barline. Hiding,
 * moving and deleting fail when the jump isn't found, insertion when the id is already taken.
 * Insertion and deletion build each other as inverse from the address and the kind.
 */
#include "score/ops/OpJumpSymbol.h"

#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/JumpChunk.h"

// ---- COpJumpBase

COpJumpBase::COpJumpBase(CJumpChunk* jump) : COpBarlineBase(jump->GetBarline()) {
    Ids()[kLevelSubChunk] = jump->GetId();
}

CJumpChunk* COpJumpBase::FindJump() {
    CBarlineChunk* barline = FindBarline();
    return barline != nullptr ? barline->FindJumpById(GetId(kLevelSubChunk)) : nullptr;
}

// ---- COpHideJumpSymbol

COpHideJumpSymbol::COpHideJumpSymbol(CJumpChunk* jump, bool hidden)
    : TSwapAtom(jump->IsHidden() ? 1 : 0, hidden ? 1 : 0, {}, jump) {}

bool COpHideJumpSymbol::Apply() {
    CJumpChunk* jump = FindJump();
    if (jump == nullptr) return false;
    jump->SetHiddenFlag(m_new != 0);
    return true;
}

// ---- COpJumpSymbolPos

COpJumpSymbolPos::COpJumpSymbolPos(CJumpChunk* jump, int32_t verticalPosition, int32_t xOffset)
    : TSwapAtom({jump->GetVerticalPosition(), jump->GetXOffset()}, {verticalPosition, xOffset}, {}, jump) {
    // Both numbers travel as one value, so a purely vertical move passes the offset along
    // unchanged, for example from {4, 10} to {6, 10}.
    SetMergeKind(kMergePointOrHeight);
}

bool COpJumpSymbolPos::Execute(CJumpChunk* jump, int32_t verticalPosition, int32_t xOffset) {
    if (jump == nullptr) return false;
    jump->SetPlace(verticalPosition, xOffset);
    return true;
}

bool COpJumpSymbolPos::Apply() { return Execute(FindJump(), m_new.verticalPosition, m_new.xOffset); }

// ---- COpJumpSymbolIns

COpJumpSymbolIns::COpJumpSymbolIns(CBarlineChunk* barline, uint32_t id, int32_t kind)
    : COpBarlineBase(barline), m_kind(kind) {
    Ids()[kLevelSubChunk] = id;
}

std::unique_ptr<COperation> COpJumpSymbolIns::MakeInverse() const {
    // The deletion keeps the kind just to pass it on when it is itself inverted.
    std::unique_ptr<COpJumpSymbolDel> inverse(new COpJumpSymbolDel(m_kind));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpJumpSymbolIns::Apply() {
    CBarlineChunk* barline = FindBarline();
    // A second jump under the same id would leave FindJumpById with two candidates, so it is
    // refused.
    if (barline == nullptr || barline->FindJumpById(GetId(kLevelSubChunk)) != nullptr) return false;
    barline->AddJump(std::make_unique<CJumpChunk>(GetId(kLevelSubChunk), m_kind));
    return true;
}

// ---- COpJumpSymbolDel

COpJumpSymbolDel::COpJumpSymbolDel(CJumpChunk* jump) : COpJumpBase(jump), m_kind(jump->GetKind()) {}

std::unique_ptr<COperation> COpJumpSymbolDel::MakeInverse() const {
    std::unique_ptr<COpJumpSymbolIns> inverse(new COpJumpSymbolIns(m_kind));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpJumpSymbolDel::Apply() {
    CJumpChunk* jump = FindJump();
    if (jump == nullptr) return false;
    // The inverse makes the jump anew; the one taken out goes to whoever applied the atom.
    std::unique_ptr<CJumpChunk> removed = jump->DetachFromBarline();
    if (removed == nullptr) return false;
    HandOver(std::move(removed));
    return true;
}
