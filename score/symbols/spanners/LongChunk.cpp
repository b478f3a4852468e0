/*
 * Gives one measure's piece of a spanner its behaviour, mostly by forwarding to the data object it
 * shares with the other pieces: hiding, selection, voice, deletion and height are asked of or set
 * on m_data, so the segments of one spanner answer alike. The segment's own state is its
 * horizontal extent and the lengths before and after it, which the data's layout must have set
 * before the hit rectangle is built. Handles made by CreateLayoutRecords carry a kind and a value
 * that MoveBy later decodes into anchor drags and height changes. Without data the methods give
 * neutral answers.
 */
#include "score/symbols/spanners/LongChunk.h"

#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/LayoutStaff.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

// Editor context bits of IsToolEnabled.
constexpr uint32_t kContextEdit = 0x400;
constexpr uint32_t kContextAny = 0x100000;

}  // namespace

CLongChunk::CLongChunk(uint32_t tag, uint32_t id, CLongChunkData* data) : CMeasureChunk(tag, id), m_data(data) {
    // The segment's own flag stays clear, because IsHidden asks the data instead.
    m_hidden = 0;
    m_position = kSegmentPosition;
}

// A segment that dies with its measure takes itself off the data's list. When the data does the
// deleting it calls ClearData first, so this call is then skipped.
CLongChunk::~CLongChunk() {
    if (m_data != nullptr) m_data->RemoveSegment(this);
}

void CLongChunk::Read(CEnfReader& reader) {}

bool CLongChunk::IsHidden() const { return m_data != nullptr && m_data->IsHidden(); }

void CLongChunk::SetHiddenFlag(bool hidden) {
    if (m_data != nullptr) m_data->SetHiddenFlag(hidden);
}

// Segments of one spanner share the data's id as link id; a segment without data answers its own.
uint32_t CLongChunk::GetLinkId() const { return m_data != nullptr ? m_data->GetId() : GetId(); }

bool CLongChunk::IsPreselected() const { return m_data != nullptr && m_data->IsPreselected(); }

void CLongChunk::SetPreselected() {
    if (m_data != nullptr) m_data->SetPreselected();
}

void CLongChunk::ClearPreselected() {
    if (m_data != nullptr) m_data->ClearPreselected();
}

bool CLongChunk::IsSelected() const { return m_data != nullptr && m_data->IsSelected(); }

int32_t CLongChunk::StaffSpaceOf(const TChunkHitRect& rect) {
    return rect.owner != nullptr ? rect.owner->GetStaffSpace() : CStemChunk::kDefaultStaffSpace;
}

int32_t CLongChunk::AddHandle(CLayoutRecordPool* pool, std::vector<int32_t>& records, int32_t x, int32_t y,
                              int32_t kind, int32_t value) {
    const int32_t index = pool->Allocate();
    TLayoutRecord* record = pool->Get(index);
    record->Fill(x, y, kHandleClass, this, kind);
    record->value = value;
    record->flags |= kRecordDirectX;
    records.push_back(index);
    return index;
}

void CLongChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    if (pool == nullptr || rect == nullptr || m_data == nullptr) return;
    const int32_t space = StaffSpaceOf(*rect);
    // The two tests are independent: a spanner within one measure has a single segment that is
    // both first and last, and it gets both handles.
    if (IsFirstSegment()) {
        AddHandle(pool, records, rect->left, GetBasePosition(), kHandleStart, m_data->GetStartExtension(space));
    }
    if (IsLastSegment()) {
        // The value is the end extension that BuildHitRects added to the right edge. MoveBy takes
        // it off again, so with an extension of 40 a handle dragged to x 1000 puts the end anchor
        // at 960.
        AddHandle(pool, records, rect->right, GetBasePosition(), kHandleEnd, m_data->GetEndExtension(space));
    }
}

void CLongChunk::DragAnchorOfKind(int32_t kind, int32_t x, CLayoutStaff* line, CUndoTransaction* transaction) {
    if (m_data == nullptr) return;
    CLongChunkEnd* anchor = nullptr;
    // The end bit is tested first and wins if both are set. kHandleStart is 5 (4 + 1) and
    // kHandleEnd is 6 (4 + 2), so either one selects a single anchor.
    if (kind & 2) {
        anchor = m_data->GetEndAnchor();
    } else if (kind & 1) {
        anchor = m_data->GetStartAnchor();
    }
    if (anchor != nullptr) anchor->DragTo(x, line, transaction);
}

void CLongChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    if (record == nullptr || m_data == nullptr) return;
    // Bit 4 is handled apart from the anchor bits, so one drag of a kind 6 handle sets the base
    // height to y and also moves the end anchor.
    if (record->kind & 4) m_data->ChangeBasePosition(transaction, y);
    DragAnchorOfKind(record->kind, x - record->value, record->owner, transaction);
}

void CLongChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawSpanner(*this, rect, flags);
}

TDeletion CLongChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Deleting any one segment deletes the whole spanner. The caller's flag is not passed on; the
    // data gets 0.
    return m_data != nullptr ? m_data->Delete(transaction, 0) : false;
}

void CLongChunk::ChangeVoice(CUndoTransaction* transaction, int32_t voice) {
    if (m_data != nullptr) m_data->ChangeVoice(transaction, voice);
}

int32_t CLongChunk::GetVoice() const { return m_data != nullptr ? m_data->GetVoice() : -1; }

void CLongChunk::WriteRecord(CEnfWriter& writer, bool selectedOnly) {}

bool CLongChunk::IsLongChunk() const { return true; }

// The tests go from broad to narrow: force bit 1 enables any tool, a query context just the
// segment's own tools, the select, any and (if allowed) edit bits any tool again, and insert
// together with empty only tool 0.
bool CLongChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if (force & 1) return true;
    if ((contextFlags & kContextQuery) && IsOwnTool(tool)) return true;
    const uint32_t enabling = kContextSelect | kContextAny | (EnabledByEditFlag() ? kContextEdit : 0);
    if (contextFlags & enabling) return true;
    return (contextFlags & kContextInsert) && (contextFlags & kContextEmpty) && tool == 0;
}

void CLongChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                               uint32_t flags) {
    if (pool == nullptr || m_data == nullptr) return;
    const int32_t left = xOrigin + m_startX;
    int32_t right = xOrigin + m_endX;
    if (IsLastSegment()) right += m_data->GetEndExtension(staffSpace);
    const int32_t base = GetBasePosition();
    const int32_t index = pool->Allocate();
    // With the default reaches of 256 and 512, a base of 1000 gives a rectangle from 744 to 1512.
    // The left edge is passed a second time as the last argument.
    pool->Get(index)->Fill(this, left, base - GetRectBelow(), right, base + GetRectAbove(), left);
    rects.push_back(index);
}

bool CLongChunk::IsFirstSegment() const { return m_data != nullptr && m_data->IsFirstSegment(this); }

bool CLongChunk::IsLastSegment() const { return m_data != nullptr && m_data->IsLastSegment(this); }

int32_t CLongChunk::GetBasePosition() const { return m_data != nullptr ? m_data->GetBasePosition() : 0; }

int32_t CLongChunk::GetStartOffset(int32_t staffSpace) const {
    // m_data needs no test here, since IsFirstSegment is false without data.
    return IsFirstSegment() ? m_data->GetStartExtension(staffSpace) : 0;
}

int32_t CLongChunk::GetEndOffset(int32_t staffSpace) const {
    return IsLastSegment() ? m_data->GetEndExtension(staffSpace) : 0;
}

int32_t CLongChunk::GetLengthBeforeAdjusted(int32_t staffSpace) const {
    if (m_data == nullptr || IsFirstSegment()) return m_lengthBefore;
    // The start extension moves the spanner's visible start, so later segments have that much less
    // before them: 300 with an extension of 20 gives 280. The first segment keeps its stored
    // length.
    return m_lengthBefore - m_data->GetStartExtension(staffSpace);
}

int32_t CLongChunk::GetLengthAfterAdjusted(int32_t staffSpace) const {
    if (m_data == nullptr || IsLastSegment()) return m_lengthAfter;
    // The mirror case: an end extension lengthens what follows each segment but the last.
    return m_lengthAfter + m_data->GetEndExtension(staffSpace);
}
