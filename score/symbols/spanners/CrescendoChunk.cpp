/*
 * Draws one segment of a crescendo or decrescendo word, with its extent line when the flags ask
 * for it, and matches the segment to its two tools. Text, kind, height and voice are fetched from
 * the word data, and the segment adds its position within the whole line.
 */
#include "score/symbols/spanners/CrescendoChunk.h"

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/SpannerPainter.h"

namespace {

// Drawing flags that ask for the dashed extent line.
constexpr uint32_t kExtentFlags = 0x1000 | 0x2000;

}  // namespace

CCrescendoChunk::CCrescendoChunk(uint32_t id, CCrescendoChunkData* data) : CLongChunk(enf::Tag("cre~"), id, data) {}

CCrescendoChunk::~CCrescendoChunk() = default;

CCrescendoChunkData* CCrescendoChunk::Word() { return static_cast<CCrescendoChunkData*>(m_data); }

const CCrescendoChunkData* CCrescendoChunk::Word() const {
    return static_cast<const CCrescendoChunkData*>(m_data);
}

int32_t CCrescendoChunk::GetCheckedTool() {
    // A segment without data reports the second tool, like any kind other than kCrescendo.
    return Word() != nullptr && Word()->GetKind() == CDynamicsChunkData::kCrescendo ? kToolCrescendoWord
                                                                                    : kToolCrescendoWord + 1;
}

bool CCrescendoChunk::IsOwnTool(int32_t tool) const {
    // Tool 0 is accepted as well as the two word tools.
    return tool == 0 || tool == kToolCrescendoWord || tool == kToolCrescendoWord + 1;
}

void CCrescendoChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CCrescendoChunkData* word = Word();
    if (word == nullptr) return;
    painter.SelectObjectColour(flags + (word->IsPreselected() ? 1 : 0), word->GetVoice());
    ISpannerPainter::TExtent extent;
    extent.left = rect.left;
    extent.height = word->GetBasePosition();
    extent.flags = flags;
    // Either of the two bits is enough.
    extent.withLine = (flags & kExtentFlags) != 0;
    // The extent describes the whole line and the clip range this segment's part. With rect.left
    // 500 and 300 before it, the line starts at 200 but is clipped at 500.
    extent.xStart = rect.left - m_lengthBefore;
    extent.clipLeft = rect.left;
    extent.clipRight = rect.right;
    extent.xEnd = rect.right + m_lengthAfter + (IsLastSegment() ? 0 : word->GetEndExtension(StaffSpaceOf(rect)));
    // A free text takes precedence over the kind's word.
    if (!word->GetUncommonName().empty()) {
        painter.DrawDynamicsText(word->GetUncommonName(), extent);
    } else {
        painter.DrawDynamicsWord(word->GetKind(), extent);
    }
    painter.RestoreObjectColour();
}
