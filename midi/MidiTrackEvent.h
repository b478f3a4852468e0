#pragma once

#include <cstdint>

#include "midi/MidiObject.h"

class CMidiInstrument;
class CMidiMeasure;
class CUndoTransaction;

// An event of a measure's event list: its status without channel and its performed and original
// time in ticks from the start of the measure's system.
class CMidiTrackEvent : public CMidiObject {
public:
    static constexpr int32_t kStatusControlChange = 0xB0;
    static constexpr int32_t kStatusProgramChange = 0xC0;

    CMidiTrackEvent(int32_t id, int32_t status);
    ~CMidiTrackEvent() override;

    int32_t GetStatus() const { return m_status; }
    // The meta type of meta events, the controller of control changes; 0 for the others.
    virtual int32_t GetMetaType() const { return 0; }
    int32_t GetTime() const { return m_tick; }
    int32_t GetOriginalTime() const { return m_originalTick; }
    virtual bool SetTime(int32_t tick);
    virtual bool SetOriginalTime(int32_t tick);
    // The tick plus the start tick of the measure's system (the tick alone while unplaced).
    int32_t GetAbsoluteTime() const;

    CMidiMeasure* GetMeasure() const { return m_measure; }
    // Kept by the measure that lists the event.
    void SetMeasure(CMidiMeasure* measure) { m_measure = measure; }

private:
    int32_t m_status;
    int32_t m_tick = 0;
    int32_t m_originalTick = 0;
    CMidiMeasure* m_measure = nullptr;
};

// A channel event: it plays on an instrument, which gives it channel and output device.
class CMidiEvent : public CMidiTrackEvent {
public:
    CMidiEvent(int32_t id, int32_t status);
    // Leaves its instrument.
    ~CMidiEvent() override;

    CMidiInstrument* GetInstrument() const { return m_instrument; }
    // Moves the event's use from the old instrument to the new one, on the instrument and, for a
    // placed event, on its track.
    void SetInstrument(CMidiInstrument* instrument);
    // Notes count also as notes.
    virtual bool IsNote() const { return false; }
    // Undoable change of the instrument.
    void ChangeInstrument(CUndoTransaction& transaction, CMidiInstrument* instrument);

private:
    CMidiInstrument* m_instrument = nullptr;
};
