/*
 * Declares the common part of the gradual loudness spanners, which derived classes extend with
 * their own drawing data. Most overrides expose one field to the generic spanner code, while the
 * member calls hand over to m_members. Voice and anchors determine the members, so a change to
 * either calls for RefreshMembers.
 */
#pragma once

#include <cstdint>

#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/StemMembers.h"
#include "score/ops/StepNames.h"

class CMeasure;

// The base of hairpins and crescendo words: a gradual change of loudness from a start to an end
// velocity over the stems of one voice (or all) between two anchors.
class CDynamicsChunkData : public CLongChunkData {
public:
    static constexpr int32_t kCrescendo = 1;
    static constexpr int32_t kDecrescendo = 2;
    static constexpr int32_t kDefaultBaseHeight = 0x08801000;
    static constexpr int32_t kDefaultSoft = 50;
    static constexpr int32_t kDefaultLoud = 105;
    // The voice byte is stored from this file version on.
    static constexpr uint16_t kVersionVoice = 524;

    CDynamicsChunkData(uint32_t tag, uint32_t id, int32_t kind);
    ~CDynamicsChunkData() override;

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    int32_t GetKind() const override { return m_kind; }
    // Completeness does not depend on the anchors here, so code that needs them must test them
    // itself, as RefreshMembers does.
    bool IsComplete() const override { return true; }
    bool HasBasePosition() const override { return true; }
    int32_t GetBasePosition() const override { return m_baseHeight; }
    void SetBasePosition(int32_t value) override { m_baseHeight = value; }
    int32_t GetVoice() const override { return m_voice; }
    // Only stores the number; the member stems follow when OnVoiceChanged runs.
    void SetVoice(int32_t voice) override { m_voice = voice; }
    // Multiplying before dividing keeps the eighth: a staff space of 16 gives 18, and 10 gives 11
    // because the division truncates.
    int32_t GetEndExtension(int32_t staffSpace) const override { return staffSpace * 9 / 8; }
    void OnVoiceChanged() override { RefreshMembers(); }
    void MarkMembers(bool flag) override { m_members.Mark(flag); }
    void RefreshMembers() override;
    int32_t GetMemberCount() const override { return m_members.Count(); }
    void AcceptMember(CChunk* member) override;
    void ForgetMember(CChunk* member) override;
    bool StartsAtEvent(const CVerticalEventChunk* event) const override { return m_members.StartsAt(event); }
    bool EndsAtEvent(const CVerticalEventChunk* event) const override { return m_members.EndsAt(event); }

    int32_t GetStartVelocity() const { return m_startVelocity; }
    int32_t GetEndVelocity() const { return m_endVelocity; }
    // The two plain setters store the value as given, with no range check and no undo record, then
    // refresh the staff's MIDI.
    void SetStartVelocity(int32_t velocity);
    void SetEndVelocity(int32_t velocity);
    bool SetBeginEndVelocityUndoable(CUndoTransaction* transaction, int32_t start, int32_t end);
    const CStemMembers& GetMembers() const { return m_members; }

protected:
    int32_t m_kind = kCrescendo;
    int32_t m_startVelocity = kDefaultSoft;
    int32_t m_endVelocity = kDefaultLoud;
    // Either -1 or a voice from 0 to 3; Read turns other stored values into -1.
    int32_t m_voice = -1;
    // A derived class may replace this in its constructor, as the hairpin does.
    int32_t m_baseHeight = kDefaultBaseHeight;
    // Bound to the stems' dynamics list by the constructor and cleared in the destructor.
    CStemMembers m_members;
};
