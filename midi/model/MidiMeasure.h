#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "midi/model/MidiIdIndex.h"
#include "midi/model/MidiObject.h"
#include "score/symbols/text/LyricSyllable.h"

class CMeasure;
class CMidiMetaKeySignature;
class CDrumPatternCursor;
class CMidiNoteGroup;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CUndoTransaction;

// A syllable of the lyrics as the MIDI views show it, with its start and duration in ticks.
struct TMidiLyricItem {
    CLyricSyllable syllable;
    int32_t start = 0;
    int32_t duration = 0;
};
using TMidiLyricLine = std::vector<TMidiLyricItem>;

// One track's measure in one system: the track's events in that system, kept in playing order
// (MidiEventOrderLess) with ticks counted from the system's start.
class CMidiMeasure : public CMidiRangeSelectionObject {
public:
    explicit CMidiMeasure(int32_t id);
    // Deletes every event; the track is not told (it removed the measure, or goes itself).
    ~CMidiMeasure() override;

    CMidiSystem* GetSystem() const { return m_system; }
    void SetSystem(CMidiSystem* system) { m_system = system; }
    CMidiTrack* GetTrack() const { return m_track; }
    void SetTrack(CMidiTrack* track) { m_track = track; }
    // The neighbours in the track's chain; null at the ends.
    CMidiMeasure* GetPrevious() const;
    CMidiMeasure* GetNext() const;
    CMeasure* GetScoreMeasure() const;
    // Undoable: the score measure re-arranges its voices; nothing for a measure without one.
    void ArrangeScoreVoices(CUndoTransaction& transaction);

    int32_t GetLength() const;
    int32_t GetBeatLength() const;
    int32_t ScoreUnitsToTicks(int32_t units) const;
    // The system's four time-signature values (4, 4, 24, 8 without system).
    void GetTimeSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks, int32_t& notated32nds) const;

    bool IsRepeatingPrevious() const { return m_repeatsPrevious != 0; }
    void SetRepeatingPrevious(bool repeats) { m_repeatsPrevious = repeats ? 1 : 0; }

    // Queues the measure in its part's pending measures; with regroup the track's styles and the
    // note groups touching the measure are told (they may queue further measures).
    void Invalidate(bool regroup);
    void ProcessPendingMeasures();
    // Re-derives the own events from the score (end events skipped), then realises or sorts.
    void Refresh(bool realize);
    // The track's styles and the measure's note groups (by code, then start) act on the measure;
    // overlaps and duplicate tempos they leave are cleaned up.
    void Realize();
    // Notes of one pitch on one staff voice that overlap because of a group are cut or moved.
    void ResolveOverlaps();
    // One tempo event per tick: earlier generated ones at a tick go.
    void RemoveDuplicateTempos();
    // Own notes not continuing a tie (with the flag only selected ones) change pitch by the
    // semitones, clamped to 0..127, through the transaction.
    void Transpose(CUndoTransaction& transaction, int32_t semitones, bool onlySelected);

    // The measure becomes the drum pattern's notes on the percussion instrument (nothing without a
    // cursor); the first measure of the track keeps its pan and volume controllers.
    void FillFromDrumPattern(CDrumPatternCursor* cursor);

    // Appends the measure's lyric lines: for a score measure one line per vertical event with a
    // syllable per verse (events past the end or without verses or duration left out), else one
    // line per lyric event.
    void CollectLyrics(std::vector<TMidiLyricLine>& out) const;

    // The note groups that touch the measure (kept by the groups).
    const std::vector<CMidiNoteGroup*>& GetNoteGroups() const { return m_groups; }
    void ListGroup(CMidiNoteGroup* group);
    void UnlistGroup(CMidiNoteGroup* group);

    // Key signature of the measure's track in its system; with the flag the first track's when the
    // track has none. Null without track, part or system.
    CMidiMetaKeySignature* GetKeySignature(bool fallBackToFirstTrack) const;
    void ApplyKeySignature(int32_t key, int32_t mode);
    void RemoveKeySignature();
    // Undoable where the event classes are: for a score-linked measure the score measure's key
    // signature; the key signature in force takes key and mode, or one is made at tick 0. Answers
    // the event that was changed.
    CMidiMetaKeySignature* SetKeySignature(CUndoTransaction& transaction, int32_t key, int32_t mode);

    // Event list.
    int GetEventCount() const { return static_cast<int>(m_events.size()); }
    // Entries of the list moved aside so far by insertions and removals: the work of keeping it in
    // order, which stays within a small multiple of the events a file read places.
    int64_t GetShiftedEvents() const { return m_shiftedEvents; }
    CMidiTrackEvent* GetEvent(int index) const;
    // The position of the event in the list; -1 when the measure does not hold it.
    int IndexOfEvent(const CMidiTrackEvent* event) const;
    // Takes the event at its ordered place (before the events it ties with); an end event never
    // before its duration event. Counts a channel event's instrument on the track.
    CMidiTrackEvent* AddEvent(std::unique_ptr<CMidiTrackEvent> event);
    // With afterEqual, after the events of equal tick and rank (the order a file lists them in).
    CMidiTrackEvent* AddEvent(std::unique_ptr<CMidiTrackEvent> event, bool afterEqual);
    // Moves a listed event behind the events of equal tick and rank.
    void PlaceAfterEqual(CMidiTrackEvent* event);
    // Moves an event of this list to its ordered place, searching after `after` (from the front
    // without; appended when `after` is not here); the end event of a duration event follows it
    // unless the caller places that end itself next (withEnd false).
    void InsertEventSorted(CMidiTrackEvent* event, const CMidiTrackEvent* after, bool withEnd = true);
    // Moves an event of this list whose time may have changed: one that still stands in order keeps
    // its place among the events it ties with (InsertEventSorted would put it before them), so that
    // re-deriving unchanged events leaves the list as it was.
    void KeepEventSorted(CMidiTrackEvent* event);
    // Takes the event out of the list and hands it over, its instrument released; null when the
    // measure does not hold it.
    std::unique_ptr<CMidiTrackEvent> RemoveEvent(CMidiTrackEvent* event);
    // Removes the event and deletes it.
    void DeleteEvent(CMidiTrackEvent* event);
    // Removes every event, deleting them (true) or handing them to the caller (false).
    std::vector<std::unique_ptr<CMidiTrackEvent>> RemoveAllEvents(bool deleteThem);
    // Removes the events before the measure goes: in a staff-linked track the instrument-following
    // program changes and the end of track stay.
    void ClearForRemoval(CUndoTransaction& transaction);
    // Stable sorts: by performed ticks, by original ticks, by original (mode 1) or performed.
    void SortEvents();
    void SortEventsByOriginalTime();
    void SortEventsBy(int mode);

    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* GetPreviousEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* FindEventById(int32_t id) const;
    // The first note at the performed tick with the pitch.
    CMidiTrackEvent* FindNote(int32_t tick, int32_t pitch) const;
    CMidiTrackEvent* FindLastEventBefore(int32_t tick, bool original) const;
    CMidiTrackEvent* FindFirstEventFrom(int32_t tick, bool original) const;
    CMidiTrackEvent* FindLastEventOfKindBefore(int32_t tick, int32_t status, int32_t kind) const;
    CMidiTrackEvent* FindFirstEventOfKindFrom(int32_t tick, int32_t status, int32_t kind) const;
    CMidiTrackEvent* FindNextEventOfKind(const CMidiTrackEvent* from, int32_t status, int32_t kind) const;
    CMidiTrackEvent* FindPreviousEventOfKind(const CMidiTrackEvent* from, int32_t status, int32_t kind) const;

    // Adds every note's pitch to the sum, counts it and marks it in the 256-entry table.
    void SumNotePitches(int64_t& sum, int32_t& count, uint8_t* table) const;
    // Lowest and highest note pitch, -1 without notes; stops at a note without length.
    void UpdatePitchRange();
    int32_t GetLowestPitch() const { return m_lowestPitch; }
    int32_t GetHighestPitch() const { return m_highestPitch; }
    void UpdateVoiceFlags();
    bool IsVoiceUsed(int voice) const { return voice >= 0 && voice < 4 && m_voicesUsed[voice] != 0; }
    void UnlinkEvents();
    void RegisterInstruments();
    void UnregisterInstruments();
    bool HasSelection() const;
    bool HasSavedSelection() const;

    // Moves the events to the tracks of their channels (tracksByChannel[channel], else
    // defaultTrack); meta events by their type; key signatures are copied to every track.
    void DistributeEventsByChannel(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* defaultTrack);

    // Range selection: ticks of the system.
    void HighlightAll(bool self) override;
    void UnhighlightAll(bool self) override;
    void SelectRange(int32_t start, int32_t end, uint32_t channelMask) override;
    void SelectAll(bool self) override;
    void DeselectAll(bool self) override;
    void SetSavedSelectionAll(uint8_t value, bool self) override;
    void SaveSelectionAll(bool self) override;

