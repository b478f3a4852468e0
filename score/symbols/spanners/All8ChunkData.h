/*
 * Declares an ottava line that knows the stems lying under it. The line's data are kind, voice and
 * height, while the member list is derived from them and the anchors. Member queries and marking
 * are passed on to CStemMembers, and a voice change rebuilds the list through OnVoiceChanged.
 */
#pragma once

#include <memory>

#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/StemMembers.h"

// An ottava line ('al8-'): "8va" (kind 5, an octave up) or "8vb" (any other kind, normally 6) with a
// dashed line over the stems whose notes sound an octave away.
class CAll8ChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = 0x616C382D;  // 'al8-'
    static constexpr int32_t kAlta = 5;
    static constexpr int32_t kBassa = 6;
    static constexpr int32_t kBassaHeight = 0x087FFA00;
    static constexpr int32_t kAltaHeight = 0x08801000;

    CAll8ChunkData(uint32_t id, int32_t kind);
    ~CAll8ChunkData() override;

    static CAll8ChunkData* CreateOttava(CUndoTransaction* transaction, CMeasure* startMeasure, int32_t startPosition,
                                        CMeasure* endMeasure, int32_t endPosition, int32_t kind);

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    bool IsComplete() const override { return true; }
    int32_t GetKind() const override { return m_kind; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool HasBasePosition() const override { return true; }
    int32_t GetBasePosition() const override { return m_baseHeight; }
    // Plain store without undo; ChangeBasePosition is the call that takes a transaction.
    void SetBasePosition(int32_t value) override { m_baseHeight = value; }
    int32_t GetVoice() const override { return m_voice; }
    // Stores the voice alone. The member list still reflects the old voice until OnVoiceChanged or
    // RefreshMembers runs.
    void SetVoice(int32_t voice) override { m_voice = voice; }
    // Nine eighths of a staff space, rounded towards zero: 256 gives 288. All8Chunk adds it to
    // segments other than the last.
    int32_t GetEndExtension(int32_t staffSpace) const override { return staffSpace * 9 / 8; }
    void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    void OnVoiceChanged() override { RefreshMembers(); }
    void MarkMembers(bool flag) override { m_members.Mark(flag); }
    void RefreshMembers() override;
    int32_t GetMemberCount() const override { return m_members.Count(); }
    void AcceptMember(CChunk* member) override;
    void ForgetMember(CChunk* member) override;
    bool StartsAtEvent(const CVerticalEventChunk* event) const override { return m_members.StartsAt(event); }
    bool EndsAtEvent(const CVerticalEventChunk* event) const override { return m_members.EndsAt(event); }

    // Leaves the height alone, although the constructor picks the height by kind.
    void SetKind(int32_t kind) { m_kind = kind; }
    const CStemMembers& GetMembers() const { return m_members; }

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;

private:
    int32_t m_kind = kAlta;
    // Ranges from -1 to 3 when read from a file; -1 is the value of a new line and the one Delete
    // sets.
    int32_t m_voice = -1;
    int32_t m_baseHeight = kAltaHeight;
    CStemMembers m_members;
};
