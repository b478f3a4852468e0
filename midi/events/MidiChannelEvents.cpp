/*
 * Converts control, program, bend and pressure events between their stored values, packed short
 * messages and the bytes of a MIDI file. A short message carries its status lowest, the first data
 * byte from bit 8 and the second from bit 16. The readers take only data bytes and leave the
 * stored value alone when these run out. Edits of a control event go through an undo transaction,
 * and such an event can also listen to a control source in the score, which it leaves when
 * destroyed.
 */
#include "midi/events/MidiChannelEvents.h"

#include "midi/fromscore/ScoreToMidi.h"
#include "score/symbols/events/ControlChange.h"

#include <memory>

#include "edit/UndoTransaction.h"
#include "midi/files/MidiByteBuffer.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "score/ops/StepNames.h"

CMidiControlEvent::CMidiControlEvent(int32_t id) : CMidiEvent(id, kStatusControlChange) {}

// A coarse controller holds 14 bits, the coarse part in the upper seven and the fine part in the
// lower seven; others hold seven bits in all.
void CMidiControlEvent::SetValue(int32_t value) { m_value = IsCoarse() ? value & 0x3FFF : value & 0x7F; }

// The fine bits are cleared, so a fine value has to be set after the coarse one: 100 is stored as
// 12800, and a fine 5 then makes it 12805.
void CMidiControlEvent::SetCoarseValue(int32_t value) { m_value = (value & 0x7F) << 7; }

void CMidiControlEvent::SetFineValue(int32_t value) {
    m_value = IsCoarse() ? (m_value & ~0x7F) | (value & 0x7F) : value & 0x7F;
    // Remembers that a fine part was given even when it is 0, so that GetMessageCount still
    // answers 2.
    m_hasFine = IsCoarse();
}

int32_t CMidiControlEvent::GetMessageCount() const {
    return IsCoarse() && (m_hasFine || (m_value & 0x7F) != 0) ? 2 : 1;
}

int32_t CMidiControlEvent::GetValue7() const {
    if (IsCoarse()) return (m_value >> 7) & 0x7F;
    // Controllers 32 to 63 carry the fine halves of 0 to 31, so their value is the low seven bits.
    if (m_controller >= 32 && m_controller <= 63) return m_value & 0x7F;
    return m_value;
}

// Messages count from 1, and 0 gives the same data bytes as 1. For a coarse controller 7 holding
// 12805, message 1 carries 7 and 100, and message 2 carries 39 and 5.
uint32_t CMidiControlEvent::GetShortMessage(int32_t n) const {
    if (n < 0) return 0;
    const auto status = static_cast<uint32_t>(GetStatus(n));
    if (n >= 2 && IsCoarse()) {
        return status | static_cast<uint32_t>(m_controller + 32) << 8 | static_cast<uint32_t>(m_value & 0x7F) << 16;
    }
    const int32_t value = IsCoarse() ? (m_value >> 7) & 0x7F : m_value & 0x7F;
    return status | static_cast<uint32_t>(m_controller & 0x7F) << 8 | static_cast<uint32_t>(value) << 16;
}

bool CMidiControlEvent::ReadFromFile(CMidiByteBuffer& reader) {
    uint8_t bytes[2] = {};
    if (!reader.GetBytes(2, bytes)) return false;
    m_controller = bytes[0] & 0x7F;
    if (IsCoarse()) {
        // The file's byte is the coarse half, so it moves to the upper seven bits.
        SetCoarseValue(bytes[1]);
    } else {
        m_value = bytes[1] & 0x7F;
    }
    return true;
}

void CMidiControlEvent::Delete(CUndoTransaction& transaction) {
    // Leaving before Begin keeps the transaction's steps paired.
    if (GetMeasure() == nullptr) return;
    transaction.Begin(kStepDeleteMidiEvent);
    // Recorded in the same step as the deletion and ahead of it; -1 lies outside the controller
    // numbers 0 to 127.
    ChangeControl(transaction, -1, 0);
    CMidiEvent::Delete(transaction);
    transaction.Commit();
}

