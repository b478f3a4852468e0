#pragma once

#include <cstdint>
#include <string>

#include "midi/MidiTrackEvent.h"

class CMidi;
class CMidiTrack;

// A meta event (status 0xFF) of one meta type. The values the model places; the event-list
// protocol of the meta classes (parameters, file bytes, undoable changes) is not here.
class CMidiMetaEvent : public CMidiTrackEvent {
public:
    static constexpr int32_t kTypeTrackName = 0x03;
    static constexpr int32_t kTypeInstrumentName = 0x04;
    static constexpr int32_t kTypeEndOfTrack = 0x2F;
    static constexpr int32_t kTypeTempo = 0x51;
    static constexpr int32_t kTypeTimeSignature = 0x58;
    static constexpr int32_t kTypeKeySignature = 0x59;

    CMidiMetaEvent(int32_t id, int32_t metaType);
    int32_t GetMetaType() const override { return m_metaType; }

private:
    int32_t m_metaType;
};

// The end of a track. It tells its track when it goes.
class CMidiMetaEOT : public CMidiMetaEvent {
public:
    explicit CMidiMetaEOT(int32_t id);
    ~CMidiMetaEOT() override;
    // The track that holds it as its end of track.
    void SetOwnerTrack(CMidiTrack* track) { m_track = track; }

private:
    CMidiTrack* m_track = nullptr;
};

// A time signature: its values are those of its system.
class CMidiTimeSignature : public CMidiMetaEvent {
public:
    explicit CMidiTimeSignature(int32_t id);
    // The system's numerator, denominator, clocks and 32nds; 4, 4, 24, 8 outside a system.
    void GetSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks, int32_t& notated32nds) const;
};

// A key signature: sharps (positive) or flats (negative), and the mode (0 major, 1 minor).
class CMidiMetaKeySignature : public CMidiMetaEvent {
public:
    explicit CMidiMetaKeySignature(int32_t id);
    int32_t GetKey() const { return m_key; }
    int32_t GetMode() const { return m_mode; }
    void SetKey(int32_t key) { m_key = key < -7 ? -7 : (key > 7 ? 7 : key); }
    void SetMode(int32_t mode) { m_mode = mode; }

private:
    int32_t m_key = 0;
    int32_t m_mode = 0;
};

// A tempo in microseconds per quarter note.
class CMidiTempo : public CMidiMetaEvent {
public:
    explicit CMidiTempo(int32_t id);
    ~CMidiTempo() override;
    int32_t GetTempo() const { return m_microseconds; }
    void SetTempo(int32_t microseconds) { m_microseconds = microseconds; }
    // 60000000 / bpm microseconds per quarter; nothing for a bpm below 1.
    void SetBPM(int32_t beatsPerMinute);
    // The root whose default tempo it is; told when the event goes.
    void SetDefaultOf(CMidi* root) { m_defaultOf = root; }

private:
    int32_t m_microseconds = 500000;
    CMidi* m_defaultOf = nullptr;
};

// A text meta event (track name, instrument name, ...).
class CMidiMetaText : public CMidiMetaEvent {
public:
    CMidiMetaText(int32_t id, int32_t metaType);
    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

private:
    std::string m_text;
};
