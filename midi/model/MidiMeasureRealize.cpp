/*
 * Rebuilds the events a measure plays and edits or reads them in bulk. Refresh syncs the measure's
 * own events with the score and can hand over to Realize, which lets track styles and note groups
 * work on the event list and then trims clashes between the results. The passes share m_events,
 * which owns the events, so code that deletes or changes events first collects raw pointers and
 * then works from that copy. Transposing, filling from a drum pattern and collecting lyrics stand
 * apart from this path.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/fromscore/MidiDrumPattern.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/fromscore/MidiNoteGroup.h"
#include "midi/fromscore/MidiStyles.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/tables/DrumStyle.h"

// Generated events and note-offs are not collected, so this loop neither resyncs nor deletes them
// directly.
void CMidiMeasure::Refresh(bool realize) {
    std::vector<CMidiTrackEvent*> own;
    for (const auto& event : m_events) {
        if (event->GetStatus() != CMidiTrackEvent::kStatusNoteOff && !event->IsGenerated()) own.push_back(event.get());
    }
    // Only a measure tied to a score measure may lose notes for want of a score partner; elsewhere
    // a note without a partner is kept and resynced.
    const bool scoreLinked = GetScoreMeasure() != nullptr;
    for (CMidiTrackEvent* event : own) {
        // Handling an earlier event may have removed this one from the list, so its presence is
        // checked before the pointer is used.
        if (IndexOfEvent(event) < 0) continue;
        // A note whose head is gone from the score goes with it.
        if (scoreLinked && event->GetStatus() == CMidiTrackEvent::kStatusNoteOn && event->GetScorePartner() == nullptr &&
            IsScoreToMidiSyncOn(GetScoreMeasure())) {
            DeleteEvent(event);
            continue;
        }
        ResyncEventFromScore(event);
    }
    // Realize sorts as its own last step, so the explicit sort is needed only on the other path.
    if (realize) {
        Realize();
    } else {
        SortEvents();
    }
}

// Runs in a fixed order: styles before groups, the groups, styles after groups, cleanup, sort.
// Without a track it returns at once and does not sort either.
void CMidiMeasure::Realize() {
    if (m_track == nullptr) return;
    CMidiStylesGroup* styles = m_track->GetStyles();
    if (styles != nullptr) styles->ApplyBeforeGroups(this);
    // Works on a copy, because Apply may change m_groups during the loop and because sorting must
    // not disturb the stored order. The stable sort keeps groups that compare equal in their
    // stored order.
    std::vector<CMidiNoteGroup*> groups = m_groups;
    std::stable_sort(groups.begin(), groups.end(), MidiNoteGroupOrderLess);
    for (CMidiNoteGroup* group : groups) {
        // A group may leave the measure while another acts.
        if (std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end()) group->Apply(this);
    }
    if (styles != nullptr) styles->ApplyAfterGroups(this);
    // The cleanup is tied to groups still being present at this point; a measure without them goes
    // straight to the sort.
    if (!m_groups.empty()) {
        ResolveOverlaps();
        RemoveDuplicateTempos();
    }
    // Comes last because ResolveOverlaps can move a note's start.
    if (!m_events.empty()) SortEvents();
}

// Compares each note with the latest one of the same pitch and instrument slot. When they overlap,
// a generated newer note yields first, then a generated older one, then an older note in a group,
// then a newer note in a group. Two plain notes stay as they are.
void CMidiMeasure::ResolveOverlaps() {
    std::vector<CMidiNote*> notes;
    for (const auto& event : m_events) {
        auto* note = dynamic_cast<CMidiNote*>(event.get());
        if (note == nullptr) continue;
        // A tie continuation whose previous note lies in this measure does not compete; one tied
        // over from another measure does.
        if (note->GetTiePrevious() != nullptr && note->GetTiePrevious()->GetMeasure() == this) continue;
        notes.push_back(note);
    }
    // The last note of each (instrument slot, pitch) key; a measure holds few keys.
    std::vector<std::pair<int32_t, CMidiNote*>> last;
    // Adds an empty entry for a new key. The reference points into the vector and can dangle after
    // the next call that adds an entry, so use it at once.
    auto holderOf = [&last](int32_t key) -> CMidiNote*& {
        for (auto& entry : last) {
            if (entry.first == key) return entry.second;
        }
        last.emplace_back(key, nullptr);
        return last.back().second;
    };
    // Reads the split neighbours before the deletion, since the note is gone afterwards, and joins
    // them when both exist.
    auto removeNote = [this](CMidiNote* note) {
        CMidiNote* before = note->GetSplitPrevious();
        CMidiNote* after = note->GetSplitNext();
        DeleteEvent(note);
        if (before != nullptr && after != nullptr) before->SetSplitNext(after);
    };
    for (CMidiNote* n : notes) {
        const CMidiInstrument* instrument = n->GetInstrument();
        int32_t slot = -1;
        // Notes whose instrument has no staff binding, or a slot outside 0 to 15, take no part.
        if (instrument == nullptr || instrument->GetStaffBinding(&slot) == nullptr || slot < 0 || slot > 15) continue;
        // With 128 pitches to a slot the keys cannot collide: slot 2 and pitch 60 give 316.
        const int32_t key = slot * 128 + n->GetPitch();
        CMidiNote* e = holderOf(key);
        bool removed = false;
        // Sums in 64 bits, so a late start plus a long duration cannot overflow.
        const int64_t nEnd = int64_t{n->GetTime()} + n->GetDuration();
        // The comparison is strict: a note ending at tick 480 does not overlap one that starts at
        // 480.
        if (e != nullptr && int64_t{e->GetTime()} + e->GetDuration() > n->GetTime()) {
            const int64_t eEnd = int64_t{e->GetTime()} + e->GetDuration();
            if (n->IsGenerated()) {
                // With e at 0 to 480, a generated n at 240 to 720 becomes 480 to 720, while one at
                // 240 to 400 has nothing left after e and is removed. A generated n tied from an
                // earlier note is removed, not moved.
                if (n->GetTiePrevious() != nullptr || nEnd - eEnd <= 0) {
                    removeNote(n);
                    removed = true;
                } else {
                    n->SetTime(static_cast<int32_t>(eEnd));
                    n->SetDuration(static_cast<int32_t>(nEnd - eEnd));
                }
            } else if (e->IsGenerated()) {
                // With a generated e starting at 0 and n at 240, e is cut to 240 ticks. If both
                // start together nothing would be left of e, so it goes.
                const int64_t length = int64_t{n->GetTime()} - e->GetTime();
                if (length <= 0 || e->GetTieNext() != nullptr) {
                    // The table still points to the deleted e until the end of this pass, where n
                    // replaces it.
                    removeNote(e);
                } else {
                    e->SetDuration(static_cast<int32_t>(length));
                }
            } else if (!e->GetNoteGroups().empty() && e->GetTieNext() == nullptr) {
                const int64_t length = int64_t{n->GetTime()} - e->GetTime();
                // Notes starting on the same tick leave no length to keep, so e stays unchanged.
                if (length > 0) e->SetDuration(static_cast<int32_t>(length));
            } else if (!n->GetNoteGroups().empty() && n->GetTiePrevious() == nullptr && nEnd > eEnd) {
                n->SetTime(static_cast<int32_t>(eEnd));
                n->SetDuration(static_cast<int32_t>(nEnd - eEnd));
            }
        }
        // A deleted note must not remain in the table, as the next note of this key would read it.
        holderOf(key) = removed ? nullptr : n;
    }
}

// Where tempos share a tick, the last in list order wins and the earlier ones go if they are
// generated. Tempos that are not generated stay. Equal ticks are found only between neighbours, so
// this relies on the list order.
void CMidiMeasure::RemoveDuplicateTempos() {
    std::vector<CMidiTempo*> tempos;
    for (const auto& event : m_events) {
        if (auto* tempo = dynamic_cast<CMidiTempo*>(event.get())) tempos.push_back(tempo);
    }
    for (size_t i = 0; i < tempos.size();) {
        size_t j = i;
        while (j + 1 < tempos.size() && tempos[j + 1]->GetTime() == tempos[i]->GetTime()) ++j;
        // Stops before j, the last of the run: with three tempos on one tick, i is 0, j is 2, and
        // entries 0 and 1 are candidates.
        for (size_t k = i; k < j; ++k) {
            if (tempos[k]->IsGenerated()) DeleteEvent(tempos[k]);
        }
        i = j + 1;
    }
}

// Picks notes that are not generated and do not continue a tie, so a tie chain is addressed
// through its first note only. Collecting comes first because a change may alter the event list.
void CMidiMeasure::Transpose(CUndoTransaction& transaction, int32_t semitones, bool onlySelected) {
    std::vector<CMidiNote*> notes;
    for (const auto& event : m_events) {
        auto* note = dynamic_cast<CMidiNote*>(event.get());
        if (note == nullptr || note->IsGenerated() || note->GetTiePrevious() != nullptr) continue;
        if (onlySelected && !note->IsSelected()) continue;
        notes.push_back(note);
    }
    for (CMidiNote* note : notes) {
        // The clamp can bring different pitches to the same limit, so transposing back need not
        // restore them.
        note->ChangePitchAndVelocity(transaction, ClampMidiValue(note->GetPitch() + semitones), note->GetVelocity());
    }
}

// Replaces the measure's contents with the notes of a drum pattern. A null cursor only clears the
// measure.
void CMidiMeasure::FillFromDrumPattern(CDrumPatternCursor* cursor) {
    CMidi* root = m_track != nullptr ? m_track->GetRoot() : nullptr;
    CMidiInstrumentList* list = root != nullptr ? root->GetInstrumentList() : nullptr;
    CMidiInstrument* percussion = list != nullptr ? list->GetPercussionInstrument() : nullptr;
    // The first measure of the track keeps (or gets) its pan and volume.
    std::vector<std::unique_ptr<CMidiTrackEvent>> kept;
    if (GetPrevious() == nullptr) {
        // In MIDI, controller 10 is pan and 7 is volume. The percussion instrument supplies values
        // for missing ones, with 64 (centre) and 100 as fallback.
        for (const auto& [controller, value] : {std::pair{10, percussion != nullptr ? percussion->GetPan() : 64},
                                                std::pair{7, percussion != nullptr ? percussion->GetVolume() : 100}}) {
            CMidiTrackEvent* found = FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusControlChange, controller);
            // Taking the event out passes its ownership here, so it outlives the clearing below.
            std::unique_ptr<CMidiTrackEvent> event = found != nullptr ? RemoveEvent(found) : nullptr;
            if (event == nullptr) {
                auto made = std::make_unique<CMidiControlEvent>(root != nullptr ? root->NewObjectId() : 0);
                made->SetInstrument(percussion);
                made->SetController(controller);
                made->SetCoarseValue(value);
                event = std::move(made);
            }
            kept.push_back(std::move(event));
        }
    }
    RemoveAllEvents(true);
    if (cursor == nullptr || m_system == nullptr) return;
    for (auto& event : kept) AddEvent(std::move(event));
    const CMidiPart* part = m_track->GetPart();
    const int32_t firstMeasure = part != nullptr ? part->GetMeasureIndexOfSystem(m_system) : 0;
    const int32_t length = m_system->GetMeasureLength();
    const int32_t numerator = m_system->GetNumerator();
    // One MIDI measure can span several measures of its system. With a length of 1920, a note at
    // 480 in the third (k = 2) lands on tick 4320.
    for (int32_t k = 0; k < m_system->GetMeasureCount(); ++k) {
        cursor->SetMeasure(firstMeasure + k);
        while (const TDrumEvent* note = cursor->NextNote()) {
            const int32_t start = CDrumPatternCursor::GetStart(*note, length, numerator);
            if (start >= length) break;
            // Cuts the note at the end of its measure: start 1800, duration 240 and length 1920
            // leave 120.
            const int32_t duration = std::min(CDrumPatternCursor::GetDuration(*note, length, numerator), length - start);
            if (duration < 1) continue;
            auto made = std::make_unique<CMidiNote>(root != nullptr ? root->NewObjectId() : 0);
            made->SetPitch(note->key);
            made->SetVelocities(note->velocity, note->velocity, false);
            const int32_t tick = ClampMidiTick(int64_t{k} * length + start);
            made->SetTimes(tick, tick);
            made->SetDurations(duration, duration);
            // The unique_ptr is empty after the move, so the end event and instrument are set
            // through the pointer AddEvent returns.
            auto* placed = static_cast<CMidiNote*>(AddEvent(std::move(made)));
            placed->SyncEndEvent();
            placed->SetInstrument(percussion);
        }
    }
}

// Appends to the list without clearing it. A linked score measure is the sole source when there is
// one; lyric meta events are read only without it.
void CMidiMeasure::CollectLyrics(std::vector<TMidiLyricLine>& out) const {
    const int32_t length = GetLength();
    if (const CMeasure* measure = GetScoreMeasure()) {
        for (const CMeasureChunk* chunk : measure->GetChunks()) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            if (event == nullptr) continue;
            const int32_t start = ScoreUnitsToTicks(event->GetTime());
            if (start >= length) continue;
            int32_t duration = 0;
            for (const CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr;
                 voice = event->NextVoiceChunk(voice)) {
                const int32_t ticks = ScoreUnitsToTicks(voice->GetDuration(false));
                // The shortest positive voice duration counts: voices of 960 and 480 ticks give
                // 480. Zero means none was found.
                if (ticks > 0 && (duration == 0 || ticks < duration)) duration = ticks;
            }
            duration = std::min(duration, length - start);
            if (event->GetVerseCount() == 0 || duration <= 0) continue;
            TMidiLyricLine line;
            // Pushes an entry for every verse, so the position in the line is the verse number.
            for (int32_t verse = 0; verse < event->GetVerseCount(); ++verse) {
                line.push_back({event->GetLyric(verse), start, duration});
            }
            out.push_back(std::move(line));
        }
        return;
    }
    for (const auto& event : m_events) {
        if (!event->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeLyric)) continue;
        // Relies on the events being sorted by time: the first one past the end stops the search.
        if (event->GetTime() >= length) break;
        const auto* lyric = static_cast<const CMidiMetaText*>(event.get());
        // A lyric event has no length of its own, so it becomes a one-verse line of duration 0.
        out.push_back({{CLyricSyllable(lyric->GetText(), CLyricSyllable::kWordEnd, 0), event->GetTime(), 0}});
    }
}
