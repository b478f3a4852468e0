#pragma once

#include <cstdint>
#include <unordered_map>

// The notes sounding on each key: a key struck again while it sounds holds until the last of its
// notes ends, so a note-off that leaves another note of its key sounding is left out. The playback
// feeder, the WAVE render's timeline and the MIDI file writer all keep their note-offs by it.
class CSoundingKeys {
public:
    // The key of a short message (status in bits 0-7, key in 8-15, device in 24-31): device,
    // channel and key.
    static uint32_t KeyOfMessage(uint32_t message) { return message & 0xFF007F0Fu; }

    // A note-on of the key. `note` names the note, or is null where notes have no identity (a
    // stream of messages): a note-off then ends one of the key's notes.
    void Strike(uint32_t key, const void* note = nullptr);
    // A note-off of the note: true when it ends the key (no other note of the key sounds), false
    // when it is left out. A note-off of a note not sounding ends the key only when none sounds.
    bool Release(uint32_t key, const void* note = nullptr);
    // Whether a note of the key sounds.
    bool Sounds(uint32_t key) const { return m_sounding.contains(key); }
    void Clear() { m_sounding.clear(); }

private:
    // The notes sounding on a key: how many, and how often each note with identity sounds.
    struct TKey {
        int64_t count = 0;
        std::unordered_map<const void*, int64_t> notes;
    };
    std::unordered_map<uint32_t, TKey> m_sounding;
};
