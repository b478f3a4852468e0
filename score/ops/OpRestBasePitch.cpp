/*
 * Moves one rest to a new vertical position and remembers the position it had at construction;
 * Apply fails when the chunk is no rest.
 */
#include "score/ops/OpRestBasePitch.h"

#include "score/symbols/notes/RestChunk.h"

COpRestBasePitch::COpRestBasePitch(CRestChunk* rest, int32_t position)
    : TSwapAtom(rest->GetBasePitch(), position, {}, rest) {
    SetMergeKind(kMergeVerticalPosition);
}

bool COpRestBasePitch::Apply() {
    auto* rest = dynamic_cast<CRestChunk*>(ResolveChunk());
    return rest && Execute(rest, m_new);
}

bool COpRestBasePitch::Execute(CRestChunk* rest, int32_t position) {
    rest->SetPosition(position);
    return true;
}
