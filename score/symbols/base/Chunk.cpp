/*
 * Keeps a chunk's side of the links between chunks and pooled layout data: the chunk lists
 * indices, while the rectangles and records themselves live in the pools. The lists sit in a block
 * that Layout() creates on the first add, so readers and removers must cope with its absence.
 * Removal forgets the index first and then gives the pool entry back, and the destructor drains
 * what is still listed. Most other virtuals are neutral defaults for symbols to override, apart
 * from record writing and the reference lists, whose list 0 holds the parent id.
 */
#include "score/symbols/base/Chunk.h"

#include <algorithm>
#include <utility>

#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"

CChunk::CChunk(uint32_t tag, uint32_t id) : CScoreObject(tag, id) {}

CChunk::~CChunk() {
    if (!m_layout) return;
    while (!m_layout->hitRects.empty()) CChunk::RemoveHitRect(m_layout->hitRects.front(), true);
    // RemoveOverlayRect erases the entry before any early return, so each pass shortens the list
    // and the loop ends. The pair is copied because that erase would invalidate a reference to it.
    while (!m_layout->overlayRects.empty()) {
        const auto [pool, index] = m_layout->overlayRects.front();
        RemoveOverlayRect(pool, index, true);
    }
    std::vector<int32_t>& records = m_layout->layoutRecords;
    while (!records.empty()) {
        const int32_t index = records.front();
        records.erase(records.begin());
        if (m_layout->layoutRecordPool) m_layout->layoutRecordPool->Release(index);
    }
}

CChunk::TLayoutLinks& CChunk::Layout() {
    if (!m_layout) m_layout = std::make_unique<TLayoutLinks>();
    return *m_layout;
}

// Answers with a shared empty list when nothing was laid out, so that a query does not create the
// layout block.
const std::vector<int32_t>& CChunk::GetHitRectIndices() const {
    static const std::vector<int32_t> kNone;
    return m_layout ? m_layout->hitRects : kNone;
}

const std::vector<int32_t>& CChunk::GetLayoutRecordIndices() const {
    static const std::vector<int32_t> kNone;
    return m_layout ? m_layout->layoutRecords : kNone;
}

// Takes nothing from the reader. The call is virtual, so a class that overrides PrepareRefLists
// gets its own lists here.
void CChunk::Read(CEnfReader& reader) { PrepareRefLists(); }

bool CChunk::IsHidden() const { return m_hidden != 0; }

void CChunk::SetHiddenFlag(bool hidden) { m_hidden = hidden ? 1 : 0; }

uint32_t CChunk::GetLinkId() const { return GetId(); }

void CChunk::AddLayoutRecord(CLayoutRecordPool* pool, int32_t index) {
    Layout().layoutRecordPool = pool;
    Layout().layoutRecords.push_back(index);
}

void CChunk::RemoveLayoutRecord(int32_t index, bool release) {
    // Only a record the chunk lists is released: a stale index must not free another chunk's record.
    if (!m_layout || std::erase(m_layout->layoutRecords, index) == 0) return;
    // Duplicates are erased together but released once: removing 4 from {4, 7, 4} leaves {7} and
    // makes one Release(4).
    if (release && m_layout->layoutRecordPool) m_layout->layoutRecordPool->Release(index);
}

void CChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {}

void CChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                 TChunkHitRect* rect) {}

TDeletion CChunk::Delete(CUndoTransaction* transaction, int32_t flag) { return false; }

void CChunk::RemoveHitRect(int32_t index, bool release) {
    if (!m_layout) return;
    std::vector<int32_t>& rects = m_layout->hitRects;
    const auto it = std::find(rects.begin(), rects.end(), index);
    if (it == rects.end()) return;
    rects.erase(it);
    CHitRectPool* pool = m_layout->hitRectPool;
    if (!pool) return;
    // A stale index (the layout took the rectangle back and gave it to another chunk) is only forgotten.
    TChunkHitRect* rect = pool->Get(index);
    if (!rect || rect->chunk != this) return;
    rect->chunk = nullptr;
    if (release) pool->Release(index);
}

void CChunk::ClearHitRects() {
    if (m_layout) m_layout->hitRects.clear();
}

// One pool pointer serves the whole list, so indices added earlier are also looked up in the pool
// passed last.
void CChunk::AddHitRect(CHitRectPool* pool, int32_t index) {
    Layout().hitRectPool = pool;
    Layout().hitRects.push_back(index);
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

// The children are written after EndRecord, so their records follow this one instead of nesting
// inside it.
void CChunk::WriteRecord(CEnfWriter& writer, bool selectedOnly) {
    writer.BeginRecord(GetTag(), GetId());
    WriteBody(writer);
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
    // Preparing clears the lists, so it runs only when some are missing; otherwise ids already
    // stored would be lost.
    if (GetRefListCount() < kChunkRefLists) PrepareRefLists();
    TRefIds& parent = GetRefList(0);
    if (parent.empty()) {
        parent.push_back(id);
    } else {
        parent[0] = id;
    }
}

uint32_t CChunk::GetMeasureRefId() const {
    const TRefIds& parent = GetRefList(0);
    return parent.empty() ? 0 : parent[0];
}

const TChunkHitRect* CChunk::FindHitRect(const CLayoutStaff* owner) const {
    const CHitRectPool* pool = GetHitRectPool();
    if (!pool) return nullptr;
    // A non-null pool implies that m_layout exists, so it is not tested again. Indices for which
    // the pool returns null are skipped.
    for (int32_t index : m_layout->hitRects) {
        const TChunkHitRect* rect = pool->Get(index);
        if (rect && (!owner || rect->owner == owner)) return rect;
    }
    return nullptr;
}

TChunkHitRect* CChunk::FindHitRect(const CLayoutStaff* owner) {
    // as_const selects the const overload; without it the call would resolve to this function and
    // recurse endlessly.
    return const_cast<TChunkHitRect*>(std::as_const(*this).FindHitRect(owner));
}

// Looks at the front index only, so the result is null when the pool has nothing there, even if
// later indices would yield a rectangle.
const TChunkHitRect* CChunk::GetFirstHitRect() const {
    const CHitRectPool* pool = GetHitRectPool();
    if (!pool || m_layout->hitRects.empty()) return nullptr;
    return pool->Get(m_layout->hitRects.front());
}

TChunkHitRect* CChunk::GetFirstHitRect() {
    return const_cast<TChunkHitRect*>(std::as_const(*this).GetFirstHitRect());
}
