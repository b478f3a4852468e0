#pragma once

#include <memory>

#include <cstdint>

#include "score/symbols/spanners/ArcChunkData.h"
#include "score/symbols/spanners/StemMembers.h"

class CMeasure;

// A slur ('slu-'): an arc over the stems of one voice (or all) between its anchors 'slu[' and
// 'slu]'; in playback it lengthens the notes under it by a percentage.
class CSlurChunkData : public CArcChunkData {
public:
    static constexpr uint32_t kTag = 0x736C752D;  // 'slu-'
    static constexpr int32_t kNewHeight = 0x08800A00;
    static constexpr int32_t kNewInnerX = 600;
    static constexpr int32_t kNewInnerOffset = 375;
    static constexpr int32_t kDefaultExtend = 25;
    static constexpr uint8_t kExtendOff = 0x80;

    explicit CSlurChunkData(uint32_t id);
    ~CSlurChunkData() override;

    // The data with its two anchors, through the transaction's atoms.
    static CSlurChunkData* CreateSlur(CUndoTransaction* transaction, CMeasure* startMeasure, int32_t startPosition,
                                      CMeasure* endMeasure, int32_t endPosition);

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    int32_t GetVoice() const override { return m_voice; }
    void SetVoice(int32_t voice) override { m_voice = voice; }
    void OnVoiceChanged() override { RefreshMembers(); }
    int32_t GetStartExtension(int32_t staffSpace) const override;
    int32_t GetEndExtension(int32_t staffSpace) const override;
    void LayoutSegments() override;
    void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    void MarkMembers(bool flag) override { m_members.Mark(flag); }
    void RefreshMembers() override;
    int32_t GetMemberCount() const override { return m_members.Count(); }
    void AcceptMember(CChunk* member) override;
    void ForgetMember(CChunk* member) override;
    bool StartsAtEvent(const CVerticalEventChunk* event) const override { return m_members.StartsAt(event); }
    bool EndsAtEvent(const CVerticalEventChunk* event) const override { return m_members.EndsAt(event); }

    int32_t GetExtendPercent() const { return m_extend & 0x7F; }
    bool IsExtendOff() const { return (m_extend & kExtendOff) != 0; }
    void SetExtend(int32_t percent, bool on);
    bool SetExtendDurationUndoable(CUndoTransaction* transaction, int32_t percent, bool on);
    uint8_t GetSpareByte() const { return m_spare; }
    const CStemMembers& GetMembers() const { return m_members; }
    CStemChunk* GetFirstMemberStem() const { return m_members.First(); }
    CStemChunk* GetLastMemberStem() const { return m_members.Last(); }
    // The vertical events the member stems belong to; stems of one event in a row count once.
    int32_t CountMemberEvents() const;
    // Ends one step above or below the notes at the slur's first and last stems, then the shape.
    void PlaceEndsAtNotes(CUndoTransaction* transaction, bool below);

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;

private:
    CStemMembers m_members;
    int32_t m_voice = -1;
    uint8_t m_extend = kDefaultExtend;
    uint8_t m_spare = 0;
};
