#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/events/MidiTrackEvent.h"

class CMidi;
class CMidiInstrument;
class CMidiTrack;
class CUndoTransaction;

// A meta event (status 0xFF) of one meta type with its file bytes: FF, the type, the length as a
// variable-length quantity, the data.
class CMidiMetaEvent : public CMidiTrackEvent {
public:
    static constexpr int32_t kTypeNumber = 0x00;
    static constexpr int32_t kTypeText = 0x01;
    static constexpr int32_t kTypeCopyright = 0x02;
    static constexpr int32_t kTypeTrackName = 0x03;
    static constexpr int32_t kTypeInstrumentName = 0x04;
    static constexpr int32_t kTypeLyric = 0x05;
    static constexpr int32_t kTypeChannelPrefix = 0x20;
    static constexpr int32_t kTypePortPrefix = 0x21;
    static constexpr int32_t kTypeEndOfTrack = 0x2F;
    static constexpr int32_t kTypeTempo = 0x51;
    static constexpr int32_t kTypeSmpte = 0x54;
    static constexpr int32_t kTypeTimeSignature = 0x58;
    static constexpr int32_t kTypeKeySignature = 0x59;

    CMidiMetaEvent(int32_t id, int32_t metaType);
    int32_t GetMetaType() const override { return m_metaType; }
    int32_t GetMessageCount() const override { return 0; }

    // Reads the data bytes of the given length (already read) at the reader's cursor; false
    // (the event to be discarded) when they do not fit the class or the file ends first.
    virtual bool ReadData(int32_t length, CMidiByteBuffer& reader) = 0;
    // The data bytes as a file holds them (after the length).
    virtual std::vector<uint8_t> GetData() const;
    // The event's values from data bytes.
    virtual bool SetData(const std::vector<uint8_t>& bytes);
    // Undoable (44149 "Change midi event").
    // Column 0: the meta type's name.
    std::string GetParamText(int32_t n, int32_t mode) const override;
    void ChangeData(CUndoTransaction& transaction, const std::vector<uint8_t>& bytes);

protected:
    // FF, the type and the length.
    bool WriteHeader(CMidiByteBuffer& buffer, int32_t length) const;

private:
    int32_t m_metaType;
};

// The string-table text naming a meta type.
unsigned GetMidiMetaTypeNameId(int32_t type);

// Makes the event of a meta type: the class of the type, raw data for types without one.
std::unique_ptr<CMidiMetaEvent> CreateMidiMetaEvent(int32_t id, int32_t metaType);

// Any meta type without a class of its own, kept as raw bytes.
class CMidiMetaData : public CMidiMetaEvent {
public:
    CMidiMetaData(int32_t id, int32_t metaType);
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;
    std::vector<uint8_t> GetData() const override { return m_data; }
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    bool SetData(const std::vector<uint8_t>& bytes) override;
    void RecordValues(CUndoTransaction& transaction) override;

private:
    std::vector<uint8_t> m_data;
};

// A number of a fixed byte count: sequence number (2 bytes), channel and port prefix (1 byte).
class CMidiMetaNumber : public CMidiMetaEvent {
public:
    // A count below 1 takes the type's own; counts above 4 are cut to 4.
    CMidiMetaNumber(int32_t id, int32_t metaType, int32_t byteCount = -1);
    int32_t GetByteCount() const { return m_byteCount; }
    uint32_t GetValue() const { return m_value; }
    void SetValue(uint32_t value) { m_value = value; }
    // Undoable (44149 "Change midi event").
    void ChangeNumber(CUndoTransaction& transaction, uint32_t value);
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    void RecordValues(CUndoTransaction& transaction) override;
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;

private:
    int32_t m_byteCount;
    uint32_t m_value = 0;
};

// An SMPTE offset: hours, minutes, seconds, frames and fractional frames.
class CMidiMetaSMPTE : public CMidiMetaEvent {
public:
    explicit CMidiMetaSMPTE(int32_t id);
    const uint8_t* GetOffset() const { return m_offset; }
    void SetOffset(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t fraction);
    // Undoable (44150 "Change SMPTE offset").
    void ChangeOffset(CUndoTransaction& transaction, const std::array<uint8_t, 5>& offset);
    // Event-list parameters.
    int32_t GetParamCount() const override;
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    void RecordValues(CUndoTransaction& transaction) override;
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;

private:
    uint8_t m_offset[5] = {};
};

// The end of a track. It tells its track when it goes.
class CMidiMetaEOT : public CMidiMetaEvent {
public:
    explicit CMidiMetaEOT(int32_t id);
    ~CMidiMetaEOT() override;
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;
    // The track that holds it as its end of track.
    void SetOwnerTrack(CMidiTrack* track) { m_track = track; }

private:
    CMidiTrack* m_track = nullptr;
};

