// The events' values recorded before a deletion (RecordValues): each is a change to the values of
// a bare event of the class, whose inverse sets them again on the re-created bare event.

#include <memory>

#include "edit/UndoTransaction.h"
#include "midi/MidiChannelEvents.h"
#include "midi/MidiEventOps.h"
#include "midi/MidiMetaEvents.h"
#include "midi/MidiNote.h"
#include "midi/MidiSysExEvents.h"

namespace {

// Adds to the transaction an atom of type TAtom that targets the event but carries the values of a
// newly created event of the same status and meta type. TAtom has to name its event class as
// TEventType, offer a static Read, and be constructible from the event's address and what Read
// returns.
template <class TAtom>
void RecordInitial(CUndoTransaction& transaction, typename TAtom::TEventType& event) {
    using TEvent = typename TAtom::TEventType;
    // The bare event lives only until this function returns, so what Read answers must not point
    // into it.
    const std::unique_ptr<CMidiTrackEvent> bare = CreateMidiEvent(0, event.GetStatus(), event.GetMetaType());
    // The cast yields null when nothing was created or the new event is of another class; the atom
    // then carries the event's own present values.
    const auto* initial = dynamic_cast<const TEvent*>(bare.get());
    transaction.Add(std::make_unique<TAtom>(&event, TAtom::Read(initial != nullptr ? *initial : event)));
}

}  // namespace

// The last step of the channel events' overrides: it passes null as the new instrument, after the
// overrides have added their own atoms.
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

// A note needs two atoms, one for the duration and one for the note's values, before the
// instrument step.
void CMidiNote::RecordValues(CUndoTransaction& transaction) {
    RecordInitial<COpMidiEventDurationChg>(transaction, *this);
    RecordInitial<COpMidiNoteChg>(transaction, *this);
    CMidiEvent::RecordValues(transaction);
}

void CMidiMetaData::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiMetaDataChg>(transaction, *this); }

void CMidiMetaNumber::RecordValues(CUndoTransaction& transaction) {
    RecordInitial<COpMidiMetaNumberChg>(transaction, *this);
}

void CMidiMetaSMPTE::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiSMPTEChg>(transaction, *this); }

// No bare event is needed: 0 and 0 are what the key and the mode of a new key signature start
// with.
void CMidiMetaKeySignature::RecordValues(CUndoTransaction& transaction) {
    transaction.Add(std::make_unique<COpMidiKeySignatureChg>(this, 0, 0));
}

// Unlike the channel events, a tempo does not derive from CMidiEvent, so no instrument step
// follows.
void CMidiTempo::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiTempoChg>(transaction, *this); }

void CMidiMetaText::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiTextChg>(transaction, *this); }

// The text's atom comes from the base class; the second atom adds what only this class holds.
void CMidiInstrumentNameText::RecordValues(CUndoTransaction& transaction) {
    CMidiMetaText::RecordValues(transaction);
    RecordInitial<COpMidiTextInstrChg>(transaction, *this);
}

void CMidiSysExEvent::RecordValues(CUndoTransaction& transaction) { RecordInitial<COpMidiSysExChg>(transaction, *this); }
