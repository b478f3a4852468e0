#pragma once

#include <cstdint>

#include "score/symbols/Chunk.h"
#include "platform/core/EnfVersion.h"

class CBarlineChunk;

// A navigation mark (segno, coda, D.C. ...) owned by a barline. Only what the barline relies on:
// kind, the barline link and the record body, so that a barline's children stay valid records.
class CJumpChunk : public CChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("repe");

    CJumpChunk(uint32_t id, int32_t kind);
    ~CJumpChunk() override;

    int32_t GetKind() const { return m_kind; }
    CBarlineChunk* GetBarline() const { return m_barline; }
    int32_t GetVerticalPosition() const { return m_verticalPosition; }
    int32_t GetXOffset() const { return m_xOffset; }

    // Sets the link and appends the jump to the barline's list.
    void AttachToBarline(CBarlineChunk* barline);
    // Leaves the barline's list; with the flag the jump deletes itself.
    void DetachFromBarline(bool deleteJump);
    // Clears the link only (the barline is dropping the jump itself).
    void ForgetBarline() { m_barline = nullptr; }
    // Sets the link only (the barline has just listed the jump while loading).
    void LinkBarline(CBarlineChunk* barline) { m_barline = barline; }

    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void WriteBody(CEnfWriter& writer) override;
    int32_t GetCheckedTool() override;
    void Draw(CScorePainter* painter, TChunkHitRect* rect, uint32_t flags, int32_t extra) override;

private:
    CBarlineChunk* m_barline = nullptr;
    int32_t m_kind;
    int32_t m_verticalPosition = 0x8800E00;
    int32_t m_xOffset = 0;
};