// A time signature: its values are those of its system.
class CMidiTimeSignature : public CMidiMetaEvent {
public:
    explicit CMidiTimeSignature(int32_t id);
    // The system's numerator, denominator, clocks and 32nds; 4, 4, 120, 8 outside a system.
    void GetSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks, int32_t& notated32nds) const;
    // The power of two of the denominator: its halvings while above 1 (0 for 0 and 1, 2 for 6).
    static int32_t DenominatorExponent(int32_t denominator);
    // Event-list parameters.
    int32_t GetParamCount() const override;
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    int32_t GetMessageCount() const override { return 1; }
    // (147 << 24) | numerator << 16 | exponent << 8 for the playback engine; a negative n asks
    // the time signature in force at the event's tick on its track.
    uint32_t GetShortMessage(int32_t n) const override;
    // Numerator, exponent, clocks and 32nds of the system.
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    // Applies the values to the event's system; values the system refuses (numerator 0, an
    // exponent of 8 or more) leave it as it is.
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;
};

// A key signature: sharps (positive) or flats (negative), and the mode (0 major, 1 minor).
class CMidiMetaKeySignature : public CMidiMetaEvent {
public:
    explicit CMidiMetaKeySignature(int32_t id);
    int32_t GetKey() const { return m_key; }
    int32_t GetMode() const { return m_mode; }
    void SetKey(int32_t key) { m_key = key < -7 ? -7 : (key > 7 ? 7 : key); }
    // 0 or 1; anything else is major.
    void SetMode(int32_t mode) { m_mode = mode == 1 ? 1 : 0; }
    // Event-list parameters.
    int32_t GetParamCount() const override;
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    void RecordValues(CUndoTransaction& transaction) override;
    // The key as a signed byte, then the mode.
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;

private:
    int32_t m_key = 0;
    int32_t m_mode = 0;
};

// A tempo in microseconds per quarter note.
class CMidiTempo : public CMidiMetaEvent {
public:
    explicit CMidiTempo(int32_t id);
    ~CMidiTempo() override;
    // The largest tempo three file bytes hold.
    static constexpr int32_t kMaxFileTempo = 0xFFFFFF;

    int32_t GetTempo() const { return m_microseconds; }
    void SetTempo(int32_t microseconds) { m_microseconds = microseconds; }
    // Undoable (44111 "Tempo properties").
    void ChangeTempo(CUndoTransaction& transaction, int32_t microseconds);
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    void RecordValues(CUndoTransaction& transaction) override;
    int32_t GetMessageCount() const override { return 1; }
    // (137 << 24) | microseconds per quarter for the playback engine; a negative n asks the
    // tempo in force at the event's tick on its track.
    uint32_t GetShortMessage(int32_t n) const override;
    // Three bytes big-endian; a tempo beyond them writes the largest.
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;
    // 60000000 / bpm microseconds per quarter; nothing for a bpm below 1.
    void SetBPM(int32_t beatsPerMinute);
    // The root whose default tempo it is; told when the event goes.
    void SetDefaultOf(CMidi* root) { m_defaultOf = root; }

private:
    int32_t m_microseconds = 500000;
    CMidi* m_defaultOf = nullptr;
};

// A text meta event (text, marker, cue point, program and device name; the classes below).
class CMidiMetaText : public CMidiMetaEvent {
public:
    CMidiMetaText(int32_t id, int32_t metaType);
    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }
    // Undoable, in the caller's step.
    void ChangeText(CUndoTransaction& transaction, const std::string& text);
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    void RecordValues(CUndoTransaction& transaction) override;
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    // False for a length beyond the bytes left.
    bool ReadData(int32_t length, CMidiByteBuffer& reader) override;

private:
    std::string m_text;
};

class CMidiCopyrightText : public CMidiMetaText {
public:
    explicit CMidiCopyrightText(int32_t id) : CMidiMetaText(id, kTypeCopyright) {}
};

class CMidiTrackNameText : public CMidiMetaText {
public:
    explicit CMidiTrackNameText(int32_t id) : CMidiMetaText(id, kTypeTrackName) {}
};

class CMidiLyricText : public CMidiMetaText {
public:
    explicit CMidiLyricText(int32_t id) : CMidiMetaText(id, kTypeLyric) {}
    // The time of a syllable of the score is the score's: no editor for it.
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
};

// An instrument name; bound to an instrument, a file gets the instrument's channel prefix
// before it.
class CMidiInstrumentNameText : public CMidiMetaText {
public:
    explicit CMidiInstrumentNameText(int32_t id) : CMidiMetaText(id, kTypeInstrumentName) {}
    CMidiInstrument* GetInstrument() const { return m_instrument; }
    void SetInstrument(CMidiInstrument* instrument) { m_instrument = instrument; }
    void RecordValues(CUndoTransaction& transaction) override;
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;

private:
    CMidiInstrument* m_instrument = nullptr;
};
