/*
 * Holds a document's MIDI parts in order and lets callers walk their tracks as one sequence across
 * part borders. It also keeps a volume per table and device, and passes the percussion mixer
 * settings on to the percussion instrument of whichever instrument list is in force.
 */
#include "midi/Midi.h"

#include "midi/MidiInstrument.h"
#include "midi/MidiInstrumentHost.h"
#include "midi/MidiInstrumentList.h"
#include "midi/MidiPart.h"
#include "midi/MidiTrack.h"

CMidi::CMidi() {
    for (auto& table : m_deviceVolumes) {
        // 0xFFFF marks a volume that has not been set; GetDeviceVolume gives the same value for
        // indices out of range, so a caller can't tell the two apart.
        for (uint16_t& volume : table) volume = 0xFFFF;
    }
}
CMidi::~CMidi() = default;

int32_t CMidi::NewObjectId() { return m_document != nullptr ? m_document->NextObjectId() : 0; }

CMidiInstrumentList* CMidi::GetInstrumentList() const {
    return m_document != nullptr ? m_document->GetInstrumentList() : m_ownInstrumentList;
}

CMidiPart* CMidi::GetPart(int index) const {
    return index >= 0 && index < GetPartCount() ? m_parts[index].get() : nullptr;
}

int CMidi::GetPartIndex(const CMidiPart* part) const {
    for (int i = 0; i < GetPartCount(); ++i) {
        if (m_parts[i].get() == part) return i;
    }
    return -1;
}

bool CMidi::InsertPart(int index, std::unique_ptr<CMidiPart> part) {
    // A negative index appends too, and the correction keeps the insert iterator within the
    // vector.
    if (index < 0 || index > GetPartCount()) index = GetPartCount();
    m_parts.insert(m_parts.begin() + index, std::move(part));
    return true;
}

CMidiTrack* CMidi::GetFirstTrack() const { return GetNextTrack(nullptr); }

CMidiTrack* CMidi::GetNextTrack(const CMidiTrack* track) const {
    if (track == nullptr) return m_parts.empty() ? nullptr : m_parts.front()->GetTrack(0);
    const CMidiPart* part = track->GetPart();
    if (CMidiTrack* next = part != nullptr ? part->GetTrack(track->GetIndex() + 1) : nullptr) return next;
    const CMidiPart* nextPart = GetPart(GetPartIndex(part) + 1);
    // A part that isn't in the list has index -1, and -1 + 1 would lead to part 0; the test for >=
    // 0 ends the walk instead of starting it again.
    return nextPart != nullptr && GetPartIndex(part) >= 0 ? nextPart->GetTrack(0) : nullptr;
}

uint16_t CMidi::GetDeviceVolume(int table, int device) const {
    if (table < 0 || table > 1 || device < 0 || device >= kDeviceCount) return 0xFFFF;
    return m_deviceVolumes[table][device];
}

void CMidi::SetDeviceVolume(int table, int device, uint16_t volume) {
    if (table < 0 || table > 1 || device < 0 || device >= kDeviceCount) return;
    m_deviceVolumes[table][device] = volume;
}

void CMidi::SetPercussionMixer(int32_t pan, int32_t volume) {
    CMidiInstrumentList* list = GetInstrumentList();
    CMidiInstrument* percussion = list != nullptr ? list->GetPercussionInstrument() : nullptr;
    if (percussion == nullptr) return;
    percussion->SetPan(pan);
    percussion->SetVolume(volume);
}
