#include "score/ops/OpRestBasePitch.h"

#include "score/symbols/RestChunk.h"

COpRestBasePitch::COpRestBasePitch(CRestChunk* rest, int32_t position)
    : CDurationChunkOperation(rest), m_newPosition(position), m_oldPosition(rest->GetBasePitch()) {
    SetMergeKind(kMergeVerticalPosition);
}

COpRestBasePitch::COpRestBasePitch(const TIdPath& ids, CScore* score, int32_t newPosition,
                                   int32_t oldPosition)
    : CDurationChunkOperation(ids, score), m_newPosition(newPosition), m_oldPosition(oldPosition) {
    SetMergeKind(kMergeVerticalPosition);
}

std::unique_ptr<COperation> COpRestBasePitch::MakeInverse() const {
    return std::make_unique<COpRestBasePitch>(GetIds(), GetScore(), m_oldPosition, m_newPosition);
}

bool COpRestBasePitch::Apply() {
    auto* rest = dynamic_cast<CRestChunk*>(ResolveChunk());
    if (!rest) return false;
    rest->SetPosition(m_newPosition);
    return true;
}

bool COpRestBasePitch::CanMerge(const COperation& later) const {
    const auto* op = AsMergeCandidate<COpRestBasePitch>(later);
    return op && op->m_oldPosition == m_newPosition;
}

bool COpRestBasePitch::Merge(COperation& later) {
    if (!CanMerge(later)) return false;
    m_newPosition = static_cast<COpRestBasePitch&>(later).m_newPosition;
    return true;
}
