/*
 * Turns the events of a MIDI model into timed records for the playback engine and reports back to
 * the session and the views what was played. Prefill seeks the iterator and fills the buffer,
 * Refill tops it up, and m_resume remembers where a full buffer interrupted the work. Records of
 * normal play carry an id whose position waits in m_sent; when the engine reports that id,
 * OnEventTaken moves the play position and the highlights. Scrubbing uses the same buffer and
 * iterator, but in both directions, within a tick range and without ids.
 */
#include "midi/playback/MidiEventFeeder.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/model/MidiHints.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "score/symbols/notes/NoteBaseChunk.h"

namespace {

constexpr int32_t kMetaTempo = 0x51;

// Null for a null event as well as for one that is not a note, so callers can test the result
// alone.
CMidiNote* NoteOf(const CMidiTrackEvent* event) { return dynamic_cast<CMidiNote*>(const_cast<CMidiTrackEvent*>(event)); }

// The note a note-off ends; null for other events.
CMidiNote* NoteOfNoteOff(const CMidiTrackEvent* event) {
    const auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event);
    return end != nullptr ? dynamic_cast<CMidiNote*>(end->GetPartner()) : nullptr;
}

// The sounding key of a note's messages (port, channel and pitch); notes without an instrument
// keep every note-off.
bool SoundingKeyOf(const CMidiNote& note, uint32_t& key) {
    if (note.GetInstrument() == nullptr) return false;
    // The first message, the one that strikes the note, decides the key.
    key = CSoundingKeys::KeyOfMessage(EngineWordOfEvent(note, 1));
    return true;
}

int PartIndexOf(const CMidi& midi, const CMidiEventPos& position) {
    const CMidiPart* part = position.GetPart();
    return part != nullptr ? midi.GetPartIndex(part) : -1;
}

}  // namespace

// Tempo and time signature become engine words of their own, and other meta events become 0, which
// carries no message. For the rest, n picks the message counted from 1; a negative n asks for the
// word used when the engine runs backward.
uint32_t EngineWordOfEvent(const CMidiTrackEvent& event, int32_t n) {
    if (event.GetStatus() == CMidiTrackEvent::kStatusMeta) {
        if (const auto* tempo = dynamic_cast<const CMidiTempo*>(&event)) {
            return engine_word::PackEngineWord24(engine_word::kTempo, tempo->GetTempo());
        }
        if (const auto* signature = dynamic_cast<const CMidiTimeSignature*>(&event)) {
            int32_t numerator = 4, denominator = 4, clocks = 24, notated = 8;
            signature->GetSignature(numerator, denominator, clocks, notated);
            return engine_word::PackTimeSignature(numerator, CMidiTimeSignature::DenominatorExponent(denominator));
        }
        return 0;
    }
    // Clearing bit 31 leaves a port of seven bits, 0 to 127, above the 24 bits of the message.
    const uint32_t message = event.GetShortMessage(n);
    // The status of a message carries the instrument's device (its port) from bit 24.
    return message & 0x7FFFFFFFu;
}

CMidiEventFeeder::CMidiEventFeeder(CMidiPlaybackSession& session) : m_session(session) { Clear(); }

CMidiEventFeeder::~CMidiEventFeeder() = default;

CMidi* CMidiEventFeeder::Midi() const { return m_session.GetMidi(); }

// The id counter is not restarted here, so an id reported late from before the clear cannot match
// a position queued after it.
void CMidiEventFeeder::Clear() {
    m_buffer.Clear();
    m_buffer.SetDirection(1);
    m_sent.clear();
    for (std::vector<CMidiNote*>& notes : m_openNotes) notes.clear();
    ClearHighlights();
    m_iterator.reset();
    m_resume = 0;
    ClearSoundingKeys();
}

void CMidiEventFeeder::ClearHighlights() {
    std::vector<CMidiEventPos> highlighted;
    // The member is emptied before the views are told, so a view that causes another clear finds
    // nothing left to send.
    highlighted.swap(m_highlighted);
    for (const CMidiEventPos& position : highlighted) SendHighlight(position, false);
}

