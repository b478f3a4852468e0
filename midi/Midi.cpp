#include "midi/Midi.h"

#include "midi/MidiInstrumentHost.h"

CMidi::CMidi() = default;
CMidi::~CMidi() = default;

int32_t CMidi::NewObjectId() { return m_document != nullptr ? m_document->NextObjectId() : 0; }

CMidiInstrumentList* CMidi::GetInstrumentList() const {
    return m_document != nullptr ? m_document->GetInstrumentList() : m_ownInstrumentList;
}
