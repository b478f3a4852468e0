#include "score/stream/EnfIdCounter.h"

#include "edit/ObjectIdCounter.h"
#include "score/stream/ObjectList.h"
#include "score/containers/ScoreObject.h"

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
    for (CScoreObject* object : list) {
        if (object != nullptr) {
            object->SetId(NextId());
        }
    }
}
