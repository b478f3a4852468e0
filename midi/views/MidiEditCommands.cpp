/*
 * Changes, copies, cuts, pastes, scales and snaps the events of MIDI tracks under undo. The
 * commands that take a view host open a step on the root's transaction, run an edit in it, and
 * commit when something changed or roll back when nothing did or the score refused. Tracks without
 * a staff change directly in that step. Tracks with a staff change through EditScoreTracks, or
 * through CScoreTrackDrag for a mouse drag, so that the score is rewritten with them. A single
 * shared clipboard holds copied events as plain values, with ticks counted from the earliest one,
 * and pasting rebuilds events from those values.
 */
#include "midi/views/MidiEditCommands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "edit/UndoHistory.h"
#include "edit/UndoHost.h"
#include "edit/UndoTransaction.h"
#include "midi/convert/MidiWriteBack.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/views/MidiView.h"
#include "midi/model/MidiTrack.h"
#include "midi/events/MidiTrackEvent.h"
#include "platform/core/MessageBox.h"

// Value is an absolute tick for all three operations. Changing the start keeps the end, changing
// the duration takes value as the new end, and moving keeps the length. The result is false when
// the value already holds, so a caller can tell an edit without effect.
bool ApplyNoteEdit(CUndoTransaction& transaction, CMidiTrackEvent* event, int32_t operation, int32_t value, int mode) {
    if (event == nullptr) return false;
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (note != nullptr) {
        // A tied note is edited as a whole chain: whichever piece was passed, the work goes on
        // from the first one.
        note = note->GetFirstTiedNote();
        event = note;
    }
    // The same mode picks the time base of the start here and of the tied duration below, so the
    // two can be added and compared.
    const int32_t start = mode == 1 ? event->GetOriginalAbsoluteTime() : event->GetAbsoluteTime();
    const int32_t total = note != nullptr ? note->GetTiedDuration(mode) : 0;
    bool changed = false;
    switch (operation) {
        case qvmidiedit::kChangeStartTime:
            if (value == start) break;
            // The end stays put. A note at 480 lasting 240 whose start goes to 600 gets 240 + 480
            // - 600 = 120 ticks and still ends at 720.
            if (note != nullptr) note->ChangeTimeAndDuration(transaction, value, total + start - value);
            else event->ChangeTime(transaction, value);
            changed = true;
            break;
        case qvmidiedit::kChangeDuration:
            // An event that is not a note has no length to change. For a note, start + total is
            // its present end, so a note at 480 given the value 960 lasts 480 ticks.
            if (note == nullptr || start + total == value) break;
            note->ChangeDuration(transaction, value - start);
            changed = true;
            break;
        case qvmidiedit::kMoveNote:
            if (value == start) break;
            if (note != nullptr) note->ChangeTimeAndDuration(transaction, value, total);
            else event->ChangeTime(transaction, value);
            changed = true;
            break;
        default:
            break;
    }
    const CMidiTrack* track = event->GetTrack();
    // A track that belongs to a staff is left out here, as its instruments are not this edit's to
    // reassign.
    if (track != nullptr && track->GetStaff() == nullptr) event->UpdateInstrument(transaction);
    return changed;
}

// Does nothing for a result that is not refused, so callers may pass on whatever result they got.
void ShowWriteBackRefusal(const TWriteBackResult& result) {
    if (result.IsRefused()) QvMessageBox(kIdsWriteBackRefused, result.Message());
}

// The unique_ptr members need complete types where the constructor and destructor are compiled,
// which the includes above provide.
CScoreTrackDrag::CScoreTrackDrag() = default;
CScoreTrackDrag::~CScoreTrackDrag() = default;

// Sets up a private transaction and history when the track belongs to a staff. For any other
// track, or null, the members stay empty, and For and Finish then work on the document's
// transaction alone. Beginning again drops what an earlier drag left behind.
void CScoreTrackDrag::Begin(CMidiTrack* track) {
    // The transaction goes before the history, because it was given a raw pointer to it.
    m_own.reset();
    m_history.reset();
    m_before.reset();
    m_track = track != nullptr && track->GetStaff() != nullptr ? track : nullptr;
    if (m_track == nullptr) return;
    const CMidi* root = m_track->GetRoot();
    m_history = std::make_unique<CUndoHistory>();
    // The private transaction takes the root's own id counter, so objects made during the drag are
    // numbered from the same sequence as the rest of the model.
    m_own = std::make_unique<CUndoTransaction>(nullptr, m_history.get(), root != nullptr ? root->GetObjectIdCounter() : nullptr);
    // Score atoms the drag brings along find the score as the document's step would.
    if (const CUndoTransaction* document = root != nullptr ? root->GetUndoManager() : nullptr) {
        // An override already set on the document's transaction wins; otherwise its document
        // serves as the context.
        m_own->SetContextOverride(document->GetContextOverride() != nullptr ? document->GetContextOverride()
                                                                            : document->GetDocument());
    }
    m_own->Begin(0);
    // The measure count and the snapshot are the state Finish compares against, so both must be
    // taken before the drag's first change.
    m_measures = m_track->GetMeasureCount();
    m_before = std::make_unique<CTrackNotesSnapshot>(std::vector<CMidiTrack*>{m_track});
}

// Edits made during a drag must go through the transaction returned here. Otherwise changes to a
// staff's track would land in the document's step and Finish could not take them back separately.
CUndoTransaction* CScoreTrackDrag::For(CUndoTransaction* document) const { return m_own ? m_own.get() : document; }

