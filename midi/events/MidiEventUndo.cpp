// The events' values recorded before a deletion (RecordValues): each is a change to the values of
// a bare event of the class, whose inverse sets them again on the re-created bare event. A note
// thus first goes to duration 0, so that its tied notes go with undo records of their own.

#include <memory>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiStepNames.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiSysExEvents.h"

namespace {

// Records the step from the event's present values to those of a newly made event of the same
// status and meta type. TAtom supplies both the event class and the way to read its values, so one
// template serves channel, meta and system exclusive events.
template <class TAtom>
void RecordInitial(CUndoTransaction& transaction, typename TAtom::TEventType& event) {
    using TEvent = typename TAtom::TEventType;
    // The bare event lives only until this function returns, so the atom must keep the values
    // themselves and no pointer into it.
    const std::unique_ptr<CMidiTrackEvent> bare = CreateMidiEvent(0, event.GetStatus(), event.GetMetaType());
    // The cast gives null if the created event is not a TEvent. The event's own values then stand
    // in as the target, and the recorded change leaves them as they are.
    const auto* initial = dynamic_cast<const TEvent*>(bare.get());
    transaction.Add(std::make_unique<TAtom>(&event, TAtom::Read(initial != nullptr ? *initial : event)));
}

}  // namespace

// Taking the instrument away is itself an undoable change, so its inverse binds the event to the
// instrument again. The channel event classes below call this after recording their own values.
void CMidiEvent::RecordValues(CUndoTransaction& transaction) { ChangeInstrument(transaction, nullptr); }

void CMidiProgramChange::RecordValues(CUndoTransaction& transaction) {
    RecordInitial<COpMidiPChChg>(transaction, *this);
    CMidiEvent::RecordValues(transaction);
}

void CMidiPitchBend::RecordValues(CUndoTransaction& transaction) {
    RecordInitial<COpMidiPitchBendChg>(transaction, *this);
    CMidiEvent::RecordValues(transaction);
}

void CMidiChannelPressure::RecordValues(CUndoTransaction& transaction) {
    RecordInitial<COpMidiChannelPressureChg>(transaction, *this);
    CMidiEvent::RecordValues(transaction);
}

void CMidiKeyPressure::RecordValues(CUndoTransaction& transaction) {
    RecordInitial<COpMidiKeyPressureChg>(transaction, *this);
    CMidiEvent::RecordValues(transaction);
}

// Three separate records in a fixed order: duration, then pitch and velocity, then the instrument.
// The duration has to stay first, while the note still has its other values and its tied notes.
void CMidiNote::RecordValues(CUndoTransaction& transaction) {
    RecordInitial<COpMidiEventDurationChg>(transaction, *this);
    RecordInitial<COpMidiNoteChg>(transaction, *this);
    CMidiEvent::RecordValues(transaction);
}

// A new event of this class has no bytes, so the recorded change empties the data and its inverse
// brings the old bytes back.
void CMidiMetaData::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiMetaDataChg>(transaction, *this); }

void CMidiMetaNumber::RecordValues(CUndoTransaction& transaction) {
    RecordInitial<COpMidiMetaNumberChg>(transaction, *this);
}

void CMidiMetaSMPTE::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiSMPTEChg>(transaction, *this); }

void CMidiMetaKeySignature::RecordValues(CUndoTransaction& transaction) {
    // Key 0 and mode 0 are the values a new key signature starts with, so they are given directly
    // and no bare event is made to read them from. If the defaults in the class change, this line
    // must follow.
    transaction.Add(std::make_unique<COpMidiKeySignatureChg>(this, 0, 0));
}

// A new tempo holds 500000 microseconds. An event at 400000 is thus recorded as going to 500000,
// and the inverse sets 400000.
void CMidiTempo::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiTempoChg>(transaction, *this); }

void CMidiMetaText::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiTextChg>(transaction, *this); }

void CMidiInstrumentNameText::RecordValues(CUndoTransaction& transaction) {
    // The base call covers the text. The record after it is the one this class adds, so leaving
    // out either would lose part of the event on undo.
    CMidiMetaText::RecordValues(transaction);
    RecordInitial<COpMidiTextInstrChg>(transaction, *this);
}

