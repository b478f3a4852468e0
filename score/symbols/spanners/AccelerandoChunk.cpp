/*
 * Serves one segment of a tempo-change line, whose kind, text and base position come from its data
 * object. The kind decides both the checked tool and the word painted, and drawing gathers the
 * geometry into one extent for the painter.
 */
#include "score/symbols/spanners/AccelerandoChunk.h"

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/SpannerPainter.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

constexpr int32_t kToolDecelerando = 16552;
constexpr uint32_t kAccelerandoExtentFlags = 0x1000 | 0x2000;

}  // namespace

CAccelerandoChunk::CAccelerandoChunk(uint32_t id, CAccelerandoChunkData* data)
    : CLongChunk(enf::Tag("acc~"), id, data) {}

CAccelerandoChunk::~CAccelerandoChunk() = default;

CAccelerandoChunkData* CAccelerandoChunk::Line() { return static_cast<CAccelerandoChunkData*>(m_data); }

// The cast holds because the constructor accepts only this data type; the result can be null, so
// callers test it.
const CAccelerandoChunkData* CAccelerandoChunk::Line() const {
    return static_cast<const CAccelerandoChunkData*>(m_data);
}

// Missing data reads as kind 0, and a kind matching neither test gives the accelerando tool.
int32_t CAccelerandoChunk::GetCheckedTool() {
    const int32_t kind = Line() != nullptr ? Line()->GetKind() : 0;
    if (kind == CAccelerandoChunkData::kDecelerando) return kToolDecelerando;
    if (kind == CAccelerandoChunkData::kRitenuto) return kToolRitenuto;
    return kToolAccelerando;
}

bool CAccelerandoChunk::IsOwnTool(int32_t tool) const {
    return tool == 0 || tool == kToolRitenuto || tool == kToolAccelerando || tool == kToolDecelerando;
}

void CAccelerandoChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CAccelerandoChunkData* line = Line();
    if (line == nullptr) return;
    painter.SelectObjectColour(flags + (line->IsPreselected() ? 1 : 0), -1);
    ISpannerPainter::TExtent extent;
    extent.left = rect.left;
    extent.height = line->GetBasePosition();
    extent.flags = flags;
    // Either bit is enough: flags of 0x2000 alone turn the line on.
    extent.withLine = (flags & kAccelerandoExtentFlags) != 0;
    extent.xStart = rect.left - m_lengthBefore;
    extent.clipLeft = rect.left;
    extent.clipRight = rect.right;
    // With right 500, length after 30 and extension 12, the end is 542, but 530 on the last
    // segment.
    extent.xEnd = rect.right + m_lengthAfter + (IsLastSegment() ? 0 : line->GetEndExtension(StaffSpaceOf(rect)));
    // A custom text replaces the word, so the kind is not painted.
    if (!line->GetUncommonName().empty()) {
        painter.DrawTempoText(line->GetUncommonName(), extent);
    } else {
        painter.DrawTempoWord(line->GetKind(), extent);
    }
    painter.RestoreObjectColour();
}