// Tells the views to light or unlight an event. A note-off stands for its note, and a tied note
// for the score partner of the first note of its tie, so one chain lights one chunk. Without a
// document nothing is sent.
void CMidiEventFeeder::SendHighlight(const CMidiEventPos& position, bool on) {
    CMidi* midi = Midi();
    IMidiInstrumentHost* host = midi != nullptr ? midi->GetDocument() : nullptr;
    CMidiTrackEvent* event = position.GetEvent();
    if (host == nullptr || event == nullptr) return;
    CMidiNote* note = NoteOf(event);
    if (note == nullptr) note = NoteOfNoteOff(event);
    CNoteBaseChunk* chunk = nullptr;
    if (note != nullptr) {
        CMidiNote* first = note->GetFirstTiedNote();
        chunk = dynamic_cast<CNoteBaseChunk*>((first != nullptr ? first : note)->GetScorePartner());
    }
    CPlayHighlight hint(note != nullptr ? static_cast<CMidiObject*>(note) : event, chunk, on);
    host->UpdateAllViews(CPlayHighlight::kCode, &hint);
}

void CMidiEventFeeder::Reseek(bool byColumn, int32_t tick) {
    ClearHighlights();
    CMidi* midi = Midi();
    if (midi == nullptr) return;
    // Scrubbing and recording do not follow the play order. The iterator is built for one of the
    // two ways, so a change between them needs a new one; otherwise it is reused.
    const bool usePlayOrder = !m_session.IsScrubMode() && !m_session.IsRecording();
    if (m_iterator == nullptr || m_iteratorUsesPlayOrder != usePlayOrder) {
        m_iterator = std::make_unique<CMidiFlatIterator>(true, *midi, usePlayOrder);
        m_iteratorUsesPlayOrder = usePlayOrder;
    } else if (!m_iterator->IsForward()) {
        // Scrubbing may have left the reused iterator running backward.
        m_iterator->SetDirection(true);
    }
    if (byColumn) {
        m_iterator->SeekSystem(0, tick);
    } else {
        m_iterator->Seek(0, tick);
    }
    m_iterator->Advance();
    // The iterator already stands on its first event. A resume value of 1 makes the next fill
    // handle that event from its first message instead of stepping past it.
    m_resume = 1;
}

void CMidiEventFeeder::ResetOpenNotes() {
    CMidi* midi = Midi();
    m_openNotes.assign(midi != nullptr ? size_t(midi->GetPartCount()) : 0, {});
}

// Prepares the buffer at the session's position. The seek comes before the fill, which needs the
// iterator, and the open-note lists get one entry per part before notes are put in them. In scrub
// mode nothing is put yet; the range takes in every tick until ScrubTo narrows it.
void CMidiEventFeeder::Prefill() {
    ClearSoundingKeys();
    Reseek(m_session.IsScrubMode(), m_session.GetPosition());
    ResetOpenNotes();
    CPlaybackEngine& engine = m_session.GetEngine();
    if (m_session.IsScrubMode()) {
        m_scrubTime = m_session.GetPosition();
        m_scrubLow = INT_MIN;
        m_scrubHigh = INT_MAX;
        engine.SetPendingTakenEvent();
        return;
    }
    // The first record marks the starting time without an event of the music. Record times are
    // ticks less the session's offset: position 1920 with offset 480 gives 1440.
    TEngineRecord start;
    start.time = m_session.GetPosition() - m_session.GetOffset();
    m_buffer.Put(start);
    if (!FillBuffer()) m_session.OnEngineEnd();
    engine.SetPendingTakenEvent();
}

// The position is queued under a new id before the record is put, and stays queued if the buffer
// refuses it, so callers check IsFull first. Ids rise in the order of m_sent, which OnEventTaken
// relies on.
bool CMidiEventFeeder::PutRecord(int32_t time, uint32_t forward, uint32_t backward, const CMidiEventPos* position,
                                 bool tagBack) {
    TEngineRecord record;
    record.time = time;
    record.forward = forward;
    record.backward = backward;
    if (position != nullptr) {
        const uint64_t id = m_nextId++;
        m_sent.push_back({id, *position});
        record.forwardTag = id;
        if (tagBack) record.backwardTag = id;
    }
    return m_buffer.Put(record);
}

