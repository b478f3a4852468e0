#include "midi/views/MidiEditCommands.h"

#include "midi/MidiNote.h"
#include "midi/MidiTrack.h"
#include "midi/MidiTrackEvent.h"

bool ApplyNoteEdit(CUndoTransaction& transaction, CMidiTrackEvent* event, int32_t operation, int32_t value, int mode) {
    if (event == nullptr) return false;
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (note != nullptr) {
        note = note->GetFirstTiedNote();
        event = note;
    }
    const int32_t start = mode == 1 ? event->GetOriginalAbsoluteTime() : event->GetAbsoluteTime();
    const int32_t total = note != nullptr ? note->GetTiedDuration(mode) : 0;
    bool changed = false;
    switch (operation) {
        case qvmidiedit::kChangeStartTime:
            if (value == start) break;
            if (note != nullptr) note->ChangeTimeAndDuration(transaction, value, total + start - value);
            else event->ChangeTime(transaction, value);
            changed = true;
            break;
        case qvmidiedit::kChangeDuration:
            if (note == nullptr || start + total == value) break;
            note->ChangeDuration(transaction, value - start);
            changed = true;
            break;
        case qvmidiedit::kMoveNote:
            if (value == start) break;
            if (note != nullptr) note->ChangeTimeAndDuration(transaction, value, total);
            else event->ChangeTime(transaction, value);
            changed = true;
            break;
        default:
            break;
    }
    const CMidiTrack* track = event->GetTrack();
    if (track != nullptr && track->GetStaff() == nullptr) event->UpdateInstrument(transaction);
    return changed;
}
