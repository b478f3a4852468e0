/*
 * Carries out the undoable edits of MIDI events. An atom keeps ids instead of an event pointer, so
 * its Apply first looks the event up, then saves the old state, then writes the new one.
 * MakeInverse builds the opposite atom from that saved state, so it is meaningful only after a
 * successful Apply. Plain values supply just a Read and a Write, which TMidiEventValueOp in the
 * header calls; moves, insertions, deletions, control changes and key signatures have their own
 * Apply and inverse.
 */
#include "midi/events/MidiEventOps.h"

#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/events/MidiSysExEvents.h"
#include "midi/model/MidiTrack.h"

// Like the other setters for a container, this drops an event id set earlier, so that ResolveEvent
// answers null instead of searching the new path for an old id.
void CMidiAtomOperation::SetPathFromPart(CMidiPart* part) {
    m_path = TMidiPath::OfPart(part);
    m_eventId = -1;
}

void CMidiAtomOperation::SetPathFromSystem(CMidiSystem* system) {
    m_path = TMidiPath::OfSystem(system);
    m_eventId = -1;
}

void CMidiAtomOperation::SetPathFromTrack(CMidiTrack* track) {
    m_path = TMidiPath::OfTrack(track);
    m_eventId = -1;
}

void CMidiAtomOperation::SetPathFromMeasure(CMidiMeasure* measure) {
    m_path = TMidiPath::OfMeasure(measure);
    m_eventId = -1;
}

// A null event is allowed and leaves the id at -1. The inverses of the value atoms are built that
// way and get their real path from CopyPathTo afterwards.
void CMidiAtomOperation::SetPathFromEvent(CMidiTrackEvent* event) {
    SetPathFromMeasure(event != nullptr ? event->GetMeasure() : nullptr);
    // Must come after SetPathFromMeasure, which resets the id to -1.
    m_eventId = event != nullptr ? event->GetId() : -1;
}

CMidiMeasure* CMidiAtomOperation::ResolvePath() const { return m_path.FindMeasure(); }

CMidiTrackEvent* CMidiAtomOperation::ResolveEvent() const {
    CMidiMeasure* measure = ResolvePath();
    return measure != nullptr && m_eventId != -1 ? measure->FindEventById(m_eventId) : nullptr;
}

COpMidiControlChg::COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value)
    : m_controller(controller), m_value(value) {
    SetPathFromEvent(event);
}

// Reads the old pair before either setter runs, and again on each application. GetValue is kept
// rather than GetValue7, so the fine bits of a coarse controller are part of what the inverse
// writes back.
bool COpMidiControlChg::Apply() {
    auto* event = dynamic_cast<CMidiControlEvent*>(ResolveEvent());
    if (event == nullptr) return false;
    m_previousController = event->GetController();
    m_previousValue = event->GetValue();
    event->SetController(m_controller);
    event->SetValue(m_value);
    return true;
}

std::unique_ptr<COperation> COpMidiControlChg::MakeInverse() const {
    // The private constructor leaves the path unset; CopyPathTo then aims the inverse at the same
    // measure and event id.
    std::unique_ptr<COpMidiControlChg> inverse(new COpMidiControlChg(m_previousController, m_previousValue));
    CopyPathTo(*inverse);
    return inverse;
}

COpMidiEventTimeChg::COpMidiEventTimeChg(CMidiTrackEvent* event, int32_t tick, bool atBoundary)
    : m_tick(tick), m_atBoundary(atBoundary) {
    SetPathFromEvent(event);
}

// Works in absolute ticks on both sides, since the event may change measure. With a barline at
// 1920, moving an event from 1900 to 2000 saves 1900 as the previous tick and the second measure
// as m_movedTo.
bool COpMidiEventTimeChg::Apply() {
    CMidiTrackEvent* event = ResolveEvent();
    CMidiTrack* track = event != nullptr && event->GetMeasure() != nullptr ? event->GetMeasure()->GetTrack() : nullptr;
    if (track == nullptr) return false;
    m_previousTick = event->GetAbsoluteTime();
    if (!track->MoveEventTo(event, m_tick, m_atBoundary)) return false;
    // Taken after the move, when GetMeasure already answers the destination.
    m_movedTo = TMidiPath::OfMeasure(event->GetMeasure());
    return true;
}

