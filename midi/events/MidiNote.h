#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/events/MidiTrackEvent.h"

class CMidiDurationEndEvent;
class CMidiNoteGroup;

// A channel event with a duration, closed by an end event in the event list. The duration
// bookkeeping (end-event placement on time and duration changes, tie and split chains) belongs
// to the event classes.
class CMidiDurationEvent : public CMidiEvent {
public:
    CMidiDurationEvent(int32_t id, int32_t status, int32_t endStatus);
    // Forgets its end event (which the measure owns).
    ~CMidiDurationEvent() override;
    // Column 3: the duration as measures, beats and ticks of the system.
    std::string GetParamText(int32_t n, int32_t mode) const override;

    bool HasDuration() const override { return true; }
    int32_t GetEndStatus() const { return m_endStatus; }
    using CMidiEvent::GetStatus;
    // A negative n: the end status.
    int32_t GetStatus(int32_t n) const override;
    // The end message's bytes.
    virtual bool WriteEndToFile(CMidiByteBuffer& buffer, int32_t mode) const { return false; }
    int32_t GetDuration() const { return m_duration; }
    int32_t GetOriginalDuration() const { return m_originalDuration; }
    // Both values as they are, without end-event bookkeeping.
    void SetDurations(int32_t duration, int32_t originalDuration) {
        m_duration = duration;
        m_originalDuration = originalDuration;
    }
    CMidiDurationEndEvent* GetEndEvent() const { return m_endEvent; }
    // Pairs both sides; null unpairs.
    void SetEndEvent(CMidiDurationEndEvent* endEvent);

    // A placed event keeps its end event after it at tick + duration, the end event made for a
    // duration of 0 or more and removed for a negative one (or when the event is not placed).
    virtual void SyncEndEvent();
    void SetDuration(int32_t ticks);
    void SetOriginalDuration(int32_t ticks);
    // Moves the end event along.
    bool SetTime(int32_t tick) override;
    bool SetOriginalTime(int32_t tick) override;
    // Deletes the end event from its measure and forgets it.
    void RemoveEndEvent();
    // Takes an end event that stands in no measure: paired, timed at this event's end and placed
    // after it when this event is placed (deleted otherwise).
    void AdoptEndEvent(std::unique_ptr<CMidiDurationEndEvent> end);
    // End tick and place after this event.
    void PlaceEndEvent();

private:
    friend class CMidiDurationEndEvent;
    int32_t m_endStatus;
    int32_t m_duration = 0;
    int32_t m_originalDuration = 0;
    CMidiDurationEndEvent* m_endEvent = nullptr;
};

// The event that closes a duration event (a note-off for notes).
class CMidiDurationEndEvent : public CMidiTrackEvent {
public:
    // Timed at the partner's end.
    CMidiDurationEndEvent(int32_t id, CMidiDurationEvent* partner);
    ~CMidiDurationEndEvent() override;

    CMidiDurationEvent* GetPartner() const { return m_partner; }
    // The partner's end message.
    int32_t GetMessageCount() const override;
    using CMidiTrackEvent::GetStatus;
    int32_t GetStatus(int32_t n) const override;
    uint32_t GetShortMessage(int32_t n) const override;
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    // Parameters go to the head of the partner note's tie chain; a time becomes its duration.
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    bool CanEdit(bool restricted) const override;

private:
    friend class CMidiDurationEvent;
    CMidiDurationEvent* m_partner;
};

// A note (status 0x90): pitch, velocity and the voice it was written in (-1 when none).
class CMidiNote : public CMidiDurationEvent {
public:
    explicit CMidiNote(int32_t id);
    // Leaves its tie chain.
    ~CMidiNote() override;
    // Pitch, velocities, voice, ticks and duration of the other note (not its original duration,
    // links or instrument).
    void CopyValuesFrom(const CMidiNote& other);

    // The tie chain sounds as one note: only its last note has an end event.
    CMidiNote* GetTiePrevious() const { return m_tiePrevious; }
    CMidiNote* GetTieNext() const { return m_tieNext; }
    // Mutual links; the linked notes re-sync their end events.
    void SetTiePrevious(CMidiNote* note);
    void SetTieNext(CMidiNote* note);
    // The split chain: notes of one written note that others interrupt (ornaments); no end-event
    // bookkeeping.
    CMidiNote* GetSplitPrevious() const { return m_splitPrevious; }
    CMidiNote* GetSplitNext() const { return m_splitNext; }
    // Mutual links; the former partners lose theirs.
    void SetSplitPrevious(CMidiNote* note);
    void SetSplitNext(CMidiNote* note);
    CMidiNote* GetFirstTiedNote();
    CMidiNote* GetLastTiedNote();
    CMidiDurationEndEvent* GetLastEndEvent();
    // The durations of the chain from its first note (original ones in mode 1).
    int32_t GetTiedDuration(int32_t mode);
    void SyncEndEvent() override;