// Ends the drag and settles the document's step, which the caller must have opened, since it is
// only committed or rolled back here. For a staff's track the changes are checked against the
// snapshot first and then written to the score. False after a refusal means that nothing of the
// drag remains.
bool CScoreTrackDrag::Finish(CUndoTransaction& document, IMidiViewHost* views) {
    if (!m_own) return document.Commit();
    TWriteBackResult result;
    if (m_track->GetMeasureCount() != m_measures || m_before->ShapeChanged()) {
        // Measures the score does not have: the drag's changes are taken back.
        m_own->Rollback();
        result.refusal = EWriteBackRefusal::kPastTheEnd;
        // The smaller count is the index of the first measure that only one side has: with 8
        // measures before and 9 now, that is 8, counted from 0.
        result.refusedMeasure = std::min(m_measures, m_track->GetMeasureCount());
    } else if (const int32_t marking = m_before->ChangedMarkingMeasure(); marking >= 0) {
        // Events the score's markings make are the score's to change.
        m_own->Rollback();
        result.refusal = EWriteBackRefusal::kScoreMarking;
        result.refusedMeasure = marking;
    } else {
        // The private commit goes into a history that is dropped below, so the document's step
        // records only what the write-back to the score does. It must come before the resync,
        // which works from the finished notes.
        m_own->Commit();
        result = ResyncMidiToScore(m_before->ChangedMeasures(), document);
    }
    // The drag's state is cleared before the views update or a message opens, so a call that comes
    // back in meanwhile finds no drag running.
    m_own.reset();
    m_history.reset();
    m_before.reset();
    m_track = nullptr;
    if (result.IsRefused()) {
        document.Rollback();
        // The views are updated before the message opens, so what they show behind it is the
        // restored state.
        if (views != nullptr) views->UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
        ShowWriteBackRefusal(result);
        return false;
    }
    return document.Commit();
}

namespace {
// The selected events the clipboard takes, in time order: first pieces of notes and controller
// changes.
std::vector<CMidiTrackEvent*> SelectedEvents(const CMidiTrack& track) {
    std::vector<CMidiTrackEvent*> events;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            CMidiTrackEvent* event = measure->GetEvent(i);
            // Generated events are passed over even when selected.
            if (!event->IsSelected() || event->IsGenerated()) continue;
            if (auto* note = dynamic_cast<CMidiNote*>(event)) {
                // Later pieces of a tie chain are left out, since the first stands for the whole
                // chain. A chain whose first piece is not selected is therefore not taken at all.
                if (note->GetTiePrevious() == nullptr) events.push_back(event);
            } else if (event->GetStatus() == CMidiTrackEvent::kStatusControlChange) {
                events.push_back(event);
            }
        }
    }
    return events;
}

// Prefers the instrument already in force at the tick if it plays on the wanted channel. Otherwise
// the root's list finds or creates one within the transaction. Null when the track has no root or
// the root has no list.
CMidiInstrument* InstrumentFor(CUndoTransaction& transaction, CMidiTrack& track, int32_t tick, int channel) {
    if (CMidiInstrument* instrument = track.GetInstrumentAt(tick)) {
        if (instrument->GetChannel() == channel) return instrument;
    }
    CMidi* root = track.GetRoot();
    CMidiInstrumentList* list = root != nullptr ? root->GetInstrumentList() : nullptr;
    return list != nullptr ? list->GetOrCreateInstrument(transaction, track.GetStaff(), channel, 0, channel == 9) : nullptr;
}

// Staff tracks are skipped, so callers need not sort them out before calling.
void Resync(CUndoTransaction& transaction, CMidiTrack& track) {
    if (track.GetStaff() == nullptr) track.ReassignInstruments(transaction);
}

// Null for a null track or one without a root; the commands take that as a reason to do nothing
// and return false.
CUndoTransaction* TransactionOf(const CMidiTrack* track) {
    const CMidi* root = track != nullptr ? track->GetRoot() : nullptr;
    return root != nullptr ? root->GetUndoManager() : nullptr;
}
}  // namespace

// One instance, made on the first call, serves every caller, which lets events copied from one
// track be pasted into another.
CMidiClipboard& CMidiClipboard::Get() {
    static CMidiClipboard clipboard;
    return clipboard;
}

namespace {
// Turns an event into plain values, so the entry outlives the event, as a cut requires. For a
// note, key and value hold pitch and original velocity; for a controller change they hold the
// controller and its value, and the duration is not set.
CMidiClipboard::TEntry EntryOf(CMidiTrackEvent* event, int32_t first, int32_t track) {
    CMidiClipboard::TEntry entry;
    entry.tick = static_cast<int32_t>(int64_t{event->GetOriginalAbsoluteTime()} - first);
    entry.status = event->GetStatus();
    entry.track = track;
    const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event);
    // An event without an instrument is stored on channel 0.
    entry.channel = channelEvent != nullptr && channelEvent->GetInstrument() != nullptr
                        ? channelEvent->GetInstrument()->GetChannel()
                        : 0;
    if (auto* note = dynamic_cast<CMidiNote*>(event)) {
        entry.key = note->GetPitch();
        entry.value = note->GetOriginalVelocity();
        // The length of the whole tie chain is stored, so a chain of several pieces pastes as one
        // note.
        entry.duration = note->GetTiedDuration(1);
    } else if (const auto* control = dynamic_cast<const CMidiControlEvent*>(event)) {
        entry.key = control->GetController();
        entry.value = control->GetValue();
    }
    return entry;
}
}  // namespace

