/*
 * Atom that shows or hides one chunk of a measure: the constructor keeps the old and the new flag
 * as 0 or 1, and Apply sets the new one.
 */
#include "score/ops/OpHideChunk.h"

#include "score/symbols/base/MeasureChunk.h"

COpHideChunk::COpHideChunk(CMeasureChunk* chunk, bool hidden)
    : TSwapAtom(chunk->IsHidden() ? 1 : 0, hidden ? 1 : 0, {}) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

bool COpHideChunk::Apply() {
    if (!ResolveTargets()) return false;
    auto* chunk = dynamic_cast<CChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    if (chunk == nullptr) return false;
    chunk->SetHiddenFlag(m_new != 0);
    return true;
}
