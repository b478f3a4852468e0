// The staff entry's records of the editor's overlays and the line geometry they are placed by.
#include "layout/LayoutStaffEntry.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/Chunk.h"

// Searches only this staff entry's records and returns the pool index of the first match, so a
// chunk drawn on another staff gives -1.
int32_t CLayoutStaffEntry::FindChunkRecordOf(const CChunk* chunk) const {
    if (!m_pools.chunks || !chunk) return -1;
    for (int32_t index : m_chunkRecords) {
        const TChunkHitRect* rect = m_pools.chunks->Get(index);
        if (rect && rect->chunk == chunk) return index;
    }
    return -1;
}

int32_t CLayoutStaffEntry::TakeOverlayRecord(CHitRectPool* pool, CChunk* chunk, int32_t left, int32_t top,
                                             int32_t right, int32_t bottom, int32_t value) {
    const int32_t index = pool->Allocate();
    TChunkHitRect* rect = pool->Get(index);
    // The corners are sorted, so callers may pass them in either order: top 50 and bottom 20 are
    // stored as 20 and 50.
    rect->left = std::min(left, right);
    rect->right = std::max(left, right);
    rect->top = std::min(top, bottom);
    rect->bottom = std::max(top, bottom);
    rect->value = value;
    rect->owner = this;
    rect->chunk = chunk;
    // Kept apart from the chunk's hit rectangles, which live in the chunk pool.
    if (chunk) chunk->AddOverlayRect(pool, index);
    return index;
}

void CLayoutStaffEntry::DropOverlayRecords(std::vector<int32_t>& list, CHitRectPool* pool) {
    // Each chunk is told to forget its overlay rectangle as the record goes, the counterpart of
    // AddOverlayRect in TakeOverlayRecord.
    DropRects(list, pool,
              [](CChunk& chunk, CHitRectPool* from, int32_t index) { chunk.RemoveOverlayRect(from, index, false); });
}

int32_t CLayoutStaffEntry::ColumnX(size_t index) const {
    int64_t x = 0;
    // Sums the widths of the columns before the index; an index at or past the number of measures
    // gives the end of the line.
    for (size_t i = 0; i < index && i < m_measures.size(); ++i) x += ColumnWidth(i);
    return static_cast<int32_t>(x);
}

int32_t CLayoutStaffEntry::ColumnIndexOf(const CMeasure* measure) const {
    if (!measure || !measure->GetSystem()) return -1;
    for (size_t i = 0; i < m_measures.size(); ++i) {
        // Compared by system, not by measure, so a measure of another staff finds the column it
        // shares with this one.
        if (m_measures[i] && m_measures[i]->GetSystem() == measure->GetSystem()) return static_cast<int32_t>(i);
    }
    return -1;
}