bool CMidiClipboard::CopyTrack(const CMidiTrack& track) {
    const std::vector<CMidiTrackEvent*> events = SelectedEvents(track);
    // Returning before the clear keeps the earlier contents when nothing is selected.
    if (events.empty()) return false;
    m_entries.clear();
    // The events come in time order, so the front one is the origin: starts at 960 and 1200 are
    // stored as 0 and 240.
    const int32_t first = events.front()->GetOriginalAbsoluteTime();
    for (CMidiTrackEvent* event : events) m_entries.push_back(EntryOf(event, first, 0));
    const CMidiPart* part = track.GetPart();
    // A negative index is stored as 0.
    m_firstTrack = part != nullptr ? std::max(0, part->GetTrackIndex(&track)) : 0;
    return true;
}

// Works in two passes, because the earliest tick over all tracks must be known before any entry
// can be made relative to it. This keeps the timing between the tracks. Without a selection the
// clipboard stays as it was.
bool CMidiClipboard::CopyPart(const CMidiPart& part) {
    std::vector<std::pair<int, std::vector<CMidiTrackEvent*>>> tracks;
    int64_t first = INT64_MAX;
    for (int i = 0; i < part.GetTrackCount(); ++i) {
        const CMidiTrack* track = part.GetTrack(i);
        if (track == nullptr) continue;
        std::vector<CMidiTrackEvent*> events = SelectedEvents(*track);
        if (events.empty()) continue;
        for (const CMidiTrackEvent* event : events) first = std::min<int64_t>(first, event->GetOriginalAbsoluteTime());
        tracks.emplace_back(i, std::move(events));
    }
    if (tracks.empty()) return false;
    m_entries.clear();
    m_firstTrack = tracks.front().first;
    for (const auto& [index, events] : tracks) {
        for (CMidiTrackEvent* event : events) {
            // Tracks are numbered from the first one with a selection, gaps included: tracks 2 and
            // 5 become 0 and 3.
            m_entries.push_back(EntryOf(event, static_cast<int32_t>(first), index - m_firstTrack));
        }
    }
    // The sort is stable, so entries on the same tick keep the order of their tracks and the order
    // within each track.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const TEntry& a, const TEntry& b) { return a.tick < b.tick; });
    return true;
}

// Gives the span of copied tracks, not the number that hold entries: entries on tracks 0 and 3
// give 4. An empty clipboard gives 0.
int CMidiClipboard::GetTrackCount() const {
    int count = 0;
    for (const TEntry& entry : m_entries) count = std::max(count, entry.track + 1);
    return count;
}

bool CMidiClipboard::DeleteTrack(CUndoTransaction& transaction, CMidiTrack& track) {
    // The events are gathered before anything is deleted, because deleting alters the measures
    // being walked. Only first pieces of chains are in the list, so undoing a chain removes
    // nothing still to be visited.
    const std::vector<CMidiTrackEvent*> events = SelectedEvents(track);
    if (events.empty()) return false;
    for (CMidiTrackEvent* event : events) {
        if (auto* note = dynamic_cast<CMidiNote*>(event); note != nullptr && note->GetTieNext() != nullptr) {
            // The chain goes back to its first piece, which then goes alone.
            note->ChangeDuration(transaction, std::max(1, note->GetOriginalDuration()));
        }
        event->Delete(transaction);
    }
    return true;
}

bool CMidiClipboard::CutTrack(CUndoTransaction& transaction, CMidiTrack& track) {
    // The deletion runs only after a successful copy.
    return CopyTrack(track) && DeleteTrack(transaction, track);
}

namespace {
// The events a replace or a making of room moves: first pieces of notes and channel events other
// than program changes, which stay with their instruments.
std::vector<CMidiTrackEvent*> MovableEvents(const CMidiTrack& track) {
    // Unlike SelectedEvents this ignores the selection. Callers get a separate list, so they can
    // insert, move and delete in the measures while going through it.
    std::vector<CMidiTrackEvent*> events;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            CMidiTrackEvent* event = measure->GetEvent(i);
            if (event->IsGenerated()) continue;
            if (auto* note = dynamic_cast<CMidiNote*>(event)) {
                if (note->GetTiePrevious() == nullptr) events.push_back(event);
            } else if (event->IsChannelEvent() && event->GetStatus() != CMidiTrackEvent::kStatusProgramChange &&
                       event->GetStatus() != CMidiTrackEvent::kStatusNoteOff) {
                events.push_back(event);
            }
        }
    }
    return events;
}

// A new note at the absolute tick, the track's measures extended to hold it; null when the track
// has no measure there.
CMidiNote* InsertNote(CUndoTransaction& transaction, CMidiTrack& track, int32_t at, int32_t pitch, int32_t velocity,
                      int32_t duration, CMidiInstrument* instrument) {
    // The end is looked up first, so that the measures for the whole duration exist before the
    // note is lengthened; the result itself is not needed.
    track.FindMeasure(transaction, at + duration, false);
    CMidiMeasure* measure = track.FindMeasure(transaction, at, false);
    if (measure == nullptr || measure->GetSystem() == nullptr) return nullptr;
    const int32_t id = transaction.NextObjectId();
    // The event's time counts from its system's start: tick 2000 in a system starting at 1920 is
    // inserted at 80. The id is drawn beforehand, so the new note can be found again after the
    // operation has run.
    transaction.Add(std::make_unique<COpMidiEventIns>(measure, id, at - measure->GetSystem()->GetStartTick(),
                                                      CMidiTrackEvent::kStatusNoteOn, 0));
    auto* note = dynamic_cast<CMidiNote*>(measure->FindEventById(id));
    if (note == nullptr) return nullptr;
    // The note is inserted bare and then filled in through the same transaction, so undoing the
    // step takes back these changes with the insertion.
    note->ChangeInstrument(transaction, instrument);
    note->ChangePitchAndVelocity(transaction, pitch, velocity);
    note->ChangeDuration(transaction, duration);
    return note;
}

