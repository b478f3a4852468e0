#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/containers/PointerView.h"
#include "score/symbols/notes/DurationChunk.h"

class CTabulatureNoteChunk;

// A chord on a tablature staff ('tstm'): the rhythm of its fret notes, which it owns in insertion
// order. Voice 0 has its rhythm above the staff, voice 1 below it.
class CTabulatureStemChunk : public CDurationChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("tstm");
    // Reference lists after load: the vertical event, the beam, the heads.
    static constexpr int kBeamRefList = 1;
    static constexpr int kHeadRefList = 2;
    // The beam list is stored from this file version on.
    static constexpr uint16_t kVersionBeam = 579;

    CTabulatureStemChunk(uint32_t id, int32_t durationCode = 4, int32_t dots = 0);
    ~CTabulatureStemChunk() override;

    // A tablature stem in the voice of the event: an occupied voice keeps anything but a rest,
    // which is deleted first. Without a transaction the score's id counter names the stem.
    static CDurationChunk* InsertInVoice(CUndoTransaction* transaction, CVerticalEventChunk* event,
                                         int32_t voice, int32_t durationCode);

    // Heads.
    // Adopts a note that is on no stem.
    bool AddTabNote(std::unique_ptr<CTabulatureNoteChunk> note);
    // Takes the head out; the caller owns it afterwards. Null when it is not a head here.
    [[nodiscard]] std::unique_ptr<CTabulatureNoteChunk> RemoveTabNote(CTabulatureNoteChunk* note);
    CTabulatureNoteChunk* NewTabNote(uint32_t id);
    // The heads in order as plain pointers, const ones on a const stem.
    TPointerView<CTabulatureNoteChunk*, CTabulatureNoteChunk> GetTabNotes() {
        return TPointerView<CTabulatureNoteChunk*, CTabulatureNoteChunk>(m_heads);
    }
    TPointerView<const CTabulatureNoteChunk*, CTabulatureNoteChunk> GetTabNotes() const {
        return TPointerView<const CTabulatureNoteChunk*, CTabulatureNoteChunk>(m_heads);
    }
    int32_t GetTabNoteCount() const { return static_cast<int32_t>(m_heads.size()); }
    CTabulatureNoteChunk* FindTabNoteById(uint32_t id) const;
    bool HasNoteOnString(int32_t string) const;
    CTabulatureNoteChunk* FindNoteOnString(int32_t string) const;
    // Smallest fret above 0 of the heads; 0x7FFFFFFF when none.
    int32_t GetLowestFret() const;
    // Appends the heads, for a caller that changes them while it walks (GetTabNotes to read).
    void CollectTabNotes(std::vector<CTabulatureNoteChunk*>& notes);
    // Takes the other stem's heads on strings free here, its shorter value and its beam.
    void MergeTabStem(CUndoTransaction* transaction, CTabulatureStemChunk* other);

    // A copy in the voice of another column: a tablature stem with copies of the fret notes, or on
    // a staff of standard notation a chord whose heads sound the fret notes.
    void CopyToVoice(CVerticalEventChunk* event, int32_t voice, CUndoTransaction* transaction,
                     CPasteAssociationsMap* pasteMap, uint32_t options) override;

    // Duration chunk.
    CNoteChunk* NewNote(uint32_t id) override { return nullptr; }
    bool IsSounding() const override { return true; }
    void ClearMark() override;
    int32_t GetAccidentalWidth() override { return 0; }
    int32_t GetExtraWidth() override { return 0; }
    void ComputeGeometry(THitRectContext& context) override;
    CLongTremoloChunkData* GetTremolo() const override { return nullptr; }
    bool IsTremoloLeader() const override { return false; }
    CDurationChunk* GetTiedStem(int32_t direction) const override { return nullptr; }
    int32_t GetX(int32_t staffSpace) const override;
    void RefreshLayout() override;
    int32_t GetTopY(bool own) const override;
    int32_t GetBottomY(bool own) const override;
    int32_t GetTopLine() const override;
    int32_t GetBottomLine() const override;
    void ShiftVerticallyUndoable(CUndoTransaction* transaction, int32_t steps, int32_t staffs) override {}
    void RefreshMidiKeys() override;
    void CollectMidiKeys(std::vector<int32_t>& keys) override;
    bool IsOnStaffAbove() const override { return false; }
    bool IsOnStaffBelow() const override { return false; }
    bool IsOnOwnStaff() const override { return true; }
    bool GetStemDirection() const override { return m_voice == 1; }

    // Score object.
    void SetPreselected() override;
    void ClearPreselected() override;
    void SetSelected(bool value) override;
    void AfterLoad() override;
    void CollectInto(TObjectList& list) override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void PrepareRefLists() override;
    void WriteBody(CEnfWriter& writer) override;
    void WriteChildren(CEnfWriter& writer, bool selectedOnly) override;
    bool IsPresent() const override { return !m_heads.empty(); }
    CChunk* FindLinkedChunk(uint32_t id) override;
    // A stem holding the only head of its column deletes the column; otherwise the heads, then the
    // stem.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    int32_t GetCheckedTool() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;

private:
    std::vector<std::unique_ptr<CTabulatureNoteChunk>> m_heads;
};
