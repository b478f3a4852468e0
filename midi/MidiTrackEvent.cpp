/*
 * Places events in time and keeps the use counts of instruments in step with the channel events
 * that point to them. Each change of instrument goes through SetInstrument, the destructor's
 * included, so the counts on instrument and track move together.
 */
#include "midi/MidiTrackEvent.h"

#include "midi/MidiInstrument.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrack.h"

CMidiTrackEvent::CMidiTrackEvent(int32_t id, int32_t status) : CMidiObject(id), m_status(status) {}

CMidiTrackEvent::~CMidiTrackEvent() = default;

bool CMidiTrackEvent::SetTime(int32_t tick) {
    m_tick = tick;
    return true;
}

bool CMidiTrackEvent::SetOriginalTime(int32_t tick) {
    m_originalTick = tick;
    return true;
}

// Moving a system moves its events without touching them: tick 240 in a system starting at 1920
// gives 2160.
int32_t CMidiTrackEvent::GetAbsoluteTime() const {
    const CMidiSystem* system = m_measure != nullptr ? m_measure->GetSystem() : nullptr;
    return (system != nullptr ? system->GetStartTick() : 0) + m_tick;
}

CMidiEvent::CMidiEvent(int32_t id, int32_t status) : CMidiTrackEvent(id, status) {}

CMidiEvent::~CMidiEvent() { SetInstrument(nullptr); }

void CMidiEvent::SetInstrument(CMidiInstrument* instrument) {
    if (instrument == m_instrument) return;
    // An event without a measure or track counts on the instrument alone; the track's count has to
    // be added when it is placed.
    CMidiTrack* track = GetMeasure() != nullptr ? GetMeasure()->GetTrack() : nullptr;
    if (m_instrument != nullptr) {
        m_instrument->RemoveUse(IsNote());
        if (track != nullptr) track->RemoveInstrumentUse(m_instrument);
    }
    m_instrument = instrument;
    if (m_instrument != nullptr) {
        m_instrument->AddUse(IsNote());
        if (track != nullptr) track->AddInstrumentUse(m_instrument);
    }
}

void CMidiEvent::ChangeInstrument(CUndoTransaction& transaction, CMidiInstrument* instrument) {
    SetInstrument(instrument);
}
