/*
 * Gives each meta event its status and type and keeps its links to the model in order. An end of
 * track and a default tempo are known to a track or a root by pointer, so their destructors report
 * to that holder before the pointer goes stale. A time signature stores no values and reads them
 * from its system.
 */
#include "midi/MidiMetaEvents.h"

#include "midi/Midi.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrack.h"

CMidiMetaEvent::CMidiMetaEvent(int32_t id, int32_t metaType) : CMidiTrackEvent(id, kStatusMeta), m_metaType(metaType) {}

CMidiMetaEOT::CMidiMetaEOT(int32_t id) : CMidiMetaEvent(id, kTypeEndOfTrack) {}

CMidiMetaEOT::~CMidiMetaEOT() {
    if (m_track != nullptr) m_track->ForgetEndOfTrack(this);
}

CMidiTimeSignature::CMidiTimeSignature(int32_t id) : CMidiMetaEvent(id, kTypeTimeSignature) {}

void CMidiTimeSignature::GetSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                                      int32_t& notated32nds) const {
    // A measure can stand without a system, as after CMidiPart::RemoveSystem, so both links are
    // tested.
    const CMidiSystem* system = GetMeasure() != nullptr ? GetMeasure()->GetSystem() : nullptr;
    numerator = system != nullptr ? system->GetNumerator() : 4;
    denominator = system != nullptr ? system->GetDenominator() : 4;
    clocks = system != nullptr ? system->GetClocks() : CMidiSystem::kDefaultClocks;
    notated32nds = system != nullptr ? system->GetNotated32nds() : 8;
}

CMidiMetaKeySignature::CMidiMetaKeySignature(int32_t id) : CMidiMetaEvent(id, kTypeKeySignature) {}

CMidiTempo::CMidiTempo(int32_t id) : CMidiMetaEvent(id, kTypeTempo) {}

CMidiTempo::~CMidiTempo() {
    if (m_defaultOf != nullptr) m_defaultOf->ForgetDefaultTempo(this);
}

void CMidiTempo::SetBPM(int32_t beatsPerMinute) {
    // Integer division drops the remainder: 120 gives 500000, 7 gives 8571428. The test also keeps
    // a zero out of the division.
    if (beatsPerMinute >= 1) m_microseconds = 60000000 / beatsPerMinute;
}

CMidiMetaText::CMidiMetaText(int32_t id, int32_t metaType) : CMidiMetaEvent(id, metaType) {}
