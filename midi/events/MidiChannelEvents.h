#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "midi/events/MidiTrackEvent.h"

class CMeasureChunk;
class CMidiInstrument;
class CMidiMeasure;
class CUndoTransaction;
class IControlChange;

// A control change (status 0xB0). The coarse controllers 0-31 hold 14 bits: the most significant
// seven in bits 7-13, the least significant seven in bits 0-6; the others hold seven bits.
class CMidiControlEvent : public CMidiEvent {
public:
    explicit CMidiControlEvent(int32_t id);
    // Leaves its source chunk's listeners.
    ~CMidiControlEvent() override;

    int32_t GetMetaType() const override { return m_controller; }
    int32_t GetController() const { return m_controller; }
    void SetController(int32_t controller) { m_controller = controller; }
    bool IsCoarse() const { return m_controller >= 0 && m_controller <= 31; }
    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value);
    // The value as most significant seven bits, the rest cleared.
    void SetCoarseValue(int32_t value);
    void SetFineValue(int32_t value);
    // The coarse part of a coarse controller, else the seven-bit value.
    int32_t GetValue7() const;
    // Message 1 carries the controller and the seven-bit (or coarse) value; message 2 and on of
    // a coarse controller its fine partner and the fine value; 0 for a negative n.
    uint32_t GetShortMessage(int32_t n) const override;
    // Two for a coarse controller with a fine half (one was read, or the fine bits are set), so
    // that the fine partner is played and written after it; else one.
    int32_t GetMessageCount() const override;
    // Controller and value bytes; a coarse controller's byte is its coarse value.
    bool ReadFromFile(CMidiByteBuffer& reader) override;

    // Records controller and value back to their initial ones before the deletion, so that
    // undoing it gives them back.
    void Delete(CUndoTransaction& transaction) override;
    // Undoable; nothing when controller and value are already these.
    void ChangeControl(CUndoTransaction& transaction, int32_t controller, int32_t value);
    // A control change on the instrument at the tick (relative to the measure's system), given the
    // controller and value; answers the event.
    // Event-list parameters.
    int32_t GetParamCount() const override;
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    // The control source's voice for the event's index when there is a source.
    int32_t GetChannel() const override;
    // The voice goes to the control source chunk.
    void SetChunkVoice(CUndoTransaction& transaction, int32_t voice) override;
    static CMidiControlEvent* Create(CUndoTransaction& transaction, CMidiMeasure* measure,
                                     CMidiInstrument* instrument, int32_t tick, int32_t controller,
                                     int32_t value);

    // The controller chunk the event renders and its index there; the chunk lists the event.
    void SetControlSource(CMeasureChunk* chunk, IControlChange* source, int32_t index);
    CMeasureChunk* GetSourceChunk() const { return m_sourceChunk; }
    IControlChange* GetControlSource() const { return m_source; }
    int32_t GetSourceIndex() const { return m_sourceIndex; }
    // The source chunk is going; it forgets the event itself.
    void ForgetControlSource() {
        m_source = nullptr;
        m_sourceChunk = nullptr;
    }

private:
    int32_t m_controller = -1;
    int32_t m_value = 0;
    bool m_hasFine = false;
    CMeasureChunk* m_sourceChunk = nullptr;
    IControlChange* m_source = nullptr;
    int32_t m_sourceIndex = 0;
};

// A program change (status 0xC0). One that follows its instrument answers (and sets) the
// instrument's program.
class CMidiProgramChange : public CMidiEvent {
public:
    explicit CMidiProgramChange(int32_t id);

    bool FollowsInstrument() const { return m_followsInstrument != 0; }
    void SetFollowsInstrument(bool follows) { m_followsInstrument = follows ? 1 : 0; }
    // 0 for a following event without instrument.
    int GetProgram() const;
    void SetProgram(int program);
    // Undoable (44144 "Change instrument"); the follows-instrument flag stays.
    void ChangeProgram(CUndoTransaction& transaction, int program);
    // The part re-resolves the instruments of all its events.
    void UpdateInstrument(CUndoTransaction& transaction) override;
    uint32_t GetShortMessage(int32_t n) const override;
    void RecordValues(CUndoTransaction& transaction) override;
    // Status and program: two bytes.
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    bool ReadFromFile(CMidiByteBuffer& reader) override;

private:
    uint8_t m_program = 0;
    uint8_t m_followsInstrument = 0;
};

// A pitch bend: -8192..8191, 0 without bend; the file holds value + 8192 as LSB, MSB.
class CMidiPitchBend : public CMidiEvent {
public:
    explicit CMidiPitchBend(int32_t id);
    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }
    // Undoable (44148 "Change pitch bend").
    void ChangeBend(CUndoTransaction& transaction, int32_t value);
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    uint32_t GetShortMessage(int32_t n) const override;
    void RecordValues(CUndoTransaction& transaction) override;

    bool ReadFromFile(CMidiByteBuffer& reader) override;

private:
    int32_t m_value = 0;
};

// A channel pressure (status 0xD0): status and pressure, two bytes.
class CMidiChannelPressure : public CMidiEvent {
public:
    explicit CMidiChannelPressure(int32_t id);
    int32_t GetPressure() const { return m_pressure; }
    void SetPressure(int32_t pressure) { m_pressure = pressure; }
    // Undoable (44145 "Change channel pressure").
    void ChangePressure(CUndoTransaction& transaction, int32_t pressure);
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    uint32_t GetShortMessage(int32_t n) const override;
    void RecordValues(CUndoTransaction& transaction) override;

    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadFromFile(CMidiByteBuffer& reader) override;

protected:
    CMidiChannelPressure(int32_t id, int32_t status);

private:
    int32_t m_pressure = 0;
};

// A key pressure (status 0xA0) on one pitch. The file holds the pitch transposed by the
// instrument (clamped to 0..127); the message sends it as it is.
class CMidiKeyPressure : public CMidiChannelPressure {
public:
    explicit CMidiKeyPressure(int32_t id);
    int32_t GetPitch() const { return m_pitch; }
    void SetPitch(int32_t pitch) { m_pitch = ClampMidiValue(pitch); }
    // Undoable (44146 "Change key pressure").
    void ChangeKeyPressure(CUndoTransaction& transaction, int32_t pressure, int32_t key);
    // Event-list parameters.
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    uint32_t GetShortMessage(int32_t n) const override;
    void RecordValues(CUndoTransaction& transaction) override;

    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadFromFile(CMidiByteBuffer& reader) override;

private:
    int32_t m_pitch = 0;
};

// Creates an event of the status at the tick of the measure and places it there.
CMidiEvent* InsertMidiEventRaw(CUndoTransaction& transaction, CMidiMeasure* measure, int32_t status,
                               int32_t tick);
