#pragma once

// Shared by the MIDI library's sources only.

#include "midi/events/MidiNote.h"
#include "score/symbols/notes/NoteChunk.h"

// The MIDI note partnered with a note head; null for no head or no partner.
inline CMidiNote* MidiPartnerOf(const CNoteChunk* head) {
    return head != nullptr ? dynamic_cast<CMidiNote*>(head->GetMidiPartner()) : nullptr;
}