void CMidiSysExEvent::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiSysExChg>(transaction, *this); }

void CMidiChannelPressure::ChangePressure(CUndoTransaction& transaction, int32_t pressure) {
    ChangeEventValue<COpMidiChannelPressureChg>(transaction, *this, pressure, kStepChangeChannelPressure);
}

// Only the key is clamped here; the pressure is handed on as given.
void CMidiKeyPressure::ChangeKeyPressure(CUndoTransaction& transaction, int32_t pressure, int32_t key) {
    ChangeEventValue<COpMidiKeyPressureChg>(transaction, *this, {pressure, ClampMidiValue(key)}, kStepChangeKeyPressure);
}

void CMidiPitchBend::ChangeBend(CUndoTransaction& transaction, int32_t value) {
    ChangeEventValue<COpMidiPitchBendChg>(transaction, *this, value, kStepChangePitchBend);
}

void CMidiProgramChange::ChangeProgram(CUndoTransaction& transaction, int program) {
    // The present FollowsInstrument() state goes along with the new program, because the atom
    // holds the two as one value and a program change alone must not alter the other.
    ChangeEventValue<COpMidiPChChg>(transaction, *this, {program, FollowsInstrument()}, kStepChangeInstrument);
}

void CMidiNote::ChangePitchAndVelocity(CUndoTransaction& transaction, int32_t pitch, int32_t velocity) {
    ChangeEventValue<COpMidiNoteChg>(transaction, *this, {ClampMidiValue(pitch), velocity}, kStepChangeNote);
}

void CMidiNote::ChangeDuration(CUndoTransaction& transaction, int32_t tiedDuration) {
    ChangeEventValue<COpMidiEventDurationChg>(transaction, *this, tiedDuration, kStepChangeNoteDuration);
}

// Moves and resizes the note in one atom, so that undo takes back both together. It does its own
// test for a change, as it does not go through ChangeEventValue.
void CMidiNote::ChangeTimeAndDuration(CUndoTransaction& transaction, int32_t tick, int32_t tiedDuration) {
    // Without a measure the request is dropped. With the note at tick 480 and a tied duration of
    // 240, asking for 480 and 240 records nothing, while 480 and 360 adds an atom.
    if (GetMeasure() == nullptr || (GetAbsoluteTime() == tick && GetTiedDuration(0) == tiedDuration)) return;
    transaction.Add(std::make_unique<COpMidiEventTimeDurationChg>(this, tick, tiedDuration));
}

void CMidiMetaEvent::ChangeData(CUndoTransaction& transaction, const std::vector<uint8_t>& bytes) {
    // The bytes are the data alone, as SetData takes them, without the status, type and length.
    ChangeEventValue<COpMidiMetaDataChg>(transaction, *this, bytes, kStepChangeMidiEvent);
}

void CMidiMetaNumber::ChangeNumber(CUndoTransaction& transaction, uint32_t value) {
    ChangeEventValue<COpMidiMetaNumberChg>(transaction, *this, value, kStepChangeMidiEvent);
}

void CMidiMetaSMPTE::ChangeOffset(CUndoTransaction& transaction, const std::array<uint8_t, 5>& offset) {
    ChangeEventValue<COpMidiSMPTEChg>(transaction, *this, offset, kStepChangeSmpteOffset);
}

void CMidiTempo::ChangeTempo(CUndoTransaction& transaction, int32_t microseconds) {
    ChangeEventValue<COpMidiTempoChg>(transaction, *this, microseconds, kStepTempoProperties);
}

void CMidiMetaText::ChangeText(CUndoTransaction& transaction, const std::string& text) {
    ChangeEventValue<COpMidiTextChg>(transaction, *this, text, 0);
}

void CMidiSysExEvent::ChangeData(CUndoTransaction& transaction, const std::vector<uint8_t>& bytes) {
    ChangeEventValue<COpMidiSysExChg>(transaction, *this, bytes, kStepChangeMidiEvent);
}
