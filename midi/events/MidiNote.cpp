/*
 * Pairs events that last for a time with a separate end event, and links notes into tie and split
 * chains. A duration event and its end point at each other, while the measure owns the end, so
 * relinking clears the other side too. SyncEndEvent makes, hands over or deletes the end;
 * PlaceEndEvent then gives it its tick and its place in the list. For output the end event asks
 * its partner with a negated index, so the note supplies both its on and off bytes.
 */
#include "midi/events/MidiNote.h"

#include <algorithm>
#include <memory>

#include "midi/model/Midi.h"
#include "midi/files/MidiByteBuffer.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/fromscore/MidiNoteGroup.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/containers/Measure.h"
#include "score/ops/RhythmAtoms.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// Transposition can push the pitch out of range, so it is clamped: 120 raised by 12 is written as
// 127. Velocity is masked, which keeps the top bit clear as a MIDI data byte requires.
bool PutMessage(CMidiByteBuffer& buffer, int32_t status, int32_t pitch, int32_t velocity) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(status), static_cast<uint8_t>(ClampMidiValue(pitch)),
                              static_cast<uint8_t>(velocity & 0x7F)};
    return buffer.PutBytes(3, bytes);
}

}  // namespace

CMidiDurationEvent::CMidiDurationEvent(int32_t id, int32_t status, int32_t endStatus)
    : CMidiEvent(id, status), m_endStatus(endStatus) {}

// The end event may outlive this one in its measure, so its back pointer is cleared; it then
// reports no messages and writes nothing.
CMidiDurationEvent::~CMidiDurationEvent() { SetEndEvent(nullptr); }

// An end that already exists keeps its old tick here, which is why SetDuration and SetTime call
// PlaceEndEvent afterwards.
void CMidiDurationEvent::SyncEndEvent() {
    CMidiMeasure* measure = GetMeasure();
    if (measure == nullptr || m_duration < 0) {
        RemoveEndEvent();
        return;
    }
    if (m_endEvent != nullptr) return;
    CMidi* root = measure->GetTrack() != nullptr ? measure->GetTrack()->GetRoot() : nullptr;
    auto end = std::make_unique<CMidiDurationEndEvent>(root != nullptr ? root->NewObjectId() : 0, this);
    measure->InsertEventSorted(measure->AddEvent(std::move(end)), this);
}

// At tick 480, a change from 240 to 360 ticks moves the end from 720 to 840.
void CMidiDurationEvent::SetDuration(int32_t ticks) {
    if (ticks == m_duration) return;
    m_duration = ticks;
    SyncEndEvent();
    PlaceEndEvent();
}

void CMidiDurationEvent::SetOriginalDuration(int32_t ticks) {
    if (ticks == m_originalDuration) return;
    m_originalDuration = ticks;
    // The 64-bit sum can't wrap before it is clamped. The end's performed tick and list position
    // stay as they are.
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
    // An end that stands in another measure gets its new tick but isn't sorted here, since this
    // list doesn't hold it.
    if (measure != nullptr && m_endEvent->GetMeasure() == measure) measure->InsertEventSorted(m_endEvent, this);
}

// Pairing drops an end this event already has without deleting it, so call this only when there is
// none, as CMidiNote::SyncEndEvent checks first.
void CMidiDurationEvent::AdoptEndEvent(std::unique_ptr<CMidiDurationEndEvent> end) {
    if (end == nullptr) return;
    CMidiMeasure* measure = GetMeasure();
    if (measure == nullptr) return;
    CMidiDurationEndEvent* adopted = end.get();
    SetEndEvent(adopted);
    adopted->CMidiTrackEvent::SetOriginalTime(ClampMidiTick(int64_t{GetOriginalTime()} + m_originalDuration));
    // Added before PlaceEndEvent runs, because that sorts only an end found in this event's own
    // measure.
    measure->AddEvent(std::move(end));
    PlaceEndEvent();
}

void CMidiDurationEvent::RemoveEndEvent() {
    CMidiDurationEndEvent* end = m_endEvent;
    if (end == nullptr) return;
    // Unpaired before the delete, so the end's destructor finds no partner to change.
    SetEndEvent(nullptr);
    if (end->GetMeasure() != nullptr) end->GetMeasure()->DeleteEvent(end);
}

int32_t CMidiDurationEvent::GetStatus(int32_t n) const {
    if (n >= 0) return CMidiEvent::GetStatus(n);
    // Swaps the high four bits for the end status and keeps the channel: 0x93 with an end status
    // of 0x80 gives 0x83.
    return (CMidiEvent::GetStatus(n) & ~0xF0) | m_endStatus;
}

