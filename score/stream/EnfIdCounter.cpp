#include "score/stream/EnfIdCounter.h"

#include "edit/ObjectIdCounter.h"
#include "score/stream/ObjectList.h"
#include "score/containers/ScoreObject.h"
#include "score/containers/Staff.h"

uint32_t CEnfIdCounter::NextId() {
    if (m_pCounter == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(m_pCounter->Next());
}

void CEnfIdCounter::AssignIds(TObjectList& list) {
    if (m_pCounter == nullptr) {
        return;
    }
    // The objects are far more than the cache holds: the one some entries ahead is fetched first.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < list.GetCount(); ++i) {
        if (i + kAhead < list.GetCount()) __builtin_prefetch(list[i + kAhead]);
        if (CScoreObject* object = list[i]) {
            object->SetId(NextId());
        }
    }
    // A staff finds its spanners by id: the ids just given replace the old ones.
    for (size_t i = 0; i < list.GetCount(); ++i) {
        CScoreObject* object = list[i];
        if (object == nullptr || object->GetTag() != CStaff::kTag) continue;
        if (auto* staff = dynamic_cast<CStaff*>(object)) staff->ReindexLongChunks();
    }
}
