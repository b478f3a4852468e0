/*
 * Keeps a jump mark and its barline linked to each other, loads and saves the mark, and maps its
 * kind to a palette command. Loading takes two steps: Read stores the barline's id in reference
 * list 0, and ResolveLink sets the pointer later, once that barline is offered and already lists
 * the jump.
 */
#include "score/symbols/JumpChunk.h"

#include <array>

#include "score/symbols/BarlineChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

// Palette command shown pressed for kinds 1..12; any other kind answers the segno command.
constexpr std::array<int32_t, 12> kKindTools = {16462, 16464, 16463, 16465, 16466, 16467,
                                                16470, 16471, 16472, 16473, 16559, 16560};
constexpr int32_t kSegnoTool = 16467;

}  // namespace

CJumpChunk::CJumpChunk(uint32_t id, int32_t kind) : CChunk(kTag, id), m_kind(kind) {}

CJumpChunk::~CJumpChunk() {
    // The barline must drop its entry here, or it would keep a pointer to a destroyed jump.
    if (m_barline != nullptr) m_barline->RemoveJump(this);
}

void CJumpChunk::AttachToBarline(CBarlineChunk* barline) {
    if (barline == m_barline) return;
    // The former barline lets go before the new link is stored, so a ForgetBarline call during the
    // removal cannot wipe the new link.
    if (m_barline != nullptr) m_barline->RemoveJump(this);
    m_barline = barline;
    if (barline != nullptr) barline->AddJump(this);
}

void CJumpChunk::DetachFromBarline(bool deleteJump) {
    if (m_barline != nullptr) m_barline->RemoveJump(this);
    m_barline = nullptr;
    // The jump must have been allocated with new, and the caller must not touch it after passing
    // true.
    if (deleteJump) delete this;
}

void CJumpChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    // WriteBody writes the same fields in the same order: 1 + 4 + 4 + 4 + 1 = 14 bytes.
    m_kind = reader.ReadU8();
    GetRefList(0).assign(1, reader.ReadU32());
    m_xOffset = static_cast<int32_t>(reader.ReadU32());
    m_verticalPosition = static_cast<int32_t>(reader.ReadU32());
    m_hidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CJumpChunk::ResolveLink(CScoreObject* object) {
    if (object == nullptr || object->GetTag() != CBarlineChunk::kTag) return;
    // Only the barline that owns the jump becomes its barline: a link to any other would outlive it.
    auto* barline = static_cast<CBarlineChunk*>(object);
    if (RefListContains(0, barline->GetId()) && m_barline == nullptr &&
        barline->FindJumpById(GetId()) == this) {
        m_barline = barline;
    }
}

void CJumpChunk::WriteBody(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind), 1);
    // The id comes from the live link, not from reference list 0, so a jump whose link was not
    // resolved is saved with 0.
    writer.WriteBigEndian(m_barline != nullptr ? m_barline->GetId() : 0, 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_xOffset), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_verticalPosition), 4);
    writer.WriteBigEndian(m_hidden != 0 ? 1 : 0, 1);
}

int32_t CJumpChunk::GetCheckedTool() {
    // Kind 1 reads index 0 (16462) and kind 12 reads index 11 (16560); kinds 0 and 13 fall back to
    // 16467.
    if (m_kind < 1 || m_kind > static_cast<int32_t>(kKindTools.size())) return kSegnoTool;
    return kKindTools[m_kind - 1];
}

void CJumpChunk::Draw(CScorePainter* painter, TChunkHitRect* rect, uint32_t flags, int32_t extra) {}
