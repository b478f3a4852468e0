/*
 * Draws one segment of a glissando and gives it a hit rectangle. The segment holds no note data:
 * it asks its CGlissChunkData for the two notes and the insets, and adds its own horizontal
 * extent. Drawing therefore needs both notes to be set.
 */
#include "score/symbols/spanners/GlissChunk.h"

#include <cmath>

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/SpannerPainter.h"

CGlissChunk::CGlissChunk(uint32_t id, CGlissChunkData* data) : CLongChunk(enf::Tag("gli~"), id, data) {}

CGlissChunk::~CGlissChunk() = default;

CGlissChunkData* CGlissChunk::Gliss() { return static_cast<CGlissChunkData*>(m_data); }

const CGlissChunkData* CGlissChunk::Gliss() const { return static_cast<const CGlissChunkData*>(m_data); }

// This and the next two methods call CScoreObject directly, passing over CLongChunk, so that the
// flag belongs to this segment alone.
bool CGlissChunk::IsPreselected() const { return CScoreObject::IsPreselected(); }

void CGlissChunk::SetPreselected() { CScoreObject::SetPreselected(); }

void CGlissChunk::ClearPreselected() { CScoreObject::ClearPreselected(); }

void CGlissChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                                uint32_t flags) {
    if (pool == nullptr || m_data == nullptr) return;
    const int32_t left = m_startX + xOrigin;
    const int32_t index = pool->Allocate();
    pool->Get(index)->Fill(this, left, 0x801000, m_endX + xOrigin, 0x801100, left);
    // The list receives the pool index, not a pointer; the rectangle itself stays in the pool.
    rects.push_back(index);
}

void CGlissChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CGlissChunkData* gliss = Gliss();
    if (gliss == nullptr || gliss->GetStartNote() == nullptr || gliss->GetEndNote() == nullptr) return;
    // The insets are in staff spaces: with a space of 10, an inset of 1.3 moves the start 13 units
    // to the right. A pitch of 5 gives the height 5 * 256 - 256 = 1024.
    const double space = StaffSpaceOf(rect);
    // One staff step below each head, as a height word with the head's staff selector.
    ISpannerPainter::TPoint from{int32_t(std::trunc(space * gliss->GetStartInset())) + rect.left - m_lengthBefore,
                                 int32_t(uint32_t(gliss->GetStartNote()->GetPitch()) << 8) - 256};
    ISpannerPainter::TPoint to{m_lengthAfter + rect.right - int32_t(std::trunc(space * gliss->GetEndInset())),
                               int32_t(uint32_t(gliss->GetEndNote()->GetPitch()) << 8) - 256};
    // The two points may lie outside the rectangle by the lengths before and after, so its edges
    // are passed as well.
    painter.DrawGlissandoLine(from, to, rect.left, rect.right);
}
