#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/AtomOperation.h"
#include "edit/UndoTransaction.h"
#include "midi/model/MidiStructureOps.h"

class CMidiChannelPressure;
class CMidiControlEvent;
class CMidiEvent;
class CMidiInstrumentNameText;
class CMidiKeyPressure;
class CMidiMetaEvent;
class CMidiMetaNumber;
class CMidiMetaSMPTE;
class CMidiMetaText;
class CMidiNote;
class CMidiPitchBend;
class CMidiProgramChange;
class CMidiSysExEvent;
class CMidiTempo;
class CMidiTrackEvent;

// An atom on one object of the MIDI model, addressed by object ids (part, system, track,
// measure, event) and looked up again on every application, so that it finds an object that
// was deleted and re-created under its id.
class CMidiAtomOperation : public CAtomOperation {
public:
    void SetContext(IAtomContext* context) override {}

    void SetPathFromPart(CMidiPart* part);
    void SetPathFromSystem(CMidiSystem* system);
    void SetPathFromTrack(CMidiTrack* track);
    void SetPathFromMeasure(CMidiMeasure* measure);
    // The event's measure and the event's id.
    void SetPathFromEvent(CMidiTrackEvent* event);
    // The measure of the path, looked up now; null when it is gone.
    CMidiMeasure* ResolvePath() const;
    // The event of the path; null when it is gone.
    CMidiTrackEvent* ResolveEvent() const;
    CMidi* GetRoot() const { return m_path.root; }

protected:
    const TMidiPath& GetPath() const { return m_path; }
    int32_t GetEventId() const { return m_eventId; }
    void SetPath(const TMidiPath& path, int32_t eventId) {
        m_path = path;
        m_eventId = eventId;
    }
    void CopyPathTo(CMidiAtomOperation& other) const {
        other.m_path = m_path;
        other.m_eventId = m_eventId;
    }

private:
    TMidiPath m_path;
    int32_t m_eventId = -1;
};

// Sets the controller and value of a control change; the inverse gives back the old ones.
class COpMidiControlChg : public CMidiAtomOperation {
public:
    COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    COpMidiControlChg(int32_t controller, int32_t value) : m_controller(controller), m_value(value) {}

    int32_t m_controller;
    int32_t m_value;
    int32_t m_previousController = -1;
    int32_t m_previousValue = 0;
};

// Moves an event to an absolute tick of its track (notes with their tied duration); with the
// boundary flag a tick at a measure's end stays in that measure. The inverse finds the event in
// the measure it went to.
class COpMidiEventTimeChg : public CMidiAtomOperation {
public:
    COpMidiEventTimeChg(CMidiTrackEvent* event, int32_t tick, bool atBoundary = false);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    COpMidiEventTimeChg() = default;

    int32_t m_tick = 0;
    bool m_atBoundary = false;
    int32_t m_previousTick = 0;
    TMidiPath m_movedTo;
};

// Moves a note to an absolute tick with a new tied duration; the inverse finds it where it went.
class COpMidiEventTimeDurationChg : public CMidiAtomOperation {
public:
    COpMidiEventTimeDurationChg(CMidiNote* note, int32_t tick, int32_t duration);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    COpMidiEventTimeDurationChg() = default;

    int32_t m_tick = 0;
    int32_t m_duration = 0;
    int32_t m_previousTick = 0;
    int32_t m_previousDuration = 0;
    TMidiPath m_movedTo;
};

// An undoable value of one event class: Apply reads the old value (TDerived::Read) and writes the
// new one (TDerived::Write) on the event of the path; the inverse writes the old one back.
template <class TDerived, class TEvent, class TValue>
class TMidiEventValueOp : public CMidiAtomOperation {
public:
    using TEventType = TEvent;
    using TValueType = TValue;

    TMidiEventValueOp(CMidiTrackEvent* event, TValue value) : m_value(std::move(value)) { SetPathFromEvent(event); }
    // The same change without recording.
    static bool Execute(CMidiTrackEvent* event, TValue value) {
        TDerived atom(event, std::move(value));
        return atom.Apply();
    }
    bool Apply() override {
        auto* event = dynamic_cast<TEvent*>(ResolveEvent());
        if (event == nullptr) return false;
        m_previous = TDerived::Read(*event);
        return TDerived::Write(*event, m_value, GetRoot());
    }
    std::unique_ptr<COperation> MakeInverse() const override {
        auto inverse = std::make_unique<TDerived>(nullptr, m_previous);
        CopyPathTo(*inverse);
        return inverse;
    }
    const TValue& GetValue() const { return m_value; }

private:
    TValue m_value;
    TValue m_previous{};
};