    bool IsNote() const override { return true; }
    // Event-list parameters.
    std::string GetParamTitle(int32_t n) const override;
    std::string GetParamText(int32_t n, int32_t mode) const override;
    std::unique_ptr<CMidiParam> CreateParam(int32_t n) override;
    bool ApplyParam(CUndoTransaction& transaction, CMidiParam& param) override;
    // Undoable: pitch and velocity (44158 "Change note"), tied duration (44153 "Change note
    // duration"), absolute tick with tied duration (in the caller's step).
    void ChangePitchAndVelocity(CUndoTransaction& transaction, int32_t pitch, int32_t velocity);
    // Undoable: the score note moves to the stem of the voice in its column (made when missing);
    // a stem of one head changes its own voice instead.
    void SetChunkVoice(CUndoTransaction& transaction, int32_t voice) override;
    void ChangeDuration(CUndoTransaction& transaction, int32_t tiedDuration);
    void ChangeTimeAndDuration(CUndoTransaction& transaction, int32_t tick, int32_t tiedDuration);
    // Pitch, velocity and tied duration.
    void RecordValues(CUndoTransaction& transaction) override;

    int32_t GetPitch() const { return m_pitch; }
    void SetPitch(int32_t pitch) { m_pitch = ClampMidiValue(pitch); }
    int32_t GetVelocity() const { return m_velocity; }
    void SetVelocity(int32_t velocity) { m_velocity = velocity; }
    int32_t GetOriginalVelocity() const { return m_originalVelocity; }
    void SetOriginalVelocity(int32_t velocity) { m_originalVelocity = ClampMidiValue(velocity); }
    // Performed and original velocity, clamped to 0..127; with wholeChain on every note of the tie
    // chain.
    void SetVelocities(int32_t velocity, int32_t original, bool wholeChain);
    int32_t GetNoteOffVelocity() const { return m_noteOffVelocity; }
    int32_t GetOriginalNoteOffVelocity() const { return m_originalNoteOffVelocity; }
    void SetNoteOffVelocities(int32_t velocity, int32_t original) {
        m_noteOffVelocity = ClampMidiValue(velocity);
        m_originalNoteOffVelocity = ClampMidiValue(original);
    }

    // Pitch and velocity (the note-off velocity for a negative n).
    uint32_t GetShortMessage(int32_t n) const override;
    // Status, pitch transposed by the instrument (clamped to 0..127), velocity (original in mode 1).
    bool WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    bool WriteEndToFile(CMidiByteBuffer& buffer, int32_t mode) const override;
    // Pitch and velocity bytes (0x80 and above read 127); velocity 0 makes a note-off of velocity 64.
    bool ReadFromFile(CMidiByteBuffer& reader) override;
    // Not a zero-length note at its system's end.
    bool CanEdit(bool restricted) const override;
    int32_t GetVoice() const { return m_voice; }
    void SetVoice(int32_t voice) { m_voice = voice; }

    // The note groups the note belongs to, in the order they took it (kept by the groups).
    const std::vector<CMidiNoteGroup*>& GetNoteGroups() const { return m_groups; }
    void ListGroup(CMidiNoteGroup* group);
    void UnlistGroup(CMidiNoteGroup* group);
    bool ListsGroup(const CMidiNoteGroup* group) const;
    // Whether the group may act on the note: the first ornament the note took wins (a glissando
    // still slides out of an ornamented note); every other group acts.
    bool AcceptsNoteGroup(const CMidiNoteGroup* group) const;

private:
    int32_t m_pitch = 60;
    int32_t m_velocity = 64;
    int32_t m_originalVelocity = 64;
    int32_t m_noteOffVelocity = 64;
    int32_t m_originalNoteOffVelocity = 64;
    int32_t m_voice = -1;
    CMidiNote* m_tiePrevious = nullptr;
    CMidiNote* m_tieNext = nullptr;
    CMidiNote* m_splitPrevious = nullptr;
    CMidiNote* m_splitNext = nullptr;
    std::vector<CMidiNoteGroup*> m_groups;
};
