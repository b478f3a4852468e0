#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/events/MidiTrackEvent.h"

class CUndoTransaction;

// A system-exclusive message (status 0xF0) kept as the bytes that follow its length in a file.
// Never sent to the playback engine.
class CMidiSysExEvent : public CMidiTrackEvent {
public:
    static constexpr int32_t kStatusSysEx = 0xF0;

    explicit CMidiSysExEvent(int32_t id);
    // The type byte (0xF0 here, the system message's type for system-common events).
    int32_t GetMetaType() const override { return m_type; }
    int32_t GetType() const { return m_type; }
    int32_t GetMessageCount() const override { return 0; }
    // F0, the length, the data.
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    // False for a negative length or one beyond the bytes left.
    virtual bool ReadData(int32_t length, CMidiByteBuffer& reader);
    virtual std::vector<uint8_t> GetData() const { return m_data; }
    virtual void SetData(const std::vector<uint8_t>& bytes) { m_data = bytes; }
    // Undoable (44149 "Change midi event").
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    void ChangeData(CUndoTransaction& transaction, const std::vector<uint8_t>& bytes);
    void RecordValues(CUndoTransaction& transaction) override;

protected:
    CMidiSysExEvent(int32_t id, int32_t status, int32_t type);

    int32_t m_type;
    std::vector<uint8_t> m_data;
};

// An F7 event: its first data byte is the type of a system message (song position, song select,
// real-time messages), the rest that message's data.
class CMidiSysCommon : public CMidiSysExEvent {
public:
    static constexpr int32_t kStatusSysCommon = 0xF7;

    CMidiSysCommon(int32_t id, int32_t type);
    // F7, the length with the type, the type, the data.
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;
    // The type byte, then the data.
    std::vector<uint8_t> GetData() const override;
    // The first byte (when there is one) is the type.
    void SetData(const std::vector<uint8_t>& bytes) override;
};

// The string-table text naming a system message type.
unsigned GetMidiSystemTypeNameId(int32_t type);