// The undoable change of one event value: the atom under the step name (0: in the caller's step),
// nothing when the event holds the value already.
template <class TAtom>
void ChangeEventValue(CUndoTransaction& transaction, typename TAtom::TEventType& event,
                      const typename TAtom::TValueType& value, int32_t step) {
    if (TAtom::Read(event) == value || event.GetMeasure() == nullptr) return;
    if (step != 0) transaction.Begin(step);
    transaction.Add(std::make_unique<TAtom>(&event, value));
    if (step != 0) transaction.Commit();
}

// Channel pressure (stored as given).
class COpMidiChannelPressureChg : public TMidiEventValueOp<COpMidiChannelPressureChg, CMidiChannelPressure, int32_t> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static int32_t Read(const CMidiChannelPressure& event);
    static bool Write(CMidiChannelPressure& event, int32_t pressure, CMidi* root);
};

struct TMidiKeyPressureValue {
    int32_t pressure = 0;
    int32_t key = 0;
    bool operator==(const TMidiKeyPressureValue&) const = default;
};

// Pressure and key of a key pressure (the key clamped to 0..127).
class COpMidiKeyPressureChg
    : public TMidiEventValueOp<COpMidiKeyPressureChg, CMidiKeyPressure, TMidiKeyPressureValue> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static TMidiKeyPressureValue Read(const CMidiKeyPressure& event);
    static bool Write(CMidiKeyPressure& event, const TMidiKeyPressureValue& value, CMidi* root);
};

// Pitch bend, signed, 0 at the centre (stored as given).
class COpMidiPitchBendChg : public TMidiEventValueOp<COpMidiPitchBendChg, CMidiPitchBend, int32_t> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static int32_t Read(const CMidiPitchBend& event);
    static bool Write(CMidiPitchBend& event, int32_t bend, CMidi* root);
};

// Microseconds per quarter note (stored as given).
class COpMidiTempoChg : public TMidiEventValueOp<COpMidiTempoChg, CMidiTempo, int32_t> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static int32_t Read(const CMidiTempo& event);
    static bool Write(CMidiTempo& event, int32_t microseconds, CMidi* root);
};

// The data bytes of a meta event.
class COpMidiMetaDataChg : public TMidiEventValueOp<COpMidiMetaDataChg, CMidiMetaEvent, std::vector<uint8_t>> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static std::vector<uint8_t> Read(const CMidiMetaEvent& event);
    static bool Write(CMidiMetaEvent& event, const std::vector<uint8_t>& bytes, CMidi* root);
};

// The data bytes of a system-exclusive or system-common event.
class COpMidiSysExChg : public TMidiEventValueOp<COpMidiSysExChg, CMidiSysExEvent, std::vector<uint8_t>> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static std::vector<uint8_t> Read(const CMidiSysExEvent& event);
    static bool Write(CMidiSysExEvent& event, const std::vector<uint8_t>& bytes, CMidi* root);
};

// The number of a numeric meta event.
class COpMidiMetaNumberChg : public TMidiEventValueOp<COpMidiMetaNumberChg, CMidiMetaNumber, uint32_t> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static uint32_t Read(const CMidiMetaNumber& event);
    static bool Write(CMidiMetaNumber& event, uint32_t number, CMidi* root);
};

// Hours, minutes, seconds, frames and fractional frames of an SMPTE offset.
class COpMidiSMPTEChg : public TMidiEventValueOp<COpMidiSMPTEChg, CMidiMetaSMPTE, std::array<uint8_t, 5>> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static std::array<uint8_t, 5> Read(const CMidiMetaSMPTE& event);
    static bool Write(CMidiMetaSMPTE& event, const std::array<uint8_t, 5>& offset, CMidi* root);
};

// The text of a text meta event.
class COpMidiTextChg : public TMidiEventValueOp<COpMidiTextChg, CMidiMetaText, std::string> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static std::string Read(const CMidiMetaText& event);
    static bool Write(CMidiMetaText& event, const std::string& text, CMidi* root);
};

