/*
 * Keeps one track of a MIDI part as an owned chain of measures, and finds, moves and counts the
 * events in them. Each measure also stands in a slot of its system at the track's index, so a
 * change of the chain has to update chain, slots, chain indexes, id index and key-measure set
 * together. Tick lookups go through the part to a system and from there to the slot; event walks
 * follow the chain. Notes crossing bar lines are chains of tied pieces laid out by
 * SetNoteDuration, and instrument use counts decide which automatic program changes exist.
 */
#include "midi/model/MidiTrack.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "midi/fromscore/MidiStyles.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStepNames.h"
#include "midi/model/MidiStructureOps.h"
#include "midi/model/MidiSystem.h"
#include "midi/events/MidiTrackEvent.h"
#include "midi/fromscore/ScorePartner.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"

CMidiTrack::CMidiTrack(int32_t id, CMidiPart* part, bool fixed)
    : CMidiRangeSelectionObject(id), m_part(part), m_fixed(fixed), m_styles(std::make_unique<CMidiStylesGroup>()) {}

CMidiTrack::~CMidiTrack() {
    // Set first, because calls that reach the track while its measures are destroyed must find it
    // closed: SetHoldsKeySignature then leaves the set alone and no automatic program change is
    // added or removed.
    m_destroying = true;
    // The set holds bare pointers and sorts by an index read from the measures, so it has to be
    // empty before the first measure is destroyed.
    m_keyMeasures.clear();
    m_measureIds.Clear();
    while (!m_measures.empty()) m_measures.pop_back();
    m_endOfTrack = nullptr;
    // An event that never reached a measure lives until the members are destroyed after this body,
    // so it is detached from the track beforehand.
    if (m_unplacedEndOfTrack != nullptr) m_unplacedEndOfTrack->SetOwnerTrack(nullptr);
}

CMidi* CMidiTrack::GetRoot() const { return m_part != nullptr ? m_part->GetRoot() : nullptr; }

// Null for a track without a staff as score partner. Many methods below branch on this: with a
// staff, the name, the deletion and the automatic program changes follow the score.
CStaff* CMidiTrack::GetStaff() const { return ScorePartnerAs<CStaff>(*this); }

bool CMidiTrack::IsAutoDrumTrack() const { return m_part != nullptr && m_part->GetAutoDrumTrack() == this; }

bool CMidiTrack::TakesStyles() const { return !m_fixed && !IsAutoDrumTrack(); }

void CMidiTrack::AddStyle(const std::shared_ptr<CMidiStyle>& style) {
    if (style == nullptr || !TakesStyles()) return;
    m_styles->AddStyle(style);
    RefreshStyles();
}

void CMidiTrack::RemoveStyle(int32_t code) {
    if (!TakesStyles()) return;
    m_styles->RemoveStyle(code);
    RefreshStyles();
}

void CMidiTrack::RefreshStyles() {
    if (!TakesStyles()) return;
    // The measures are all marked first and the part's pending ones processed once afterwards, not
    // once for each measure.
    for (const auto& measure : m_measures) measure->Invalidate(false);
    if (m_part != nullptr) m_part->GetPendingMeasures().Process(true);
}

// Counts through the tracks of the parts before this one: with a first global track of 16, the
// track of index 3 answers 19. Without a part it is the plain index.
int32_t CMidiTrack::GetGlobalIndex() const {
    return m_part != nullptr ? m_part->GetFirstGlobalTrack() + m_index : m_index;
}

CMidiMeasure* CMidiTrack::GetMeasure(int position) const {
    return position >= 0 && position < GetMeasureCount() ? m_measures[position].get() : nullptr;
}

CMidiMeasure* CMidiTrack::GetNextMeasure(const CMidiMeasure* measure) const {
    const int index = IndexOfMeasure(measure);
    return index >= 0 ? GetMeasure(index + 1) : nullptr;
}

// Takes constant time: the index stored in the measure is tried and then checked against the
// chain, so a foreign, removed or null measure answers -1. This holds only while Renumber runs
// after every insertion and removal.
int CMidiTrack::IndexOfMeasure(const CMidiMeasure* measure) const {
    if (measure == nullptr || measure->GetTrack() != this) return -1;
    const int index = measure->m_chainIndex;
    return index >= 0 && index < GetMeasureCount() && m_measures[index].get() == measure ? index : -1;
}

CMidiMeasure* CMidiTrack::FindMeasureById(int32_t id) const {
    // Ids the index covers are looked up there, with the chain index telling where a measure
    // stands; for the others the chain is searched from the front and the first match wins.
    if (TMidiIdIndex<CMidiMeasure>::IsIndexed(id)) {
        return m_measureIds.Find(id, [](const CMidiMeasure* m) { return m->m_chainIndex; });
    }
    for (const auto& measure : m_measures) {
        if (measure->GetId() == id) return measure.get();
    }
    return nullptr;
}

CMidiMeasure* CMidiTrack::GetMeasureAt(int32_t tick, bool pastStart) const {
    const CMidiSystem* system = m_part != nullptr ? m_part->FindSystemAt(tick, pastStart) : nullptr;
    return system != nullptr ? system->GetTrackMeasure(this) : nullptr;
}

// Differs from GetMeasureAt in asking the part for a system through the transaction, so that one
// can be made for a tick that has none. The answer is still null when the system's slot for this
// track is empty.
CMidiMeasure* CMidiTrack::FindMeasure(CUndoTransaction& transaction, int32_t tick, bool pastStart) {
    const CMidiSystem* system = m_part != nullptr ? m_part->GetOrCreateSystemAt(transaction, tick, pastStart) : nullptr;
    return system != nullptr ? system->GetTrackMeasure(this) : nullptr;
}

// Only measures from the changed position on need new indexes: after an insertion at 3 the old
// measure 3 becomes 4, while 0 to 2 keep theirs. A negative start counts as 0.
void CMidiTrack::Renumber(int from) {
    for (int i = std::max(from, 0); i < GetMeasureCount(); ++i) m_measures[i]->m_chainIndex = i;
}

// Renumbering keeps the measures' order, so the key-measure set stays sorted through it.
bool CMidiTrack::TChainOrder::operator()(const CMidiMeasure* a, const CMidiMeasure* b) const {
    return a->m_chainIndex < b->m_chainIndex;
}
// Comparing with a plain position lets FindEventBefore search the set by place, without a measure
// to compare with.
bool CMidiTrack::TChainOrder::operator()(const CMidiMeasure* a, int place) const { return a->m_chainIndex < place; }
bool CMidiTrack::TChainOrder::operator()(int place, const CMidiMeasure* b) const { return place < b->m_chainIndex; }