private:
    friend class CMidiTrack;

    // The place of a new event: before the first event it does not follow.
    size_t OrderedPlace(const CMidiTrackEvent* event, size_t from) const;
    // Whether the event at the index follows the one before it and goes before the one after it.
    bool StandsInOrder(size_t index) const;
    void Place(size_t index, std::unique_ptr<CMidiTrackEvent> event);
    std::unique_ptr<CMidiTrackEvent> TakeAt(size_t index);

    CMidiTrack* m_track = nullptr;
    CMidiSystem* m_system = nullptr;
    // A deque: a note's tied continuation goes in at the front of its measure, an event read from a
    // file near the back, each without moving the whole list.
    std::deque<std::unique_ptr<CMidiTrackEvent>> m_events;
    TMidiIdIndex<CMidiTrackEvent> m_eventIds;
    int64_t m_shiftedEvents = 0;
    int32_t m_keySignatureCount = 0;
    int32_t m_lowestPitch = -1;
    int32_t m_highestPitch = -1;
    uint8_t m_repeatsPrevious = 0;
    int32_t m_voicesUsed[4] = {0, 0, 0, 0};
    // Position in the track's chain, kept by the track.
    int32_t m_chainIndex = -1;
    std::vector<CMidiNoteGroup*> m_groups;
};

// Undoable: a new measure of the track in the system (44176 "Add midi measure"); the track's end
// of track follows. Answers the system's measure of the track.
CMidiMeasure* InsertMidiMeasure(CUndoTransaction& transaction, CMidiTrack* track, CMidiSystem* system);
// Undoable removal of the measure with its events (44177 "Remove midi measure").
void DeleteMidiMeasure(CMidiMeasure* measure, CUndoTransaction& transaction);