// The instrument of an instrument name, by object id in the root's instrument list (0 none).
class COpMidiTextInstrChg : public TMidiEventValueOp<COpMidiTextInstrChg, CMidiInstrumentNameText, int32_t> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static int32_t Read(const CMidiInstrumentNameText& event);
    static bool Write(CMidiInstrumentNameText& event, int32_t instrumentId, CMidi* root);
};

// The channel of a channel event: the list's first instrument on the channel, one created for
// it when there is none (it stays after undo).
class COpMidiEventChanChg : public TMidiEventValueOp<COpMidiEventChanChg, CMidiEvent, int32_t> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static int32_t Read(const CMidiEvent& event);
    static bool Write(CMidiEvent& event, int32_t channel, CMidi* root);
};

// The instrument of a channel event, by object id in the root's instrument list (0 none).
class COpMidiEventInstrChg : public TMidiEventValueOp<COpMidiEventInstrChg, CMidiEvent, int32_t> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static int32_t Read(const CMidiEvent& event);
    static bool Write(CMidiEvent& event, int32_t instrumentId, CMidi* root);
};

struct TMidiProgramValue {
    int32_t program = 0;
    bool followsInstrument = false;
    bool operator==(const TMidiProgramValue&) const = default;
};

// Program and follows-instrument flag of a program change: the flag first, then the program
// (which then sets the instrument's program too).
class COpMidiPChChg : public TMidiEventValueOp<COpMidiPChChg, CMidiProgramChange, TMidiProgramValue> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static TMidiProgramValue Read(const CMidiProgramChange& event);
    static bool Write(CMidiProgramChange& event, const TMidiProgramValue& value, CMidi* root);
};

struct TMidiNoteValue {
    int32_t pitch = 60;
    int32_t velocity = 64;
    bool operator==(const TMidiNoteValue&) const = default;
};

// Pitch and velocity of a note: both on every note of its tie chain, the velocity performed and
// original. (Notes with a score partner take their pitch from the score once scores play.)
class COpMidiNoteChg : public TMidiEventValueOp<COpMidiNoteChg, CMidiNote, TMidiNoteValue> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static TMidiNoteValue Read(const CMidiNote& event);
    static bool Write(CMidiNote& event, const TMidiNoteValue& value, CMidi* root);
};

// The tied duration of a note, split at barlines by its track.
class COpMidiEventDurationChg : public TMidiEventValueOp<COpMidiEventDurationChg, CMidiNote, int32_t> {
public:
    using TMidiEventValueOp::TMidiEventValueOp;
    static int32_t Read(const CMidiNote& event);
    static bool Write(CMidiNote& event, int32_t duration, CMidi* root);
};

// A bare event of a status and kind with the id at a tick of the measure.
class COpMidiEventIns : public CMidiAtomOperation {
public:
    COpMidiEventIns(CMidiMeasure* measure, int32_t id, int32_t tick, int32_t status, int32_t kind);
    static CMidiTrackEvent* Execute(CMidiMeasure* measure, int32_t id, int32_t tick, int32_t status, int32_t kind);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    friend class COpMidiEventDel;
    COpMidiEventIns() = default;

    int32_t m_tick = 0;
    int32_t m_status = 0;
    int32_t m_kind = 0;
};

// Deletes an event, keeping its id, tick, status and kind: the inverse makes a bare event of
// them (the classes record their values before, so that they come back too).
class COpMidiEventDel : public CMidiAtomOperation {
public:
    explicit COpMidiEventDel(CMidiTrackEvent* event);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    int32_t m_tick = 0;
    int32_t m_status = 0;
    int32_t m_kind = 0;
};

// Sets key and mode (0 major, 1 minor) of a key signature; the inverse gives back the old ones.
class COpMidiKeySignatureChg : public CMidiAtomOperation {
public:
    COpMidiKeySignatureChg(CMidiTrackEvent* event, int32_t key, int32_t mode);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    COpMidiKeySignatureChg(int32_t key, int32_t mode) : m_key(key), m_mode(mode) {}

    int32_t m_key;
    int32_t m_mode;
    int32_t m_previousKey = 0;
    int32_t m_previousMode = 0;
};
