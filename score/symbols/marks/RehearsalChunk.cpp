/*
 * Implements a numbered rehearsal mark of fixed width above the staff, whose number is kept as the
 * symbol's kind, stored along with a visibility flag, and mapped to a run of consecutive palette
 * commands.
 */
#include "score/symbols/marks/RehearsalChunk.h"

#include <algorithm>
#include <memory>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

constexpr int32_t kFirstRehearsalTool = 16536;

}  // namespace

CRehearsalChunk::CRehearsalChunk(uint32_t id, int32_t number) : CSimpleMeasureChunk(kTag, id, kAboveStaff) {
    m_kind = number;
    m_width = 3;
}

int32_t CRehearsalChunk::GetExtentAbove() const { return 3; }

// The width set in the constructor holds for every number, so there is nothing to recompute.
void CRehearsalChunk::UpdateWidth() {}

void CRehearsalChunk::Read(CEnfReader& reader) {
    CSimpleMeasureChunk::Read(reader);
    SetHiddenFlag(reader.ReadU8() != 0);
    // The flag byte has been consumed by now, so a bad number leaves the reader at the end of this
    // record. The load is marked as failed and the number is capped.
    if (m_kind > kLastNumber) {
        reader.MarkFailed("rehearsal mark " + std::to_string(GetId()) + " has the impossible number " +
                          std::to_string(m_kind));
        m_kind = kLastNumber;
    }
}

void CRehearsalChunk::WriteBody(CEnfWriter& writer) {
    CSimpleMeasureChunk::WriteBody(writer);
    writer.WriteBigEndian(IsHidden() ? 1 : 0, 1);
}

bool CRehearsalChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const bool own = tool == 0 || (tool >= kFirstRehearsalTool && tool <= kFirstRehearsalTool + kLastNumber);
    const uint32_t f = contextFlags;
    return (force & 1) != 0 || ((f & 0x40) != 0 && own) || (f & 0x100) != 0 ||
           ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

// Number 2 gives 16538; the clamp keeps the answer within the run of rehearsal commands.
int32_t CRehearsalChunk::GetCheckedTool() { return kFirstRehearsalTool + std::clamp(m_kind, 0, kLastNumber); }

void CRehearsalChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                           int32_t extra) const {
    drawer.DrawRehearsal(*this, rect, flags);
}
