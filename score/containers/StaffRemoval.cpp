/*
 * Empties a staff through a transaction, or takes it apart and has its manager let go of it.
 * ClearForRemoval first handles the ossia staves next to a main staff, then deletes the spanners
 * and the measures' chunks. Remove detaches the measures, then the spanners and last the staff
 * itself, noting the ids of the spanners and the staff in the dead list if there is one.
 * RemoveIfEmpty does this only when no measure holds music.
 */
#include <algorithm>
#include <memory>

#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/spanners/LongChunkData.h"

void CStaff::ClearForRemoval(CUndoTransaction* transaction) {
    if (!IsOssia()) {
        for (CStaff* above = GetPreviousStaff(); above != nullptr && above->GetOssiaPosition() == 1;
             above = above->GetPreviousStaff()) {
            above->ClearForRemoval(transaction);
        }
        for (CStaff* below = GetNextStaff(); below != nullptr && below->GetOssiaPosition() == 2;
             below = below->GetNextStaff()) {
            below->ClearForRemoval(transaction);
        }
    }
    DeleteAllLongChunks(transaction);
    const std::vector<CMeasure*> measures = m_measures;
    for (CMeasure* measure : measures) {
        if (measure != nullptr) measure->ClearChunks(transaction, true);
    }
}

TDeletion CStaff::Remove(TDeadList* dead) {
    const std::vector<CMeasure*> measures = m_measures;
    for (CMeasure* measure : measures) {
        if (measure == nullptr) continue;
        measure->RemoveAllChunks(dead, false);
        // A measure handed over by Detach is deleted at the end of its turn; the fill after the
        // loop makes sure that no slot still points to one.
        std::unique_ptr<CMeasure> detached = measure->Detach(dead);
    }
    std::fill(m_measures.begin(), m_measures.end(), nullptr);
    while (!m_longChunks.empty()) {
        std::unique_ptr<CLongChunkData> data = TakeLongChunk(m_longChunks.front().get());
        if (dead != nullptr) dead->push_back(data->GetId());
    }
    if (dead != nullptr) dead->push_back(GetId());
    // The manager owns the staff: its hold goes to the caller.
    if (m_pManager == nullptr) return true;
    return TDeletion(m_pManager->RemoveStaff(this)).Happened();
}

bool CStaff::AreAllMeasuresEmpty() const {
    // Empty slots count as empty measures, and so a staff without measures is empty too.
    return std::all_of(m_measures.begin(), m_measures.end(),
                       [](const CMeasure* measure) { return measure == nullptr || measure->HoldsNoMusic(); });
}

TDeletion CStaff::RemoveIfEmpty(TDeadList* dead) {
    if (!AreAllMeasuresEmpty()) return false;
    return Remove(dead);
}
