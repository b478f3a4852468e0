#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "midi/model/MidiObject.h"

class CMidiByteBuffer;
class CMidiParam;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNoteGroup;
class CMidiTrack;
class CUndoTransaction;

// A tick sum computed in 64 bits, clamped to the 32-bit tick range.
inline int32_t ClampMidiTick(int64_t ticks) {
    return static_cast<int32_t>(std::clamp<int64_t>(ticks, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// An event of a measure's event list: its status without channel and its performed and original
// time in ticks from the start of the measure's system.
class CMidiTrackEvent : public CMidiObject {
public:
    static constexpr int32_t kStatusNoteOff = 0x80;
    static constexpr int32_t kStatusNoteOn = 0x90;
    static constexpr int32_t kStatusControlChange = 0xB0;
    static constexpr int32_t kStatusProgramChange = 0xC0;
    static constexpr int32_t kStatusMeta = 0xFF;
    static constexpr int32_t kControllerSustain = 64;

    CMidiTrackEvent(int32_t id, int32_t status);
    ~CMidiTrackEvent() override;

    int32_t GetStatus() const { return m_status; }
    // The status of the n-th short message with channel and device (n from 1; a negative n asks
    // a duration event for its end message).
    virtual int32_t GetStatus(int32_t n) const { return m_status; }
    // The n-th packed short message: status, first data byte in bits 8-15, second in 16-23.
    virtual uint32_t GetShortMessage(int32_t n) const { return 0; }
    // Whether the event list may edit the event and the file writer writes it; restricted also
    // leaves out generated events.
    virtual bool CanEdit(bool restricted) const { return true; }
    // The meta type of meta events, the controller of control changes; 0 for the others.
    virtual int32_t GetMetaType() const { return 0; }
    bool IsOfKind(int32_t status, int32_t kind) const { return m_status == status && GetMetaType() == kind; }
    // Events with a duration close with an end event.
    virtual bool HasDuration() const { return false; }
    // The channel of a channel event (-1 without one); -1 for the others.
    virtual int32_t GetChannel() const { return -1; }
    virtual bool IsChannelEvent() const { return false; }
    int32_t GetTime() const { return m_tick; }
    int32_t GetOriginalTime() const { return m_originalTick; }
    virtual bool SetTime(int32_t tick);
    virtual bool SetOriginalTime(int32_t tick);
    void SetTimes(int32_t tick, int32_t originalTick) {
        SetTime(tick);
        SetOriginalTime(originalTick);
    }
    // The tick plus the start tick of the measure's system (the tick alone while unplaced).
    int32_t GetAbsoluteTime() const;
    int32_t GetOriginalAbsoluteTime() const;

    CMidiMeasure* GetMeasure() const { return m_measure; }
    // Kept by the measure that lists the event.
    void SetMeasure(CMidiMeasure* measure) { m_measure = measure; }
    // The note group or style that made the event (null for the own events); the group is told
    // when the event goes.
    CMidiNoteGroup* GetGeneratingGroup() const { return m_generator; }
    void SetGeneratingGroup(CMidiNoteGroup* group) { m_generator = group; }
    bool IsGenerated() const { return m_generator != nullptr; }
    // The measure's track; null while unplaced.
    CMidiTrack* GetTrack() const;

    // File bytes after the delta time; false when the buffer cannot grow. The mode selects
    // original values (1) or performed ones. Classes without file bytes of their own write none
    // and answer false.
    virtual bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const { return false; }
    // The short messages the event sends to the playback engine.
    virtual int32_t GetMessageCount() const { return 1; }

    // Undoable move to an absolute tick of the event's track; nothing for an unplaced event or
    // the tick it stands at.
    virtual void ChangeTime(CUndoTransaction& transaction, int32_t tick);
    // Undoable: the event takes the instrument its place now calls for; nothing in the base.
    virtual void UpdateInstrument(CUndoTransaction& transaction) {}

    // Undoable deletion: the event goes under its id, tick, status and kind (the classes record
    // their own values first).
    virtual void Delete(CUndoTransaction& transaction);
    // Records the event's own values as a change to themselves, so that undoing a deletion (which
    // re-creates a bare event) gives them back.
    virtual void RecordValues(CUndoTransaction& transaction) {}

    // Event-list parameters, columns 0-9: status, channel or voice, time, duration, pitch, P1-P5.
    // The count of columns the event fills (6: 0-5).
    virtual int32_t GetParamCount() const { return 6; }
    virtual std::string GetParamTitle(int32_t n) const;
    // Mode 1: original times and values; others the performed ones.
    virtual std::string GetParamText(int32_t n, int32_t mode) const;
    // A descriptor of the column, owned by the caller; null for a column without an editor.
    virtual std::unique_ptr<CMidiParam> CreateParam(int32_t n);
    // Applies the descriptor's value under the event's undo name; true when applied.
    virtual bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param);

protected:
    void SetStatus(int32_t status) { m_status = status; }

private:
    friend class CMidiMeasure;

    int32_t m_status;
    int32_t m_tick = 0;
    int32_t m_originalTick = 0;
    CMidiMeasure* m_measure = nullptr;
    CMidiNoteGroup* m_generator = nullptr;
    // Where the measure last saw the event in its list.
    mutable int32_t m_indexHint = -1;
};

// A channel event: it plays on an instrument, which gives it channel and output device.
class CMidiEvent : public CMidiTrackEvent {
public:
    static constexpr int32_t kStatusKeyPressure = 0xA0;
    static constexpr int32_t kStatusChannelPressure = 0xD0;
    static constexpr int32_t kStatusPitchBend = 0xE0;

    CMidiEvent(int32_t id, int32_t status);
    // Leaves its instrument.
    ~CMidiEvent() override;

    using CMidiTrackEvent::GetStatus;
    // The status with the instrument's channel and its device in bits 24-31.
    int32_t GetStatus(int32_t n) const override;
    // The messages' three bytes each, a zero delta time before every later one.
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    // The data bytes after the status byte; false when the file ends first.
    virtual bool ReadFromFile(CMidiByteBuffer& reader) { return false; }

    CMidiInstrument* GetInstrument() const { return m_instrument; }
    // Moves the event's use from the old instrument to the new one, on the instrument and, for a
    // placed event, on its track.
    void SetInstrument(CMidiInstrument* instrument);
    // Notes count also as notes.
    virtual bool IsNote() const { return false; }
    bool IsChannelEvent() const override { return true; }
    // The voice (0-3) of the score partner when the event is score-linked and the partner has
    // one; else the instrument's channel; -1 without instrument.
    int32_t GetChannel() const override;
    // Undoable change of the instrument.
    void ChangeInstrument(CUndoTransaction& transaction, CMidiInstrument* instrument);
    // Undoable: the list's first instrument on the channel (one made for it when none).
    void ChangeChannel(CUndoTransaction& transaction, int32_t channel);
    // Undoable: the score partner takes the voice (0-3); nothing without partner.
    virtual void SetChunkVoice(CUndoTransaction& transaction, int32_t voice);
    // Undoable: the score measure of the event's measure re-arranges its voices.
    void ArrangeScoreVoices(CUndoTransaction& transaction);
    // The program change in force at the event's time for its channel and device (its own track
    // first) gives the event its instrument, undoably.
    void UpdateInstrument(CUndoTransaction& transaction) override;
    // The instrument goes to none.
    // Event-list parameters.
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    void RecordValues(CUndoTransaction& transaction) override;

private:
    CMidiInstrument* m_instrument = nullptr;
};

// The event-list order: whether the existing event stands before the new one. Different ticks:
// the smaller first. At one tick the events rank note-offs, program changes, sustain changes by
// rising value, the others, end of track; a new event goes before the existing ones of its rank.
// A strict weak ordering.
// A data value clamped to 0..127.
inline int32_t ClampMidiValue(int32_t value) { return std::clamp(value, 0, 127); }

// Makes a bare event of the status (without channel) and kind (meta type, system message type);
// null for a status without events of its own (a note-off among them).
std::unique_ptr<CMidiTrackEvent> CreateMidiEvent(int32_t id, int32_t status, int32_t kind);
// The string-table text naming a status; 0 for other statuses.
unsigned GetMidiStatusNameId(int32_t status);

bool MidiEventOrderLess(const CMidiTrackEvent* existing, const CMidiTrackEvent* added);
// The same on original ticks, sustain changes ranking with the others.
bool MidiEventOriginalOrderLess(const CMidiTrackEvent* existing, const CMidiTrackEvent* added);
