#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/MidiObject.h"
#include "score/containers/MidiPartners.h"

class CMidi;
class CMidiSystem;
class CMidiTrack;

// One part of the MIDI model: its tracks (track 0 the fixed one) and its systems in column order.
// Partnered with a score part, it follows the part's staves and columns.
class CMidiPart : public CMidiObject, public IMidiPartPartner {
public:
    CMidiPart(int32_t id, CMidi* root);
    ~CMidiPart() override;

    CMidi* GetRoot() const { return m_root; }
    int GetTrackCount() const { return static_cast<int>(m_tracks.size()); }
    CMidiTrack* GetTrack(int index) const;
    // Takes the track at the index (appended past the end) and renumbers the tracks; every system
    // gets an empty slot for it.
    CMidiTrack* InsertTrack(int index, std::unique_ptr<CMidiTrack> track);
    int GetTrackIndex(const CMidiSyncObject* track) const;

    int GetSystemCount() const { return static_cast<int>(m_systems.size()); }
    CMidiSystem* GetSystem(int index) const;
    int GetSystemIndex(const CMidiSystem* system) const;
    // A new system after the last, starting at its end.
    CMidiSystem* AppendSystem();
    // A new system at the index (appended past the end), starting where the one before ends.
    CMidiSystem* InsertSystem(int index, int32_t id);
    // The last system whose start tick (plus one with the flag) is at or below the tick; the first
    // one before that; null only without systems.
    CMidiSystem* FindSystemAt(int32_t tick, bool pastStart) const;

    // The score side: a track behind the fixed one at the staff's regular index, a system at the
    // column's index; each linked to its score object.
    void CreateMidiTrackForStaff(CStaff& staff) override;
    void RemoveTrack(CMidiSyncObject& track) override;
    void CreateMidiSystemForScoreSystem(CSystem& column) override;
    void RemoveSystem(CMidiSyncObject& system) override;

private:
    CMidi* m_root;
    std::vector<std::unique_ptr<CMidiTrack>> m_tracks;
    std::vector<std::unique_ptr<CMidiSystem>> m_systems;
};
