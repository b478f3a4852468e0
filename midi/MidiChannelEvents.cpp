/*
 * Implements the control and program changes of the MIDI model and their insertion into a measure.
 * A control change keeps one number, masked by SetValue to 14 bits for a coarse controller and to
 * 7 bits otherwise, and ChangeControl alters it through an operation. A program change reads and
 * writes either its own program or that of its instrument.
 */
#include "midi/MidiChannelEvents.h"

#include <memory>

#include "edit/UndoTransaction.h"
#include "midi/MidiEventOps.h"
#include "midi/MidiInstrument.h"
#include "midi/MidiMeasure.h"
#include "score/ops/StepNames.h"

CMidiControlEvent::CMidiControlEvent(int32_t id) : CMidiEvent(id, kStatusControlChange) {}

void CMidiControlEvent::SetValue(int32_t value) { m_value = IsCoarse() ? value & 0x3FFF : value & 0x7F; }

// The coarse part sits in bits 7 to 13 and the fine part below it: coarse 100 stores 12800, and
// fine 5 then makes 12805 for a coarse controller. Setting the coarse part clears the fine one, so
// it has to come first.
void CMidiControlEvent::SetCoarseValue(int32_t value) { m_value = (value & 0x7F) << 7; }

void CMidiControlEvent::SetFineValue(int32_t value) {
    m_value = IsCoarse() ? (m_value & ~0x7F) | (value & 0x7F) : value & 0x7F;
}

int32_t CMidiControlEvent::GetValue7() const {
    if (IsCoarse()) return (m_value >> 7) & 0x7F;
    if (m_controller >= 32 && m_controller <= 63) return m_value & 0x7F;
    return m_value;
}

void CMidiControlEvent::ChangeControl(CUndoTransaction& transaction, int32_t controller, int32_t value) {
    if (controller == m_controller && value == m_value) return;
    transaction.Add(std::make_unique<COpMidiControlChg>(this, controller, value));
}

CMidiControlEvent* CMidiControlEvent::Create(CUndoTransaction& transaction, CMidiMeasure* measure,
                                             CMidiInstrument* instrument, int32_t tick, int32_t controller,
                                             int32_t value) {
    transaction.Begin(kStepInsertMidiEvent);
    // The event must be in its measure before the changes below, because the control operation
    // stores the measure's path and the event's id. The cast holds since this status yields a
    // CMidiControlEvent.
    auto* event = static_cast<CMidiControlEvent*>(InsertMidiEventRaw(transaction, measure, kStatusControlChange, tick));
    if (event != nullptr) {
        event->ChangeInstrument(transaction, instrument);
        event->ChangeControl(transaction, controller, value);
    }
    transaction.Commit();
    return event;
}

CMidiProgramChange::CMidiProgramChange(int32_t id) : CMidiEvent(id, kStatusProgramChange) {}

int CMidiProgramChange::GetProgram() const {
    if (!FollowsInstrument()) return m_program;
    return GetInstrument() != nullptr ? GetInstrument()->GetProgram() : 0;
}

void CMidiProgramChange::SetProgram(int program) {
    if (FollowsInstrument()) {
        // The instrument itself is changed, so other events that follow it read the new program
        // too.
        if (GetInstrument() != nullptr) GetInstrument()->SetProgram(static_cast<uint8_t>(program));
        return;
    }
    m_program = static_cast<uint8_t>(program & 0x7F);
}

CMidiEvent* InsertMidiEventRaw(CUndoTransaction& transaction, CMidiMeasure* measure, int32_t status,
                               int32_t tick) {
    if (measure == nullptr) return nullptr;
    std::unique_ptr<CMidiEvent> event;
    if (status == CMidiTrackEvent::kStatusControlChange) {
        event = std::make_unique<CMidiControlEvent>(transaction.NextObjectId());
    } else if (status == CMidiTrackEvent::kStatusProgramChange) {
        event = std::make_unique<CMidiProgramChange>(transaction.NextObjectId());
    } else {
        // A status other than these two ends here, before an id is drawn or the measure is
        // touched.
        return nullptr;
    }
    event->SetTime(tick);
    event->SetOriginalTime(tick);
    return static_cast<CMidiEvent*>(measure->AddEvent(std::move(event)));
}
