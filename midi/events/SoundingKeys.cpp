/*
 * Counts overlapping notes on each key, so that a note-off passes only when the last one ends.
 */
#include "midi/events/SoundingKeys.h"

void CSoundingKeys::Strike(uint32_t key, const void* note) {
    TKey& sounding = m_sounding[key];
    ++sounding.count;
    if (note != nullptr) ++sounding.notes[note];
}

bool CSoundingKeys::Release(uint32_t key, const void* note) {
    const auto found = m_sounding.find(key);
    if (found == m_sounding.end()) return true;
    TKey& sounding = found->second;
    if (note == nullptr) {
        --sounding.count;
    } else if (const auto it = sounding.notes.find(note); it != sounding.notes.end()) {
        --sounding.count;
        if (--it->second == 0) sounding.notes.erase(it);
    }
    // Struck twice and released once, the count falls from 2 to 1 and this note-off is held back.
    if (sounding.count > 0) return false;
    m_sounding.erase(found);
    return true;
}
