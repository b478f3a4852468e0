#include "midi/MidiNote.h"

CMidiDurationEvent::CMidiDurationEvent(int32_t id, int32_t status, int32_t endStatus)
    : CMidiEvent(id, status), m_endStatus(endStatus) {}

CMidiDurationEvent::~CMidiDurationEvent() { SetEndEvent(nullptr); }

void CMidiDurationEvent::SetEndEvent(CMidiDurationEndEvent* endEvent) {
    if (endEvent == m_endEvent) return;
    if (m_endEvent != nullptr && m_endEvent->m_partner == this) m_endEvent->m_partner = nullptr;
    m_endEvent = endEvent;
    if (endEvent != nullptr) {
        if (endEvent->m_partner != nullptr && endEvent->m_partner != this) endEvent->m_partner->m_endEvent = nullptr;
        endEvent->m_partner = this;
    }
}

CMidiDurationEndEvent::CMidiDurationEndEvent(int32_t id, CMidiDurationEvent* partner)
    : CMidiTrackEvent(id, partner != nullptr ? partner->GetEndStatus() : kStatusNoteOff), m_partner(nullptr) {
    if (partner == nullptr) return;
    SetTimes(partner->GetTime() + partner->GetDuration(), partner->GetOriginalTime() + partner->GetOriginalDuration());
    partner->SetEndEvent(this);
}

CMidiDurationEndEvent::~CMidiDurationEndEvent() {
    if (m_partner != nullptr && m_partner->m_endEvent == this) m_partner->m_endEvent = nullptr;
}

CMidiNote::CMidiNote(int32_t id) : CMidiDurationEvent(id, kStatusNoteOn, kStatusNoteOff) {}
