/*
 * Copies the selected flag through the virtual accessors, so overrides take part.
 */
#include "midi/MidiObject.h"

CMidiObject::~CMidiObject() = default;

uint8_t CMidiObject::SaveSelection() {
    SetSavedSelection(IsSelected() ? 1 : 0);
    return GetSavedSelection();
}