// The value is on the scale of m_value, so a coarse controller takes 12800 for 100, not 100
// itself. An unchanged pair records no operation.
void CMidiControlEvent::ChangeControl(CUndoTransaction& transaction, int32_t controller, int32_t value) {
    if (controller == m_controller && value == m_value) return;
    transaction.Add(std::make_unique<COpMidiControlChg>(this, controller, value));
}

CMidiControlEvent* CMidiControlEvent::Create(CUndoTransaction& transaction, CMidiMeasure* measure,
                                             CMidiInstrument* instrument, int32_t tick, int32_t controller,
                                             int32_t value) {
    transaction.Begin(kStepInsertMidiEvent);
    // The cast holds because this status makes InsertMidiEventRaw build a CMidiControlEvent; a
    // null measure gives null.
    auto* event = static_cast<CMidiControlEvent*>(InsertMidiEventRaw(transaction, measure, kStatusControlChange, tick));
    if (event != nullptr) {
        event->ChangeInstrument(transaction, instrument);
        event->ChangeControl(transaction, controller, value);
    }
    // Reached on failure too, so the step opened above is closed on both paths.
    transaction.Commit();
    return event;
}

CMidiProgramChange::CMidiProgramChange(int32_t id) : CMidiEvent(id, kStatusProgramChange) {}

// When following the instrument, m_program is ignored and a missing instrument reads as program 0.
int CMidiProgramChange::GetProgram() const {
    if (!FollowsInstrument()) return m_program;
    return GetInstrument() != nullptr ? GetInstrument()->GetProgram() : 0;
}

void CMidiProgramChange::SetProgram(int program) {
    if (FollowsInstrument()) {
        // This changes the instrument itself, and so the program of whatever else reads it from
        // there.
        if (GetInstrument() != nullptr) GetInstrument()->SetProgram(static_cast<uint8_t>(program));
        return;
    }
    m_program = static_cast<uint8_t>(program & 0x7F);
}

// Builds control and program changes only; another status or a null measure gives null. It opens
// no step, which is left to the caller. The measure receives ownership, so the returned pointer
// must not be deleted.
CMidiEvent* InsertMidiEventRaw(CUndoTransaction& transaction, CMidiMeasure* measure, int32_t status,
                               int32_t tick) {
    if (measure == nullptr) return nullptr;
    std::unique_ptr<CMidiEvent> event;
    if (status == CMidiTrackEvent::kStatusControlChange) {
        event = std::make_unique<CMidiControlEvent>(transaction.NextObjectId());
    } else if (status == CMidiTrackEvent::kStatusProgramChange) {
        event = std::make_unique<CMidiProgramChange>(transaction.NextObjectId());
    } else {
        return nullptr;
    }
    // Both times are in place before the measure receives the event.
    event->SetTime(tick);
    event->SetOriginalTime(tick);
    return static_cast<CMidiEvent*>(measure->AddEvent(std::move(event)));
}

uint32_t CMidiProgramChange::GetShortMessage(int32_t n) const {
    return static_cast<uint32_t>(GetStatus(n)) | static_cast<uint32_t>(GetProgram() & 0x7F) << 8;
}

bool CMidiProgramChange::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    return buffer.PutByte(static_cast<uint8_t>(GetStatus(1))) && buffer.PutByte(static_cast<uint8_t>(GetProgram() & 0x7F));
}

bool CMidiProgramChange::ReadFromFile(CMidiByteBuffer& reader) {
    uint8_t program = 0;
    if (!reader.GetBytes(1, &program)) return false;
    // Goes through SetProgram, so for an event that follows its instrument the byte read lands in
    // the instrument.
    SetProgram(program & 0x7F);
    return true;
}

CMidiPitchBend::CMidiPitchBend(int32_t id) : CMidiEvent(id, kStatusPitchBend) {}

