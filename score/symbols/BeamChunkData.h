#pragma once

#include <cstdint>
#include <vector>

#include "score/containers/ScoreObject.h"

class CDurationChunk;

// Beam data: the beamed chunks in staff order.
class CBeamChunkData : public CScoreObject {
public:
    explicit CBeamChunkData(uint32_t id);
    ~CBeamChunkData() override;

    // Appends the chunk when it is not a member yet and gives it the beam.
    void AddStem(CDurationChunk* chunk);
    // Takes the chunk out of the members and clears its beam.
    void DetachStem(CDurationChunk* chunk);
    // Member before / after the given one; null at the ends or for a non-member.
    CDurationChunk* GetPreviousStem(const CDurationChunk* chunk) const;
    CDurationChunk* GetNextStem(const CDurationChunk* chunk) const;
    bool IsFirstStem(const CDurationChunk* chunk) const;
    const std::vector<CDurationChunk*>& GetStems() const { return m_stems; }

private:
    std::vector<CDurationChunk*> m_stems;
};