void CMidiTrack::SetHoldsKeySignature(const CMidiMeasure* measure, bool holds) {
    // A measure outside the chain has no valid place to sort by. Link enters it later from its own
    // count of key signatures.
    if (m_destroying || IndexOfMeasure(measure) < 0) return;
    if (holds) {
        m_keyMeasures.insert(measure);
    } else {
        m_keyMeasures.erase(measure);
    }
}

// Common end of AppendMeasure and InsertMeasure, which check the measure and the position
// beforehand; nothing is checked here. The track takes ownership and the answer is a plain pointer
// into the chain.
CMidiMeasure* CMidiTrack::Link(int position, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    if (m_part != nullptr) m_part->StopForEdit();
    // Without a given system the chain position serves as the system index: a measure going in at
    // position 9 takes system 9, and when the part has no such system one is appended.
    if (system == nullptr && m_part != nullptr) {
        system = m_part->GetSystem(position);
        if (system == nullptr) system = m_part->AppendSystem(false);
    }
    CMidiMeasure* linked = measure.get();
    linked->SetSystem(system);
    if (system != nullptr) system->SetMeasureSlot(m_index, linked);
    linked->SetTrack(this);
    m_measures.insert(m_measures.begin() + position, std::move(measure));
    // Must come before the insertion into the key-measure set, which sorts by chain index; a stale
    // index would put the measure in the wrong place or make it look like a duplicate.
    Renumber(position);
    m_measureIds.Add(linked);
    if (linked->m_keySignatureCount > 0) m_keyMeasures.insert(linked);
    // The measure has to be in the chain by now: EnsureProgramChange does nothing for a track
    // without measures, and otherwise puts its event in the first one.
    linked->RegisterInstruments();
    // A longer chain moves the end of the track. In a part without a score part the event does not
    // follow the measures but is set by UpdateEndOfTrack.
    if (m_part == nullptr || m_part->GetScorePart() != nullptr) PlaceEndOfTrackAtEnd();
    RefreshAutoDrums(system);
    return linked;
}

CMidiMeasure* CMidiTrack::AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    if (measure == nullptr) return nullptr;
    return Link(GetMeasureCount(), std::move(measure), system);
}

CMidiMeasure* CMidiTrack::InsertMeasure(int position, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    if (measure == nullptr || position < 0 || position > GetMeasureCount()) return nullptr;
    return Link(position, std::move(measure), system);
}

// With shift, the track's later measures each move back one system and the last slot becomes
// empty; without it only the measure's own slot is emptied. With deleteIt the measure is destroyed
// and the answer is null, otherwise the caller receives ownership. A measure that is not in the
// chain also answers null.
std::unique_ptr<CMidiMeasure> CMidiTrack::RemoveMeasure(CMidiMeasure* measure, bool shift, bool deleteIt) {
    if (m_part != nullptr) m_part->StopForEdit();
    const int position = IndexOfMeasure(measure);
    if (position < 0) return nullptr;
    // The set finds its entry by chain index, so this must happen while the index is still right.
    // After Renumber the following measure would carry the same number.
    m_keyMeasures.erase(measure);
    // The end-of-track event belongs to the track, so it must not leave with a measure that is
    // handed to the caller or deleted.
    if (m_endOfTrack != nullptr && m_endOfTrack->GetMeasure() == measure) measure->DeleteEvent(m_endOfTrack);
    if (deleteIt) {
        measure->RemoveAllEvents(true);
    } else {
        measure->UnregisterInstruments();
    }
    // This local owner keeps the measure alive to the end of the method, also when it is to be
    // deleted, since the code below still reads and compares it.
    std::unique_ptr<CMidiMeasure> taken = std::move(m_measures[position]);
    m_measures.erase(m_measures.begin() + position);
    m_measureIds.Remove(measure);
    Renumber(position);
    measure->SetTrack(nullptr);
    measure->m_chainIndex = -1;
    if (m_part != nullptr) m_part->GetPendingMeasures().Remove(measure);
    // Read from the measure rather than from its position: chain position and system index need
    // not agree once a measure was removed without a shift.
    CMidiSystem* last = measure->GetSystem();
    if (shift && last != nullptr && m_part != nullptr) {
        // Each system takes the measure of the next one before that slot is overwritten in the
        // following round. With measures A, B, C in systems 4, 5, 6 and A removed, system 4 gets
        // B, system 5 gets C and system 6 gets null.
        for (CMidiSystem* system = last; system != nullptr; system = system->GetNext()) {
            CMidiSystem* next = system->GetNext();
            CMidiMeasure* moved = next != nullptr ? next->GetMeasureSlot(m_index) : nullptr;
            system->SetMeasureSlot(m_index, moved);
            if (moved != nullptr) moved->SetSystem(system);
            last = system;
        }
    }
    // Without a shift the slot is emptied only if it still holds this measure, so that another
    // measure put there meanwhile is kept.
    if (last != nullptr && last->GetMeasureSlot(m_index) == measure) last->SetMeasureSlot(m_index, nullptr);
    if (last != nullptr && shift) last->SetMeasureSlot(m_index, nullptr);
    if (m_part == nullptr || m_part->GetScorePart() != nullptr) PlaceEndOfTrackAtEnd();
    if (deleteIt) return nullptr;
    return taken;
}

// The staff's name wins over the stored one, so m_name shows only on a track without a staff.
std::string CMidiTrack::GetName() const {
    const CStaff* staff = GetStaff();
    return staff != nullptr ? staff->GetName() : m_name;
}

void CMidiTrack::SetOwnName(const std::string& name) {
    m_name = name;
    // The staff is changed without a transaction, so nothing is recorded here. The comparison
    // spares a staff that already has the name a needless change.
    if (CStaff* staff = GetStaff(); staff != nullptr && staff->GetName() != name) {
        staff->ChangeNameAndAbbreviation(nullptr, name, name);
    }
}

void CMidiTrack::SetName(CUndoTransaction& transaction, const std::string& name) {
    // With a staff the recorded change is the staff's alone; no name event or name atom is added
    // here.
    if (CStaff* staff = GetStaff()) {
        staff->ChangeNameAndAbbreviation(&transaction, name, name);
        return;
    }
    // The name event is made bare first, so that undo takes it away again; the name atom then
    // writes its text and the track's own name.
    if (FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeTrackName) == nullptr) {
        // A track without measures has no place for the event, so only the name atom is recorded.
        if (CMidiMeasure* first = GetFirstMeasure()) {
            transaction.Add(std::make_unique<COpMidiEventIns>(first, transaction.NextObjectId(), 0,
                                                              CMidiTrackEvent::kStatusMeta,
                                                              CMidiMetaEvent::kTypeTrackName));
        }
    }
    transaction.Add(std::make_unique<COpMidiTrackNameChg>(this, name));
}

