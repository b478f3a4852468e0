#pragma once

#include <cstdint>
#include <vector>

#include "score/symbols/spanners/LongChunkData.h"

// The base of tempo spanners: a base height and a tempo ramp from a start to an end percentage of
// the tempo in force over the vertical events between the anchors (its members).
class CTempoChunkData : public CLongChunkData {
public:
    static constexpr int32_t kDefaultBaseHeight = 0x08801000;

    CTempoChunkData(uint32_t tag, uint32_t id);
    ~CTempoChunkData() override;

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    bool HasBasePosition() const override { return true; }
    int32_t GetBasePosition() const override { return m_baseHeight; }
    void SetBasePosition(int32_t value) override { m_baseHeight = value; }
    void MarkMembers(bool flag) override;
    int32_t GetMemberCount() const override { return int32_t(m_members.size()); }
    // The vertical events from the start anchor up to the end anchor join, each listing the line.
    void RefreshMembers() override;
    // A vertical event that goes away leaves the members.
    void ForgetMember(CChunk* member) override;
    bool StartsAtEvent(const CVerticalEventChunk* event) const override;
    bool EndsAtEvent(const CVerticalEventChunk* event) const override;

    virtual int32_t GetStartValue() const { return m_startValue; }
    virtual int32_t GetEndValue() const { return m_endValue; }
    virtual void SetStartValue(int32_t value);
    virtual void SetEndValue(int32_t value);
    // The vertical events under the line, in staff order (kept by RefreshMembers).
    const std::vector<CVerticalEventChunk*>& GetMemberEvents() const { return m_members; }
    CVerticalEventChunk* GetFirstMemberEvent() const {
        return m_members.empty() ? nullptr : m_members.front();
    }
    CVerticalEventChunk* GetLastMemberEvent() const { return m_members.empty() ? nullptr : m_members.back(); }
    // The list alone; the event's side is CVerticalEventChunk::AddTempoSpanner / RemoveTempoSpanner.
    void AddMember(CVerticalEventChunk* event);
    void RemoveMember(CVerticalEventChunk* event);
    // Every member event forgets the line.
    void ClearMembers();

protected:
    int32_t m_baseHeight = kDefaultBaseHeight;
    int32_t m_startValue = 100;
    int32_t m_endValue = 150;
    std::vector<CVerticalEventChunk*> m_members;
};
