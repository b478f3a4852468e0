/*
 * Draws one segment of an ottava line and reports the tool that matches its kind. The segment
 * holds no ottava data of its own: kind, height, voice and preselection are read from the line at
 * each call.
 */
#include "score/symbols/spanners/All8Chunk.h"

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/SpannerPainter.h"

CAll8Chunk::CAll8Chunk(uint32_t id, CAll8ChunkData* data) : CLongChunk(enf::Tag("al8~"), id, data) {}

CAll8Chunk::~CAll8Chunk() = default;

CAll8ChunkData* CAll8Chunk::Line() { return static_cast<CAll8ChunkData*>(m_data); }

const CAll8ChunkData* CAll8Chunk::Line() const { return static_cast<const CAll8ChunkData*>(m_data); }

int32_t CAll8Chunk::GetCheckedTool() {
    // A segment without a line reports the bassa tool.
    return Line() != nullptr && Line()->GetKind() == CAll8ChunkData::kAlta ? kToolAlta : kToolBassa;
}

void CAll8Chunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CAll8ChunkData* line = Line();
    if (line == nullptr) return;
    // Preselection adds 1 for the colour choice; extent.flags below keeps the plain value.
    painter.SelectObjectColour(flags + (line->IsPreselected() ? 1 : 0), line->GetVoice());
    ISpannerPainter::TExtent extent;
    extent.left = rect.left;
    extent.height = line->GetBasePosition();
    extent.flags = flags;
    extent.withLine = true;
    extent.xStart = rect.left - m_lengthBefore;
    extent.clipLeft = rect.left;
    extent.clipRight = rect.right;
    extent.xEnd = rect.right + m_lengthAfter + (IsLastSegment() ? 0 : line->GetEndExtension(StaffSpaceOf(rect)));
    // The comparison holds just when m_lengthBefore is 0, so a segment with line length before it
    // passes false.
    painter.DrawOttava(line->GetKind() == CAll8ChunkData::kAlta ? "8va" : "8vb", extent.xStart == rect.left, extent);
    painter.RestoreObjectColour();
}
