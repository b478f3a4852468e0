/*
 * Supplies what the mark needs beyond a simple measure chunk: a starting width, its palette tool
 * and its drawing call.
 */
#include "score/symbols/marks/BreathChunk.h"

#include <memory>
#include "score/symbols/base/ChunkDrawer.h"


namespace {

constexpr int32_t kBreathTool = 16551;

}  // namespace

CBreathChunk::CBreathChunk(uint32_t id) : CSimpleMeasureChunk(kTag, id, kAboveStaff) { m_width = 1; }

// Does nothing, so a call leaves the width as the constructor or a later change set it.
void CBreathChunk::UpdateWidth() {}

bool CBreathChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const uint32_t f = contextFlags;
    return (force & 1) != 0 || ((f & 0x40) != 0 && (tool == 0 || tool == kBreathTool)) || (f & 0x100) != 0 ||
           ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

int32_t CBreathChunk::GetCheckedTool() { return kBreathTool; }

void CBreathChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                        int32_t extra) const {
    drawer.DrawBreath(*this, rect, flags);
}
