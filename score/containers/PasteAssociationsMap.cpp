/*
 * Looks up what a paste made of copied objects in two ordered maps of raw pointers, which it never
 * deletes.
 */
#include "score/containers/PasteAssociationsMap.h"

#include "score/containers/Measure.h"

CPasteAssociationsMap::~CPasteAssociationsMap() = default;

void CPasteAssociationsMap::Record(uint32_t copiedId, CScoreObject* pasted) {
    if (pasted == nullptr || pasted->GetTag() == CMeasure::kTag) return;
    m_objects.emplace(copiedId, pasted);
}

void CPasteAssociationsMap::RemoveObjects(const std::unordered_set<const CScoreObject*>& gone) {
    if (gone.empty()) return;
    // Compares addresses without dereferencing them; m_measures is left alone.
    std::erase_if(m_objects, [&gone](const auto& entry) { return gone.count(entry.second) != 0; });
}

CScoreObject* CPasteAssociationsMap::Find(uint32_t copiedId) const {
    const auto found = m_objects.find(copiedId);
    return found != m_objects.end() ? found->second : nullptr;
}

void CPasteAssociationsMap::RecordAt(uint32_t copiedId, int32_t position, CMeasure* target) {
    if (target == nullptr) return;
    m_measures.emplace(std::pair{copiedId, position}, target);
}

CMeasure* CPasteAssociationsMap::LookupAt(uint32_t copiedId, int32_t position) const {
    // Entries sort by id, then position. With 0 and 480 recorded, both 480 and 700 step back to
    // 480.
    auto after = m_measures.upper_bound(std::pair{copiedId, position});
    if (after == m_measures.begin()) return nullptr;
    --after;
    // The predecessor can belong to a smaller id.
    return after->first.first == copiedId ? after->second : nullptr;
}
