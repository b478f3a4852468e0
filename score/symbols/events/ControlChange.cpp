/*
 * Keeps the list that links a controller chunk to the MIDI events rendering it, and takes that
 * list apart when the chunk is destroyed.
 */
#include "score/symbols/events/ControlChange.h"

#include <algorithm>

#include "score/containers/ScoreMidiSync.h"

IControlChange::~IControlChange() {
    if (m_listenerSync != nullptr) {
        // The model is told while the list is still complete; the loop below then empties it from
        // the front, one event per pass.
        for (const auto& listener : m_listeners) m_listenerSync->ForgetControlSource(*listener.first);
    }
    while (!m_listeners.empty()) RemoveListener(m_listeners.front().first);
}

void IControlChange::AddListener(CMidiTrackEvent* event, int32_t value) {
    // A second call for a listed event keeps its first value: 64, then 100, leaves 64.
    if (!event || HasListener(event)) return;
    m_listeners.emplace_back(event, value);
}

void IControlChange::RemoveListener(CMidiTrackEvent* event) {
    std::erase_if(m_listeners, [event](const auto& listener) { return listener.first == event; });
}

bool IControlChange::HasListener(const CMidiTrackEvent* event) const {
    return std::any_of(m_listeners.begin(), m_listeners.end(),
                       [event](const auto& listener) { return listener.first == event; });
}
