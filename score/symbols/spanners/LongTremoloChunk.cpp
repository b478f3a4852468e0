/*
 * Handles one segment of a tremolo that may span several: it offers a hit rectangle, draws its
 * share of the strokes and passes deletion on to the shared data object. Voice, stroke count, stem
 * ends and total length are read from that object, while the segment adds only its own extent and
 * the length that lies before it.
 */
#include "score/symbols/spanners/LongTremoloChunk.h"

#include <algorithm>

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/SpannerPainter.h"

namespace {

constexpr int32_t kTremoloHitTop = 0x800F00;
constexpr int32_t kTremoloHitBottom = 0x801000;

}  // namespace

CLongTremoloChunk::CLongTremoloChunk(uint32_t id, CLongTremoloChunkData* data)
    : CLongChunk(enf::Tag("tre~"), id, data) {}

CLongTremoloChunk::~CLongTremoloChunk() = default;

CLongTremoloChunkData* CLongTremoloChunk::Tremolo() { return static_cast<CLongTremoloChunkData*>(m_data); }

const CLongTremoloChunkData* CLongTremoloChunk::Tremolo() const {
    return static_cast<const CLongTremoloChunkData*>(m_data);
}

TDeletion CLongTremoloChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Deleting any segment deletes the whole tremolo. No member is used after this call.
    if (m_data != nullptr) m_data->Delete(transaction, 0);
    return true;
}

void CLongTremoloChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                      std::vector<int32_t>& rects, uint32_t flags) {
    if (pool == nullptr || m_data == nullptr) return;
    const int32_t left = xOrigin + m_startX;
    const int32_t index = pool->Allocate();
    pool->Get(index)->Fill(this, left, kTremoloHitTop, xOrigin + m_endX, kTremoloHitBottom, left);
    rects.push_back(index);
}

void CLongTremoloChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CLongTremoloChunkData* tremolo = Tremolo();
    if (tremolo == nullptr) return;
    painter.SelectObjectColour(flags, tremolo->GetVoice());
    ISpannerPainter::TBeamLine strokes;
    strokes.count = tremolo->GetStrokes();
    strokes.length = tremolo->GetTotalLength();
    // The difference is taken in 64 bits and clamped, so distant stem ends cannot overflow. Ends
    // of 100 and 40 give a rise of -60.
    strokes.rise = int32_t(std::clamp<int64_t>(int64_t(tremolo->GetSecondStemEnd()) - tremolo->GetFirstStemEnd(),
                                               INT32_MIN, INT32_MAX));
    // The strokes are described over their full length and clipped to this segment. With 600
    // before it and rect.left at 50, the origin is -550, so the slope runs on unbroken across
    // segments.
    strokes.origin = rect.left - m_lengthBefore;
    strokes.clipLeft = rect.left;
    strokes.clipRight = rect.right;
    strokes.base = tremolo->GetFirstStemEnd();
    strokes.down = tremolo->IsStemDown();
    painter.DrawTremoloStrokes(strokes);
    painter.RestoreObjectColour();
}
