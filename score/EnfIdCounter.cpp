/*
 * Hands out ids by advancing a shared counter before returning it; with no counter, NextId gives 0
 * and AssignIds leaves objects as they are.
 */
#include "score/EnfIdCounter.h"

#include "score/ObjectList.h"
#include "score/ScoreObject.h"

uint32_t CEnfIdCounter::NextId() {
    if (m_pCounter == nullptr) {
        return 0;
    }
    ++*m_pCounter;
    return static_cast<uint32_t>(*m_pCounter);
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
