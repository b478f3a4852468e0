/*
 * Ties chunks to places on a laid-out line and turns drags of those places into moves of the
 * chunks. A filled record is registered with its chunk and may be paired with one partner from the
 * same pool; releasing it cuts the chunk, the line and the partner loose before the index is
 * freed. Single drags end in DragTo, which converts line coordinates into those the chunk's move
 * takes, while the drag of a selected chunk is passed to the line.
 */
#include "score/containers/LayoutRecordPool.h"

#include "score/containers/LayoutStaff.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/Chunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

void TLayoutRecord::Init(CLayoutRecordPool* recordPool, int32_t recordIndex) {
    *this = TLayoutRecord{};
    pool = recordPool;
    index = recordIndex;
}

void TLayoutRecord::Fill(int32_t newX, int32_t newY, int32_t newClassValue, CChunk* newChunk,
                         int32_t newKind) {
    x = newX;
    y = newY;
    classValue = newClassValue;
    chunk = newChunk;
    kind = newKind;
    if (chunk) chunk->AddLayoutRecord(pool, index);
}

void TLayoutRecord::Release() {
    if (!pool) return;
    // Pool and index are copied because the reset below clears both, and PushFree still needs
    // them.
    CLayoutRecordPool* ownPool = pool;
    const int32_t ownIndex = index;
    if (chunk) chunk->RemoveLayoutRecord(ownIndex, false);
    if (owner) owner->ForgetRecord(ownIndex);
    // A partner that names another record by now keeps its link.
    if (TLayoutRecord* partner = ownPool->Get(linkedIndex); partner && partner->linkedIndex == ownIndex) {
        partner->linkedIndex = -1;
    }
    *this = TLayoutRecord{};
    ownPool->PushFree(ownIndex);
}

void CLayoutRecordPool::Release(int32_t index) {
    if (TLayoutRecord* record = Get(index)) record->Release();
}

void TLayoutRecord::LinkTo(int32_t otherIndex) {
    if (!pool || !pool->Get(otherIndex) || !pool->Get(otherIndex)->IsInUse()) return;
    TLayoutRecord* r = this;
    int32_t i = otherIndex;
    // Each step points r at i and moves on to the record r now names; the loop ends once the two
    // name each other. A partner of either that named someone else is unlinked on the way.
    while (r && r->linkedIndex != i) {
        // If 0 is paired with 1 and is linked to 2, the first pass clears 1 and points 0 at 2, the
        // second points 2 at 0, and the loop ends.
        if (TLayoutRecord* former = pool->Get(r->linkedIndex)) former->linkedIndex = -1;
        r->linkedIndex = i;
        i = r->index;
        r = pool->Get(r->linkedIndex);
    }
}

TLayoutRecord* TLayoutRecord::GetLinked() const {
    return pool && linkedIndex >= 0 ? pool->Get(linkedIndex) : nullptr;
}

void TLayoutRecord::GetInfo(TInfo& out) const {
    out.linkId = chunk ? chunk->GetLinkId() : 0;
    out.classValue = classValue;
    out.kind = kind;
}

bool TLayoutRecord::IsChunkInSelection() const { return chunk && chunk->IsInSelection(); }

namespace {

// Null for a null chunk too, as the dynamic_cast then yields null. IsLongChunk is what justifies
// the static_cast.
CLongChunkData* SpannerOf(CChunk* chunk) {
    auto* measureChunk = dynamic_cast<CMeasureChunk*>(chunk);
    if (!measureChunk || !measureChunk->IsLongChunk()) return nullptr;
    return static_cast<CLongChunk*>(measureChunk)->GetLayoutData();
}

}  // namespace

void TLayoutRecord::DragTo(int32_t newX, int32_t newY, CUndoTransaction* transaction) {
    if (!chunk) return;
    CChunk* target = chunk;
    CLongChunkData* spanner = SpannerOf(target);
    if (spanner) spanner->MarkMembers(false);
    const int32_t origin = owner ? owner->GetXOrigin() : 0;
    // The x passed on is relative to the line's origin with this flag, to the chunk's own measure
    // for a measure chunk, and otherwise to the column under newX. A measure starting at 3000
    // turns newX 5000 into 2000. When no measure or column is found nothing moves, yet the
    // spanner's members are still marked again.
    if (flags & 2) {
        target->MoveBy(this, newX - origin, newY, transaction);
    } else if (target->IsMeasureChunk()) {
        CMeasure* measure = static_cast<CMeasureChunk*>(target)->GetMeasure();
        int32_t measureX = 0;
        if (owner && measure && owner->FindMeasureX(measure, measureX)) {
            target->MoveBy(this, newX - measureX, newY, transaction);
        }
    } else if (owner) {
        int32_t offset = 0;
        if (owner->FindColumnAt(newX, offset)) target->MoveBy(this, offset, newY, transaction);
    }
    if (spanner) spanner->MarkMembers(true);
}

void TLayoutRecord::DragBy(int32_t dx, int32_t dy, CUndoTransaction* transaction) {
    DragTo(x + dx, y + dy, transaction);
}

void TLayoutRecord::DragSelectionOrTo(int32_t newX, int32_t newY, CUndoTransaction* transaction) {
    if (IsChunkInSelection()) {
        // The line gets a distance, not a place: a record at x 100 dragged to 130 moves the
        // selection by 30.
        if (owner) owner->MoveSelectedRecords(newX - x, newY - y, kind, transaction);
        return;
    }
    DragTo(newX, newY, transaction);
}

void TLayoutRecord::ResumeSpannerLayout() {
    if (CLongChunkData* spanner = SpannerOf(chunk)) spanner->MarkMembers(true);
}
