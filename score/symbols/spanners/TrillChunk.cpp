/*
 * Draws a segment of a trill and decides which tools apply to it. The segment holds no trill
 * values itself: voice, height, accidental and preselection are read through m_data at each draw,
 * and an accidental change is passed on to that data object, which the trill's other segments
 * share.
 */
#include "score/symbols/spanners/TrillChunk.h"

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/spanners/SpannerPainter.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

bool IsAccidentalTool(int32_t tool) {
    return tool == CTrillChunk::kToolSharp || tool == CTrillChunk::kToolFlat || tool == CTrillChunk::kToolNatural;
}

}  // namespace

CTrillChunk::CTrillChunk(uint32_t id, CTrillChunkData* data) : CLongChunk(enf::Tag("tri~"), id, data) {}

CTrillChunk::~CTrillChunk() = default;

CTrillChunkData* CTrillChunk::Trill() { return static_cast<CTrillChunkData*>(m_data); }

const CTrillChunkData* CTrillChunk::Trill() const { return static_cast<const CTrillChunkData*>(m_data); }

// Bit 0 of force overrides the context. Tool 0 needs more than 0x10: with that flag alone only the
// accidental tools pass, and 0 passes once 0x10000 is set too.
bool CTrillChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if (force & 1) return true;
    if ((contextFlags & 0x10) && IsAccidentalTool(tool)) return true;
    if ((contextFlags & 0x40) && (tool == 0 || IsAccidentalTool(tool) || tool == kToolTrill)) return true;
    if (contextFlags & (0x100 | 0x400 | 0x100000)) return true;
    return (contextFlags & 0x10) && (contextFlags & 0x10000) && tool == 0;
}

bool CTrillChunk::ChangeAccidentalUndoable(CUndoTransaction* transaction, uint8_t accidental) {
    return Trill() != nullptr && Trill()->ChangeAccidentalUndoable(transaction, accidental);
}

void CTrillChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    // The null test precedes the colour selection, so leaving early never skips a needed
    // RestoreObjectColour.
    const CTrillChunkData* trill = Trill();
    if (trill == nullptr) return;
    painter.SelectObjectColour(flags + (trill->IsPreselected() ? 1 : 0), trill->GetVoice());
    painter.DrawTrillLine(IsFirstSegment(), rect.left - m_lengthBefore, rect.left, rect.right,
                          rect.right + GetLengthAfterAdjusted(StaffSpaceOf(rect)), trill->GetBasePosition(),
                          trill->GetAccidental());
    painter.RestoreObjectColour();
}