std::unique_ptr<COperation> COpMidiEventTimeChg::MakeInverse() const {
    std::unique_ptr<COpMidiEventTimeChg> inverse(new COpMidiEventTimeChg());
    // ResolveEvent searches only the measure of its path, so the inverse needs the destination;
    // under the original path it would not find an event that crossed a barline.
    inverse->SetPath(m_movedTo, GetEventId());
    inverse->m_tick = m_previousTick;
    inverse->m_atBoundary = m_atBoundary;
    return inverse;
}

COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(CMidiNote* note, int32_t tick, int32_t duration)
    : m_tick(tick), m_duration(duration) {
    SetPathFromEvent(note);
}

// Fails for an event that is not a note. The old duration is that of the tied note, the same
// measure that MoveNote takes, and is read before the move changes it.
bool COpMidiEventTimeDurationChg::Apply() {
    auto* note = dynamic_cast<CMidiNote*>(ResolveEvent());
    CMidiTrack* track = note != nullptr ? note->GetMeasure()->GetTrack() : nullptr;
    if (track == nullptr) return false;
    m_previousTick = note->GetAbsoluteTime();
    m_previousDuration = note->GetTiedDuration(0);
    if (!track->MoveNote(note, m_tick, m_duration)) return false;
    m_movedTo = TMidiPath::OfMeasure(note->GetMeasure());
    return true;
}

std::unique_ptr<COperation> COpMidiEventTimeDurationChg::MakeInverse() const {
    std::unique_ptr<COpMidiEventTimeDurationChg> inverse(new COpMidiEventTimeDurationChg());
    inverse->SetPath(m_movedTo, GetEventId());
    inverse->m_tick = m_previousTick;
    inverse->m_duration = m_previousDuration;
    return inverse;
}

// Read serves twice: TMidiEventValueOp::Apply saves its result for the inverse, and
// ChangeEventValue compares it with the new value to skip a change that would do nothing.
int32_t COpMidiChannelPressureChg::Read(const CMidiChannelPressure& event) { return event.GetPressure(); }

bool COpMidiChannelPressureChg::Write(CMidiChannelPressure& event, int32_t pressure, CMidi*) {
    event.SetPressure(pressure);
    return true;
}

TMidiKeyPressureValue COpMidiKeyPressureChg::Read(const CMidiKeyPressure& event) {
    return {event.GetPressure(), event.GetPitch()};
}

// SetPitch clamps, so a key of 130 is stored as 127. The inverse is not affected, as it writes
// back a key that Read took from the event.
bool COpMidiKeyPressureChg::Write(CMidiKeyPressure& event, const TMidiKeyPressureValue& value, CMidi*) {
    event.SetPressure(value.pressure);
    event.SetPitch(value.key);
    return true;
}

int32_t COpMidiPitchBendChg::Read(const CMidiPitchBend& event) { return event.GetValue(); }

bool COpMidiPitchBendChg::Write(CMidiPitchBend& event, int32_t bend, CMidi*) {
    event.SetValue(bend);
    return true;
}

int32_t COpMidiTempoChg::Read(const CMidiTempo& event) { return event.GetTempo(); }

bool COpMidiTempoChg::Write(CMidiTempo& event, int32_t microseconds, CMidi*) {
    event.SetTempo(microseconds);
    return true;
}

std::vector<uint8_t> COpMidiMetaDataChg::Read(const CMidiMetaEvent& event) { return event.GetData(); }

// The answer of SetData becomes that of Apply, so data the event refuses makes the atom fail.
bool COpMidiMetaDataChg::Write(CMidiMetaEvent& event, const std::vector<uint8_t>& bytes, CMidi*) {
    return event.SetData(bytes);
}

std::vector<uint8_t> COpMidiSysExChg::Read(const CMidiSysExEvent& event) { return event.GetData(); }

bool COpMidiSysExChg::Write(CMidiSysExEvent& event, const std::vector<uint8_t>& bytes, CMidi*) {
    event.SetData(bytes);
    return true;
}

uint32_t COpMidiMetaNumberChg::Read(const CMidiMetaNumber& event) { return event.GetValue(); }

bool COpMidiMetaNumberChg::Write(CMidiMetaNumber& event, uint32_t number, CMidi*) {
    event.SetValue(number);
    return true;
}

// Copies the five bytes out of the event, so the saved offset does not change when Write
// overwrites them.
std::array<uint8_t, 5> COpMidiSMPTEChg::Read(const CMidiMetaSMPTE& event) {
    const uint8_t* offset = event.GetOffset();
    return {offset[0], offset[1], offset[2], offset[3], offset[4]};
}

