/*
 * Owns one track's events in one system and keeps them sorted by tick as they are added. An added
 * event is pointed back to the measure, and the instrument of a channel event is reported to the
 * track if one is set. RegisterInstruments makes that report for the whole list, which covers
 * events added before the measure had a track.
 */
#include "midi/MidiMeasure.h"

#include <algorithm>

#include "midi/MidiTrack.h"
#include "midi/MidiTrackEvent.h"

CMidiMeasure::CMidiMeasure(int32_t id) : CMidiObject(id) {}

CMidiMeasure::~CMidiMeasure() {
    // Latest first, so that no event outlives one listed after it.
    while (!m_events.empty()) m_events.pop_back();
}

CMidiTrackEvent* CMidiMeasure::AddEvent(std::unique_ptr<CMidiTrackEvent> event) {
    // Relies on a sorted list. With events at 0, 480, 480 and 960, a new one at 480 goes to index
    // 3, behind its equals.
    const auto at = std::upper_bound(m_events.begin(), m_events.end(), event->GetTime(),
                                     [](int32_t tick, const auto& e) { return tick < e->GetTime(); });
    CMidiTrackEvent* added = m_events.insert(at, std::move(event))->get();
    added->SetMeasure(this);
    if (auto* channelEvent = dynamic_cast<CMidiEvent*>(added);
        channelEvent != nullptr && m_track != nullptr && channelEvent->GetInstrument() != nullptr) {
        m_track->AddInstrumentUse(channelEvent->GetInstrument());
    }
    return added;
}

// Null for an index outside the list.
CMidiTrackEvent* CMidiMeasure::GetEvent(int index) const {
    return index >= 0 && index < GetEventCount() ? m_events[index].get() : nullptr;
}

int CMidiMeasure::IndexOfEvent(const CMidiTrackEvent* event) const {
    for (int i = 0; i < GetEventCount(); ++i) {
        if (m_events[i].get() == event) return i;
    }
    return -1;
}

void CMidiMeasure::RegisterInstruments() {
    if (m_track == nullptr) return;
    for (const auto& event : m_events) {
        if (auto* channelEvent = dynamic_cast<CMidiEvent*>(event.get());
            channelEvent != nullptr && channelEvent->GetInstrument() != nullptr) {
            m_track->AddInstrumentUse(channelEvent->GetInstrument());
        }
    }
}
