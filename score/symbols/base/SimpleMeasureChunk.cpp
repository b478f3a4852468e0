/*
 * Gives small point symbols one shared way to be created, stored, hit-tested, pasted and deleted.
 * Creation and pasting reserve an id, let an insertion operation build the symbol in the measure,
 * then look it up by that id. The record adds only the kind; the width is worked out again after
 * loading. Derived classes supply the width and may override the extents and the value.
 */
#include "score/symbols/base/SimpleMeasureChunk.h"

#include <memory>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/ops/OpSimpleMeasureChunk.h"

namespace {

// Height units in one staff step; the extents are counted in steps and scaled by this.
constexpr int32_t kFinePerStep = 256;

}  // namespace

CSimpleMeasureChunk::CSimpleMeasureChunk(uint32_t tag, uint32_t id, int32_t verticalPosition)
    : CMeasureSimplePosChunk(tag, id) {
    m_verticalPosition = verticalPosition;
}

CSimpleMeasureChunk* CSimpleMeasureChunk::CreateInMeasure(CUndoTransaction* transaction, CMeasure* measure,
                                                          uint32_t tag, int32_t kind, int32_t position) {
    if (transaction == nullptr || measure == nullptr) return nullptr;
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    RecordOrApply<COpSimpleMeasureChunkIns>(transaction, measure, tag, kind, id, position);
    // The cast also turns a chunk of another class under this id into null, so callers must check
    // the result.
    return dynamic_cast<CSimpleMeasureChunk*>(measure->FindChunkById(id));
}

int32_t CSimpleMeasureChunk::GetExtentAbove() const { return 1; }

int32_t CSimpleMeasureChunk::GetExtentBelow() const { return 1; }

int32_t CSimpleMeasureChunk::GetValue() const { return 0; }

void CSimpleMeasureChunk::SetValue(int32_t value) {}

void CSimpleMeasureChunk::Read(CEnfReader& reader) {
    CMeasureSimplePosChunk::Read(reader);
    m_kind = reader.ReadU16();
}

void CSimpleMeasureChunk::AfterLoad() { UpdateWidth(); }

TDeletion CSimpleMeasureChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Without a transaction the symbol is removed at once; otherwise the height, the visibility
    // and the deletion share one step.
    if (transaction == nullptr) return COpSimpleMeasureChunkDel::Execute(this);
    transaction->Begin(kStepDeleteSymbol);
    if (transaction->IsRecording()) {
        ChangeVerticalPosition(transaction, m_verticalPosition);
        // Undo gives the re-created symbol its visibility back as well.
        SetHidden(transaction, false);
    }
    TDeletion deleted = AddDeletion(transaction, std::make_unique<COpSimpleMeasureChunkDel>(this));
    transaction->Commit();
    return deleted;
}

bool CSimpleMeasureChunk::IsSimpleMeasureChunk() const { return true; }

void CSimpleMeasureChunk::WriteBody(CEnfWriter& writer) {
    CMeasureSimplePosChunk::WriteBody(writer);
    // Two bytes, matching ReadU16: a kind must lie within 0 to 65535 to come back unchanged.
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind), 2);
}

void CSimpleMeasureChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                        std::vector<int32_t>& rects, uint32_t flags) {
    const int32_t x = GetX() + xOrigin;
    // With x 100, a staff space of 10 and the default width 2, the rectangle runs from 95 to 120.
    // Heights grow upward, so the bottom is the smaller number.
    StoreHitRect(pool, rects, x - staffSpace / 2, m_verticalPosition - GetExtentBelow() * kFinePerStep,
                 x + m_width * staffSpace, m_verticalPosition + GetExtentAbove() * kFinePerStep, x, flags);
}

void CSimpleMeasureChunk::StoreHitRect(CHitRectPool* pool, std::vector<int32_t>& rects, int32_t left,
                                       int32_t bottom, int32_t right, int32_t top, int32_t anchor,
                                       uint32_t flags) {
    if (pool == nullptr) return;
    const int32_t index = pool->Allocate();
    TChunkHitRect* rect = pool->Get(index);
    // Fill takes top before bottom, while this method receives bottom before top; keep the swap
    // when editing either call.
    rect->Fill(this, left, top, right, bottom, anchor);
    rect->flags = flags;
    rects.push_back(index);
}

void CSimpleMeasureChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                    CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {
    PasteSimpleCopy(target, transaction, pasteMap, offset);
}

CSimpleMeasureChunk* CSimpleMeasureChunk::PasteSimpleCopy(CMeasure* target, CUndoTransaction* transaction,
                                                          CPasteAssociationsMap* pasteMap, int32_t offset) {
    if (target == nullptr || transaction == nullptr) return nullptr;
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    // The operation is added whether or not the transaction records, and a refused one ends the
    // paste before any lookup.
    if (!transaction->Add(
            std::make_unique<COpSimpleMeasureChunkIns>(target, GetTag(), m_kind, id, m_position + offset))) {
        return nullptr;
    }
    auto* copy = dynamic_cast<CSimpleMeasureChunk*>(target->FindChunkById(id));
    if (copy == nullptr) return nullptr;
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    // The insertion carries tag, kind, id and position but no height, so the height is set once
    // the copy exists.
    copy->ChangeVerticalPosition(transaction, m_verticalPosition);
    return copy;
}