bool COpMidiSMPTEChg::Write(CMidiMetaSMPTE& event, const std::array<uint8_t, 5>& offset, CMidi*) {
    event.SetOffset(offset[0], offset[1], offset[2], offset[3], offset[4]);
    return true;
}

std::string COpMidiTextChg::Read(const CMidiMetaText& event) { return event.GetText(); }

bool COpMidiTextChg::Write(CMidiMetaText& event, const std::string& text, CMidi*) {
    event.SetText(text);
    return true;
}

namespace {

// The instrument of the id in the root's list; null for id 0. False when the list lacks it.
bool FindInstrument(CMidi* root, int32_t id, CMidiInstrument*& instrument) {
    instrument = nullptr;
    // Id 0 is a success with a null instrument, which lets callers tell "no instrument" from an id
    // that was not found.
    if (id == 0) return true;
    CMidiInstrumentList* list = root != nullptr ? root->GetInstrumentList() : nullptr;
    instrument = list != nullptr ? list->FindById(id) : nullptr;
    return instrument != nullptr;
}

}  // namespace

// Answers 0 for no instrument, the id that FindInstrument turns back into null, so undoing to
// "none" works.
int32_t COpMidiTextInstrChg::Read(const CMidiInstrumentNameText& event) {
    return event.GetInstrument() != nullptr ? event.GetInstrument()->GetId() : 0;
}

bool COpMidiTextInstrChg::Write(CMidiInstrumentNameText& event, int32_t instrumentId, CMidi* root) {
    CMidiInstrument* instrument = nullptr;
    // Leaves before SetInstrument, so an unknown id does not clear the instrument the event has.
    if (!FindInstrument(root, instrumentId, instrument)) return false;
    event.SetInstrument(instrument);
    return true;
}

int32_t COpMidiEventChanChg::Read(const CMidiEvent& event) { return event.GetChannel(); }

// Channels count from 0 to 15; others fail before an instrument is looked up or created.
bool COpMidiEventChanChg::Write(CMidiEvent& event, int32_t channel, CMidi* root) {
    CMidiInstrumentList* list = root != nullptr ? root->GetInstrumentList() : nullptr;
    if (list == nullptr || channel < 0 || channel > 15) return false;
    CMidiInstrument* instrument = list->FindByChannel(channel);
    // The root is not null here, because the list came from it.
    if (instrument == nullptr) instrument = root->CreateChannelInstrument(channel);
    if (instrument == nullptr) return false;
    event.SetInstrument(instrument);
    return true;
}

int32_t COpMidiEventInstrChg::Read(const CMidiEvent& event) {
    return event.GetInstrument() != nullptr ? event.GetInstrument()->GetId() : 0;
}

bool COpMidiEventInstrChg::Write(CMidiEvent& event, int32_t instrumentId, CMidi* root) {
    CMidiInstrument* instrument = nullptr;
    if (!FindInstrument(root, instrumentId, instrument)) return false;
    event.SetInstrument(instrument);
    return true;
}

TMidiProgramValue COpMidiPChChg::Read(const CMidiProgramChange& event) {
    return {event.GetProgram(), event.FollowsInstrument()};
}

bool COpMidiPChChg::Write(CMidiProgramChange& event, const TMidiProgramValue& value, CMidi*) {
    // With the two calls swapped, the program would be set under the old flag: going from {5, not
    // following} to {12, following}, the 12 would be stored before the event follows its
    // instrument and would not reach the instrument.
    event.SetFollowsInstrument(value.followsInstrument);
    event.SetProgram(value.program);
    return true;
}

TMidiNoteValue COpMidiNoteChg::Read(const CMidiNote& event) { return {event.GetPitch(), event.GetVelocity()}; }

// Sets the pitch along the whole chain, starting from its first note whichever note the path
// names, because tied notes sound as one and must share a pitch.
bool COpMidiNoteChg::Write(CMidiNote& event, const TMidiNoteValue& value, CMidi*) {
    CMidiNote* first = event.GetFirstTiedNote();
    for (CMidiNote* tied = first; tied != nullptr; tied = tied->GetTieNext()) {
        tied->SetPitch(value.pitch);
        // Ends the loop when the chain is a ring: for A, B, C and back to A it stops at C. A chain
        // that ends in null is ended by the loop condition instead.
        if (tied->GetTieNext() == first) break;
    }
    event.SetVelocities(value.velocity, value.velocity, true);
    return true;
}

