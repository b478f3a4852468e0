/*
 * Stands in a neighbouring staff's measure on behalf of a vertical event and passes accidental,
 * voice and note requests back to it. The link runs both ways, so whichever side goes first must
 * clear the other's pointer; without an owner the forwarded calls do nothing.
 */
#include "score/symbols/marks/VisitingVe.h"

#include "score/containers/Measure.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/marks/VerticalEventChunk.h"

CVisitingVe::CVisitingVe(uint32_t id, CVerticalEventChunk* owner, int32_t staffSelector)
    : CVeBaseChunk(kTag, id), m_owner(owner), m_staffSelector(staffSelector) {}

CVisitingVe::~CVisitingVe() {
    if (CVerticalEventChunk* owner = m_owner) {
        m_owner = nullptr;
        owner->ForgetVisitingVe(this);
    }
}

// The selector stored at construction is used, not the parameter. Both tables are stored before
// the head alterations are refreshed; with no owner they are equal.
void CVisitingVe::ApplyAccidentals(TAccidentalTable& running, int32_t staffSelector) {
    m_visitedBefore = running;
    if (m_owner != nullptr) m_owner->ApplyHeadAccidentals(running, m_staffSelector);
    m_visitedAfter = running;
    if (m_owner != nullptr) m_owner->RefreshHeadAlterations(m_staffSelector);
}

void CVisitingVe::ForwardToVoices(IChunkDrawer& drawer, int32_t staffOffset) const {
    if (m_owner == nullptr) return;
    if (m_staffSelector == StaffPosition::kStaffAbove) m_owner->ForwardToVoices(drawer, -1);
    if (m_staffSelector == StaffPosition::kStaffBelow) m_owner->ForwardToVoices(drawer, 1);
}

void CVisitingVe::CollectNotes(std::vector<std::pair<CNoteChunk*, int32_t>>& notes) {
    if (m_owner != nullptr) m_owner->CollectNotes(notes);
}

void CVisitingVe::MoveTo(CUndoTransaction* transaction, int32_t position) {
    // The new position must be in place before the measure sorts by it.
    SetPosition(position);
    if (m_measure == nullptr) return;
    m_measure->SortChunks();
    m_measure->UpdateClefsAndAccidentals();
}

TDeletion CVisitingVe::Delete(CUndoTransaction* transaction, int32_t flag) {
    return DeleteWithoutUndo();
}
