#include "score/ops/OpHideChunk.h"

#include "score/symbols/MeasureChunk.h"

COpHideChunk::COpHideChunk(CMeasureChunk* chunk, bool hidden)
    : m_old(chunk->IsHidden() ? 1 : 0), m_new(hidden) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

std::unique_ptr<COperation> COpHideChunk::MakeInverse() const {
    std::unique_ptr<COpHideChunk> inverse(new COpHideChunk(m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpHideChunk::Apply() {
    if (!ResolveTargets()) return false;
    auto* chunk = dynamic_cast<CChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    if (chunk == nullptr) return false;
    chunk->SetHiddenFlag(m_new != 0);
    return true;
}
