#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/Chunk.h"

class CBarlineChunk;

// A navigation mark (segno, coda, fine, D.C. al Coda ...) owned by a barline. It has no measure of
// its own: its x is the barline's plus an offset, its height a fine pitch word.
class CJumpChunk : public CChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("repe");
    // Three staff spaces above the top line of a five-line staff.
    static constexpr int32_t kDefaultVerticalPosition = 0x8800E00;

    enum Kind : int32_t {
        kDaCapoAlCoda = 1,
        kDalSegnoAlCoda = 2,
        kDaCapoAlFine = 3,
        kDaCapoAlSegno = 4,
        kFine = 5,
        kSegno = 6,
        kDalSegnoAlFine = 7,
        kCoda = 8,
        kToCoda = 9,
        kRepeatLastMeasure = 10,
        kDaCapo = 11,
        kDalSegno = 12,
    };

    CJumpChunk(uint32_t id, int32_t kind);
    ~CJumpChunk() override;

    int32_t GetKind() const { return m_kind; }
    CBarlineChunk* GetBarline() const { return m_barline; }
    int32_t GetVerticalPosition() const { return m_verticalPosition; }
    int32_t GetXOffset() const { return m_xOffset; }
    // Stores the place without undo.
    void SetPlace(int32_t verticalPosition, int32_t xOffset) {
        m_verticalPosition = verticalPosition;
        m_xOffset = xOffset;
    }

    // Moves the jump from its barline to the end of the other's list; a jump on no barline joins
    // one by CBarlineChunk::AddJump.
    void AttachToBarline(CBarlineChunk* barline);
    // Leaves the barline's list, which hands the jump to the caller.
    [[nodiscard]] std::unique_ptr<CJumpChunk> DetachFromBarline();
    // Clears the link only (the barline is dropping the jump itself).
    void ForgetBarline() { m_barline = nullptr; }
    // Sets the link only (the barline has just listed the jump while loading).
    void LinkBarline(CBarlineChunk* barline) { m_barline = barline; }
    // The barline's id for objects built before loading resolves them (the old-file converter).
    virtual void SetBarlineRefId(uint32_t id);

    bool SetHiddenUndoable(CUndoTransaction* transaction, bool hidden);
    bool SetPosUndoable(CUndoTransaction* transaction, int32_t verticalPosition, int32_t xOffset);
    // A jump of this kind and visibility on the other barline (at the default place); null when the
    // barline does not take it.
    CJumpChunk* CopyToBarline(CBarlineChunk* barline, CUndoTransaction* transaction);
    // The hit rectangle of the jump at the barline's x, with the staff unit; none for the kinds that
    // are not shown where a line opens or closes.
    void AddJumpRecord(CHitRectPool* pool, int32_t barlineX, std::vector<int32_t>& rects, int32_t unit,
                       bool atLineStart, bool atLineEnd);

    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    // Drags the jump to (x, y): the offset follows the x moved since the record's x.
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                             TChunkHitRect* rect) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing belongs to the painter.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;

private:
    CBarlineChunk* m_barline = nullptr;
    int32_t m_kind;
    int32_t m_verticalPosition = kDefaultVerticalPosition;
    int32_t m_xOffset = 0;
};