void CMidiTrack::LoadNameFromEvent() {
    const auto* event = dynamic_cast<const CMidiMetaText*>(
        FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeTrackName));
    // Without a name event the name becomes empty, and a partner staff is then renamed to empty as
    // well.
    SetOwnName(event != nullptr ? event->GetText() : std::string());
}

std::string CMidiTrack::GetDisplayName(bool shortForm) const {
    // Clamped before the conversion, since an index of -1 would turn into 4294967295.
    const unsigned index = static_cast<unsigned>(std::max(m_index, 0));
    const std::string name = GetName();
    const CMidi* root = GetRoot();
    if (shortForm || root == nullptr || root->GetPartCount() < 2) {
        return name.empty() ? FormatMidiString(kStringNumber, {index})
                            : FormatMidiString(kStringNumberNamed, {index}, name);
    }
    // Parts are numbered from 1, while the track index is shown as it stands. The part number
    // appears only in the long form and with at least two parts.
    const unsigned part = static_cast<unsigned>(m_part != nullptr ? m_part->GetPartIndex() + 1 : 1);
    return name.empty() ? FormatMidiString(kStringPartTrack, {part, index})
                        : FormatMidiString(kStringPartTrackNamed, {part, index}, name);
}

// Strictly before the tick: an event at 960 is found with 961 but not with 960. Callers that want
// to include the tick itself therefore pass tick + 1.
CMidiTrackEvent* CMidiTrack::FindEventBefore(int32_t tick, int32_t status, int32_t kind) const {
    // The measure of the system that holds the tick, then the earlier ones.
    int start = GetMeasureCount() - 1;
    const CMidiSystem* system = m_part != nullptr ? m_part->FindSystemAt(tick, false) : nullptr;
    if (const CMidiMeasure* measure = system != nullptr ? system->GetTrackMeasure(this) : nullptr) {
        start = measure->m_chainIndex;
    } else {
        // No measure was found for the tick, for instance past the last system or with an empty
        // slot. The walk goes back from the last measure to one that starts before the tick, and
        // stops at measure 0 at the latest.
        while (start > 0) {
            const CMidiSystem* own = m_measures[start]->GetSystem();
            if (own == nullptr || own->GetStartTick() < tick) break;
            --start;
        }
    }
    auto latestBefore = [&](const CMidiMeasure& measure) -> CMidiTrackEvent* {
        for (int i = measure.GetEventCount() - 1; i >= 0; --i) {
            CMidiTrackEvent* event = measure.GetEvent(i);
            if (event->GetAbsoluteTime() < tick && event->IsOfKind(status, kind)) return event;
        }
        return nullptr;
    };
    // Key signatures are rare, so only measures known to hold one are visited. With such measures
    // at 0, 8 and 20 and a start of 12, upper_bound answers 20, and the step back before each use
    // visits 8 and then 0.
    if (status == CMidiTrackEvent::kStatusMeta && kind == CMidiMetaEvent::kTypeKeySignature) {
        for (auto it = m_keyMeasures.upper_bound(start); it != m_keyMeasures.begin();) {
            if (CMidiTrackEvent* event = latestBefore(**--it)) return event;
        }
        return nullptr;
    }
    for (int m = start; m >= 0; --m) {
        if (m_measures[m]->GetEventCount() == 0) continue;
        if (CMidiTrackEvent* event = latestBefore(*m_measures[m])) return event;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindEventAt(int32_t tick, int32_t status, int32_t kind) const {
    // The next event of the kind after the last one before the tick is the first at or past it, so
    // of several at the same tick the first is answered. When nothing lies before, the null result
    // starts the search at the head of the track.
    CMidiTrackEvent* next = FindNextEventOfKind(FindEventBefore(tick, status, kind), status, kind);
    return next != nullptr && next->GetAbsoluteTime() == tick ? next : nullptr;
}

// Null starts at the first event of the track. An event whose measure is not in this chain ends
// the walk with null, so a caller that deletes events has to fetch the next one first.
CMidiTrackEvent* CMidiTrack::GetNextEvent(const CMidiTrackEvent* event) const {
    int m = 0;
    if (event != nullptr) {
        m = IndexOfMeasure(event->GetMeasure());
        if (m < 0) return nullptr;
        if (CMidiTrackEvent* next = m_measures[m]->GetNextEvent(event)) return next;
        ++m;
    }
    for (; m < GetMeasureCount(); ++m) {
        // Relies on GetEvent answering null for an index out of range, as an empty measure is
        // asked for event 0 here and GetPreviousEvent asks for -1.
        if (CMidiTrackEvent* found = m_measures[m]->GetEvent(0)) return found;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::GetPreviousEvent(const CMidiTrackEvent* event) const {
    int m = GetMeasureCount() - 1;
    if (event != nullptr) {
        m = IndexOfMeasure(event->GetMeasure());
        if (m < 0) return nullptr;
        if (CMidiTrackEvent* previous = m_measures[m]->GetPreviousEvent(event)) return previous;
        --m;
    }
    for (; m >= 0; --m) {
        if (CMidiTrackEvent* found = m_measures[m]->GetEvent(m_measures[m]->GetEventCount() - 1)) return found;
    }
    return nullptr;
}

// The given event itself is not considered, so a loop can pass in each result to reach the next
// one.
CMidiTrackEvent* CMidiTrack::FindNextEventOfKind(const CMidiTrackEvent* event, int32_t status, int32_t kind) const {
    CMidiTrackEvent* next = GetNextEvent(event);
    while (next != nullptr && !next->IsOfKind(status, kind)) next = GetNextEvent(next);
    return next;
}

CMidiTrackEvent* CMidiTrack::FindPreviousEventOfKind(const CMidiTrackEvent* event, int32_t status,
                                                     int32_t kind) const {
    CMidiTrackEvent* previous = GetPreviousEvent(event);
    while (previous != nullptr && !previous->IsOfKind(status, kind)) previous = GetPreviousEvent(previous);
    return previous;
}

// Gives the event a new tick within this track and answers whether it stands there. With pastEnd a
// tick equal to a system's end may stay in that system instead of going to the next, which the
// end-of-track event needs.
bool CMidiTrack::MoveEvent(CMidiTrackEvent* event, int32_t tick, bool pastEnd) {
    if (event == nullptr) return false;
    CMidiMeasure* measure = event->GetMeasure();
    const CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    if (measure != nullptr && measure->GetTrack() == this && system != nullptr) {
        if (event->GetAbsoluteTime() == tick) return true;
        const int32_t end = system->GetEndTick();
        if (tick >= system->GetStartTick() && (tick < end || (pastEnd && tick == end))) {
            // Events store times relative to their system: tick 2400 in a system starting at 1920
            // becomes 480.
            const int32_t relative = tick - system->GetStartTick();
            event->SetTimes(relative, relative);
            // The event stays in its measure but has to be sorted in again, since the measure's
            // event order follows the times.
            measure->InsertEventSorted(event, nullptr);
            return true;
        }
    }
    CMidiSystem* target = m_part != nullptr ? m_part->GetSystemAt(tick, pastEnd) : nullptr;
    CMidiMeasure* destination = target != nullptr ? target->GetTrackMeasure(this) : nullptr;
    // The destination is settled before the event is taken out, so a move without one leaves the
    // event where it was.
    if (destination == nullptr) return false;
    std::unique_ptr<CMidiTrackEvent> taken;
    if (measure != nullptr) {
        taken = measure->RemoveEvent(event);
    } else if (event == m_endOfTrack) {
        // An end-of-track event in no measure is owned by the track itself. Ownership now passes
        // to the measure, while m_endOfTrack keeps pointing at the event.
        taken = std::move(m_unplacedEndOfTrack);
    }
    if (taken == nullptr) return false;
    const int32_t relative = tick - target->GetStartTick();
    taken->SetTimes(relative, relative);
    destination->AddEvent(std::move(taken));
    return true;
}

bool CMidiTrack::MoveEventTo(CMidiTrackEvent* event, int32_t tick, bool pastEnd) {
    // Notes take their own path because their tied pieces and note-off have to follow. The -1
    // keeps the present duration, and pastEnd has no effect on a note.
    if (auto* note = dynamic_cast<CMidiNote*>(event)) return MoveNote(note, tick, -1);
    return MoveEvent(event, tick, pastEnd);
}

bool CMidiTrack::MoveNote(CMidiNote* note, int32_t tick, int32_t duration) {
    if (note == nullptr) return false;
    // A negative duration means the whole length of the present tie chain. It is read before
    // anything moves, because the pieces are changed below.
    if (duration < 0) duration = note->GetTiedDuration(0);
    CMidiMeasure* measure = note->GetMeasure();
    const CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    if (measure != nullptr && measure->GetTrack() == this && system != nullptr) {
        // A note its column no longer reaches (after a division change) moves even to the tick it reckons.
        const bool inside = tick >= system->GetStartTick() && tick < system->GetEndTick();
        if (inside && note->GetTime() < system->GetLength() && note->GetAbsoluteTime() == tick &&
            note->GetTiedDuration(0) == duration) {
            return true;
        }
        if (inside) {
            const int32_t relative = tick - system->GetStartTick();
            note->SetTimes(relative, relative);
            // Setting the duration takes the chain's end out and places it again.
            measure->InsertEventSorted(note, nullptr, false);
            return SetNoteDuration(note, duration);
        }
    }
    CMidiSystem* target = m_part != nullptr ? m_part->GetSystemAt(tick, false) : nullptr;
    CMidiMeasure* destination = target != nullptr ? target->GetTrackMeasure(this) : nullptr;
    if (destination == nullptr || measure == nullptr) return false;
    // Only this piece is carried over; SetNoteDuration then brings the tied pieces behind it into
    // the measures that follow the new place.
    std::unique_ptr<CMidiTrackEvent> taken = measure->RemoveEvent(note);
    if (taken == nullptr) return false;
    const int32_t relative = tick - target->GetStartTick();
    taken->SetTimes(relative, relative);
    destination->AddEvent(std::move(taken));
    return SetNoteDuration(note, duration);
}

// Lays a duration out over the note's measure and the following ones, reusing the tied pieces that
// exist. With measures of 1920 ticks, a note at 1440 lasting 3000 has room for 480; the next piece
// fills 1920 and a third takes the remaining 600. Needs a note in a measure of this track that has
// a system, and answers false otherwise.
bool CMidiTrack::SetNoteDuration(CMidiNote* note, int32_t duration) {
    CMidiMeasure* measure = note != nullptr ? note->GetMeasure() : nullptr;
    if (measure == nullptr || measure->GetTrack() != this || measure->GetSystem() == nullptr) return false;
    // The sum is formed in 64 bits and clamped, since a long duration late in the piece could
    // overflow 32 bits.
    if (m_part != nullptr) m_part->GetSystemAt(ClampMidiTick(int64_t{note->GetAbsoluteTime()} + duration), true);
    // The chain's note-off comes off for now and goes to the last tied note at the end.
    std::unique_ptr<CMidiDurationEndEvent> end;
    if (CMidiNote* last = note->GetLastTiedNote(); last->GetEndEvent() != nullptr) {
        CMidiDurationEndEvent* event = last->GetEndEvent();
        last->SetEndEvent(nullptr);
        std::unique_ptr<CMidiTrackEvent> taken = event->GetMeasure() != nullptr ? event->GetMeasure()->RemoveEvent(event) : nullptr;
        // When no event could be taken out, this stays empty and the last piece has its end event
        // synced and placed instead.
        end.reset(static_cast<CMidiDurationEndEvent*>(taken.release()));
    }
    CMidiNote* current = note;
    int64_t rest = duration;
    int64_t room = int64_t{measure->GetSystem()->GetLength()} - note->GetTime();
    // A note that ends exactly on the bar line gets no further piece: with room for 480, a
    // duration of 480 stays whole and 481 is split.
    while (rest > room) {
        CMidiMeasure* next = GetNextMeasure(current->GetMeasure());
        // With no measure left to continue in, the current piece keeps all of the remaining ticks,
        // even past the end of its measure.
        if (next == nullptr || next->GetSystem() == nullptr) break;
        current->SetDurations(static_cast<int32_t>(room), static_cast<int32_t>(room));
        CMidiNote* tied = current->GetTieNext();
        // A missing continuation is made, one in the wrong measure is moved, and one already in
        // the right measure only goes back to its start. In all three cases it begins at time 0.
        if (tied == nullptr) {
            CMidi* root = GetRoot();
            auto made = std::make_unique<CMidiNote>(root != nullptr ? root->NewObjectId() : 0);
            made->CopyValuesFrom(*current);
            made->CMidiTrackEvent::SetTimes(0, 0);
            tied = static_cast<CMidiNote*>(next->AddEvent(std::move(made)));
            tied->SetInstrument(current->GetInstrument());
            tied->SetTiePrevious(current);
        } else if (tied->GetMeasure() != next) {
            std::unique_ptr<CMidiTrackEvent> moved =
                tied->GetMeasure() != nullptr ? tied->GetMeasure()->RemoveEvent(tied) : nullptr;
            // Leaving here keeps the undistributed ticks with the current piece, since the rest
            // has not been reduced yet.
            if (moved == nullptr) break;
            moved->SetTimes(0, 0);
            next->AddEvent(std::move(moved));
        } else {
            tied->SetTimes(0, 0);
            next->InsertEventSorted(tied, nullptr);
        }
        rest -= room;
        room = next->GetSystem()->GetLength();
        current = tied;
    }
    current->SetDurations(ClampMidiTick(rest), ClampMidiTick(rest));
    // Tied notes past the new end go.
    CMidiNote* follower = current->GetTieNext();
    // The chain is cut before the surplus pieces are deleted, so that the last kept piece never
    // refers to one that is gone.
    current->SetTieNext(nullptr);
    while (follower != nullptr) {
        // Read before the piece is deleted, as it is the only way on to the next one.
        CMidiNote* after = follower->GetTieNext();
        follower->SetTieNext(nullptr);
        // The piece's note-off goes with it; otherwise it would stay behind without a note.
        follower->RemoveEndEvent();
        if (follower->GetMeasure() != nullptr) follower->GetMeasure()->DeleteEvent(follower);
        follower = after;
    }
    if (end != nullptr) {
        // A reused piece may still have an end event of its own, which has to give way to the one
        // taken off the chain at the beginning.
        current->RemoveEndEvent();
        current->AdoptEndEvent(std::move(end));
    } else {
        current->SyncEndEvent();
        current->PlaceEndEvent();
    }
    return true;
}

void CMidiTrack::PlaceEndOfTrack(int32_t tick) {
    if (m_endOfTrack == nullptr) {
        CMidi* root = GetRoot();
        m_unplacedEndOfTrack = std::make_unique<CMidiMetaEOT>(root != nullptr ? root->NewObjectId() : 0);
        m_unplacedEndOfTrack->SetOwnerTrack(this);
        // From here the event is owned by m_unplacedEndOfTrack until a move puts it in a measure;
        // m_endOfTrack refers to it in both states. If the move fails, it waits there for the next
        // attempt.
        m_endOfTrack = m_unplacedEndOfTrack.get();
    }
    MoveEventTo(m_endOfTrack, tick, true);
}

void CMidiTrack::PlaceEndOfTrackAtEnd() {
    // Only a part that exists and lacks a score part is left out; a track without a part goes on.
    if (m_part != nullptr && m_part->GetScorePart() == nullptr) return;
    const CMidiMeasure* last = GetLastMeasure();
    if (last != nullptr && last->GetSystem() != nullptr) PlaceEndOfTrack(last->GetSystem()->GetEndTick());
}

// In a part with a score part the event stands at the end of the last measure's system. Elsewhere
// it goes to the tick of the track's last event or, with atSystemEnd, to the end of the system
// holding that tick. If no measure is found there, nothing moves and the present event, possibly
// null, is answered.
CMidiMetaEOT* CMidiTrack::UpdateEndOfTrack(CUndoTransaction& transaction, bool atSystemEnd) {
    if (m_part != nullptr && m_part->GetScorePart() != nullptr) {
        PlaceEndOfTrackAtEnd();
        return m_endOfTrack;
    }
    int32_t tick = GetLastEventTick();
    const CMidiSystem* system = m_part != nullptr ? m_part->FindSystemAt(tick, true) : nullptr;
    CMidiMeasure* measure = system != nullptr ? system->GetTrackMeasure(this) : nullptr;
    if (measure == nullptr) return m_endOfTrack;
    if (atSystemEnd) tick = system->GetEndTick();
    if (m_endOfTrack != nullptr && m_endOfTrack->GetMeasure() != nullptr) {
        MoveEventTo(m_endOfTrack, tick, true);
        return m_endOfTrack;
    }
    if (m_endOfTrack == nullptr) {
        m_unplacedEndOfTrack = std::make_unique<CMidiMetaEOT>(transaction.NextObjectId());
        m_unplacedEndOfTrack->SetOwnerTrack(this);
        m_endOfTrack = m_unplacedEndOfTrack.get();
    }
    m_unplacedEndOfTrack->SetTimes(tick - system->GetStartTick(), tick - system->GetStartTick());
    measure->AddEvent(std::move(m_unplacedEndOfTrack));
    return m_endOfTrack;
}

void CMidiTrack::ForgetEndOfTrack(const CMidiMetaEOT* event) {
    // Only drops the pointer, and only for the track's own end event; deleting the event is up to
    // its owner.
    if (event != nullptr && event == m_endOfTrack) m_endOfTrack = nullptr;
}

int32_t CMidiTrack::GetLastEventTick() const {
    for (int m = GetMeasureCount() - 1; m >= 0; --m) {
        const CMidiMeasure& measure = *m_measures[m];
        if (measure.GetEventCount() == 0) continue;
        const CMidiTrackEvent* last = measure.GetEvent(measure.GetEventCount() - 1);
        // Only the last event of the last measure with events is looked at, and the later of its
        // current and original time counts. A track without events answers 0.
        return std::max(last->GetAbsoluteTime(), last->GetOriginalAbsoluteTime());
    }
    return 0;
}

void CMidiTrack::UpdatePitchRange() {
    // A pitch of -1 stands for no notes. Measures without notes are skipped below, since taking
    // the minimum with -1 would hide the real lowest pitch.
    m_lowestPitch = m_highestPitch = -1;
    for (const auto& measure : m_measures) {
        measure->UpdatePitchRange();
        if (measure->GetLowestPitch() < 0) continue;
        if (m_lowestPitch < 0) {
            m_lowestPitch = measure->GetLowestPitch();
            m_highestPitch = measure->GetHighestPitch();
            continue;
        }
        m_lowestPitch = std::min(m_lowestPitch, measure->GetLowestPitch());
        m_highestPitch = std::max(m_highestPitch, measure->GetHighestPitch());
    }
}

bool CMidiTrack::HasSelection() const {
    if (IsSelected()) return true;
    return std::any_of(m_measures.begin(), m_measures.end(), [](const auto& m) { return m->HasSelection(); });
}

int32_t CMidiTrack::GetInstrumentUseCount(const CMidiInstrument* instrument) const {
    const auto it = m_instrumentUses.find(const_cast<CMidiInstrument*>(instrument));
    return it != m_instrumentUses.end() ? it->second : 0;
}

int32_t CMidiTrack::GetNoteUseCount(const CMidiInstrument* instrument) const {
    const auto it = m_noteUses.find(const_cast<CMidiInstrument*>(instrument));
    return it != m_noteUses.end() ? it->second : 0;
}

void CMidiTrack::AddInstrumentUse(CMidiInstrument* instrument) {
    if (instrument == nullptr) return;
    // The count goes up before the program change is made: should that event count as a use
    // itself, it finds 1 already there and does not ask for another.
    if (++m_instrumentUses[instrument] == 1) EnsureProgramChange(instrument);
}

void CMidiTrack::RemoveInstrumentUse(CMidiInstrument* instrument) {
    const auto it = m_instrumentUses.find(instrument);
    if (it == m_instrumentUses.end()) return;
    const int32_t count = std::max(it->second - 1, 0);
    if (count == 0) {
        m_instrumentUses.erase(it);
    } else {
        it->second = count;
    }
    // Nothing, or only the program change that follows the instrument, is left.
    if (count < 2) RemoveAutoProgramChange(instrument);
}

void CMidiTrack::AddNoteUse(CMidiInstrument* instrument) {
    if (instrument == nullptr) return;
    AddInstrumentUse(instrument);
    // Notes count among all uses and again by themselves. Views hear only of an instrument's first
    // and last note, not of each one between.
    if (++m_noteUses[instrument] == 1) NotifyInstrumentSetChanged();
}

void CMidiTrack::RemoveNoteUse(CMidiInstrument* instrument) {
    // The general use is released first, so the automatic program change may already be gone when
    // the note count is looked up.
    RemoveInstrumentUse(instrument);
    const auto it = m_noteUses.find(instrument);
    if (it == m_noteUses.end()) return;
    if (--it->second <= 0) {
        m_noteUses.erase(it);
        NotifyInstrumentSetChanged();
    }
}

void CMidiTrack::CountUse(CMidiInstrument* instrument, bool note) {
    if (note) {
        AddNoteUse(instrument);
    } else {
        AddInstrumentUse(instrument);
    }
}

void CMidiTrack::ReleaseUse(CMidiInstrument* instrument, bool note) {
    if (note) {
        RemoveNoteUse(instrument);
    } else {
        RemoveInstrumentUse(instrument);
    }
}

void CMidiTrack::NotifyInstrumentSetChanged() {
    if (CMidi* root = GetRoot()) root->NotifyViews(CMidiHint::kInstrumentsChanged, nullptr);
}

// Only a track with a staff, or the automatic drum track, is given program changes. It also needs
// a measure to hold them and must not be in destruction; other tracks keep just the events they
// have.
bool CMidiTrack::TakesAutoProgramChanges() const {
    return !m_destroying && (GetStaff() != nullptr || IsAutoDrumTrack()) && !m_measures.empty();
}

namespace {

// Two instruments of voices of the staff that sound alike: one program change serves both, so a
// voice that opens takes the program its staff already plays instead of adding its own.
bool SoundsAlike(const CMidiInstrument* a, const CMidiInstrument* b, const CStaff* staff) {
    // For a track without a staff nothing sounds alike, so there one program change serves only
    // the very same instrument.
    return a != nullptr && b != nullptr && staff != nullptr && a->GetStaffBinding() == staff &&
           b->GetStaffBinding() == staff && a->GetDevice() == b->GetDevice() && a->GetChannel() == b->GetChannel() &&
           a->GetProgram() == b->GetProgram() && a->IsPercussion() == b->IsPercussion();
}

}  // namespace

void CMidiTrack::EnsureProgramChange(CMidiInstrument* instrument) {
    if (!TakesAutoProgramChanges()) return;
    for (const CMidiTrackEvent* event = FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusProgramChange, 0);
         event != nullptr; event = FindNextEventOfKind(event, CMidiTrackEvent::kStatusProgramChange, 0)) {
        const auto* program = static_cast<const CMidiProgramChange*>(event);
        // A program change that does not follow an instrument is passed over, even if it names the
        // same one, and does not prevent an automatic one.
        if (!program->FollowsInstrument()) continue;
        if (program->GetInstrument() == instrument || SoundsAlike(program->GetInstrument(), instrument, GetStaff())) return;
    }
    CMidi* root = GetRoot();
    auto program = std::make_unique<CMidiProgramChange>(root != nullptr ? root->NewObjectId() : 0);
    program->SetFollowsInstrument(true);
    // Time 0 of the first measure puts the program at the start of the track, ahead of the place
    // where the instrument is first needed.
    program->SetTimes(0, 0);
    CMidiProgramChange* placed = static_cast<CMidiProgramChange*>(m_measures.front()->AddEvent(std::move(program)));
    placed->SetInstrument(instrument);
}

void CMidiTrack::RemoveAutoProgramChange(CMidiInstrument* instrument) {
    if (!TakesAutoProgramChanges()) return;
    for (CMidiTrackEvent* event = FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusProgramChange, 0);
         event != nullptr; event = FindNextEventOfKind(event, CMidiTrackEvent::kStatusProgramChange, 0)) {
        const auto* program = static_cast<const CMidiProgramChange*>(event);
        if (program->FollowsInstrument() && program->GetInstrument() == instrument) {
            event->GetMeasure()->DeleteEvent(event);
            // A voice that played by this program change takes one of its own.
            std::vector<CMidiInstrument*> others;
            // The instruments are copied out first, as a program change made for one of them may
            // alter the use counts while they are being walked. If A and B sound alike and share
            // A's event, removing A leaves B without one, and B gets its own here.
            for (const auto& [other, count] : m_instrumentUses) {
                if (other != instrument && count > 0) others.push_back(other);
            }
            for (CMidiInstrument* other : others) EnsureProgramChange(other);
            // The deleted event cannot carry the walk further, and only the first match is
            // removed.
            return;
        }
    }
}

void CMidiTrack::ServeInstrumentsInUse() {
    if (!TakesAutoProgramChanges()) return;
    // A program change that one before it now serves as well goes: the track keeps one per sound.
    std::vector<const CMidiInstrument*> served;
    for (CMidiTrackEvent* event = FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusProgramChange, 0);
         event != nullptr;) {
        // Fetched before the event may be deleted, since the search for the next one starts from
        // this one.
        CMidiTrackEvent* next = FindNextEventOfKind(event, CMidiTrackEvent::kStatusProgramChange, 0);
        const auto* program = static_cast<const CMidiProgramChange*>(event);
        const CMidiInstrument* instrument = program->GetInstrument();
        if (program->FollowsInstrument() && instrument != nullptr) {
            const bool twice = std::any_of(served.begin(), served.end(), [&](const CMidiInstrument* earlier) {
                return SoundsAlike(earlier, instrument, GetStaff());
            });
            if (twice) {
                event->GetMeasure()->DeleteEvent(event);
            } else {
                // The first program change of each sound in track order is kept, and later ones
                // are measured against it.
                served.push_back(instrument);
            }
        }
        event = next;
    }
    // Every instrument still used that no program change serves any more gets its own, in id order.
    std::vector<CMidiInstrument*> used;
    for (const auto& [instrument, count] : m_instrumentUses) {
        if (count > 0) used.push_back(instrument);
    }
    // The order matters: the first of several instruments that sound alike receives the event and
    // the others then share it. The map is sorted by address, which would make that choice vary
    // between runs.
    std::sort(used.begin(), used.end(), [](const CMidiInstrument* a, const CMidiInstrument* b) { return a->GetId() < b->GetId(); });
    for (CMidiInstrument* instrument : used) EnsureProgramChange(instrument);
}

// Tries in turn the instrument of the first program change, that of the first note, the first
// voice of the staff and finally the used instrument with the lowest id. Null only when none of
// these gives one.
CMidiInstrument* CMidiTrack::GetInstrument() const {
    constexpr int32_t kProgram = CMidiTrackEvent::kStatusProgramChange;
    if (const auto* program = dynamic_cast<const CMidiEvent*>(FindNextEventOfKind(nullptr, kProgram, 0));
        program != nullptr && program->GetInstrument() != nullptr) {
        return program->GetInstrument();
    }
    if (const auto* note =
            dynamic_cast<const CMidiEvent*>(FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusNoteOn, 0));
        note != nullptr && note->GetInstrument() != nullptr) {
        return note->GetInstrument();
    }
    if (CStaff* staff = GetStaff()) {
        CMidi* root = GetRoot();
        IMidiInstrumentHost* document = root != nullptr ? root->GetDocument() : nullptr;
        if (CMidiInstrument* voice = document != nullptr ? document->GetVoiceInstrument(*staff, 0) : nullptr) {
            return voice;
        }
    }
    // The uses are ordered by address, which differs from run to run: the lowest id decides.
    const auto lowest =
        std::min_element(m_instrumentUses.begin(), m_instrumentUses.end(),
                         [](const auto& a, const auto& b) { return a.first->GetId() < b.first->GetId(); });
    return lowest != m_instrumentUses.end() ? lowest->first : nullptr;
}