// A tied note is not struck again if the music arrived from the note before it: that note is in
// the same measure, or in the system the iterator visited just before. After a jump from elsewhere
// the tie does not hold and the note sounds anew.
bool CMidiEventFeeder::IsTieContinuation(const CMidiNote& note) const {
    const CMidiNote* previous = note.GetTiePrevious();
    if (previous == nullptr) return false;
    if (previous->GetMeasure() == note.GetMeasure()) return true;
    const CMidiTrackIterator* current = m_iterator != nullptr ? m_iterator->GetCurrent() : nullptr;
    const CMidiSystem* before = current != nullptr ? current->GetVisitedBefore() : nullptr;
    return before != nullptr && previous->GetMeasure() != nullptr && previous->GetMeasure()->GetSystem() == before;
}

bool CMidiEventFeeder::IsSkipped(const CMidiTrackEvent& event, int32_t rangeEnd, int32_t tick) const {
    const CMidiNote* note = NoteOf(&event);
    // A negative range end means no end. Notes starting at the end are left out while their
    // note-offs there still go out: with an end of 1920, a note at 1920 is skipped but a note-off
    // at 1920 is sent.
    if (note != nullptr && rangeEnd >= 0 && tick >= rangeEnd) return true;
    if (event.IsOfKind(CMidiTrackEvent::kStatusMeta, kMetaTempo)) {
        const CMidi* midi = Midi();
        // Tempo events count just on the first track of the first part; those elsewhere are passed
        // over.
        const CMidiPart* first = midi != nullptr ? midi->GetPart(0) : nullptr;
        if (first == nullptr || event.GetTrack() != first->GetTrack(0)) return true;
    }
    if (!event.CanEdit(false)) return true;
    return note != nullptr && IsTieContinuation(*note);
}

// Puts records until the buffer is full or the music ends. False means there is nothing more to
// play: no model, no iterator, or the end reached without a loop. m_resume is 0 to step to the
// next event, or the number of the message at which the current event goes on.
bool CMidiEventFeeder::FillBuffer() {
    CMidi* midi = Midi();
    if (midi == nullptr || m_iterator == nullptr) return false;
    if (m_iterator->IsFinished()) return LoopBack(m_iterator->IsValid() ? m_iterator->GetTick() : INT32_MAX);
    if (m_buffer.IsFull()) return true;
    const int32_t offset = m_session.GetOffset();
    const int32_t rangeEnd = m_session.GetRangeEndPlay();
    bool resuming = m_resume >= 1 && m_iterator->IsValid();
    for (;;) {
        if (!resuming) {
            m_resume = 0;
            if (!m_iterator->Advance()) break;
        }
        resuming = false;
        const CMidiEventPos& position = m_iterator->GetPosition();
        const int32_t tick = m_iterator->GetTick();
        const int32_t time = tick - offset;
        // The comparison is strict, so events exactly at the range end are still handled before
        // the loop or the end.
        if (rangeEnd >= 0 && rangeEnd < tick) return LoopBack(rangeEnd);
        CMidiTrackEvent* event = position.GetEvent();
        if (event == nullptr) {
            // A jump into a column: the part's sounding notes end here.
            if (!FlushOpenNotes(time, position) || m_buffer.IsFull()) {
                m_resume = 1;
                return true;
            }
            // An empty record still carries the position, so the part's play position follows the
            // jump when the engine takes it.
            PutRecord(time, 0, 0, &position, false);
            m_resume = 0;
            if (m_buffer.IsFull()) return true;
            continue;
        }
        if (IsSkipped(*event, rangeEnd, tick)) continue;
        // An event of 3 messages cut off after the second leaves 3 here; the next fill then sends
        // the third alone and does not open or close the note again.
        int32_t i = m_resume >= 1 ? m_resume : 1;
        const int32_t n = event->GetMessageCount();
        if (i == 1) {
            if (NoteOf(event) != nullptr) {
                OpenNote(position);
            } else if (NoteOfNoteOff(event) != nullptr && !CloseNote(position)) {
                continue;
            }
        }
        for (; i <= n; ++i) {
            if (m_buffer.IsFull()) {
                m_resume = i;
                return true;
            }
            CMidiEventPos sent = position;
            // The message number travels with the position, so OnEventPlayed can act once for an
            // event of several messages.
            sent.SetCounter(i);
            PutRecord(time, EngineWordOfEvent(*event, i), 0, &sent, false);
        }
        // Every message is put: the next fill steps on.
        m_resume = 0;
        // Checked before stepping on, so an event is not begun with a full buffer; taking it up
        // again at message 1 would open its note twice.
        if (m_buffer.IsFull()) return true;
    }
    m_resume = 0;
    return true;
}