// Keeps the pairing one to one: the old end loses its partner, and a former partner of the new end
// loses that end. Nothing is deleted here.
void CMidiDurationEvent::SetEndEvent(CMidiDurationEndEvent* endEvent) {
    if (endEvent == m_endEvent) return;
    if (m_endEvent != nullptr && m_endEvent->m_partner == this) m_endEvent->m_partner = nullptr;
    m_endEvent = endEvent;
    if (endEvent != nullptr) {
        if (endEvent->m_partner != nullptr && endEvent->m_partner != this) endEvent->m_partner->m_endEvent = nullptr;
        endEvent->m_partner = this;
    }
}

// m_partner starts as null because SetEndEvent reads it to find a former partner before it fills
// in both sides.
CMidiDurationEndEvent::CMidiDurationEndEvent(int32_t id, CMidiDurationEvent* partner)
    : CMidiTrackEvent(id, partner != nullptr ? partner->GetEndStatus() : kStatusNoteOff), m_partner(nullptr) {
    if (partner == nullptr) return;
    SetTimes(partner->GetTime() + partner->GetDuration(), partner->GetOriginalTime() + partner->GetOriginalDuration());
    partner->SetEndEvent(this);
}

// The end may be deleted before its partner, which must not keep a dangling pointer.
CMidiDurationEndEvent::~CMidiDurationEndEvent() {
    if (m_partner != nullptr && m_partner->m_endEvent == this) m_partner->m_endEvent = nullptr;
}

int32_t CMidiDurationEndEvent::GetMessageCount() const { return m_partner != nullptr ? m_partner->GetMessageCount() : 0; }