CMidiInstrument* CMidiTrack::GetInstrumentAt(int32_t tick) const {
    // A track with a staff has one answer for all ticks; only other tracks look for the program
    // change in force.
    if (GetStaff() != nullptr) return GetInstrument();
    // The search is strictly before its tick, so one more includes a program change at the tick
    // itself.
    const auto* program =
        dynamic_cast<const CMidiEvent*>(FindEventBefore(tick + 1, CMidiTrackEvent::kStatusProgramChange, 0));
    return program != nullptr ? program->GetInstrument() : nullptr;
}

CMidiEvent* CMidiTrack::FindProgramChange(int32_t tick, int32_t device, int32_t channel) const {
    constexpr int32_t kProgram = CMidiTrackEvent::kStatusProgramChange;
    // Program changes of other devices or channels are stepped over backwards until one matches,
    // so each channel on the track keeps its own program in force.
    for (CMidiTrackEvent* event = FindEventBefore(tick + 1, kProgram, 0); event != nullptr;
         event = FindPreviousEventOfKind(event, kProgram, 0)) {
        auto* program = static_cast<CMidiEvent*>(event);
        const CMidiInstrument* instrument = program->GetInstrument();
        if (instrument != nullptr && instrument->GetDevice() == device && instrument->GetChannel() == channel) {
            return program;
        }
    }
    return nullptr;
}