// A copy of the note from the absolute tick on, lasting the duration.
void InsertNoteLike(CUndoTransaction& transaction, CMidiTrack& track, CMidiNote& note, int32_t at, int32_t duration) {
    InsertNote(transaction, track, at, note.GetPitch(), note.GetOriginalVelocity(), duration, note.GetInstrument());
}

// Clears [start, start + length) of the track: notes reaching into it are cut at its edges (one
// spanning it becomes two), everything else there goes.
void ClearRange(CUndoTransaction& transaction, CMidiTrack& track, int32_t start, int32_t length) {
    // The end is exclusive: an event exactly on it stays.
    const int32_t end = start + length;
    for (CMidiTrackEvent* event : MovableEvents(track)) {
        const int32_t s = event->GetOriginalAbsoluteTime();
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note == nullptr) {
            if (s >= start && s < end) event->Delete(transaction);
            continue;
        }
        const int32_t e = s + note->GetTiedDuration(1);
        // Notes that merely touch the range are kept, whether they end on its start or begin on
        // its end.
        if (e <= start || s >= end) continue;
        if (s < start && e > end) {
            // Clearing 480 to 960 under a note from 240 to 1200 adds a copy at 960 lasting 240 and
            // cuts the original to 240. The copy is not in the list being walked, so it is not
            // handled again.
            InsertNoteLike(transaction, track, *note, end, e - end);
            note->ChangeDuration(transaction, start - s);
        } else if (s < start) {
            note->ChangeDuration(transaction, start - s);
        } else if (e > end) {
            // Only the part past the range survives: with the range ending at 960, a note from 600
            // to 1200 becomes one at 960 lasting 240.
            note->ChangeTimeAndDuration(transaction, end, e - end);
        } else {
            note->Delete(transaction);
        }
    }
}

// Moves what starts at or after the tick later by the shift; a note sounding across the tick is
// split there, its rest moved.
void MakeRoom(CUndoTransaction& transaction, CMidiTrack& track, int32_t from, int32_t shift) {
    std::vector<CMidiTrackEvent*> events = MovableEvents(track);
    // Latest first, so that nothing moves onto an event still to be moved.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        CMidiTrackEvent* event = *it;
        const int32_t s = event->GetOriginalAbsoluteTime();
        auto* note = dynamic_cast<CMidiNote*>(event);
        const int32_t duration = note != nullptr ? note->GetTiedDuration(1) : 0;
        if (s >= from) {
            // The track is extended to the event's new end before the move, so there are measures
            // to receive it.
            track.FindMeasure(transaction, s + shift + duration, false);
            if (note != nullptr) note->ChangeTimeAndDuration(transaction, s + shift, duration);
            else event->ChangeTime(transaction, s + shift);
        } else if (note != nullptr && s + duration > from) {
            // With room of 480 made at 960, a note from 720 to 1200 keeps 240 ticks, and its other
            // 240 go into a new note at 1440.
            InsertNoteLike(transaction, track, *note, from + shift, s + duration - from);
            note->ChangeDuration(transaction, from - s);
        }
    }
}
}  // namespace

namespace {
// Whether every event that making room would move still ends within the paste range.
bool RoomFits(CMidiPart* part, int32_t span, bool scoreTracks) {
    for (int i = 0; part != nullptr && i < part->GetTrackCount(); ++i) {
        CMidiTrack* other = part->GetTrack(i);
        // This filter must match the one in MakeRoomInPart, or tracks would be moved that were
        // never checked. A null part has nothing to move and so fits.
        if (other == nullptr || !other->IsEditable() || (other->GetStaff() != nullptr) != scoreTracks) continue;
        for (CMidiTrackEvent* event : MovableEvents(*other)) {
            auto* note = dynamic_cast<CMidiNote*>(event);
            // Summed in 64 bits, so an end near the top of the tick range cannot wrap and pass the
            // test.
            const int64_t end = int64_t{event->GetOriginalAbsoluteTime()} + (note != nullptr ? note->GetTiedDuration(1) : 0);
            if (end + span > CMidiClipboard::kMaxPasteEnd) return false;
        }
    }
    return true;
}

// Makes room in the part's editable tracks, those a staff makes or the others.
void MakeRoomInPart(CUndoTransaction& transaction, CMidiPart* part, int32_t tick, int32_t span, bool scoreTracks) {
    // Moves the staff tracks or the others, never both in one call, because the two kinds are
    // changed through different transactions.
    for (int i = 0; part != nullptr && i < part->GetTrackCount(); ++i) {
        CMidiTrack* other = part->GetTrack(i);
        if (other != nullptr && other->IsEditable() && (other->GetStaff() != nullptr) == scoreTracks) {
            MakeRoom(transaction, *other, tick, span);
        }
    }
}

// The part's tracks that a staff makes.
std::vector<CMidiTrack*> ScoreTracksOf(CMidiPart* part) {
    std::vector<CMidiTrack*> tracks;
    for (int i = 0; part != nullptr && i < part->GetTrackCount(); ++i) {
        if (CMidiTrack* track = part->GetTrack(i); track != nullptr && track->GetStaff() != nullptr) tracks.push_back(track);
    }
    return tracks;
}
}  // namespace

