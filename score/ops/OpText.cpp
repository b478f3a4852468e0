#include "score/ops/OpText.h"

#include "score/symbols/TextChunk.h"

COpTextChangeData::COpTextChangeData(CTextChunk* chunk, const CTextData& text)
    : m_old(chunk->GetText()), m_new(text) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

std::unique_ptr<COperation> COpTextChangeData::MakeInverse() const {
    std::unique_ptr<COpTextChangeData> inverse(new COpTextChangeData(m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpTextChangeData::Apply() {
    if (!ResolveTargets()) return false;
    auto* chunk = dynamic_cast<CTextChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    if (chunk == nullptr) return false;
    chunk->SetText(m_new);
    return true;
}