CMidiInstrument* CMidiTrack::FindInstrumentAt(int32_t tick, int32_t device, int32_t channel) const {
    const CMidiEvent* program = FindProgramChange(tick, device, channel);
    return program != nullptr ? program->GetInstrument() : nullptr;
}

void CMidiTrack::ReassignInstruments(CUndoTransaction& transaction) {
    transaction.Begin(kStepChangeMidiChannel);
    // The latest program change met so far for each pair of device and channel. A change on device
    // 0, channel 3 therefore governs the later events of that pair until another one replaces it,
    // while events before it are left to the fallbacks below.
    std::map<std::pair<int32_t, int32_t>, CMidiInstrument*> recorded;
    for (CMidiTrackEvent* event = GetNextEvent(nullptr); event != nullptr; event = GetNextEvent(event)) {
        auto* channelEvent = dynamic_cast<CMidiEvent*>(event);
        CMidiInstrument* current = channelEvent != nullptr ? channelEvent->GetInstrument() : nullptr;
        if (current == nullptr) continue;
        const std::pair<int32_t, int32_t> key{current->GetDevice(), current->GetChannel()};
        if (event->GetStatus() == CMidiTrackEvent::kStatusProgramChange) {
            recorded[key] = current;
            continue;
        }
        CMidiInstrument* found = nullptr;
        if (const auto it = recorded.find(key); it != recorded.end()) found = it->second;
        // With no earlier program change on this track the part is asked, and only then the
        // instrument in force on this track at the event's tick.
        if (found == nullptr && m_part != nullptr) found = m_part->FindInstrumentFor(event, key.first, key.second);
        if (found == nullptr) found = GetInstrumentAt(event->GetAbsoluteTime());
        if (found != nullptr && found != current) channelEvent->ChangeInstrument(transaction, found);
    }
    transaction.Commit();
}