// The length runs from tick 0 to the latest end: entries at 0 lasting 240 and at 480 lasting 120
// give 600. It is at least 1, so that repetitions of a lone controller change still advance.
int32_t CMidiClipboard::GetRangeLength() const {
    int64_t length = 1;
    for (const TEntry& entry : m_entries) length = std::max(length, int64_t{entry.tick} + entry.duration);
    return ClampMidiTick(length);
}

// Every paste depends on this check: once it holds, the ticks and the span of all repetitions can
// be narrowed to 32 bits. The sum itself is taken in 64 bits.
bool CMidiClipboard::FitsAt(int32_t tick, int32_t repetitions) const {
    if (tick < 0 || repetitions < 1 || repetitions > kMaxRepetitions) return false;
    return int64_t{tick} + int64_t{GetRangeLength()} * repetitions <= kMaxPasteEnd;
}

bool CMidiClipboard::Paste(CUndoTransaction& transaction, CMidiTrack& track, int32_t tick) {
    return Paste(transaction, track, tick, 1, EMidiPasteMode::kAdd);
}

bool CMidiClipboard::Paste(CUndoTransaction& transaction, CMidiTrack& track, int32_t tick, int32_t repetitions,
                           EMidiPasteMode mode) {
    if (m_entries.empty() || !FitsAt(tick, repetitions)) return false;
    // FitsAt keeps every tick below, and the span, within kMaxPasteEnd.
    const auto span = static_cast<int32_t>(int64_t{GetRangeLength()} * repetitions);
    // Checked before the first change, so a refusal here leaves nothing to take back.
    if (mode == EMidiPasteMode::kMakeRoom && !RoomFits(track.GetPart(), span, false)) return false;
    if (mode == EMidiPasteMode::kReplace) {
        ClearRange(transaction, track, tick, span);
    } else if (mode == EMidiPasteMode::kMakeRoom && track.GetStaff() == nullptr) {
        // All staffless editable tracks of the part move, not just the one pasted into, so that
        // they stay aligned with each other.
        MakeRoomInPart(transaction, track.GetPart(), tick, span, false);
    }
    // The -1 takes the entries of every copied track, merged into this one.
    return PasteEntries(transaction, track, -1, tick, repetitions);
}

// Writes the entries of one copied track, or of all when copiedTrack is negative, once per
// repetition. It neither clears nor shifts anything; callers do that beforehand. True when at
// least one event went in.
bool CMidiClipboard::PasteEntries(CUndoTransaction& transaction, CMidiTrack& track, int copiedTrack, int32_t tick,
                                  int32_t repetitions) const {
    if (m_entries.empty() || !FitsAt(tick, repetitions)) return false;
    const int32_t length = GetRangeLength();
    // A staff's track holds what its score writes: the notes go in, controller changes do not.
    const bool notesOnly = track.GetStaff() != nullptr;
    bool pasted = false;
    for (int32_t k = 0; k < repetitions; ++k) {
        for (const TEntry& entry : m_entries) {
            if (copiedTrack >= 0 && entry.track != copiedTrack) continue;
            if (notesOnly && entry.status != CMidiTrackEvent::kStatusNoteOn) continue;
            // Each repetition starts one range length after the last: pasting at 960 with a length
            // of 600, the entry at 480 lands at 960 + 1200 + 480 = 2640 in the third round, where
            // k is 2.
            const auto at = static_cast<int32_t>(int64_t{tick} + int64_t{k} * length + entry.tick);
            if (entry.status == CMidiTrackEvent::kStatusNoteOn) {
                // The instrument is looked up for each event, since the one in force can differ
                // from tick to tick.
                CMidiInstrument* instrument = InstrumentFor(transaction, track, at, entry.channel);
                pasted |= InsertNote(transaction, track, at, entry.key, entry.value, entry.duration, instrument) != nullptr;
            } else if (entry.status == CMidiTrackEvent::kStatusControlChange) {
                CMidiMeasure* measure = track.FindMeasure(transaction, at, false);
                if (measure == nullptr || measure->GetSystem() == nullptr) continue;
                CMidiInstrument* instrument = InstrumentFor(transaction, track, at, entry.channel);
                const int32_t inSystem = at - measure->GetSystem()->GetStartTick();
                pasted |= CMidiControlEvent::Create(transaction, measure, instrument, inSystem, entry.key, entry.value) != nullptr;
            }
        }
    }
    return pasted;
}

bool CopyTrackSelection(CMidiTrack* track) {
    if (track == nullptr) return false;
    // The selection is saved before the clipboard reads it, as in the other copy, cut and delete
    // commands.
    track->SaveSelectionAll(true);
    return CMidiClipboard::Get().CopyTrack(*track);
}

namespace {
// Runs an edit on one track as a single undo step. The edit gets a transaction as its argument and
// must use that one, because for a staff's track it is not the document's. It answers whether
// anything changed, and false rolls the step back. True is returned only after a commit.
template <class TEdit>
bool RunTrackStep(CMidiTrack* track, int32_t name, IMidiViewHost& host, TEdit edit) {
    CUndoTransaction* transaction = TransactionOf(track);
    if (transaction == nullptr) return false;
    transaction->Begin(name);
    if (track->GetStaff() != nullptr) {
        // The model changes on its own; the step records the score's rewrite.
        bool edited = false;
        const TWriteBackResult result = EditScoreTracks(*transaction, {track}, edit, &edited);
        if (!edited || result.IsRefused()) {
            transaction->Rollback();
            // The views let go of the remade measures' old events before the message lets them paint.
            if (result.IsRefused()) host.UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
            ShowWriteBackRefusal(result);
            return false;
        }
        transaction->Commit();
        host.UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
        return true;
    }
    if (!edit(*transaction)) {
        transaction->Rollback();
        return false;
    }
    // Done before the commit, so that reassigned instruments belong to the same undo step as the
    // edit.
    Resync(*transaction, *track);
    transaction->Commit();
    host.UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
    return true;
}
}  // namespace

