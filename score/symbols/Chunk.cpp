/*
 * Base behaviour of a score symbol: it keeps lists of indices into two pools, one for hit
 * rectangles and one for layout records, and hands the entries back on destruction. The pools hold
 * the entries themselves, so a chunk stores only indices and the pool pointer given with the
 * latest add. Saving goes through WriteRecord, which frames WriteBody and then lets WriteChildren
 * append further records. Reference list 0 carries the parent's id, and many of the other methods
 * are neutral defaults for derived classes to override.
 */
#include "score/symbols/Chunk.h"

#include <algorithm>

#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"

CChunk::CChunk(uint32_t tag, uint32_t id) : CScoreObject(tag, id) {}

// RemoveHitRect erases the front index before it looks at the pool, so the loop ends even when no
// pool was set or the rectangle now belongs to another chunk.
CChunk::~CChunk() {
    while (!m_hitRects.empty()) CChunk::RemoveHitRect(m_hitRects.front(), true);
    while (!m_layoutRecords.empty()) {
        const int32_t index = m_layoutRecords.front();
        m_layoutRecords.erase(m_layoutRecords.begin());
        if (m_layoutRecordPool) m_layoutRecordPool->Release(index);
    }
}

// Takes no bytes from the reader; it only prepares the reference lists, which a derived Read can
// then fill.
void CChunk::Read(CEnfReader& reader) { PrepareRefLists(); }

bool CChunk::IsHidden() const { return m_hidden != 0; }

void CChunk::SetHiddenFlag(bool hidden) { m_hidden = hidden ? 1 : 0; }

uint32_t CChunk::GetLinkId() const { return GetId(); }

void CChunk::AddLayoutRecord(CLayoutRecordPool* pool, int32_t index) {
    m_layoutRecordPool = pool;
    m_layoutRecords.push_back(index);
}

void CChunk::RemoveLayoutRecord(int32_t index, bool release) {
    // Only a record the chunk lists is released: a stale index must not free another chunk's record.
    if (std::erase(m_layoutRecords, index) == 0) return;
    if (release && m_layoutRecordPool) m_layoutRecordPool->Release(index);
}

void CChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {}

void CChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                 TChunkHitRect* rect) {}

bool CChunk::Delete(CUndoTransaction* transaction, int32_t flag) { return false; }

void CChunk::RemoveHitRect(int32_t index, bool release) {
    const auto it = std::find(m_hitRects.begin(), m_hitRects.end(), index);
    if (it == m_hitRects.end()) return;
    // With release false the rectangle stays in the pool without an owner, and only this chunk's
    // index is dropped.
    m_hitRects.erase(it);
    if (!m_hitRectPool) return;
    // A stale index (the layout took the rectangle back and gave it to another chunk) is only forgotten.
    TChunkHitRect* rect = m_hitRectPool->Get(index);
    if (!rect || rect->chunk != this) return;
    rect->chunk = nullptr;
    if (release) m_hitRectPool->Release(index);
}

// Forgets the indices only: the rectangles are not released and still name this chunk as their
// owner.
void CChunk::ClearHitRects() { m_hitRects.clear(); }

void CChunk::AddHitRect(CHitRectPool* pool, int32_t index) {
    // One pool serves the whole list, so indices added earlier are looked up in this pool from now
    // on.
    m_hitRectPool = pool;
    m_hitRects.push_back(index);
}

void CChunk::ChangeVoice(CUndoTransaction* transaction, int32_t voice) {}

bool CChunk::IsPresent() const { return true; }

int32_t CChunk::GetVoice() const { return -1; }

CChunk* CChunk::FindLinkedChunk(uint32_t id) { return nullptr; }

bool CChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) { return false; }

int32_t CChunk::GetCheckedBeamTool() { return 0; }

int32_t CChunk::GetCheckedGraceTool() { return 0; }

int32_t CChunk::GetCheckedDotTool() { return 0; }

int32_t CChunk::GetCheckedHeadTool() { return 0; }

bool CChunk::IsSimpleMeasureChunk() const { return false; }

bool CChunk::IsMeasureChunk() const { return false; }

void CChunk::WriteRecord(CEnfWriter& writer, bool selectedOnly) {
    writer.BeginRecord(GetTag(), GetId());
    WriteBody(writer);
    // The record is closed before the children are written, so they follow it as records of their
    // own rather than lying inside its body.
    writer.EndRecord();
    WriteChildren(writer, selectedOnly);
}

void CChunk::WriteChildren(CEnfWriter& writer, bool selectedOnly) {}

void CChunk::PrepareRefLists() {
    ClearRefLists();
    EnsureRefLists(kChunkRefLists);
}

bool CChunk::IsInSelection() { return IsPreselected(); }

bool CChunk::IsLongChunkEnd() const { return false; }

void CChunk::WriteBody(CEnfWriter& writer) {}

void CChunk::SetMeasureRefId(uint32_t id) {
    // Preparing clears the lists, so it is done only when too few exist; otherwise ids already
    // read would be lost.
    if (GetRefListCount() < kChunkRefLists) PrepareRefLists();
    std::vector<uint32_t>& parent = GetRefList(0);
    if (parent.empty()) {
        parent.push_back(id);
    } else {
        parent[0] = id;
    }
}

uint32_t CChunk::GetMeasureRefId() const {
    const std::vector<uint32_t>& parent = GetRefList(0);
    return parent.empty() ? 0 : parent[0];
}

// A null owner accepts the first index that the pool can resolve, in the order of adding; indices
// that resolve to null are skipped.
TChunkHitRect* CChunk::FindHitRect(const CLayoutStaff* owner) const {
    if (!m_hitRectPool) return nullptr;
    for (int32_t index : m_hitRects) {
        TChunkHitRect* rect = m_hitRectPool->Get(index);
        if (rect && (!owner || rect->owner == owner)) return rect;
    }
    return nullptr;
}

// Only the front index is tried, so this can return null where FindHitRect(nullptr) would go on to
// a later rectangle.
TChunkHitRect* CChunk::GetFirstHitRect() const {
    if (!m_hitRectPool || m_hitRects.empty()) return nullptr;
    return m_hitRectPool->Get(m_hitRects.front());
}
