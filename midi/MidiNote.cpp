/*
 * Pairs an event that has a duration with a separate end event, and reads and writes notes as MIDI
 * bytes. The starting event creates, moves and removes its end as its time, duration or measure
 * require; the end passes questions about messages, bytes and editing back to its partner. The two
 * point at each other without owning each other, so SetEndEvent and both destructors clear the
 * links. Playing and original times and velocities are kept side by side, and mode 1 writes the
 * original velocities.
 */
#include "midi/MidiNote.h"

#include <memory>

#include "midi/Midi.h"
#include "midi/MidiByteBuffer.h"
#include "midi/MidiInstrument.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrack.h"

namespace {

// Transposition can push the pitch out of range, so it goes through ClampMidiValue; the velocity
// is cut to the seven bits a MIDI data byte has.
bool PutMessage(CMidiByteBuffer& buffer, int32_t status, int32_t pitch, int32_t velocity) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(status), static_cast<uint8_t>(ClampMidiValue(pitch)),
                              static_cast<uint8_t>(velocity & 0x7F)};
    return buffer.PutBytes(3, bytes);
}

}  // namespace

CMidiDurationEvent::CMidiDurationEvent(int32_t id, int32_t status, int32_t endStatus)
    : CMidiEvent(id, status), m_endStatus(endStatus) {}

// Only unlinks: an end event left in its measure then has no partner, reports no messages and
// cannot be edited.
CMidiDurationEvent::~CMidiDurationEvent() { SetEndEvent(nullptr); }

// Makes the end event's existence fit the state: none without a measure or with a negative
// duration, one otherwise, even for duration 0. An end that already exists is not moved here;
// PlaceEndEvent does that.
void CMidiDurationEvent::SyncEndEvent() {
    CMidiMeasure* measure = GetMeasure();
    if (measure == nullptr || m_duration < 0) {
        RemoveEndEvent();
        return;
    }
    if (m_endEvent != nullptr) return;
    CMidi* root = measure->GetTrack() != nullptr ? measure->GetTrack()->GetRoot() : nullptr;
    // The constructor links the new end to this event, so m_endEvent is set before the end enters
    // the measure.
    auto end = std::make_unique<CMidiDurationEndEvent>(root != nullptr ? root->NewObjectId() : 0, this);
    measure->InsertEventSorted(measure->AddEvent(std::move(end)), this);
}

// The new duration must be stored first, since both calls read it. At tick 480 a duration of 240
// puts the end at 720; a duration of -1 removes the end, and PlaceEndEvent then does nothing.
void CMidiDurationEvent::SetDuration(int32_t ticks) {
    if (ticks == m_duration) return;
    m_duration = ticks;
    SyncEndEvent();
    PlaceEndEvent();
}

void CMidiDurationEvent::SetOriginalDuration(int32_t ticks) {
    if (ticks == m_originalDuration) return;
    m_originalDuration = ticks;
    // The sum is formed in 64 bits so that it cannot overflow before the clamp. The qualified call
    // sets the end's tick directly, past any override.
    if (m_endEvent != nullptr) m_endEvent->CMidiTrackEvent::SetOriginalTime(ClampMidiTick(int64_t{GetOriginalTime()} + ticks));
}

bool CMidiDurationEvent::SetTime(int32_t tick) {
    if (tick == GetTime()) return true;
    CMidiEvent::SetTime(tick);
    SyncEndEvent();
    PlaceEndEvent();
    return true;
}

bool CMidiDurationEvent::SetOriginalTime(int32_t tick) {
    CMidiEvent::SetOriginalTime(tick);
    if (m_endEvent != nullptr) {
        m_endEvent->CMidiTrackEvent::SetOriginalTime(ClampMidiTick(int64_t{tick} + m_originalDuration));
    }
    return true;
}

void CMidiDurationEvent::PlaceEndEvent() {
    if (m_endEvent == nullptr) return;
    m_endEvent->CMidiTrackEvent::SetTime(ClampMidiTick(int64_t{GetTime()} + m_duration));
    CMidiMeasure* measure = GetMeasure();
    // The end's tick has changed, so its place in the time-ordered list is renewed, but only if it
    // stands in the same measure.
    if (measure != nullptr && m_endEvent->GetMeasure() == measure) measure->InsertEventSorted(m_endEvent, this);
}

void CMidiDurationEvent::RemoveEndEvent() {
    CMidiDurationEndEvent* end = m_endEvent;
    if (end == nullptr) return;
    // Unlinks before the deletion; the local pointer is needed because this call clears the
    // member.
    SetEndEvent(nullptr);
    if (end->GetMeasure() != nullptr) end->GetMeasure()->DeleteEvent(end);
}

int32_t CMidiDurationEvent::GetStatus(int32_t n) const {
    if (n >= 0) return CMidiEvent::GetStatus(n);
    // A negative n asks for the end's status: the high four bits are replaced and the channel
    // stays, so 0x93 with an end status of 0x80 becomes 0x83.
    return (CMidiEvent::GetStatus(n) & ~0xF0) | m_endStatus;
}