// Merges all copied tracks into this one track, adding to what is there. A negative tick counts as
// 0.
bool PasteIntoTrack(CMidiTrack* track, int32_t tick, IMidiViewHost& host) {
    CMidiPart* part = track != nullptr ? track->GetPart() : nullptr;
    if (part == nullptr) return false;
    return PasteIntoPart(part, std::max(0, tick), 1, part->GetTrackIndex(track), EMidiPasteMode::kAdd, true, false, host);
}

bool PasteSpecialIntoTrack(CMidiTrack* track, int32_t tick, int32_t repetitions, EMidiPasteMode mode, bool newTrack,
                           IMidiViewHost& host) {
    CMidiPart* part = track != nullptr ? track->GetPart() : nullptr;
    if (part == nullptr) return false;
    // With newTrack set, the events go into one track added at the end of the part, and the given
    // track only identifies the part.
    return PasteIntoPart(part, std::max(0, tick), repetitions, part->GetTrackIndex(track), mode, true, newTrack, host);
}

// Pairs each copied track with a destination, pastes into the staffless tracks first and then into
// the staff tracks through the write-back, all in one step. Everything that can be refused from
// the clipboard and the ticks alone is tested before the step opens.
bool PasteIntoPart(CMidiPart* part, int32_t tick, int32_t repetitions, int firstTrack, EMidiPasteMode mode,
                   bool allToOne, bool newTracks, IMidiViewHost& host) {
    CMidiClipboard& clipboard = CMidiClipboard::Get();
    // The transaction is reached through the part's first track, so a part without tracks cannot
    // be pasted into.
    CUndoTransaction* transaction = part != nullptr && part->GetTrackCount() > 0 ? TransactionOf(part->GetTrack(0)) : nullptr;
    if (transaction == nullptr || clipboard.IsEmpty() || !clipboard.FitsAt(tick, repetitions) || firstTrack < 0) return false;
    const auto span = static_cast<int32_t>(int64_t{clipboard.GetRangeLength()} * repetitions);
    // Refused before the step opens: tracks added for the paste are empty and move nothing.
    if (mode == EMidiPasteMode::kMakeRoom && (!RoomFits(part, span, false) || !RoomFits(part, span, true))) return false;
    transaction->Begin(qvmidiedit::kPaste);
    // Copied track → destination track; a copied track without entries takes none.
    struct TTarget {
        CMidiTrack* track;
        int copied;
    };
    std::vector<TTarget> targets;
    int next = newTracks ? part->GetTrackCount() : firstTrack;
    CMidiTrack* shared = nullptr;
    for (int copied = 0; copied < clipboard.GetTrackCount(); ++copied) {
        const auto& entries = clipboard.GetEntries();
        const bool any = std::any_of(entries.begin(), entries.end(), [copied](const auto& e) { return e.track == copied; });
        // Gaps between copied tracks are kept: copied tracks 0 and 3 pasted from track 2 on go to
        // tracks 2 and 5. When all go to one, the index stays the same and the track found in the
        // first round is reused.
        const int index = allToOne ? next : next + copied;
        CMidiTrack* target = allToOne ? shared : nullptr;
        if (target == nullptr) {
            // Runs for copied tracks without entries as well, so the gaps get tracks of their own.
            // It stops when a track cannot be added, as the count would no longer grow.
            while (newTracks && index >= part->GetTrackCount()) {
                if (AddMidiTrack(*transaction, part, part->GetTrackCount(), "") == nullptr) break;
            }
            // Without new tracks, a copied track that falls past the part's last track has no
            // destination and is left out.
            target = index < part->GetTrackCount() ? part->GetTrack(index) : nullptr;
            if (allToOne) shared = target;
        }
        if (any && target != nullptr && target->IsEditable()) targets.push_back({target, copied});
    }
    std::vector<CMidiTrack*> plain;
    std::vector<CMidiTrack*> scored;
    for (const TTarget& target : targets) {
        auto& list = target.track->GetStaff() != nullptr ? scored : plain;
        // Each track is listed once, although several copied tracks may share it.
        if (std::find(list.begin(), list.end(), target.track) == list.end()) list.push_back(target.track);
    }
    // The tracks no staff makes change in the step; the score's tracks through their write-back.
    auto pasteInto = [&](CUndoTransaction& t, const std::vector<CMidiTrack*>& tracks, bool scoreTracks) {
        // All clearing and shifting comes before the first paste. Done between the targets, it
        // would remove or move what an earlier copied track had just put into the same track.
        if (mode == EMidiPasteMode::kReplace) {
            for (CMidiTrack* track : tracks) ClearRange(t, *track, tick, span);
        } else if (mode == EMidiPasteMode::kMakeRoom) {
            MakeRoomInPart(t, part, tick, span, scoreTracks);
        }
        bool pasted = false;
        for (const TTarget& target : targets) {
            if (std::find(tracks.begin(), tracks.end(), target.track) != tracks.end()) {
                pasted |= clipboard.PasteEntries(t, *target.track, target.copied, tick, repetitions);
            }
        }
        return pasted;
    };
    bool pasted = pasteInto(*transaction, plain, false);
    // Making room shifts every editable staff track, so all staff tracks must take part in the
    // write-back even if none receives a paste. In the other modes only the destinations change.
    const std::vector<CMidiTrack*> scoreTracks = mode == EMidiPasteMode::kMakeRoom ? ScoreTracksOf(part) : scored;
    if (!scoreTracks.empty()) {
        bool edited = false;
        const TWriteBackResult result = EditScoreTracks(
            *transaction, scoreTracks, [&](CUndoTransaction& direct) { return pasteInto(direct, scored, true); }, &edited);
        if (result.IsRefused()) {
            // Rolls back the whole step, including added tracks and what was already pasted into
            // staffless tracks.
            transaction->Rollback();
            host.UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
            ShowWriteBackRefusal(result);
            return false;
        }
        pasted |= edited;
    }
    if (!pasted) {
        // When no event went in, this also takes back added tracks, cleared ranges and any room
        // made.
        transaction->Rollback();
        return false;
    }
    for (int i = 0; i < part->GetTrackCount(); ++i) {
        CMidiTrack* track = part->GetTrack(i);
        const bool touched = std::find(plain.begin(), plain.end(), track) != plain.end();
        // Making room moves events in tracks that got no paste, so in that mode every track is
        // resynced.
        if (track != nullptr && (touched || mode == EMidiPasteMode::kMakeRoom)) Resync(*transaction, *track);
    }
    transaction->Commit();
    host.UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
    return true;
}

