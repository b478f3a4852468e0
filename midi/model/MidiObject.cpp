/*
 * Passes highlight, selection and saved selection down a container tree by recursion through
 * GetChildCount and GetChild, skipping null children. Clearing `self` spares just the container
 * where the call starts, since children are called with true. Highlighting and selecting act on
 * the container before its children; the clearing and saving calls act on it after them.
 */
#include "midi/model/MidiObject.h"

CMidiObject::~CMidiObject() = default;

uint8_t CMidiObject::SaveSelection() {
    // Goes through the virtual accessors, so a subclass that overrides them decides what is stored
    // and returned.
    SetSavedSelection(IsSelected() ? 1 : 0);
    return GetSavedSelection();
}

CMidiRangeSelectionObject::~CMidiRangeSelectionObject() = default;

void CMidiRangeSelectionObject::HighlightAll(bool self) {
    if (self) Highlight();
    for (int i = 0; i < GetChildCount(); ++i) {
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->HighlightAll(true);
    }
}

void CMidiRangeSelectionObject::UnhighlightAll(bool self) {
    for (int i = 0; i < GetChildCount(); ++i) {
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->UnhighlightAll(true);
    }
    if (self) Unhighlight();
}

// Hands the same ticks and mask down unchanged; the mask has no effect on the container itself.
void CMidiRangeSelectionObject::SelectRange(int32_t start, int32_t end, uint32_t channelMask) {
    SetRange(start, end);
    Select();
    for (int i = 0; i < GetChildCount(); ++i) {
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->SelectRange(start, end, channelMask);
    }
}

void CMidiRangeSelectionObject::SelectAll(bool self) {
    // Opens the range on both sides even when `self` is false and the container is not selected.
    SetRange(-1, -1);
    if (self) Select();
    for (int i = 0; i < GetChildCount(); ++i) {
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->SelectAll(true);
    }
}

void CMidiRangeSelectionObject::DeselectAll(bool self) {
    SetRange(-1, -1);
    for (int i = 0; i < GetChildCount(); ++i) {
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->DeselectAll(true);
    }
    if (self) Deselect();
}

void CMidiRangeSelectionObject::SetSavedSelectionAll(uint8_t value, bool self) {
    for (int i = 0; i < GetChildCount(); ++i) {
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->SetSavedSelectionAll(value, true);
    }
    if (self) SetSavedSelection(value);
}

void CMidiRangeSelectionObject::SaveSelectionAll(bool self) {
    for (int i = 0; i < GetChildCount(); ++i) {
        if (CMidiRangeSelectionObject* child = GetChild(i)) child->SaveSelectionAll(true);
    }
    if (self) SaveSelection();
}
