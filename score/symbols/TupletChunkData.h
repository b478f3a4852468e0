#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/containers/ScoreObject.h"

class CDurationChunk;

// Tuplet data: its members play actual notes in the time of normal ones (3:2 at construction).
class CTupletChunkData : public CScoreObject {
public:
    explicit CTupletChunkData(uint32_t id);
    ~CTupletChunkData() override;

    // Stores the ratio and the label without undo.
    void SetRatio(int32_t actual, int32_t normal, const std::string& text);
    int32_t GetActualCount() const { return m_actual; }
    int32_t GetNormalCount() const { return m_normal; }
    const std::string& GetText() const { return m_text; }

    // Membership; a member also lists the tuplet (CDurationChunk::AddTuplet).
    void AddMember(CDurationChunk* chunk);
    void RemoveMember(CDurationChunk* chunk);
    const std::vector<CDurationChunk*>& GetMembers() const { return m_members; }

private:
    std::vector<CDurationChunk*> m_members;
    int32_t m_actual = 3;
    int32_t m_normal = 2;
    std::string m_text = "3";
};