// The selection is saved in all tracks before any is read, because CopyPart goes over the whole
// part at once.
bool CopyPartSelection(CMidiPart* part) {
    if (part == nullptr) return false;
    for (int i = 0; i < part->GetTrackCount(); ++i) {
        if (CMidiTrack* track = part->GetTrack(i)) track->SaveSelectionAll(true);
    }
    return CMidiClipboard::Get().CopyPart(*part);
}

bool CutPartSelection(CMidiPart* part, IMidiViewHost& host) {
    // The copy is made before the undo step opens. If the deletion is then refused, the clipboard
    // still holds the events.
    return CopyPartSelection(part) && DeletePartSelection(part, host);
}

bool CutTrackSelection(CMidiTrack* track, IMidiViewHost& host) {
    return RunTrackStep(track, qvmidiedit::kCut, host, [&](CUndoTransaction& transaction) {
        track->SaveSelectionAll(true);
        return CMidiClipboard::Get().CutTrack(transaction, *track);
    });
}

// Uses the clipboard object only for its delete routine, so its contents stay as they are. The
// step carries the same name as a cut.
bool DeleteTrackSelection(CMidiTrack* track, IMidiViewHost& host) {
    return RunTrackStep(track, qvmidiedit::kCut, host, [&](CUndoTransaction& transaction) {
        track->SaveSelectionAll(true);
        return CMidiClipboard::Get().DeleteTrack(transaction, *track);
    });
}

namespace {
// The selected notes that begin their tie chain, scaled: the velocity, and the whole chain's
// duration (at least a tick), each rounded. True when something changed.
bool ScaleTrackNotes(CUndoTransaction& transaction, const CMidiTrack& track, double velocityFactor, double durationFactor) {
    bool changed = false;
    for (CMidiTrackEvent* event : SelectedEvents(track)) {
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note == nullptr || note->GetFirstTiedNote() != note) continue;
        // Scaled in floating point and clamped there: a large factor never wraps an integer.
        if (velocityFactor != 1.0) {
            // Adding 0.5 and then truncating rounds to the nearest value: 45 halved is 22.5, which
            // becomes 23. Scaling 100 by 1.5 is held at 127.
            const double scaled = std::clamp(note->GetVelocity() * velocityFactor + 0.5, 0.0, 127.0);
            note->ChangePitchAndVelocity(transaction, note->GetPitch(), static_cast<int>(scaled));
            changed = true;
        }
        if (durationFactor != 1.0) {
            // The note ends within the tick range.
            const double longest = double(INT32_MAX) - note->GetAbsoluteTime();
            // The upper bound is kept at 1 or more, because std::clamp requires that its bounds be
            // in order. A duration of 5 halved is 2.5 and becomes 3.
            const double scaled = std::clamp(note->GetTiedDuration(0) * durationFactor + 0.5, 1.0, std::max(longest, 1.0));
            note->ChangeDuration(transaction, static_cast<int32_t>(scaled));
            changed = true;
        }
    }
    return changed;
}
}  // namespace

// True means that the request was accepted, not that something changed: a track that cannot be
// edited, factors of 1 and a step that was rolled back all give true. Only a null track gives
// false.
bool ScaleTrackVelocityDuration(CMidiTrack* track, double velocityFactor, double durationFactor, IMidiViewHost& host) {
    if (track == nullptr) return false;
    if (!track->IsEditable() || (velocityFactor == 1.0 && durationFactor == 1.0)) return true;
    RunTrackStep(track, qvmidiedit::kScaleVelocityDuration, host, [&](CUndoTransaction& transaction) {
        return ScaleTrackNotes(transaction, *track, velocityFactor, durationFactor);
    });
    return true;
}

