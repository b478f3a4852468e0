#pragma once

#include <cstdint>
#include <vector>

#include "midi/MidiObject.h"

class CMidiMeasure;
class CMidiPart;
class CMidiTrack;

// One measure column of a MIDI part: its absolute start tick, its length and one measure slot per
// track of the part.
class CMidiSystem : public CMidiObject {
public:
    CMidiSystem(int32_t id, CMidiPart* part);
    ~CMidiSystem() override;

    CMidiPart* GetPart() const { return m_part; }
    int32_t GetStartTick() const { return m_startTick; }
    void SetStartTick(int32_t tick) { m_startTick = tick; }
    int32_t GetLength() const { return m_length; }
    void SetLength(int32_t length) { m_length = length; }
    // The start tick of the next system, else start tick + length.
    int32_t GetEndTick() const;

    // The slot of the track's index; null for a track of another part.
    CMidiMeasure* GetTrackMeasure(const CMidiTrack* track) const;
    void SetTrackMeasure(int32_t trackIndex, CMidiMeasure* measure);
    // An empty slot at the index; the slot at the index goes.
    void InsertTrackSlot(int32_t trackIndex);
    void RemoveTrackSlot(int32_t trackIndex);

private:
    CMidiPart* m_part;
    int32_t m_startTick = 0;
    int32_t m_length = 0;
    std::vector<CMidiMeasure*> m_slots;
};