// The cast allows the call of GetTiedDuration on a const note. The result covers the tied note as
// a whole, which is also what Write hands to SetNoteDuration.
int32_t COpMidiEventDurationChg::Read(const CMidiNote& event) { return const_cast<CMidiNote&>(event).GetTiedDuration(0); }

// The track does the work, so a note without measure or track makes the atom fail.
bool COpMidiEventDurationChg::Write(CMidiNote& event, int32_t duration, CMidi*) {
    CMidiTrack* track = event.GetMeasure() != nullptr ? event.GetMeasure()->GetTrack() : nullptr;
    return track != nullptr && track->SetNoteDuration(&event, duration);
}

COpMidiEventIns::COpMidiEventIns(CMidiMeasure* measure, int32_t id, int32_t tick, int32_t status, int32_t kind)
    : m_tick(tick), m_status(status), m_kind(kind) {
    SetPathFromMeasure(measure);
    // SetPathFromMeasure has just reset the id to -1; this keeps the path and puts in the id the
    // new event is to get.
    SetPath(GetPath(), id);
}

CMidiTrackEvent* COpMidiEventIns::Execute(CMidiMeasure* measure, int32_t id, int32_t tick, int32_t status,
                                          int32_t kind) {
    std::unique_ptr<CMidiTrackEvent> event = measure != nullptr ? CreateMidiEvent(id, status, kind) : nullptr;
    if (event == nullptr) return nullptr;
    // Comes before AddEvent because the move there gives up ownership and empties the local
    // pointer; afterwards only the returned pointer is usable.
    event->SetTimes(tick, tick);
    return measure->AddEvent(std::move(event));
}

// Every application uses the same id, so a redo brings the event back under the id that other
// atoms look up.
bool COpMidiEventIns::Apply() { return Execute(ResolvePath(), GetEventId(), m_tick, m_status, m_kind) != nullptr; }

std::unique_ptr<COperation> COpMidiEventIns::MakeInverse() const {
    // Tick, status and kind can stay at zero, since COpMidiEventDel::Apply reads them from the
    // event it finds.
    std::unique_ptr<COpMidiEventDel> inverse(new COpMidiEventDel(nullptr));
    CopyPathTo(*inverse);
    return inverse;
}

COpMidiEventDel::COpMidiEventDel(CMidiTrackEvent* event) {
    SetPathFromEvent(event);
    if (event == nullptr) return;
    m_tick = event->GetTime();
    m_status = event->GetStatus();
    m_kind = event->GetMetaType();
}

// Reads the three values anew, as the event may have changed since construction, or the atom may
// be an inverse built without an event. They must be read before DeleteEvent, after which the
// pointer may not be used.
bool COpMidiEventDel::Apply() {
    CMidiTrackEvent* event = ResolveEvent();
    if (event == nullptr) return false;
    m_tick = event->GetTime();
    m_status = event->GetStatus();
    m_kind = event->GetMetaType();
    event->GetMeasure()->DeleteEvent(event);
    return true;
}

// Gives back only a bare event. For a deleted pitch bend with id 12, the insertion makes an event
// 12 of the same status at the same tick, and a value atom recorded before the deletion can then
// find id 12 and restore the bend.
std::unique_ptr<COperation> COpMidiEventDel::MakeInverse() const {
    std::unique_ptr<COpMidiEventIns> inverse(new COpMidiEventIns());
    CopyPathTo(*inverse);
    inverse->m_tick = m_tick;
    inverse->m_status = m_status;
    inverse->m_kind = m_kind;
    return inverse;
}

COpMidiKeySignatureChg::COpMidiKeySignatureChg(CMidiTrackEvent* event, int32_t key, int32_t mode)
    : m_key(key), m_mode(mode) {
    SetPathFromEvent(event);
}

// Key and mode change together in one atom, and both old values are read before the first setter,
// so that one inverse restores the pair.
bool COpMidiKeySignatureChg::Apply() {
    auto* event = dynamic_cast<CMidiMetaKeySignature*>(ResolveEvent());
    if (event == nullptr) return false;
    m_previousKey = event->GetKey();
    m_previousMode = event->GetMode();
    event->SetKey(m_key);
    event->SetMode(m_mode);
    return true;
}

std::unique_ptr<COperation> COpMidiKeySignatureChg::MakeInverse() const {
    std::unique_ptr<COpMidiKeySignatureChg> inverse(new COpMidiKeySignatureChg(m_previousKey, m_previousMode));
    CopyPathTo(*inverse);
    return inverse;
}