void CMidiTrack::SortEvents(int mode) {
    for (const auto& measure : m_measures) measure->SortEventsBy(mode);
}

void CMidiTrack::DistributeEvents(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* fallback) {
    for (int m = 0; m < GetMeasureCount(); ++m) m_measures[m]->DistributeEventsByChannel(tracksByChannel, fallback);
}

void CMidiTrack::ProcessPendingMeasures(bool regroup) {
    if (m_part != nullptr) m_part->GetPendingMeasures().Process(regroup);
}

void CMidiTrack::RefreshAutoDrums(CMidiSystem* system) {}

// Events that come from the score are made anew by invalidating their measures. The others keep
// their absolute ticks and are sorted into the new measures: when 480 ticks to the quarter become
// 960, an event at the start of the second 4/4 measure, tick 1920, lands in the middle of the
// first, now 3840 long.
void CMidiTrack::RescaleDivision(int32_t oldTicksPerQuarter, int32_t newTicksPerQuarter) {
    const bool keepTicks = (GetStaff() == nullptr && !m_fixed && !IsAutoDrumTrack()) ||
                           (m_part != nullptr && m_part->GetScorePart() == nullptr);
    if (!keepTicks) {
        for (const auto& measure : m_measures) measure->Invalidate(false);
        return;
    }
    if (m_part == nullptr) return;
    // Start ticks of the old layout.
    std::vector<int64_t> oldStarts(static_cast<size_t>(m_part->GetSystemCount()) + 1, 0);
    for (int s = 0; s < m_part->GetSystemCount(); ++s) {
        // Running sums of the old lengths, one entry more than there are systems: old 4/4 measures
        // at 480 give 0, 1920, 3840. The systems' own start ticks are not used for this.
        oldStarts[s + 1] = oldStarts[s] + m_part->GetSystem(s)->GetLengthAtDivision(oldTicksPerQuarter);
    }
    // Everything is collected before the first move, because moving events changes the very
    // measures being walked.
    std::vector<std::pair<CMidiTrackEvent*, int32_t>> collected;
    for (const auto& measure : m_measures) {
        const CMidiSystem* system = measure->GetSystem();
        const int64_t start = system != nullptr && system->GetIndex() >= 0 ? oldStarts[system->GetIndex()] : 0;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            CMidiTrackEvent* event = measure->GetEvent(i);
            // A note-off is not moved by itself; its note places it when the duration is set.
            if (event->GetStatus() == CMidiTrackEvent::kStatusNoteOff) continue;
            // A tied note's later pieces move with its first, which lays the chain out again.
            if (const auto* note = dynamic_cast<const CMidiNote*>(event); note != nullptr && note->GetTiePrevious() != nullptr) continue;
            // The old starts are 64-bit sums, so the tick is capped at the largest 32-bit value.
            collected.emplace_back(event, static_cast<int32_t>(std::min<int64_t>(start + event->GetTime(), 0x7FFFFFFF)));
        }
    }
    for (const auto& [event, tick] : collected) {
        if (auto* note = dynamic_cast<CMidiNote*>(event)) {
            // The pieces are laid out again over the new measure lengths, also where the first
            // one stays.
            const int32_t duration = note->GetTiedDuration(0);
            if (MoveNote(note, tick, duration)) SetNoteDuration(note, duration);
            continue;
        }
        // A different tick first, so that the move is always made.
        event->SetTime(event->GetTime() + 1);
        // Only the end-of-track event may stand exactly at the end of a system; any other event at
        // that tick belongs to the next one.
        MoveEventTo(event, tick, event == m_endOfTrack);
    }
}