// Keeps both directions consistent: the old end loses its partner, and a new end that belonged to
// another event is taken away from it first.
void CMidiDurationEvent::SetEndEvent(CMidiDurationEndEvent* endEvent) {
    if (endEvent == m_endEvent) return;
    if (m_endEvent != nullptr && m_endEvent->m_partner == this) m_endEvent->m_partner = nullptr;
    m_endEvent = endEvent;
    if (endEvent != nullptr) {
        if (endEvent->m_partner != nullptr && endEvent->m_partner != this) endEvent->m_partner->m_endEvent = nullptr;
        endEvent->m_partner = this;
    }
}

// The partner starts as null and is set by SetEndEvent, which links both sides at once.
CMidiDurationEndEvent::CMidiDurationEndEvent(int32_t id, CMidiDurationEvent* partner)
    : CMidiTrackEvent(id, partner != nullptr ? partner->GetEndStatus() : kStatusNoteOff), m_partner(nullptr) {
    if (partner == nullptr) return;
    SetTimes(partner->GetTime() + partner->GetDuration(), partner->GetOriginalTime() + partner->GetOriginalDuration());
    partner->SetEndEvent(this);
}

CMidiDurationEndEvent::~CMidiDurationEndEvent() {
    if (m_partner != nullptr && m_partner->m_endEvent == this) m_partner->m_endEvent = nullptr;
}

int32_t CMidiDurationEndEvent::GetMessageCount() const { return m_partner != nullptr ? m_partner->GetMessageCount() : 0; }

int32_t CMidiDurationEndEvent::GetStatus(int32_t n) const {
    // The sign tells the partner which side is meant: message 1 of the end is asked for as -1.
    return m_partner != nullptr ? m_partner->GetStatus(-n) : GetStatus();
}

uint32_t CMidiDurationEndEvent::GetShortMessage(int32_t n) const {
    return m_partner != nullptr ? m_partner->GetShortMessage(-n) : 0;
}

bool CMidiDurationEndEvent::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    return m_partner != nullptr && m_partner->WriteEndToFile(buffer, mode);
}

bool CMidiDurationEndEvent::CanEdit(bool restricted) const {
    return m_partner != nullptr && m_partner->CanEdit(restricted);
}

CMidiNote::CMidiNote(int32_t id) : CMidiDurationEvent(id, kStatusNoteOn, kStatusNoteOff) {}

uint32_t CMidiNote::GetShortMessage(int32_t n) const {
    const int32_t velocity = n < 0 ? m_noteOffVelocity : m_velocity;
    // Packs status, pitch and velocity from the low byte up: 0x90, 60 and 100 give 0x643C90. The
    // instrument's transposition is not added here, unlike in WriteToFile.
    return static_cast<uint32_t>(GetStatus(n)) | static_cast<uint32_t>(m_pitch & 0x7F) << 8 |
           static_cast<uint32_t>(velocity & 0x7F) << 16;
}

bool CMidiNote::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    const int32_t transposition = GetInstrument() != nullptr ? GetInstrument()->GetTransposition() : 0;
    return PutMessage(buffer, GetStatus(1), m_pitch + transposition, mode == 1 ? m_originalVelocity : m_velocity);
}

// Adds the same transposition as WriteToFile, so that the note-off names the pitch of its note-on:
// 60 with -12 gives 48 in both.
bool CMidiNote::WriteEndToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    const int32_t transposition = GetInstrument() != nullptr ? GetInstrument()->GetTransposition() : 0;
    return PutMessage(buffer, GetStatus(-1), m_pitch + transposition,
                      mode == 1 ? m_originalNoteOffVelocity : m_noteOffVelocity);
}

// Expects the status byte to be consumed already and reads pitch and velocity; data bytes above
// 127 become 127.
bool CMidiNote::ReadFromFile(CMidiByteBuffer& reader) {
    uint8_t bytes[2] = {};
    if (!reader.GetBytes(2, bytes)) return false;
    m_pitch = bytes[0] >= 0x80 ? 127 : bytes[0];
    const int32_t velocity = bytes[1] >= 0x80 ? 127 : bytes[1];
    // By MIDI convention a note-on with velocity 0 is a note-off; it is stored as one, with
    // velocity 64.
    if (velocity == 0) {
        SetStatus(kStatusNoteOff);
        m_velocity = m_originalVelocity = 64;
    } else {
        m_velocity = m_originalVelocity = velocity;
    }
    return true;
}

bool CMidiNote::CanEdit(bool restricted) const {
    const CMidiSystem* system = GetMeasure() != nullptr ? GetMeasure()->GetSystem() : nullptr;
    // Refuses a note of duration 0 exactly at its system's end, such as tick 1920 in a system of
    // length 1920. Its end event asks here too, so the writer leaves out both.
    return !(GetDuration() == 0 && system != nullptr && GetTime() == system->GetLength());
}