int32_t CMidiDurationEndEvent::GetStatus(int32_t n) const {
    // Index 1 here becomes -1 on the partner, which selects its end status. Index 0 stays 0 and
    // gives the start status.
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

// Unlinks only: measures going away delete their events in any order, so nothing is re-placed
// here (who removes a tied note on purpose unties it first).
CMidiNote::~CMidiNote() {
    while (!m_groups.empty()) m_groups.back()->RemoveNote(this);
    // A neighbour is changed only if it still points here, so a link it has made to another note
    // survives.
    if (m_tiePrevious != nullptr && m_tiePrevious->m_tieNext == this) m_tiePrevious->m_tieNext = nullptr;
    if (m_tieNext != nullptr && m_tieNext->m_tiePrevious == this) m_tieNext->m_tiePrevious = nullptr;
    SetSplitPrevious(nullptr);
    SetSplitNext(nullptr);
}

// If A and B are linked and B is given C as previous, A loses its next note, C gets B, and a note
// that followed C loses its previous one.
void CMidiNote::SetSplitPrevious(CMidiNote* note) {
    if (note == m_splitPrevious || note == this) return;
    if (m_splitPrevious != nullptr && m_splitPrevious->m_splitNext == this) m_splitPrevious->m_splitNext = nullptr;
    m_splitPrevious = note;
    if (note != nullptr) {
        if (note->m_splitNext != nullptr && note->m_splitNext != this) note->m_splitNext->m_splitPrevious = nullptr;
        note->m_splitNext = this;
    }
}

void CMidiNote::SetSplitNext(CMidiNote* note) {
    if (note == m_splitNext || note == this) return;
    if (m_splitNext != nullptr && m_splitNext->m_splitPrevious == this) m_splitNext->m_splitPrevious = nullptr;
    m_splitNext = note;
    if (note != nullptr) {
        if (note->m_splitPrevious != nullptr && note->m_splitPrevious != this) note->m_splitPrevious->m_splitNext = nullptr;
        note->m_splitPrevious = this;
    }
}

void CMidiNote::SetVelocities(int32_t velocity, int32_t original, bool wholeChain) {
    if (!wholeChain) {
        m_velocity = ClampMidiValue(velocity);
        m_originalVelocity = ClampMidiValue(original);
        return;
    }
    CMidiNote* first = GetFirstTiedNote();
    for (CMidiNote* tied = first; tied != nullptr; tied = tied->m_tieNext) {
        tied->SetVelocities(velocity, original, false);
        // Stops after one round if the chain leads back to its first note.
        if (tied->m_tieNext == first) break;
    }
}

// The base setters and SetDurations leave the end event alone, so it keeps its old tick until
// PlaceEndEvent runs.
void CMidiNote::CopyValuesFrom(const CMidiNote& other) {
    m_pitch = other.m_pitch;
    m_velocity = other.m_velocity;
    m_originalVelocity = other.m_originalVelocity;
    m_noteOffVelocity = other.m_noteOffVelocity;
    m_originalNoteOffVelocity = other.m_originalNoteOffVelocity;
    m_voice = other.m_voice;
    CMidiTrackEvent::SetTime(other.GetTime());
    CMidiTrackEvent::SetOriginalTime(other.GetOriginalTime());
    SetDurations(other.GetDuration(), GetOriginalDuration());
}

void CMidiNote::SetTiePrevious(CMidiNote* note) {
    if (note == m_tiePrevious || note == this) return;
    CMidiNote* former = m_tiePrevious;
    m_tiePrevious = note;
    if (former != nullptr && former->m_tieNext == this) {
        former->m_tieNext = nullptr;
        // The former neighbour is now the last note of its chain and needs an end event of its
        // own.
        former->SyncEndEvent();
    }
    if (note != nullptr && note->m_tieNext != this) {
        CMidiNote* displaced = note->m_tieNext;
        note->m_tieNext = this;
        if (displaced != nullptr) {
            displaced->m_tiePrevious = nullptr;
            displaced->SyncEndEvent();
        }
        // When A and B both have ends and B is tied to A, this call on A finds B's end and deletes
        // A's.
        note->SyncEndEvent();
    }
    SyncEndEvent();
}

// Mirrors SetTiePrevious. With A tied to B, passing null on A leaves B its end, and the final sync
// gives a placed A a new one unless its duration is negative.
void CMidiNote::SetTieNext(CMidiNote* note) {
    if (note == m_tieNext || note == this) return;
    CMidiNote* former = m_tieNext;
    m_tieNext = note;
    if (former != nullptr && former->m_tiePrevious == this) {
        former->m_tiePrevious = nullptr;
        former->SyncEndEvent();
    }
    if (note != nullptr && note->m_tiePrevious != this) {
        CMidiNote* displaced = note->m_tiePrevious;
        note->m_tiePrevious = this;
        if (displaced != nullptr) {
            displaced->m_tieNext = nullptr;
            displaced->SyncEndEvent();
        }
        note->SyncEndEvent();
    }
    SyncEndEvent();
}

// The comparison with this ends the walk when the chain is a ring that holds this note.
CMidiNote* CMidiNote::GetFirstTiedNote() {
    CMidiNote* note = this;
    while (note->m_tiePrevious != nullptr && note->m_tiePrevious != this) note = note->m_tiePrevious;
    return note;
}

CMidiNote* CMidiNote::GetLastTiedNote() {
    CMidiNote* note = this;
    while (note->m_tieNext != nullptr && note->m_tieNext != this) note = note->m_tieNext;
    return note;
}

CMidiDurationEndEvent* CMidiNote::GetLastEndEvent() { return GetLastTiedNote()->GetEndEvent(); }

int32_t CMidiNote::GetTiedDuration(int32_t mode) {
    int64_t total = 0;
    for (CMidiNote* note = GetFirstTiedNote(); note != nullptr; note = note->m_tieNext) {
        // Notes of 480 and 240 ticks give 720, whichever note of the chain is asked.
        total += mode == 1 ? note->GetOriginalDuration() : note->GetDuration();
        if (note->m_tieNext == GetFirstTiedNote()) break;
    }
    return ClampMidiTick(total);
}

// Works on the last note of the chain, moving this note's end there or making a missing one. Ends
// on other notes of the chain are not looked at, so each note whose link changed needs its own
// call.
void CMidiNote::SyncEndEvent() {
    // A negative duration removes the end only when no note follows, since the chain's end depends
    // on its last note.
    if (GetMeasure() == nullptr || (m_tieNext == nullptr && GetDuration() < 0)) {
        RemoveEndEvent();
        return;
    }
    CMidiNote* last = GetLastTiedNote();
    if (GetEndEvent() != nullptr && last != this) {
        CMidiDurationEndEvent* end = GetEndEvent();
        // The last note already has an end or has no measure to hold one, so this one is surplus.
        if (last->GetEndEvent() != nullptr || last->GetMeasure() == nullptr) {
            RemoveEndEvent();
            return;
        }
        // Unpaired and taken out of its measure first, since AdoptEndEvent expects an end that
        // stands in none.
        SetEndEvent(nullptr);
        std::unique_ptr<CMidiTrackEvent> taken = end->GetMeasure() != nullptr ? end->GetMeasure()->RemoveEvent(end) : nullptr;
        last->AdoptEndEvent(std::unique_ptr<CMidiDurationEndEvent>(static_cast<CMidiDurationEndEvent*>(taken.release())));
        return;
    }
    if (last->GetEndEvent() == nullptr && last->GetMeasure() != nullptr && last->GetDuration() >= 0) {
        CMidiMeasure* measure = last->GetMeasure();
        CMidi* root = measure->GetTrack() != nullptr ? measure->GetTrack()->GetRoot() : nullptr;
        last->AdoptEndEvent(std::make_unique<CMidiDurationEndEvent>(root != nullptr ? root->NewObjectId() : 0, last));
    }
}

// Status is the lowest byte, then pitch, then velocity: 0x90, 60 and 64 pack to 0x403C90.
// Transposition is not applied here, unlike in WriteToFile.
uint32_t CMidiNote::GetShortMessage(int32_t n) const {
    const int32_t velocity = n < 0 ? m_noteOffVelocity : m_velocity;
    return static_cast<uint32_t>(GetStatus(n)) | static_cast<uint32_t>(m_pitch & 0x7F) << 8 |
           static_cast<uint32_t>(velocity & 0x7F) << 16;
}

bool CMidiNote::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    const int32_t transposition = GetInstrument() != nullptr ? GetInstrument()->GetTransposition() : 0;
    return PutMessage(buffer, GetStatus(1), m_pitch + transposition, mode == 1 ? m_originalVelocity : m_velocity);
}