void CMidiTrack::DeleteTrack(CUndoTransaction& transaction) {
    if (CStaff* staff = GetStaff()) {
        // Fetched before the staff is deleted, since this track may go along with its partner and
        // must not be read afterwards.
        CMidi* root = GetRoot();
        staff->Delete(&transaction);
        if (root != nullptr) root->UpdateScoreLayout();
        return;
    }
    transaction.Begin(kStepRemoveMidiTrack);
    // The measures go before the track, so that undoing in reverse order brings back the track
    // first and then has a place for its measures. Going from the last to the first keeps the
    // remaining positions valid.
    for (int m = GetMeasureCount() - 1; m >= 0; --m) DeleteMidiMeasure(GetMeasure(m), transaction);
    RecordOrApply<COpMidiTrackDel>(&transaction, this);
    transaction.Commit();
}

void CMidiTrack::SelectRange(int32_t start, int32_t end, uint32_t channelMask) {
    if (m_part != nullptr && start >= m_part->GetEndTick()) {
        // A range that starts at or past the part's end is replaced by one open on both sides; -1
        // stands for an open bound.
        SetRange(-1, -1);
    } else {
        SetRange(start, end);
    }
    Select();
    const int32_t from = GetRangeStart();
    const int32_t to = GetRangeEnd();
    for (const auto& measure : m_measures) {
        const CMidiSystem* system = measure->GetSystem();
        const int32_t d = system != nullptr ? system->GetStartTick() : 0;
        const int32_t e = system != nullptr ? system->GetEndTick() : 0;
        // Measures that end at or before the range are passed over, and the first one that starts
        // at or past its end stops the walk, which relies on the chain being in tick order.
        if (from >= 0 && from >= e) continue;
        if (to >= 0 && d >= to) break;
        // Measures expect bounds relative to their own start, with -1 kept for an open one: a
        // range of 2000 to 5000 reaches the measure starting at 1920 as 80 to 3080.
        measure->SelectRange(from >= 0 ? from - d : -1, to >= 0 ? to - d : -1, channelMask);
    }
}

