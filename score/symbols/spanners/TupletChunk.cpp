/*
 * Handles the dragging, hit area and drawing of one segment of a tuplet bracket. The heights live
 * in the tuplet data shared by the segments, so moving an end affects them all.
 * CreateLayoutRecords gives each handle a kind, and MoveBy later reads that kind to learn which
 * end was grabbed. Drawing, hit area and end handle take the right height from GetDrawnEndHeight,
 * while a drag writes to height index 1.
 */
#include "score/symbols/spanners/TupletChunk.h"

#include <algorithm>

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Staff.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/SpannerPainter.h"

namespace {

// Handle kinds of the bracket: bit 1 the start, bit 2 the end; neither moves the base position.
constexpr int32_t kHandleStartKind = 1;
constexpr int32_t kHandleEndKind = 2;

}  // namespace

CTupletChunk::CTupletChunk(uint32_t id, CTupletChunkData* data) : CLongChunk(enf::Tag("tup~"), id, data) {}

CTupletChunk::~CTupletChunk() = default;

CTupletChunkData* CTupletChunk::Tuplet() { return static_cast<CTupletChunkData*>(m_data); }

const CTupletChunkData* CTupletChunk::Tuplet() const { return static_cast<const CTupletChunkData*>(m_data); }

int32_t CTupletChunk::GetCheckedTool() { return Tuplet() != nullptr ? Tuplet()->GetCheckedTool() : 0; }

bool CTupletChunk::IsOwnTool(int32_t tool) const {
    return tool == 0 || (tool >= CTupletChunkData::kToolDuplet && tool <= CTupletChunkData::kToolCustom) ||
           tool == CTupletChunkData::kToolSeptuplet;
}

// In the flat and none styles both ends get the same y whichever handle was grabbed, which keeps
// them level. In other styles the kind is tested bit by bit: kind 2 changes index 1 only. The base
// class then handles the same move in either case.
void CTupletChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    CTupletChunkData* tuplet = Tuplet();
    if (record == nullptr || tuplet == nullptr) return;
    const int32_t style = tuplet->GetStyle();
    if (style == CTupletChunkData::kStyleFlat || style == CTupletChunkData::kStyleNone) {
        tuplet->SetBracketHeightUndoable(transaction, 0, y);
        tuplet->SetBracketHeightUndoable(transaction, 1, y);
    } else {
        if (record->kind & kHandleStartKind) tuplet->SetBracketHeightUndoable(transaction, 0, y);
        if (record->kind & kHandleEndKind) tuplet->SetBracketHeightUndoable(transaction, 1, y);
    }
    CLongChunk::MoveBy(record, x, y, transaction);
}

void CTupletChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    CTupletChunkData* tuplet = Tuplet();
    if (pool == nullptr || rect == nullptr || tuplet == nullptr) return;
    const int32_t space = StaffSpaceOf(*rect);
    // A tuplet within one segment gets both handles, since it is first and last at once; a segment
    // in the middle gets none.
    if (IsFirstSegment()) {
        AddHandle(pool, records, rect->left, tuplet->GetBracketHeight(0), kHandleStartKind, GetStartOffset(space));
    }
    if (IsLastSegment()) {
        AddHandle(pool, records, rect->right, tuplet->GetDrawnEndHeight(), kHandleEndKind, GetEndOffset(space));
    }
}

void CTupletChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                                 uint32_t flags) {
    const CTupletChunkData* tuplet = Tuplet();
    if (pool == nullptr || tuplet == nullptr) return;
    const int32_t h0 = tuplet->GetBracketHeight(0);
    const int32_t h1 = tuplet->GetDrawnEndHeight();
    // Only the last segment reaches past its own end; the others stop at m_endX.
    const int32_t extension = IsLastSegment() ? tuplet->GetEndExtension(staffSpace) : 0;
    const int32_t left = xOrigin + m_startX;
    const int32_t index = pool->Allocate();
    // The bracket may slope either way, hence min and max. Heights 1000 and 3000 give a range from
    // 488 to 3512, and a level bracket still has a band of 1024 to hit.
    pool->Get(index)->Fill(this, left, std::min(h0, h1) - 512, xOrigin + m_endX + extension, std::max(h0, h1) + 512,
                           left);
    rects.push_back(index);
}

void CTupletChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CTupletChunkData* tuplet = Tuplet();
    if (tuplet == nullptr) return;
    const int32_t space = StaffSpaceOf(rect);
    painter.SelectObjectColour(flags + (tuplet->IsPreselected() ? 1 : 0), tuplet->GetVoice());
    ISpannerPainter::TTupletBracket bracket;
    // Both heights describe the full bracket, so originX and endX must span it too, while the rect
    // only sets the clip. With rect.left at 5000 and an adjusted length before of 2000, originX is
    // 3000. Using the rect's edges instead would restart the slope in each segment.
    bracket.originX = rect.left - GetLengthBeforeAdjusted(space);
    bracket.startHeight = tuplet->GetBracketHeight(0);
    bracket.clipLeft = rect.left;
    bracket.clipRight = rect.right;
    bracket.endX = rect.right + GetLengthAfterAdjusted(space);
    bracket.endHeight = tuplet->GetDrawnEndHeight();
    bracket.text = tuplet->GetText();
    bracket.style = tuplet->GetStyle();
    // A tuplet without a staff counts as not on tablature.
    bracket.tablature = tuplet->GetStaff() != nullptr && tuplet->GetStaff()->IsTablatureStaff();
    bracket.insideBracket = tuplet->IsInsideBracket();
    painter.DrawTupletBracket(bracket);
    painter.RestoreObjectColour();
}
