#include "score/containers/PasteAssociationsMap.h"

#include "score/containers/Measure.h"

CPasteAssociationsMap::~CPasteAssociationsMap() = default;

void CPasteAssociationsMap::Record(uint32_t copiedId, CScoreObject* pasted) {
    if (pasted == nullptr || pasted->GetTag() == CMeasure::kTag) return;
    m_objects.emplace(copiedId, pasted);
}

CScoreObject* CPasteAssociationsMap::Find(uint32_t copiedId) const {
    const auto found = m_objects.find(copiedId);
    return found != m_objects.end() ? found->second : nullptr;
}