CMidiRangeSelectionObject* CMidiTrack::GetChild(int index) const { return GetMeasure(index); }

// In a part with a score the staff is inserted and the track comes about as its partner. Otherwise
// the track is made directly, with one measure for each system. Either way the work is one undo
// step.
CMidiTrack* AddMidiTrack(CUndoTransaction& transaction, CMidiPart* part, int index, const std::string& name) {
    if (part == nullptr) return nullptr;
    if (CPart* scorePart = part->GetScorePart(); scorePart != nullptr && scorePart->GetSystemManager() != nullptr) {
        const CSystemManager* manager = scorePart->GetSystemManager();
        // Track index 1 asks for regular staff 0, and the new staff takes the position of the
        // staff found. With no such staff it goes behind the last one.
        const CStaff* before = manager->GetRegularStaff(index - 1);
        const int32_t position = before != nullptr ? manager->IndexOfStaff(before) : manager->GetStaffCount();
        transaction.Begin(kStepCreateStaff);
        CStaff* staff = scorePart->InsertStaff(&transaction, position, 0);
        if (staff != nullptr) staff->ChangeNameAndAbbreviation(&transaction, name, name);
        transaction.Commit();
        return staff != nullptr ? dynamic_cast<CMidiTrack*>(staff->GetMidiPartner()) : nullptr;
    }
    transaction.Begin(kStepAddMidiTrack);
    // Drawn beforehand so that the track can be found again by it once the step has been carried
    // out.
    const int32_t id = transaction.NextObjectId();
    RecordOrApply<COpMidiTrackIns>(&transaction, part, id, index, name);
    CMidiTrack* track = part->FindTrackById(id);
    if (track != nullptr) {
        // Gives the new track a measure in every system, so that its slots are filled like those
        // of the other tracks.
        for (int s = 0; s < part->GetSystemCount(); ++s) InsertMidiMeasure(transaction, track, part->GetSystem(s));
    }
    transaction.Commit();
    return track;
}