// Transposes and clamps as WriteToFile does, so the note-off carries the same pitch as its
// note-on; otherwise the note would go on sounding.
bool CMidiNote::WriteEndToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    const int32_t transposition = GetInstrument() != nullptr ? GetInstrument()->GetTransposition() : 0;
    return PutMessage(buffer, GetStatus(-1), m_pitch + transposition,
                      mode == 1 ? m_originalNoteOffVelocity : m_noteOffVelocity);
}

bool CMidiNote::ReadFromFile(CMidiByteBuffer& reader) {
    uint8_t bytes[2] = {};
    if (!reader.GetBytes(2, bytes)) return false;
    m_pitch = bytes[0] >= 0x80 ? 127 : bytes[0];
    const int32_t velocity = bytes[1] >= 0x80 ? 127 : bytes[1];
    if (velocity == 0) {
        // In MIDI a note-on with velocity 0 means note-off, and 64 is the usual velocity when none
        // is given.
        SetStatus(kStatusNoteOff);
        m_velocity = m_originalVelocity = 64;
    } else {
        m_velocity = m_originalVelocity = velocity;
    }
    return true;
}

bool CMidiNote::CanEdit(bool restricted) const {
    const CMidiSystem* system = GetMeasure() != nullptr ? GetMeasure()->GetSystem() : nullptr;
    // With a system length of 1920, a zero-length note at 1920 is refused and one at 1919 is
    // accepted.
    return !(GetDuration() == 0 && system != nullptr && GetTime() == system->GetLength());
}

void CMidiNote::ListGroup(CMidiNoteGroup* group) {
    if (group != nullptr && !ListsGroup(group)) m_groups.push_back(group);
}

// The destructor loops until this list is empty, so a group that removes a note has to be taken
// out of it.
void CMidiNote::UnlistGroup(CMidiNoteGroup* group) {
    const auto it = std::find(m_groups.begin(), m_groups.end(), group);
    if (it != m_groups.end()) m_groups.erase(it);
}

bool CMidiNote::ListsGroup(const CMidiNoteGroup* group) const {
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

bool CMidiNote::AcceptsNoteGroup(const CMidiNoteGroup* group) const { return CanGroupActOnNote(m_groups, group); }

// A stem already in the wanted voice takes the head. With none there, a stem of one head changes
// voice as a whole, while a chord gives the head to a new stem of the same duration code. A voice
// outside 0..3 or the current one changes nothing.
void CMidiNote::SetChunkVoice(CUndoTransaction& transaction, int32_t voice) {
    auto* head = dynamic_cast<CNoteChunk*>(GetScorePartner());
    auto* stem = head != nullptr ? dynamic_cast<CStemChunk*>(head->GetStem()) : nullptr;
    CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    if (event == nullptr || voice < 0 || voice > 3 || head->GetVoice() == voice) return;
    // The score side rebuilds this note as it changes: only score objects are used from here on.
    CMeasure* measure = event->GetMeasure();
    auto* target = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(voice));
    if (target == nullptr) {
        if (stem->GetNoteCount() < 2) {
            stem->ChangeVoice(&transaction, voice);
            if (measure != nullptr) measure->ArrangeVoices(&transaction, false, false);
            return;
        }
        target = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(&transaction, event, voice, stem->GetDurationCode()));
        if (target == nullptr) return;
    }
    RhythmAtoms::MoveNoteToStem(&transaction, head, target);
    // The stem is empty when its only head has joined a stem that was already there.
    if (stem->GetNoteCount() == 0) RhythmAtoms::DeleteDurationChunk(&transaction, stem);
    if (measure != nullptr) measure->ArrangeVoices(&transaction, false, false);
}