uint32_t CMidiPitchBend::GetShortMessage(int32_t n) const {
    // The stored bend is signed around 0 and the message is not: 0 becomes 8192, sent as low byte
    // 0 and high byte 64, and -8192 becomes 0.
    const auto bend = static_cast<uint32_t>(m_value + 8192);
    return static_cast<uint32_t>(GetStatus(n)) | (bend & 0x7F) << 8 | ((bend >> 7) & 0x7F) << 16;
}

bool CMidiPitchBend::ReadFromFile(CMidiByteBuffer& reader) {
    uint8_t bytes[2] = {};
    if (!reader.GetBytes(2, bytes)) return false;
    // Reverses the packing of GetShortMessage, low byte first: bytes 0 and 64 give 64 * 128 - 8192
    // = 0.
    m_value = (bytes[1] & 0x7F) * 128 + (bytes[0] & 0x7F) - 8192;
    return true;
}

CMidiChannelPressure::CMidiChannelPressure(int32_t id) : CMidiEvent(id, kStatusChannelPressure) {}

// Lets CMidiKeyPressure reuse the pressure storage under its own status.
CMidiChannelPressure::CMidiChannelPressure(int32_t id, int32_t status) : CMidiEvent(id, status) {}

uint32_t CMidiChannelPressure::GetShortMessage(int32_t n) const {
    return static_cast<uint32_t>(GetStatus(n)) | static_cast<uint32_t>(m_pressure & 0x7F) << 8;
}

bool CMidiChannelPressure::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    // This message has a single data byte, so two bytes are written; a failed first write skips
    // the second.
    return buffer.PutByte(static_cast<uint8_t>(GetStatus(1))) && buffer.PutByte(static_cast<uint8_t>(m_pressure & 0x7F));
}

bool CMidiChannelPressure::ReadFromFile(CMidiByteBuffer& reader) {
    uint8_t pressure = 0;
    if (!reader.GetBytes(1, &pressure)) return false;
    m_pressure = pressure & 0x7F;
    return true;
}

CMidiKeyPressure::CMidiKeyPressure(int32_t id) : CMidiChannelPressure(id, kStatusKeyPressure) {}

// The pitch is sent as stored, while WriteToFile adds the instrument's transposition.
uint32_t CMidiKeyPressure::GetShortMessage(int32_t n) const {
    return static_cast<uint32_t>(GetStatus(n)) | static_cast<uint32_t>(m_pitch & 0x7F) << 8 |
           static_cast<uint32_t>(GetPressure() & 0x7F) << 16;
}

bool CMidiKeyPressure::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    const int32_t transposition = GetInstrument() != nullptr ? GetInstrument()->GetTransposition() : 0;
    // Pitch 60 with a transposition of -12 is written as 48; without an instrument nothing is
    // added.
    const uint8_t bytes[3] = {static_cast<uint8_t>(GetStatus(1)), static_cast<uint8_t>(ClampMidiValue(m_pitch + transposition)),
                              static_cast<uint8_t>(GetPressure() & 0x7F)};
    return buffer.PutBytes(3, bytes);
}

bool CMidiKeyPressure::ReadFromFile(CMidiByteBuffer& reader) {
    uint8_t bytes[2] = {};
    if (!reader.GetBytes(2, bytes)) return false;
    SetPitch(bytes[0]);
    SetPressure(bytes[1] & 0x7F);
    return true;
}

CMidiControlEvent::~CMidiControlEvent() {
    // The source holds a pointer to this event, which would dangle if it stayed registered.
    if (m_source != nullptr) m_source->RemoveListener(this);
}

// Moves the event to another source, or detaches it when source is null. The old source is left
// first, while m_source still points to it.
void CMidiControlEvent::SetControlSource(CMeasureChunk* chunk, IControlChange* source, int32_t index) {
    if (m_source != nullptr && m_source != source) m_source->RemoveListener(this);
    m_sourceChunk = chunk;
    m_source = source;
    m_sourceIndex = index;
    if (m_source != nullptr) {
        m_source->AddListener(this, index);
        m_source->SetListenerSync(&GetScoreToMidiSync());
    }
}
