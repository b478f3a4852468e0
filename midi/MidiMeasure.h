#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/MidiObject.h"

class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

// One track's measure in one system: the events of the track in that system, in time order.
class CMidiMeasure : public CMidiObject {
public:
    explicit CMidiMeasure(int32_t id);
    ~CMidiMeasure() override;

    CMidiSystem* GetSystem() const { return m_system; }
    void SetSystem(CMidiSystem* system) { m_system = system; }
    CMidiTrack* GetTrack() const { return m_track; }
    void SetTrack(CMidiTrack* track) { m_track = track; }

    // Takes the event into the list behind the events of the same or an earlier tick; a channel
    // event's instrument use is counted on the track.
    CMidiTrackEvent* AddEvent(std::unique_ptr<CMidiTrackEvent> event);
    int GetEventCount() const { return static_cast<int>(m_events.size()); }
    CMidiTrackEvent* GetEvent(int index) const;
    // The position of the event in the list; -1 when the measure does not hold it.
    int IndexOfEvent(const CMidiTrackEvent* event) const;
    // Counts the instruments of the channel events on the track.
    void RegisterInstruments();

private:
    CMidiSystem* m_system = nullptr;
    CMidiTrack* m_track = nullptr;
    std::vector<std::unique_ptr<CMidiTrackEvent>> m_events;
};
