/*
 * Holds the state behind the drum map grid: LoadKeyNames fills an array indexed by key minus 35,
 * and a drag runs from BeginDrag through changes of target to EndDrag.
 */
#include "app/shell/DrumMap.h"

#include "score/tables/InstrumentNames.h"

void CDrumStatic::LoadKeyNames() {
    for (int key = kFirstKey; key <= kLastKey; ++key)
        m_keyNames[size_t(key - kFirstKey)] = GetInstrumentOrDrumName(unsigned(key), kNameSetGeneralMidiDrums);
}

std::string CDrumStatic::GetKeyName(int key) const {
    if (key < kFirstKey || key > kLastKey) return {};
    return m_keyNames[size_t(key - kFirstKey)];
}

void CDrumStatic::BeginDrag(const CDrumField& start) {
    m_dragging = true;
    m_dragStart = start;
    m_hasTarget = false;
}

void CDrumStatic::SetDragTarget(const CDrumField& target) {
    m_dragTarget = target;
    m_hasTarget = true;
}

void CDrumStatic::EndDrag() {
    m_dragging = false;
    m_hasTarget = false;
}

bool CDrumStatic::IsDragEndpoint(const CDrumField& field) const {
    if (!m_dragging) return false;
    if (field == m_dragStart) return true;
    // The flag counts, not the field: m_dragTarget keeps its old value after the target is
    // cleared.
    return m_hasTarget && field == m_dragTarget;
}