// Returns false when the session does not loop, which callers pass on as the end. Otherwise the
// range start it gets from the session serves both the engine's jump word and the new seek, so the
// two agree, and the next round begins with empty open-note lists and no sounding keys.
bool CMidiEventFeeder::LoopBack(int32_t time) {
    if (!m_session.IsLoop()) return false;
    const int32_t position = m_session.MoveToRangeStart();
    TEngineRecord jump;
    jump.time = time;
    jump.forward = jump.backward = engine_word::PackEngineWord24(engine_word::kLoopJump, position - m_session.GetOffset());
    if (!m_buffer.Put(jump)) return true;
    ResetOpenNotes();
    Reseek(false, position);
    ClearSoundingKeys();
    return true;
}

// Files the note under the first note of its tie, in its part's list and with the key it was
// struck on. CloseNote looks it up by the same first note, so the note-off of the last tied note
// finds the entry made by the first.
void CMidiEventFeeder::OpenNote(const CMidiEventPos& position) {
    CMidi* midi = Midi();
    CMidiNote* note = NoteOf(position.GetEvent());
    if (midi == nullptr || note == nullptr) return;
    CMidiNote* first = note->GetFirstTiedNote();
    if (first == nullptr) first = note;
    const int part = PartIndexOf(*midi, position);
    if (part >= 0 && size_t(part) < m_openNotes.size()) m_openNotes[size_t(part)].push_back(first);
    if (uint32_t key = 0; SoundingKeyOf(*note, key)) {
        m_soundingKeys.Strike(key, first);
        m_struckKeys.emplace(first, key);
    }
}

bool CMidiEventFeeder::ReleaseNote(const CMidiNote* first) {
    const auto found = m_struckKeys.find(first);
    // A note with no recorded key has nothing to hold back its note-off, so the answer is true.
    if (found == m_struckKeys.end()) return true;
    const uint32_t key = found->second;
    m_struckKeys.erase(found);
    return m_soundingKeys.Release(key, first);
}

// Lets go of the keys of notes that leave the music, so that no key stays held by a note that is
// gone. The answer of Release does not matter here, as no note-off is put.
void CMidiEventFeeder::ReleaseNotesIf(const std::function<bool(const CMidiNote*)>& leaves) {
    for (auto it = m_struckKeys.begin(); it != m_struckKeys.end();) {
        if (leaves(it->first)) {
            m_soundingKeys.Release(it->second, it->first);
            it = m_struckKeys.erase(it);
        } else {
            ++it;
        }
    }
}

void CMidiEventFeeder::ClearSoundingKeys() {
    m_soundingKeys.Clear();
    m_struckKeys.clear();
}

// Takes the note out of its part's open list and tells whether its note-off is to be sent; the
// answer is true when the model or the note is missing.
bool CMidiEventFeeder::CloseNote(const CMidiEventPos& position) {
    CMidi* midi = Midi();
    CMidiNote* note = NoteOfNoteOff(position.GetEvent());
    if (midi == nullptr || note == nullptr) return true;
    CMidiNote* first = note->GetFirstTiedNote();
    if (first == nullptr) first = note;
    const int part = PartIndexOf(*midi, position);
    if (part >= 0 && size_t(part) < m_openNotes.size()) {
        std::vector<CMidiNote*>& open = m_openNotes[size_t(part)];
        const auto it = std::find(open.begin(), open.end(), first);
        if (it != open.end()) open.erase(it);
    }
    // The key the note was struck on, whatever its pitch or instrument is now.
    if (m_struckKeys.contains(first)) return ReleaseNote(first);
    // With no recorded strike the key is worked out from the note as it is now; a note without an
    // instrument has none and its note-off goes out.
    uint32_t key = 0;
    return !SoundingKeyOf(*note, key) || m_soundingKeys.Release(key, first);
}

