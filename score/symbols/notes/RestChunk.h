#pragma once

#include <cstdint>

#include "score/symbols/notes/DurationChunk.h"
#include "score/containers/StaffPosition.h"

// A rest ('rest'): the silent duration chunk of one voice in one vertical event.
class CRestChunk : public CDurationChunk {
public:
    static constexpr uint32_t kTag = 0x72657374;  // 'rest'
    // Extent of a rest glyph: top and bottom in staff steps from the rest's position, width in
    // quarters of a notehead width.
    struct TExtents {
        int32_t top;
        int32_t bottom;
        int32_t width;
    };

    CRestChunk(uint32_t id, int32_t durationCode = 4, int32_t dots = 0);
    ~CRestChunk() override;

    // A rest in the voice of the event; the slot is not checked (callers use free slots).
    static CDurationChunk* InsertInVoice(CUndoTransaction* transaction, CVerticalEventChunk* event,
                                         int32_t voice, int32_t durationCode);

    static TExtents ExtentsOf(int32_t durationCode);
    int32_t GetRestWidth() const { return ExtentsOf(m_durationCode).width; }

    // The staff position word of the rest (GetPosition is the event's place in the measure).
    int32_t GetBasePitch() const { return m_position; }
    // Stores the staff position word (what the atom applies) and re-lays out the event.
    void SetPosition(int32_t position);
    bool SetBasePitchUndoable(CUndoTransaction* transaction, int32_t position);

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    // The flag names the hit area (HitArea): a marks area removes only the fermata.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    int32_t GetCheckedTool() override;
    int32_t GetCheckedDotTool() override;
    // The tool shown for a hit area (HitArea) of the rest.
    int32_t GetCheckedToolForArea(int32_t area) const;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;

    void ClearMark() override;
    bool IsSounding() const override { return false; }
    int32_t GetAccidentalWidth() override { return 0; }
    int32_t GetExtraWidth() override;
    void ComputeGeometry(THitRectContext& context) override;
    CLongTremoloChunkData* GetTremolo() const override { return nullptr; }
    bool IsTremoloLeader() const override { return false; }
    CNoteChunk* NewNote(uint32_t id) override { return nullptr; }
    CDurationChunk* GetTiedStem(int32_t direction) const override { return nullptr; }
    void CopyToVoice(CVerticalEventChunk* event, int32_t voice, CUndoTransaction* transaction,
                     CPasteAssociationsMap* pasteMap, uint32_t options) override;
    int32_t GetTopY(bool own) const override;
    int32_t GetBottomY(bool own) const override;
    int32_t GetTopLine() const override { return m_position; }
    int32_t GetBottomLine() const override { return m_position; }
    void ShiftVerticallyUndoable(CUndoTransaction* transaction, int32_t steps, int32_t staffs) override;
    bool IsOnStaffAbove() const override;
    bool IsOnStaffBelow() const override;
    bool IsOnOwnStaff() const override;
    bool SetBeam(CBeamChunkData* beam) override { return false; }
    bool IsBeamed() const override { return false; }
    using CDurationChunk::GetBeam;
    const CBeamChunkData* GetBeam() const override { return nullptr; }
    bool IsFirstInBeam() const override { return false; }

private:
    int32_t m_position = StaffPosition::kMiddleLine;
};
