#pragma once

#include <cstdint>
#include <memory>

#include "edit/AtomOperation.h"
#include "midi/MidiStructureOps.h"

class CMidiControlEvent;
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

// Moves an event to an absolute tick of its track (notes with their tied duration); the inverse
// finds it in the measure it went to.
class COpMidiEventTimeChg : public CMidiAtomOperation {
public:
    COpMidiEventTimeChg(CMidiTrackEvent* event, int32_t tick);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    COpMidiEventTimeChg() = default;

    int32_t m_tick = 0;
    int32_t m_previousTick = 0;
    TMidiPath m_movedTo;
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