namespace {
// The selected events' starts to the nearest multiple of the grid, the notes' tied durations
// rounded up to it; a note rounded to nothing goes. True when something changed.
bool SnapTrackEvents(CUndoTransaction& transaction, const CMidiTrack& track, int32_t grid) {
    // A tick near the range's end snaps down rather than past it.
    const auto nearest = [grid](int32_t tick) {
        // With a grid of 120, tick 190 has a rest of 70 and goes up to 240, while 180 has a rest
        // of 60, not more than half the grid, and goes down to 120.
        const int32_t rest = tick % grid;
        const int64_t up = int64_t{tick} - rest + grid;
        return rest > grid / 2 && up <= INT32_MAX ? static_cast<int32_t>(up) : tick - rest;
    };
    bool changed = false;
    for (CMidiTrackEvent* event : SelectedEvents(track)) {
        const int32_t start = event->GetOriginalAbsoluteTime();
        const int32_t snapped = nearest(start);
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note == nullptr) {
            if (snapped != start) {
                event->ChangeTime(transaction, snapped);
                changed = true;
            }
            continue;
        }
        const int32_t duration = note->GetTiedDuration(1);
        // Rounds up to whole grid steps: with a grid of 120, 130 becomes 240, 120 stays and 0
        // stays 0.
        const int64_t up = (int64_t{duration} + grid - 1) / grid * grid;
        // A note that would end past the tick range when rounded up keeps its duration unrounded.
        const int32_t rounded = int64_t{snapped} + up <= INT32_MAX ? static_cast<int32_t>(up) : duration;
        // A duration of 1 or more rounds up to at least one grid step, so ordinary short notes are
        // lengthened and not deleted.
        if (rounded == 0) {
            note->Delete(transaction);
            changed = true;
        } else if (snapped != start || rounded != duration) {
            note->ChangeTimeAndDuration(transaction, snapped, rounded);
            changed = true;
        }
    }
    return changed;
}

// One step of the document over the part's tracks that no staff makes; rolled back when the edit
// changes nothing.
template <class TEdit>
bool RunPartStep(CMidiPart* part, int32_t name, IMidiViewHost& host, TEdit edit) {
    // The step is shared by all tracks of the part, so one undo takes back the edit everywhere.
    CUndoTransaction* transaction = part != nullptr && part->GetTrackCount() > 0 ? TransactionOf(part->GetTrack(0)) : nullptr;
    if (transaction == nullptr) return false;
    transaction->Begin(name);
    bool changed = false;
    std::vector<CMidiTrack*> scoreTracks;
    for (int i = 0; i < part->GetTrackCount(); ++i) {
        CMidiTrack* track = part->GetTrack(i);
        if (track == nullptr || !track->HasSelection()) continue;
        if (track->GetStaff() != nullptr) {
            // Staff tracks are set aside and handed to the write-back together, which gives one
            // result for all of them.
            scoreTracks.push_back(track);
            continue;
        }
        if (edit(*transaction, *track)) {
            Resync(*transaction, *track);
            changed = true;
        }
    }
    if (!scoreTracks.empty()) {
        // The score's tracks change on their own and are written back in the same step.
        bool edited = false;
        const TWriteBackResult result = EditScoreTracks(
            *transaction, scoreTracks,
            [&](CUndoTransaction& direct) {
                bool any = false;
                // The |= does not short-circuit, so every track is edited even after an earlier
                // one has reported a change.
                for (CMidiTrack* track : scoreTracks) any |= edit(direct, *track);
                return any;
            },
            &edited);
        if (result.IsRefused()) {
            // A refusal also takes back the edits already made to the staffless tracks, so the
            // part is changed as a whole or not at all.
            transaction->Rollback();
            host.UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
            ShowWriteBackRefusal(result);
            return false;
        }
        changed |= edited;
    }
    if (!changed) {
        transaction->Rollback();
        return false;
    }
    transaction->Commit();
    host.UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
    return true;
}
}  // namespace

bool SnapTrackSelection(CMidiTrack* track, int32_t grid, IMidiViewHost& host) {
    // A grid below 1 is refused because snapping divides by it.
    if (track == nullptr || grid < 1 || !track->HasSelection()) return false;
    return RunTrackStep(track, qvmidiedit::kSnapNotes, host,
                        [&](CUndoTransaction& transaction) { return SnapTrackEvents(transaction, *track, grid); });
}

bool SnapPartSelection(CMidiPart* part, int32_t grid, IMidiViewHost& host) {
    if (grid < 1) return false;
    return RunPartStep(part, qvmidiedit::kSnapNotes, host, [grid](CUndoTransaction& transaction, CMidiTrack& track) {
        return SnapTrackEvents(transaction, track, grid);
    });
}

// Like the version for one track, this answers true for any part that is not null, whether or not
// something changed.
bool ScalePartVelocityDuration(CMidiPart* part, double velocityFactor, double durationFactor, IMidiViewHost& host) {
    if (part == nullptr) return false;
    if (velocityFactor == 1.0 && durationFactor == 1.0) return true;
    RunPartStep(part, qvmidiedit::kScaleVelocityDuration, host, [&](CUndoTransaction& transaction, CMidiTrack& track) {
        // Tested per track, so one that cannot be edited is passed over without stopping the
        // others.
        return track.IsEditable() && ScaleTrackNotes(transaction, track, velocityFactor, durationFactor);
    });
    return true;
}

// Deletes from all tracks in one step and leaves the clipboard's contents alone.
bool DeletePartSelection(CMidiPart* part, IMidiViewHost& host) {
    return RunPartStep(part, qvmidiedit::kCut, host, [](CUndoTransaction& transaction, CMidiTrack& track) {
        track.SaveSelectionAll(true);
        return CMidiClipboard::Get().DeleteTrack(transaction, track);
    });
}
