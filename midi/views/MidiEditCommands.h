#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/ops/StepNames.h"

class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class CTrackNotesSnapshot;
class CUndoHistory;
class CUndoTransaction;
class IMidiViewHost;
struct TWriteBackResult;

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

// Tells the user why an edit of a score-made track was not written into the score.
void ShowWriteBackRefusal(const TWriteBackResult& result);

// A drag over a note of a track: over a score-made track the model is changed through a
// transaction of its own while the mouse moves, and the score takes the result when the drag ends,
// in the document's step.
class CScoreTrackDrag {
public:
    CScoreTrackDrag();
    ~CScoreTrackDrag();
    // Starts over the track; nothing to do for a track no staff makes.
    void Begin(CMidiTrack* track);
    // The transaction the drag's changes go through: the document's, or the drag's own.
    CUndoTransaction* For(CUndoTransaction* document) const;
    // Over a score-made track, between Begin and Finish.
    bool IsActive() const { return m_own != nullptr; }
    // Closes the document's open step: a score-made track is written back into it first, and a
    // refused write-back rolls the step back (and says why). True when the step was committed.
    // A refusal remakes the track's measures, whose old events go: the views, when given, lay out
    // again before the message shows (its window lets them paint).
    bool Finish(CUndoTransaction& document, IMidiViewHost* views = nullptr);

private:
    CMidiTrack* m_track = nullptr;
    int m_measures = 0;
    std::unique_ptr<CTrackNotesSnapshot> m_before;
    std::unique_ptr<CUndoHistory> m_history;
    std::unique_ptr<CUndoTransaction> m_own;
};

// How a paste treats the events already there: kept beside the pasted ones, cleared from the
// pasted range, or moved later by the pasted range's length (in every editable track of the part).
enum class EMidiPasteMode { kAdd, kReplace, kMakeRoom };

// The application's MIDI clipboard: the selected notes and controller changes of a track or of a
// whole part, each with its written time from the first of them, its track counted from the first
// copied one, its channel and its values; a tie chain is one note.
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
        // The copied track, 0 for the first one copied.
        int32_t track = 0;
    };

    static CMidiClipboard& Get();
    bool IsEmpty() const { return m_entries.empty(); }
    const std::vector<TEntry>& GetEntries() const { return m_entries; }
    void Clear() { m_entries.clear(); }
    // Replaces the clipboard with the track's selected events; false (the clipboard kept) when
    // none is selected.
    bool CopyTrack(const CMidiTrack& track);
    // Replaces the clipboard with the selected events of every track of the part, the tracks
    // from the first with a selection to the last one (those between without one stay empty);
    // false (the clipboard kept) when none is selected.
    bool CopyPart(const CMidiPart& part);
    // The part's index of the first copied track.
    int GetFirstTrackIndex() const { return m_firstTrack; }
    // Copied tracks, from the first to the last with an entry.
    int GetTrackCount() const;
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
    // Adds the entries of one copied track (every entry for -1) to the track from the tick on,
    // repeated one range length apart; the events there stay. A staff's track takes only the
    // notes. False when none was added.
    bool PasteEntries(CUndoTransaction& transaction, CMidiTrack& track, int copiedTrack, int32_t tick,
                      int32_t repetitions) const;
    // The length of one copy: from the first entry to the latest end of an entry, at least a tick.
    int32_t GetRangeLength() const;
    // Whether the repetitions pasted from the tick on end by kMaxPasteEnd (computed in 64 bits).
    bool FitsAt(int32_t tick, int32_t repetitions) const;
    static constexpr int32_t kMaxRepetitions = 100;
    // The latest tick a paste may reach: far below the 32-bit limit, so that every tick derived
    // from a pasted event stays representable.
    static constexpr int64_t kMaxPasteEnd = int64_t{1} << 30;

private:
    std::vector<TEntry> m_entries;
    int m_firstTrack = 0;
};

// The Edit commands of a view of one track, each one undo step of the document that ends with an
// update of all views (code 0); a step that changes nothing is rolled back and answers false. The
// edit of a score-made track is written back into the score in the same step; when the score
// cannot take it the step is rolled back, the user is told why and the answer is false.
// The track's selection is kept as its saved selection, then copied.
bool CopyTrackSelection(CMidiTrack* track);
bool PasteIntoTrack(CMidiTrack* track, int32_t tick, IMidiViewHost& host);
// Paste Special into a track: the repetitions and mode as the clipboard's paste takes them; with
// newTrack the clipboard goes into a new track added after the part's last one instead. One undo
// step named "Paste"; false (nothing changed) when nothing could be pasted.
bool PasteSpecialIntoTrack(CMidiTrack* track, int32_t tick, int32_t repetitions, EMidiPasteMode mode, bool newTrack,
                           IMidiViewHost& host);
// Paste of the clipboard into a part, one undo step named "Paste": copied track t goes into the
// part's track firstTrack + t (every one into firstTrack with allToOne); with newTracks the copied
// tracks go into new tracks added after the part's last one, else those that find no track are
// dropped. The events there are treated as the mode says (making room moves every editable track
// of the part). False (nothing changed) when nothing could be pasted.
bool PasteIntoPart(CMidiPart* part, int32_t tick, int32_t repetitions, int firstTrack, EMidiPasteMode mode,
                   bool allToOne, bool newTracks, IMidiViewHost& host);
// The part's selection copied (kept as its saved selection first); Cut then deletes it in one
// undo step named "Cut".
bool CopyPartSelection(CMidiPart* part);
bool CutPartSelection(CMidiPart* part, IMidiViewHost& host);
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
// track or without a selected event.
bool SnapTrackSelection(CMidiTrack* track, int32_t grid, IMidiViewHost& host);
// The same over every editable track of a part, one undo step (score-made tracks written back).
bool ScalePartVelocityDuration(CMidiPart* part, double velocityFactor, double durationFactor, IMidiViewHost& host);
// The same over every track of a part with a selection, one undo step.
bool SnapPartSelection(CMidiPart* part, int32_t grid, IMidiViewHost& host);
// The selected events of every track of the part deleted, one undo step named "Cut".
bool DeletePartSelection(CMidiPart* part, IMidiViewHost& host);
