#pragma once

#include <memory>

#include <cstdint>

#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/StemMembers.h"

// A trill ('tri-'): the trill sign with a wavy line over the stems of one voice (or of all voices)
// between its two anchors, with an optional accidental of the auxiliary note and the number of
// subnotes it plays (the permutation level).
class CTrillChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = 0x7472692D;  // 'tri-'
    static constexpr int32_t kDefaultHeight = 0x08801000;
    // Internal setting of the permutation level of a new trill, and its default.
    static constexpr int32_t kPermutationSetting = 1030;
    static constexpr int32_t kDefaultPermutation = 5;
    // Voice, accidental and height are stored from these file versions on.
    static constexpr uint16_t kVersionAccidental = 520;
    static constexpr uint16_t kVersionVoiceAndHeight = 529;

    explicit CTrillChunkData(uint32_t id);
    ~CTrillChunkData() override;

    static CTrillChunkData* CreateTrill(CUndoTransaction* transaction, CMeasure* startMeasure, int32_t startPosition,
                                        CMeasure* endMeasure, int32_t endPosition);

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    bool IsComplete() const override { return true; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool HasBasePosition() const override { return true; }
    int32_t GetBasePosition() const override { return m_baseHeight; }
    void SetBasePosition(int32_t value) override { m_baseHeight = value; }
    int32_t GetVoice() const override { return m_voice; }
    void SetVoice(int32_t voice) override { m_voice = voice; }
    int32_t GetEndExtension(int32_t staffSpace) const override { return staffSpace * 9 / 8; }
    void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    void OnVoiceChanged() override { RefreshMembers(); }
    void MarkMembers(bool flag) override { m_members.Mark(flag); }
    // The stems of the trill's voice from the start anchor up to the end anchor.
    void RefreshMembers() override;
    int32_t GetMemberCount() const override { return m_members.Count(); }
    void AcceptMember(CChunk* member) override;
    void ForgetMember(CChunk* member) override;
    bool StartsAtEvent(const CVerticalEventChunk* event) const override { return m_members.StartsAt(event); }
    bool EndsAtEvent(const CVerticalEventChunk* event) const override { return m_members.EndsAt(event); }

    // The accidental of the auxiliary note: 0 none, 8 natural, 32 flat, 128 sharp.
    uint8_t GetAccidental() const { return m_accidental; }
    void SetAccidental(uint8_t accidental) { m_accidental = accidental; }
    // The low six bits of the stored value are the level.
    int32_t GetPermutationLevel() const { return m_permutation & 0x3F; }
    int32_t GetStoredPermutation() const { return m_permutation; }
    void SetPermutationLevel(int32_t value);
    bool ChangeValueUndoable(CUndoTransaction* transaction, int32_t value);
    bool ChangeAccidentalUndoable(CUndoTransaction* transaction, uint8_t accidental);
    // Snaps the start anchor just before the nearest event when it lies within the measure's start
    // margin of it (and the end anchor just after it when both share the measure).
    void SnapToEvent();
    const CStemMembers& GetMembers() const { return m_members; }

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;

private:
    int32_t m_voice = -1;
    int32_t m_permutation = kDefaultPermutation;
    uint8_t m_accidental = 0;
    int32_t m_baseHeight = kDefaultHeight;
    CStemMembers m_members;
};