// Ends the notes still open in the position's part, at the time of the jump. False means the
// buffer filled up first: with 5 notes open and room for 3, the first 3 are ended and removed and
// the other 2 wait for the next call.
bool CMidiEventFeeder::FlushOpenNotes(int32_t time, const CMidiEventPos& position) {
    CMidi* midi = Midi();
    if (midi == nullptr) return true;
    const int part = PartIndexOf(*midi, position);
    if (part < 0 || size_t(part) >= m_openNotes.size()) return true;
    std::vector<CMidiNote*>& open = m_openNotes[size_t(part)];
    size_t done = 0;
    for (; done < open.size(); ++done) {
        if (m_buffer.IsFull()) break;
        // The jump ends the note whatever else sounds on its key.
        ReleaseNote(open[done]);
        // The list holds first notes of ties, but the end event to send belongs to the last note
        // of the chain.
        CMidiNote* last = open[done]->GetLastTiedNote();
        if (last == nullptr) last = open[done];
        CMidiDurationEndEvent* end = last->GetEndEvent();
        // A note without an end event counts as done and leaves the list without a record.
        if (end == nullptr) continue;
        CMidiEventPos entry;
        // The note-off is reported at the measure jumped to, not at the one where the note would
        // have ended.
        entry.Set(end, position.GetMeasure(), 1);
        const uint32_t off = EngineWordOfEvent(*end, 1);
        // This record holds a word for each direction and the same id on both.
        PutRecord(time, off, EngineWordOfEvent(*end, -1), &entry, true);
    }
    open.erase(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(done));
    return open.empty();
}

// Handles the reported position and those queued before it: with ids 7, 8 and 9 waiting, a report
// of 9 plays them in that order. An id no longer in the list, such as one removed with its track,
// plays nothing, but the engine is still asked for the next report.
void CMidiEventFeeder::OnEventTaken(uint64_t tag) {
    const auto found = std::find_if(m_sent.begin(), m_sent.end(), [tag](const TSent& sent) { return sent.id == tag; });
    if (found != m_sent.end()) {
        // Handled in order; a view's hint may end playback, which clears the list.
        const size_t count = size_t(found - m_sent.begin()) + 1;
        std::vector<CMidiEventPos> played;
        played.reserve(count);
        for (size_t i = 0; i < count; ++i) played.push_back(m_sent[i].position);
        m_sent.erase(m_sent.begin(), m_sent.begin() + static_cast<std::ptrdiff_t>(count));
        for (const CMidiEventPos& position : played) OnEventPlayed(position);
    }
    m_session.GetEngine().SetPendingTakenEvent();
}

