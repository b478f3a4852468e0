/*
 * Passes MIDI track changes on to the owning pedal mark, while the overrides for reading, writing,
 * layout, drawing and pasting do nothing. The link to the owner is a raw pointer that either side
 * can end, so it may be null.
 */
#include "score/symbols/marks/VisitingPedalChunk.h"

#include "score/symbols/marks/PedalChunk.h"

CVisitingPedalChunk::CVisitingPedalChunk(uint32_t id, int32_t kind, CPedalChunk* owner)
    : CPedalBaseChunk(kTag, id, kind), m_owner(owner) {}

CVisitingPedalChunk::~CVisitingPedalChunk() {
    // If ForgetOwner ran first, the pointer is null and the owner is not called.
    if (m_owner != nullptr) m_owner->ForgetProxy(this);
    m_owner = nullptr;
}

bool CVisitingPedalChunk::SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                                               int32_t time) {
    // Without an owner this returns false and leaves the transaction untouched.
    return m_owner != nullptr && m_owner->SetMidiTrackUndoable(transaction, system, value, time);
}

void CVisitingPedalChunk::UpdateWidth() {}

// Consumes nothing from the reader, matching WriteRecord, which emits nothing.
void CVisitingPedalChunk::Read(CEnfReader& reader) {}

void CVisitingPedalChunk::WriteRecord(CEnfWriter& writer, bool selectedOnly) {}

void CVisitingPedalChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                        std::vector<int32_t>& rects, uint32_t flags) {}

TDeletion CVisitingPedalChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Both arguments are ignored, so the transaction is never handed on from here.
    return DeleteWithoutUndo();
}

void CVisitingPedalChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                    CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {}

int32_t CVisitingPedalChunk::GetCheckedTool() { return 0; }

void CVisitingPedalChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                               int32_t extra) const {}
