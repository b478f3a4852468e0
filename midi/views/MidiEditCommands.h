#pragma once

#include <cstdint>
#include <vector>

#include "score/ops/StepNames.h"

class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class CUndoTransaction;
class IMidiViewHost;

// Names of the MIDI edits' undo steps (string ids) that also select a note drag's operation.
namespace qvmidiedit {
constexpr int32_t kChangeVelocity = kStepChangeNoteVelocity;
constexpr int32_t kChangeStartTime = kStepChangeNoteStartTime;
constexpr int32_t kChangeDuration = kStepChangeNoteDuration;
constexpr int32_t kMoveNote = kStepMoveNote;
constexpr int32_t kAddNote = kStepAddMidiNote;
constexpr int32_t kPaste = kStepPaste;
constexpr int32_t kCut = kStepCutMidi;
constexpr int32_t kInsertEvent = kStepInsertMidiEvent;
constexpr int32_t kDeleteEvent = kStepDeleteMidiEvent;
constexpr int32_t kSnapNotes = kStepSnapNotes;
constexpr int32_t kScaleVelocityDuration = kStepChangeVelocitiesDurations;
}  // namespace qvmidiedit

// Finishes a note drag: the event (for a note the first piece of its tie chain) takes the value of
// the operation in the transaction: a new start that keeps the end (44152), a new end (44153) or a
// new start that keeps the length (44154); times are absolute ticks in the value mode (1 written).
// An event of a track without score counterpart takes the instrument in force at its place. True
// when a time or a duration changed.
bool ApplyNoteEdit(CUndoTransaction& transaction, CMidiTrackEvent* event, int32_t operation, int32_t value, int mode);

// How a paste treats the events already there: kept beside the pasted ones, cleared from the
// pasted range, or moved later by the pasted range's length (in every editable track of the part).
enum class EMidiPasteMode { kAdd, kReplace, kMakeRoom };

// The application's MIDI clipboard: the selected notes and controller changes of a track, each
// with its written time from the first of them, its channel and its values; a tie chain is one note.
class CMidiClipboard {
public:
    struct TEntry {
        int32_t tick = 0;
        int32_t status = 0;
        int32_t channel = 0;
        // Pitch or controller; velocity or value; the tied duration of a note.
        int32_t key = 0;
        int32_t value = 0;
        int32_t duration = 0;
    };

    static CMidiClipboard& Get();
    bool IsEmpty() const { return m_entries.empty(); }
    const std::vector<TEntry>& GetEntries() const { return m_entries; }
    void Clear() { m_entries.clear(); }
    // Replaces the clipboard with the track's selected events; false (the clipboard kept) when
    // none is selected.
    bool CopyTrack(const CMidiTrack& track);
    // Deletes the track's selected events in the transaction; false when none is selected.
    bool DeleteTrack(CUndoTransaction& transaction, CMidiTrack& track);
    bool CutTrack(CUndoTransaction& transaction, CMidiTrack& track);
    // Adds the clipboard's events to the track from the absolute tick on, its measures extended as
    // far as they reach; false when the clipboard is empty.
    bool Paste(CUndoTransaction& transaction, CMidiTrack& track, int32_t tick);
    // The same, the clipboard pasted the given number of times (1..100) one range length after
    // another, the events there treated as the mode says; false when the clipboard is empty or a
    // value is out of range.
    bool Paste(CUndoTransaction& transaction, CMidiTrack& track, int32_t tick, int32_t repetitions, EMidiPasteMode mode);
    // The length of one copy: from the first entry to the latest end of an entry, at least a tick.
    int32_t GetRangeLength() const;
    static constexpr int32_t kMaxRepetitions = 100;

private:
    std::vector<TEntry> m_entries;
};

// The Edit commands of a view of one track, each one undo step of the document that ends with an
// update of all views (code 0); a step that changes nothing is rolled back and answers false.
// The track's selection is kept as its saved selection, then copied.
bool CopyTrackSelection(CMidiTrack* track);
bool PasteIntoTrack(CMidiTrack* track, int32_t tick, IMidiViewHost& host);
// Paste Special into a track: the repetitions and mode as the clipboard's paste takes them; with
// newTrack the clipboard goes into a new track added after the part's last one instead. One undo
// step named "Paste"; false (nothing changed) when nothing could be pasted.
bool PasteSpecialIntoTrack(CMidiTrack* track, int32_t tick, int32_t repetitions, EMidiPasteMode mode, bool newTrack,
                           IMidiViewHost& host);
// Cut and Delete are both undone as "Cut".
bool CutTrackSelection(CMidiTrack* track, IMidiViewHost& host);
bool DeleteTrackSelection(CMidiTrack* track, IMidiViewHost& host);
// The selected notes that begin their tie chains: velocities and tied durations times the factors
// (rounded, velocities kept in 0..127, durations at least a tick); factors of 1 change nothing. True
// unless there is no track.
bool ScaleTrackVelocityDuration(CMidiTrack* track, double velocityFactor, double durationFactor, IMidiViewHost& host);

// "Snap notes": the selected events' starts move to the nearest multiple of the grid (upward past
// half of it) and the selected notes' tied durations round up to a multiple of it, a note whose
// duration would become 0 going; one undo step of the document. False (nothing done) without a
// track, for a score-linked track or without a selected event.
bool SnapTrackSelection(CMidiTrack* track, int32_t grid, IMidiViewHost& host);
// The same over every editable track of a part that no staff makes, one undo step.
bool ScalePartVelocityDuration(CMidiPart* part, double velocityFactor, double durationFactor, IMidiViewHost& host);
// The same over every track of a part that no staff makes, one undo step.
bool SnapPartSelection(CMidiPart* part, int32_t grid, IMidiViewHost& host);
// The selected events of every such track of the part deleted, one undo step named "Cut".
bool DeletePartSelection(CMidiPart* part, IMidiViewHost& host);