// Brings the session and the views up to date with a position the engine has reached. Part
// positions move with each message and with jumps, which have no event; highlights, tempo and
// instrument changes follow from an event's first message.
void CMidiEventFeeder::OnEventPlayed(const CMidiEventPos& position) {
    CMidi* midi = Midi();
    if (midi == nullptr) return;
    const int part = PartIndexOf(*midi, position);
    if (part >= 0) {
        const int32_t tick = position.GetAbsoluteTime();
        m_session.SetPartPosition(part, tick);
        // The first part leads the current time; another part sets it just while the first has no
        // position yet, shown by a negative value.
        if (part == 0 || m_session.GetPartPosition(0) < 0) m_session.SetCurrentTime(tick);
    }
    CMidiTrackEvent* event = position.GetEvent();
    if (event == nullptr || position.GetCounter() != 1) return;
    if (NoteOf(event) != nullptr) {
        SendHighlight(position, true);
        m_highlighted.push_back(position);
    } else if (CMidiNote* note = NoteOfNoteOff(event)) {
        CMidiNote* last = note;
        // The note lit is the one that was struck, while the note-off may belong to the last note
        // of its tie, so a lit note matches directly or through its last tied note.
        const auto it = std::find_if(m_highlighted.begin(), m_highlighted.end(), [&](const CMidiEventPos& on) {
            CMidiNote* lit = NoteOf(on.GetEvent());
            return lit != nullptr && (lit == last || lit->GetLastTiedNote() == last);
        });
        if (it != m_highlighted.end()) {
            // Copied first, since erasing ends the life of the list's entry, and the list is up to
            // date before the views are called.
            const CMidiEventPos on = *it;
            m_highlighted.erase(it);
            SendHighlight(on, false);
        }
    } else if (const auto* tempo = dynamic_cast<const CMidiTempo*>(event)) {
        // A tempo chosen by the user is kept against those in the music.
        if (!m_session.HasUserTempo()) m_session.SetPlayedTempo(tempo->GetTempo());
    } else if (const auto* program = dynamic_cast<const CMidiProgramChange*>(event)) {
        // The channel's program, volume and pan follow the music as it plays; the console shows them.
        m_session.GetPlayback().OnProgramChanged(program->GetInstrument(), program->GetProgram());
    } else if (const auto* control = dynamic_cast<const CMidiControlEvent*>(event)) {
        CMidiInstrument* instrument = control->GetInstrument();
        if (instrument == nullptr) return;
        // A pan or volume the user set on the instrument stays.
        if (control->GetController() == 10 && !instrument->IsPanSet()) {
            m_session.GetPlayback().OnPanChanged(instrument, control->GetValue7());
        } else if (control->GetController() == 7 && !instrument->IsVolumeSet()) {
            m_session.GetPlayback().OnVolumeChanged(instrument, control->GetValue7());
        }
    }
}

bool CMidiEventFeeder::Refill() {
    if (m_session.IsScrubMode()) return ScrubFeed();
    // After the last record is put, positions may still wait for the engine to reach them; the
    // feed counts as running until they are reported.
    return FillBuffer() || !m_sent.empty();
}

// Moves the scrub position and feeds the events between the old place and the new. Going from 960
// to 480 turns the iterator round and feeds the range 480 to 960 backward. Negative times are
// taken as 0.
void CMidiEventFeeder::ScrubTo(int32_t time) {
    if (time < 0) time = 0;
    CMidi* midi = Midi();
    if (midi == nullptr || m_iterator == nullptr) {
        m_scrubTime = time;
        return;
    }
    const bool forward = time >= m_scrubTime;
    // On a turn, records queued for the old direction are thrown away and the engine is set to the
    // old scrub time, so this must happen before m_scrubTime takes the new one. Staying at the
    // same time is not a turn.
    if (time != m_scrubTime && forward != m_iterator->IsForward()) {
        m_buffer.Clear();
        m_session.GetEngine().GoToTime(m_scrubTime);
        m_buffer.SetDirection(forward ? 1 : -1);
        m_iterator->SetDirection(forward);
    }
    // Both ends belong to the range. Going on in the same direction does not repeat an event at
    // the shared tick, because the iterator has already passed it.
    m_scrubLow = std::min(time, m_scrubTime);
    m_scrubHigh = std::max(time, m_scrubTime);
    m_scrubTime = time;
    ScrubFeed();
}

// Puts the events of the scrub range in the iterator's direction. The answer tells whether a
// record was put or the buffer is full, so a scrub over an empty stretch gives false.
bool CMidiEventFeeder::ScrubFeed() {
    if (Midi() == nullptr || m_iterator == nullptr || m_iterator->IsFinished()) return false;
    if (m_buffer.IsFull()) return true;
    const bool forward = m_iterator->IsForward();
    bool put = false;
    bool resuming = m_resume != 0 && m_iterator->IsValid();
    for (;;) {
        if (!resuming) {
            m_resume = 0;
            if (!m_iterator->Advance()) break;
        }
        resuming = false;
        const CMidiEventPos& position = m_iterator->GetPosition();
        CMidiTrackEvent* event = position.GetEvent();
        const int32_t tick = m_iterator->GetTick();
        if (forward ? tick > m_scrubHigh : tick < m_scrubLow) {
            // Beyond the range: left for the next scrub.
            m_resume = 1;
            break;
        }
        // Jumps and events before the range are stepped over without a record.
        if (event == nullptr || tick < m_scrubLow || tick > m_scrubHigh) continue;
        if (event->GetStatus() == CMidiTrackEvent::kStatusMeta || !event->CanEdit(false)) continue;
        // A tied note is left out here wherever its previous note lies, unlike in normal play,
        // where a jump can make it sound again.
        if (const CMidiNote* note = NoteOf(event); note != nullptr && note->GetTiePrevious() != nullptr) continue;
        const int32_t n = event->GetMessageCount();
        // A resume value of 0 starts at message 1; a larger one goes on at the message that found
        // the buffer full.
        for (int32_t i = std::max(1, std::abs(m_resume)); i <= n; ++i) {
            if (m_buffer.IsFull()) {
                m_resume = i;
                return true;
            }
            TEngineRecord record;
            record.time = tick - m_session.GetOffset();
            record.forward = EngineWordOfEvent(*event, i);
            // Each record gets the word for both directions. Its position is not queued in m_sent,
            // so these events do not move highlights or part positions through OnEventTaken.
            record.backward = EngineWordOfEvent(*event, -i);
            m_buffer.Put(record);
            put = true;
        }
        m_resume = 0;
    }
    return put;
}

void CMidiEventFeeder::AddTrack(CMidiTrack* track) {
    if (m_iterator != nullptr && track != nullptr) m_iterator->AddTrack(track);
}

// Clears the references to a track's events and notes out of the feeder's lists, so that none is
// used after the track goes. Highlights are dropped without telling the views. Records already in
// the buffer stay, but their ids no longer lead to a position.
void CMidiEventFeeder::RemoveTrack(const CMidiTrack* track) {
    const auto ofTrack = [track](const CMidiEventPos& position) {
        const CMidiTrackEvent* event = position.GetEvent();
        const CMidiMeasure* measure = position.GetMeasure();
        // A jump has no event, so its track is known by the measure alone.
        return (event != nullptr && event->GetTrack() == track) || (measure != nullptr && measure->GetTrack() == track);
    };
    std::erase_if(m_highlighted, ofTrack);
    if (m_iterator != nullptr) m_iterator->RemoveTrack(track);
    std::erase_if(m_sent, [&](const TSent& sent) { return ofTrack(sent.position); });
    for (std::vector<CMidiNote*>& notes : m_openNotes) {
        std::erase_if(notes, [track](const CMidiNote* note) { return note->GetTrack() == track; });
    }
    ReleaseNotesIf([track](const CMidiNote* note) { return note->GetTrack() == track; });
}

// Does for one event what RemoveTrack does for a track, and moves the iterator off it.
void CMidiEventFeeder::SkipEvent(const CMidiTrackEvent* event) {
    std::erase_if(m_highlighted, [event](const CMidiEventPos& position) { return position.GetEvent() == event; });
    if (m_iterator != nullptr) m_iterator->SkipEvent(event);
    std::erase_if(m_sent, [event](const TSent& sent) { return sent.position.GetEvent() == event; });
    for (std::vector<CMidiNote*>& notes : m_openNotes) {
        std::erase_if(notes, [event](const CMidiNote* note) { return note == event; });
    }
    ReleaseNotesIf([event](const CMidiNote* note) { return note == event; });
}

void CMidiEventFeeder::OnMidiDeleted(const CMidi* midi) {
    if (midi != Midi()) return;
    m_iterator.reset();
    // Cleared directly, because ClearHighlights would send hints through the document of the model
    // being deleted.
    m_highlighted.clear();
}

// Without an iterator the direction counts as forward, matching the buffer's direction after
// Clear.
bool CMidiEventFeeder::IsForward() const { return m_iterator == nullptr || m_iterator->IsForward(); }
