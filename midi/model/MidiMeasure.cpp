/*
 * Holds one track's events for one column, in the order MidiEventOrderLess defines, and owns them.
 * Changes to the list pass through Place and TakeAt, which keep the back pointer, index hint, id
 * index and key signature count in step; only sorting and destruction handle the list directly.
 * AddEvent and RemoveEvent add the instrument use counts of the track on top, while the re-sorting
 * methods take and place an event without touching those counts. An event that is re-timed in
 * place must be followed by KeepEventSorted or a sort, because searches and early loop exits rely
 * on the order.
 */
#include "midi/model/MidiMeasure.h"

#include <algorithm>
#include <iterator>

#include "edit/UndoTransaction.h"
#include "midi/events/MidiEventOps.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/fromscore/MidiNoteGroup.h"
#include "midi/fromscore/MidiStyles.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStepNames.h"
#include "midi/model/MidiStructureOps.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/events/MidiTrackEvent.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/fromscore/ScorePartner.h"
#include "score/containers/Measure.h"

namespace {

bool IsKeySignature(const CMidiTrackEvent& event) {
    return event.IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeKeySignature);
}

// The end event whose partner stands in the same list.
const CMidiDurationEndEvent* AsEndEventOf(const CMidiTrackEvent* event, const CMidiMeasure* measure) {
    // The status is compared before the cast, so the costly dynamic_cast runs only for note-off
    // events.
    const auto* end = event->GetStatus() == CMidiTrackEvent::kStatusNoteOff
                          ? dynamic_cast<const CMidiDurationEndEvent*>(event)
                          : nullptr;
    // An end whose partner stands in another measure gives null, since its place here does not
    // depend on that partner.
    return end != nullptr && end->GetPartner() != nullptr && end->GetPartner()->GetMeasure() == measure ? end
                                                                                                       : nullptr;
}

}  // namespace

CMidiMeasure::CMidiMeasure(int32_t id) : CMidiRangeSelectionObject(id) {}

// Teardown runs from the outside in: groups and column let go of the measure first, then the root
// hears of each event while the track can still be reached, and only then do the events die. The
// group loop ends only because RemoveMeasure takes the group off m_groups.
CMidiMeasure::~CMidiMeasure() {
    while (!m_groups.empty()) m_groups.back()->RemoveMeasure(this);
    if (m_system != nullptr) m_system->ForgetMeasure(this);
    if (CMidi* root = m_track != nullptr ? m_track->GetRoot() : nullptr) {
        for (const std::unique_ptr<CMidiTrackEvent>& event : m_events) root->NotifyEventRemoved(event.get());
    }
    // Cleared after the root was looked up through it and before any event is destroyed.
    m_track = nullptr;
    m_eventIds.Clear();
    // Latest first, so that no end event outlives the event it closes by much.
    while (!m_events.empty()) {
        // The event leaves the list before it is destroyed, so the list never holds a dying event.
        std::unique_ptr<CMidiTrackEvent> event = std::move(m_events.back());
        m_events.pop_back();
        event->m_measure = nullptr;
    }
}

CMidiMeasure* CMidiMeasure::GetPrevious() const {
    return m_track != nullptr ? m_track->GetMeasure(m_chainIndex - 1) : nullptr;
}

CMidiMeasure* CMidiMeasure::GetNext() const {
    return m_track != nullptr ? m_track->GetMeasure(m_chainIndex + 1) : nullptr;
}

CMeasure* CMidiMeasure::GetScoreMeasure() const { return ScorePartnerAs<CMeasure>(*this); }

void CMidiMeasure::ArrangeScoreVoices(CUndoTransaction& transaction) {
    if (CMeasure* measure = GetScoreMeasure()) measure->ArrangeVoices(&transaction, false, false);
}

int32_t CMidiMeasure::GetLength() const { return m_system != nullptr ? m_system->GetLength() : 0; }

int32_t CMidiMeasure::GetBeatLength() const { return m_system != nullptr ? m_system->GetBeatLength() : 0; }

// Without a column there is no scale to convert with, and the result is 0, as for the lengths.
int32_t CMidiMeasure::ScoreUnitsToTicks(int32_t units) const {
    return m_system != nullptr ? m_system->ScoreUnitsToTicks(units) : 0;
}

void CMidiMeasure::GetTimeSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                                    int32_t& notated32nds) const {
    // A measure outside a column answers as 4/4 with the default clocks and 8 notated 32nds, so
    // callers need no check of their own.
    numerator = m_system != nullptr ? m_system->GetNumerator() : 4;
    denominator = m_system != nullptr ? m_system->GetDenominator() : 4;
    clocks = m_system != nullptr ? m_system->GetClocks() : CMidiSystem::kDefaultClocks;
    notated32nds = m_system != nullptr ? m_system->GetNotated32nds() : 8;
}

// Queues the measure with its part for later processing. With regroup, the styles and the note
// groups that list this measure are told at once as well. A measure without track or part is
// ignored.
void CMidiMeasure::Invalidate(bool regroup) {
    CMidiPart* part = m_track != nullptr ? m_track->GetPart() : nullptr;
    if (part == nullptr) return;
    part->GetPendingMeasures().Add(this);
    if (!regroup) return;
    if (CMidiStylesGroup* styles = m_track->GetStyles()) styles->OnMeasureChanged(this);
    // OnMeasureChanged may alter m_groups, so the loop runs over a copy.
    const std::vector<CMidiNoteGroup*> groups = m_groups;
    for (CMidiNoteGroup* group : groups) {
        // A group may have been unlisted by an earlier call in this loop. Its pointer is only
        // compared, not followed, until it is found to be still listed.
        if (std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end()) group->OnMeasureChanged(this);
    }
}

// A group is listed at most once, so a single UnlistGroup removes it completely.
void CMidiMeasure::ListGroup(CMidiNoteGroup* group) {
    if (group != nullptr && std::find(m_groups.begin(), m_groups.end(), group) == m_groups.end()) {
        m_groups.push_back(group);
    }
}

void CMidiMeasure::UnlistGroup(CMidiNoteGroup* group) {
    const auto it = std::find(m_groups.begin(), m_groups.end(), group);
    if (it != m_groups.end()) m_groups.erase(it);
}

void CMidiMeasure::ProcessPendingMeasures() {
    if (m_track != nullptr) m_track->ProcessPendingMeasures(false);
}


// Looks the key up in the column by track index. With the fallback, a track without a key of its
// own gets that of track index 0. Null when the measure is not attached to a track, part and
// column.
CMidiMetaKeySignature* CMidiMeasure::GetKeySignature(bool fallBackToFirstTrack) const {
    if (m_track == nullptr || m_track->GetPart() == nullptr || m_system == nullptr) return nullptr;
    CMidiMetaKeySignature* key = m_system->GetKeySignature(m_track->GetIndex());
    if (key == nullptr && fallBackToFirstTrack) key = m_system->GetKeySignature(0);
    return key;
}

void CMidiMeasure::ApplyKeySignature(int32_t key, int32_t mode) {
    if (m_track == nullptr || m_track->GetPart() == nullptr || m_system == nullptr) return;
    m_system->SetKeySignature(m_track->GetIndex(), key, mode);
}

void CMidiMeasure::RemoveKeySignature() {
    if (m_track == nullptr || m_track->GetPart() == nullptr || m_system == nullptr) return;
    m_system->RemoveKeySignature(m_track->GetIndex());
}

// Takes one of three ways: through the score measure when there is one, by changing the key event
// already in force, or by adding a new event. Returns the key event in force afterwards, which can
// be null, and null for a measure that is not attached.
CMidiMetaKeySignature* CMidiMeasure::SetKeySignature(CUndoTransaction& transaction, int32_t key, int32_t mode) {
    if (m_track == nullptr || m_track->GetPart() == nullptr || m_system == nullptr) return nullptr;
    if (CMeasure* scoreMeasure = GetScoreMeasure()) {
        // The score side takes the count and the direction apart: key -3 becomes 3 with kind 0x20,
        // key 2 becomes 2 with kind 0x80, and key 0 has kind 0.
        const int32_t kind = key > 0 ? 0x80 : (key < 0 ? 0x20 : 0);
        scoreMeasure->SetKeySignature(&transaction, key < 0 ? -key : key, kind, false);
        // The MIDI key is read again after the score change, as that call returns no event here.
        // The mode is not part of the score call and is set separately.
        CMidiMetaKeySignature* inForce = GetKeySignature(false);
        if (inForce != nullptr) inForce->SetMode(mode);
        return inForce;
    }
    CMidiMetaKeySignature* inForce = GetKeySignature(false);
    if (inForce != nullptr) {
        // Nothing is recorded when key and mode already match, so a repeated call adds no undo
        // step.
        if (inForce->GetKey() != key || inForce->GetMode() != mode) {
            transaction.Add(std::make_unique<COpMidiKeySignatureChg>(inForce, key, mode));
        }
        return inForce;
    }
    // With no recording there is nothing to undo, so the event gets its values first and is added
    // directly.
    if (!transaction.IsRecording()) {
        CMidi* root = m_system->GetRoot();
        auto added = std::make_unique<CMidiMetaKeySignature>(root != nullptr ? root->NewObjectId() : 0);
        added->SetKey(key);
        added->SetMode(mode);
        return static_cast<CMidiMetaKeySignature*>(AddEvent(std::move(added)));
    }
    // A new event is inserted bare and then given its values, so that undo takes it away again.
    const int32_t id = transaction.NextObjectId();
    transaction.Add(std::make_unique<COpMidiEventIns>(this, id, 0, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeKeySignature));
    // The operation creates the event itself, so it is fetched by the id reserved for it. The
    // result is null if no key signature stands under that id.
    auto* added = dynamic_cast<CMidiMetaKeySignature*>(FindEventById(id));
    if (added != nullptr && (added->GetKey() != key || added->GetMode() != mode))
        transaction.Add(std::make_unique<COpMidiKeySignatureChg>(added, key, mode));
    return added;
}

// An index outside the list gives null; GetNextEvent and GetPreviousEvent count on this at both
// ends.
CMidiTrackEvent* CMidiMeasure::GetEvent(int index) const {
    return index >= 0 && index < GetEventCount() ? m_events[index].get() : nullptr;
}

// Tries the cheap ways first: the event's stored hint, then a binary search among its ties, then a
// full scan. Returns -1 for null or an event of another measure. The two searches refresh the
// hint, even though the method is const.
int CMidiMeasure::IndexOfEvent(const CMidiTrackEvent* event) const {
    if (event == nullptr || event->m_measure != this) return -1;
    // Inserting and erasing leave the hints of the shifted events stale, so a hint counts only if
    // the event is really found at that index.
    const int32_t hint = event->m_indexHint;
    if (hint >= 0 && hint < GetEventCount() && m_events[hint].get() == event) return hint;
    // Ordered lists: among the events it ties with.
    auto it = std::lower_bound(m_events.begin(), m_events.end(), event,
                               [](const auto& e, const CMidiTrackEvent* x) { return MidiEventOrderLess(e.get(), x); });
    // The binary search gives the first tied event; the walk stops at the first one that sorts
    // after the event.
    for (; it != m_events.end() && !MidiEventOrderLess(event, it->get()); ++it) {
        if (it->get() == event) {
            event->m_indexHint = static_cast<int32_t>(it - m_events.begin());
            return event->m_indexHint;
        }
    }
    // A list being re-timed.
    for (int i = 0; i < GetEventCount(); ++i) {
        // While ticks are being changed the list may be out of order and the binary search can
        // miss, so identity is compared one by one.
        if (m_events[i].get() == event) {
            event->m_indexHint = i;
            return i;
        }
    }
    return -1;
}

// Finds the index where the event belongs, searching only from the given index on. By default it
// goes before the events it ties with. The event itself must not be in the list at that time.
size_t CMidiMeasure::OrderedPlace(const CMidiTrackEvent* event, size_t from) const {
    const auto first = m_events.begin() + static_cast<std::ptrdiff_t>(from);
    const CMidiDurationEndEvent* end = AsEndEventOf(event, this);
    // A note's end read from a file goes after the ends it ties with, in the order the notes end:
    // placed before them and then moved behind, it would move each of them aside twice.
    const CMidi* root = m_track != nullptr ? m_track->GetRoot() : nullptr;
    // The partner must sort strictly before its end here. An end that ties with its own start
    // keeps the normal search and the partner correction below.
    const bool afterEqual = end != nullptr && root != nullptr && root->IsReadingFile() &&
                            MidiEventOrderLess(end->GetPartner(), end);
    const auto it = afterEqual
                        ? std::upper_bound(first, m_events.end(), event,
                                           [](const CMidiTrackEvent* x, const auto& e) { return MidiEventOrderLess(x, e.get()); })
                        : std::lower_bound(first, m_events.end(), event,
                                           [](const auto& e, const CMidiTrackEvent* x) { return MidiEventOrderLess(e.get(), x); });
    size_t place = static_cast<size_t>(it - m_events.begin());
    // An end never goes before its start. If both searches give 4 and the partner stands at 4, the
    // end is placed at 5.
    if (end != nullptr) {
        const int partner = IndexOfEvent(end->GetPartner());
        if (partner >= 0 && static_cast<size_t>(partner) >= place) place = static_cast<size_t>(partner) + 1;
    }
    return place;
}

// Inserts at exactly this index without checking the order; callers get the index from
// OrderedPlace or a search. The hint is set right away, so the next IndexOfEvent for this event is
// immediate.
void CMidiMeasure::Place(size_t index, std::unique_ptr<CMidiTrackEvent> event) {
    CMidiTrackEvent* placed = event.get();
    placed->m_measure = this;
    placed->m_indexHint = static_cast<int32_t>(index);
    // Counts the events on the shorter side of the gap: in a list of 10, index 3 adds 3 and index
    // 8 adds 2.
    m_shiftedEvents += static_cast<int64_t>(std::min(index, m_events.size() - index));
    m_events.insert(m_events.begin() + static_cast<std::ptrdiff_t>(index), std::move(event));
    m_eventIds.Add(placed);
    // The track is told only when the count goes from 0 to 1, so further key signatures cause no
    // second call.
    if (IsKeySignature(*placed) && ++m_keySignatureCount == 1 && m_track != nullptr) {
        m_track->SetHoldsKeySignature(this, true);
    }
}

// The reverse of Place; the index must be valid. Ownership passes to the caller, and instrument
// use counts stay as they are.
std::unique_ptr<CMidiTrackEvent> CMidiMeasure::TakeAt(size_t index) {
    std::unique_ptr<CMidiTrackEvent> event = std::move(m_events[index]);
    // The taken event itself is not counted: in a list of 10, index 8 adds 1 for the one event
    // behind it.
    m_shiftedEvents += static_cast<int64_t>(std::min(index, m_events.size() - 1 - index));
    m_events.erase(m_events.begin() + static_cast<std::ptrdiff_t>(index));
    m_eventIds.Remove(event.get());
    // Only the removal of the last key signature clears the track's mark for this measure.
    if (IsKeySignature(*event) && --m_keySignatureCount == 0 && m_track != nullptr) {
        m_track->SetHoldsKeySignature(this, false);
    }
    // With no measure set, IndexOfEvent answers -1 for the event from here on.
    event->m_measure = nullptr;
    event->m_indexHint = -1;
    return event;
}

CMidiTrackEvent* CMidiMeasure::AddEvent(std::unique_ptr<CMidiTrackEvent> event) { return AddEvent(std::move(event), false); }

// Adds an event at its ordered place and takes ownership; null is passed through as null. With
// afterEqual it goes behind the events it ties with instead of before them.
CMidiTrackEvent* CMidiMeasure::AddEvent(std::unique_ptr<CMidiTrackEvent> event, bool afterEqual) {
    if (event == nullptr) return nullptr;
    CMidiTrackEvent* added = event.get();
    if (added->m_measure == this) return added;
    size_t place = OrderedPlace(added, 0);
    if (afterEqual) {
        // Continues from the place already found, so an end still stays behind its partner. With
        // ties at indices 1 and 2, the place moves from 1 to 3.
        const auto it = std::upper_bound(m_events.begin() + static_cast<std::ptrdiff_t>(place), m_events.end(), added,
                                         [](const CMidiTrackEvent* x, const auto& e) { return MidiEventOrderLess(x, e.get()); });
        place = static_cast<size_t>(it - m_events.begin());
    }
    Place(place, std::move(event));
    if (auto* channelEvent = added->IsChannelEvent() ? static_cast<CMidiEvent*>(added) : nullptr;
        channelEvent != nullptr && m_track != nullptr && channelEvent->GetInstrument() != nullptr) {
        // Each use counted here is released in RemoveEvent. Both are skipped without a track,
        // which is why RegisterInstruments exists to count a whole list later.
        m_track->CountUse(channelEvent->GetInstrument(), channelEvent->IsNote());
    }
    return added;
}

// Moves an event of this measure behind all events it ties with. Any other event is left alone.
void CMidiMeasure::PlaceAfterEqual(CMidiTrackEvent* event) {
    const int index = IndexOfEvent(event);
    if (index < 0) return;
    std::unique_ptr<CMidiTrackEvent> taken = TakeAt(static_cast<size_t>(index));
    // TakeAt cleared the measure. It is set again before the search, so the event counts as
    // belonging here while it is compared; Place would set it only afterwards.
    taken->m_measure = this;
    const size_t from = OrderedPlace(event, 0);
    const auto it = std::upper_bound(m_events.begin() + static_cast<std::ptrdiff_t>(from), m_events.end(), event,
                                     [](const CMidiTrackEvent* x, const auto& e) { return MidiEventOrderLess(x, e.get()); });
    Place(static_cast<size_t>(it - m_events.begin()), std::move(taken));
}

// Takes the event out and places it again by order, but not before the event given as after. With
// withEnd, an end event in this same measure follows it.
void CMidiMeasure::InsertEventSorted(CMidiTrackEvent* event, const CMidiTrackEvent* after, bool withEnd) {
    const int index = IndexOfEvent(event);
    if (index < 0) return;
    std::unique_ptr<CMidiTrackEvent> taken = TakeAt(static_cast<size_t>(index));
    taken->m_measure = this;
    size_t from = 0;
    if (after != nullptr) {
        // Looked up after the take, so the index already fits the shortened list.
        const int afterIndex = IndexOfEvent(after);
        if (afterIndex < 0) {
            // When the given event is not in this measure there is no lower bound to search from,
            // and the event goes to the end of the list.
            Place(m_events.size(), std::move(taken));
            return;
        }
        // With after at index 4 the search starts at 5, so the event lands at 5 or later even if
        // its tick alone would put it earlier.
        from = static_cast<size_t>(afterIndex) + 1;
    }
    Place(OrderedPlace(event, from), std::move(taken));
    if (!withEnd) return;
    const auto* duration = event->HasDuration() ? dynamic_cast<const CMidiDurationEvent*>(event) : nullptr;
    // An end in a later measure keeps its place, as the order of this list says nothing about it.
    if (duration != nullptr && duration->GetEndEvent() != nullptr && duration->GetEndEvent()->GetMeasure() == this) {
        InsertEventSorted(duration->GetEndEvent(), event);
    }
}

// Compares with the two direct neighbours only, which is enough when this event alone has changed.
// Ties count as ordered, so tied events are not moved for nothing.
bool CMidiMeasure::StandsInOrder(size_t index) const {
    const CMidiTrackEvent* event = m_events[index].get();
    if (index > 0 && MidiEventOrderLess(event, m_events[index - 1].get())) return false;
    return index + 1 == m_events.size() || !MidiEventOrderLess(m_events[index + 1].get(), event);
}

// To be called after the tick of an event or of its end has changed. The event is checked first;
// if it stands right, its end is checked on its own, since a changed length moves only the end.
void CMidiMeasure::KeepEventSorted(CMidiTrackEvent* event) {
    const int index = IndexOfEvent(event);
    if (index < 0) return;
    if (!StandsInOrder(static_cast<size_t>(index))) {
        InsertEventSorted(event, nullptr);
        return;
    }
    const auto* duration = event->HasDuration() ? dynamic_cast<const CMidiDurationEvent*>(event) : nullptr;
    CMidiDurationEndEvent* end = duration != nullptr ? duration->GetEndEvent() : nullptr;
    if (end == nullptr || end->GetMeasure() != this) return;
    const int endIndex = IndexOfEvent(end);
    // An end can fit between its neighbours and still stand before its start when they tie, so the
    // two indices are compared as well.
    if (endIndex <= index || !StandsInOrder(static_cast<size_t>(endIndex))) InsertEventSorted(end, event);
}

// Hands the event to the caller, or null if it is not in this measure. An end event stays behind;
// DeleteEvent takes both.
std::unique_ptr<CMidiTrackEvent> CMidiMeasure::RemoveEvent(CMidiTrackEvent* event) {
    const int index = IndexOfEvent(event);
    if (index < 0) return nullptr;
    std::unique_ptr<CMidiTrackEvent> taken = TakeAt(static_cast<size_t>(index));
    // The root is told once the event is out of the list, so the event no longer names a measure
    // at that point.
    if (CMidi* root = m_track != nullptr ? m_track->GetRoot() : nullptr) root->NotifyEventRemoved(taken.get());
    if (auto* channelEvent = dynamic_cast<CMidiEvent*>(taken.get());
        channelEvent != nullptr && m_track != nullptr && channelEvent->GetInstrument() != nullptr) {
        m_track->ReleaseUse(channelEvent->GetInstrument(), channelEvent->IsNote());
    }
    return taken;
}

void CMidiMeasure::DeleteEvent(CMidiTrackEvent* event) {
    std::unique_ptr<CMidiTrackEvent> taken = RemoveEvent(event);
    if (taken == nullptr) return;
    // A duration event takes its end event with it.
    auto* duration = taken->HasDuration() ? dynamic_cast<CMidiDurationEvent*>(taken.get()) : nullptr;
    // The removed event is still owned by taken, so its link to the end can be read. The end may
    // stand in a later measure and is deleted through its own one.
    CMidiDurationEndEvent* end = duration != nullptr ? duration->GetEndEvent() : nullptr;
    if (end != nullptr && end->GetMeasure() != nullptr) end->GetMeasure()->DeleteEvent(end);
}

// Empties the list and returns the events in list order, or destroys them and returns an empty
// vector.
std::vector<std::unique_ptr<CMidiTrackEvent>> CMidiMeasure::RemoveAllEvents(bool deleteThem) {
    std::vector<std::unique_ptr<CMidiTrackEvent>> removed;
    while (!m_events.empty()) {
        // Taking from the back shifts no other event; the reversal below restores the order.
        std::unique_ptr<CMidiTrackEvent> event = RemoveEvent(m_events.back().get());
        if (!deleteThem) removed.push_back(std::move(event));
    }
    std::reverse(removed.begin(), removed.end());
    return removed;
}

// Deletes the events one at a time through the transaction. On a track linked to a staff, the end
// of track and program changes that follow the instrument stay.
void CMidiMeasure::ClearForRemoval(CUndoTransaction& transaction) {
    const bool staffLinked = m_track != nullptr && m_track->GetStaff() != nullptr;
    auto spared = [&](const CMidiTrackEvent* event) {
        if (!staffLinked) return false;
        if (event == m_track->GetEndOfTrack()) return true;
        const auto* program = dynamic_cast<const CMidiProgramChange*>(event);
        return program != nullptr && program->FollowsInstrument();
    };
    // The search starts over after each deletion, because deleting one event can take others with
    // it, such as its end, and would invalidate a running iterator.
    for (;;) {
        CMidiTrackEvent* next = nullptr;
        for (const auto& event : m_events) {
            if (!spared(event.get())) {
                next = event.get();
                break;
            }
        }
        if (next == nullptr) return;
        const int count = GetEventCount();
        next->Delete(transaction);
        // Without this check, an event that refuses deletion would be picked again forever.
        if (GetEventCount() >= count) return;  // the event would not go
    }
}

void CMidiMeasure::SortEvents() { SortEventsBy(0); }

void CMidiMeasure::SortEventsByOriginalTime() { SortEventsBy(1); }

// Mode 1 sorts by original order, any other value by the usual one. The sort is stable, so ties
// keep their sequence, and a second pass puts ends that landed before their start behind it.
void CMidiMeasure::SortEventsBy(int mode) {
    if (mode == 1) {
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const auto& a, const auto& b) { return MidiEventOriginalOrderLess(a.get(), b.get()); });
    } else {
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const auto& a, const auto& b) { return MidiEventOrderLess(a.get(), b.get()); });
    }
    bool endBeforeStart = false;
    // The checks below compare hints instead of calling IndexOfEvent, so all hints must be
    // renumbered first.
    for (size_t i = 0; i < m_events.size(); ++i) m_events[i]->m_indexHint = static_cast<int32_t>(i);
    for (size_t i = 0; i < m_events.size() && !endBeforeStart; ++i) {
        const CMidiDurationEndEvent* end = AsEndEventOf(m_events[i].get(), this);
        endBeforeStart = end != nullptr && end->GetPartner()->m_indexHint > static_cast<int32_t>(i);
    }
    if (!endBeforeStart) return;
    // An end event of the same tick as its event (no length) follows it.
    std::vector<std::unique_ptr<CMidiTrackEvent>> ordered;
    ordered.reserve(m_events.size());
    std::vector<std::unique_ptr<CMidiTrackEvent>> held;
    for (auto& event : m_events) {
        const CMidiDurationEndEvent* end = AsEndEventOf(event.get(), this);
        // The hints keep the sorted positions throughout this pass, even while events move to the
        // new list.
        if (end != nullptr && end->GetPartner()->m_indexHint > event->m_indexHint) {
            held.push_back(std::move(event));
            continue;
        }
        const CMidiTrackEvent* placed = event.get();
        ordered.push_back(std::move(event));
        // Each start releases the ends that waited for it: end A, end B, A, B becomes A, end A, B,
        // end B.
        for (auto& waiting : held) {
            if (waiting != nullptr && static_cast<const CMidiDurationEndEvent*>(waiting.get())->GetPartner() == placed) {
                ordered.push_back(std::move(waiting));
            }
        }
        // Moving an end out leaves a null in held, which is dropped before the next start is
        // looked at.
        std::erase(held, nullptr);
    }
    // No end is lost here: each one was held because its partner comes later in this same list,
    // and that partner has released it.
    m_events.assign(std::make_move_iterator(ordered.begin()), std::make_move_iterator(ordered.end()));
    for (size_t i = 0; i < m_events.size(); ++i) m_events[i]->m_indexHint = static_cast<int32_t>(i);
}

// Null asks for the first event. The last event and an event of another measure both give null.
// GetPreviousEvent mirrors this from the end.
CMidiTrackEvent* CMidiMeasure::GetNextEvent(const CMidiTrackEvent* event) const {
    if (event == nullptr) return GetEvent(0);
    const int index = IndexOfEvent(event);
    return index >= 0 ? GetEvent(index + 1) : nullptr;
}

CMidiTrackEvent* CMidiMeasure::GetPreviousEvent(const CMidiTrackEvent* event) const {
    if (event == nullptr) return GetEvent(GetEventCount() - 1);
    const int index = IndexOfEvent(event);
    return index >= 0 ? GetEvent(index - 1) : nullptr;
}

// Ids the index covers are looked up there; the others need a scan of the list.
CMidiTrackEvent* CMidiMeasure::FindEventById(int32_t id) const {
    if (TMidiIdIndex<CMidiTrackEvent>::IsIndexed(id)) {
        return m_eventIds.Find(id, [this](const CMidiTrackEvent* e) { return IndexOfEvent(e); });
    }
    for (const auto& event : m_events) {
        if (event->GetId() == id) return event.get();
    }
    return nullptr;
}

// Matches the performed tick exactly and returns the first such note in the list.
CMidiTrackEvent* CMidiMeasure::FindNote(int32_t tick, int32_t pitch) const {
    for (const auto& event : m_events) {
        const auto* note = event->GetStatus() == CMidiTrackEvent::kStatusNoteOn ? dynamic_cast<const CMidiNote*>(event.get())
                                                                               : nullptr;
        if (note != nullptr && note->GetTime() == tick && note->GetPitch() == pitch) return event.get();
    }
    return nullptr;
}

// Stops at the first event at or after the tick, so the compared times must ascend. With events at
// 0, 120 and 240, tick 240 gives the one at 120 and tick 0 gives null. With original set, the list
// should be in original order.
CMidiTrackEvent* CMidiMeasure::FindLastEventBefore(int32_t tick, bool original) const {
    CMidiTrackEvent* found = nullptr;
    for (const auto& event : m_events) {
        if ((original ? event->GetOriginalTime() : event->GetTime()) >= tick) break;
        found = event.get();
    }
    return found;
}

CMidiTrackEvent* CMidiMeasure::FindFirstEventFrom(int32_t tick, bool original) const {
    for (const auto& event : m_events) {
        if ((original ? event->GetOriginalTime() : event->GetTime()) >= tick) return event.get();
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastEventOfKindBefore(int32_t tick, int32_t status, int32_t kind) const {
    CMidiTrackEvent* found = nullptr;
    for (const auto& event : m_events) {
        if (event->GetTime() >= tick) break;
        if (event->IsOfKind(status, kind)) found = event.get();
    }
    return found;
}

CMidiTrackEvent* CMidiMeasure::FindFirstEventOfKindFrom(int32_t tick, int32_t status, int32_t kind) const {
    for (const auto& event : m_events) {
        if (event->GetTime() >= tick && event->IsOfKind(status, kind)) return event.get();
    }
    return nullptr;
}

// The search begins behind the given event, so that event is never the result; null begins at the
// first event.
CMidiTrackEvent* CMidiMeasure::FindNextEventOfKind(const CMidiTrackEvent* from, int32_t status, int32_t kind) const {
    CMidiTrackEvent* next = GetNextEvent(from);
    while (next != nullptr && !next->IsOfKind(status, kind)) next = GetNextEvent(next);
    return next;
}

CMidiTrackEvent* CMidiMeasure::FindPreviousEventOfKind(const CMidiTrackEvent* from, int32_t status,
                                                       int32_t kind) const {
    CMidiTrackEvent* previous = GetPreviousEvent(from);
    while (previous != nullptr && !previous->IsOfKind(status, kind)) previous = GetPreviousEvent(previous);
    return previous;
}

// Adds to the caller's values without resetting them, so several measures can be summed for an
// average. The table is optional and must have 256 entries, as the index is masked to 0 to 255.
void CMidiMeasure::SumNotePitches(int64_t& sum, int32_t& count, uint8_t* table) const {
    for (const auto& event : m_events) {
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        if (note == nullptr) continue;
        sum += note->GetPitch();
        ++count;
        if (table != nullptr) table[note->GetPitch() & 0xFF] = 1;
    }
}

void CMidiMeasure::UpdatePitchRange() {
    // Both stay at -1 when the measure has no note.
    m_lowestPitch = m_highestPitch = -1;
    bool first = true;
    for (const auto& event : m_events) {
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        if (note == nullptr) continue;
        if (first) {
            m_lowestPitch = m_highestPitch = note->GetPitch();
            first = false;
            continue;
        }
        if (note->GetDuration() <= 0) break;
        m_lowestPitch = std::min(m_lowestPitch, note->GetPitch());
        m_highestPitch = std::max(m_highestPitch, note->GetPitch());
    }
}

// Flags voices 0 to 3 that have a note here; notes with any other voice are left out.
void CMidiMeasure::UpdateVoiceFlags() {
    for (int32_t& used : m_voicesUsed) used = 0;
    for (const auto& event : m_events) {
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        if (note != nullptr && note->GetVoice() >= 0 && note->GetVoice() < 4) m_voicesUsed[note->GetVoice()] = 1;
    }
}

void CMidiMeasure::UnlinkEvents() {
    for (const auto& event : m_events) event->UnlinkScore();
}

// Counts each event once per call, so it must be paired with UnregisterInstruments or the counts
// grow.
void CMidiMeasure::RegisterInstruments() {
    if (m_track == nullptr) return;
    for (const auto& event : m_events) {
        if (const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event.get());
            channelEvent != nullptr && channelEvent->GetInstrument() != nullptr) {
            m_track->CountUse(channelEvent->GetInstrument(), channelEvent->IsNote());
        }
    }
}

void CMidiMeasure::UnregisterInstruments() {
    if (m_track == nullptr) return;
    // Collected first: releasing may delete an automatic program change of this list.
    std::vector<std::pair<CMidiInstrument*, bool>> uses;
    for (const auto& event : m_events) {
        if (const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event.get());
            channelEvent != nullptr && channelEvent->GetInstrument() != nullptr) {
            uses.emplace_back(channelEvent->GetInstrument(), channelEvent->IsNote());
        }
    }
    CMidiTrack* track = m_track;
    // While the track is null, a removal from this list during the release skips the release and
    // the other calls to the track, so no use is given back twice.
    m_track = nullptr;
    for (const auto& [instrument, note] : uses) track->ReleaseUse(instrument, note);
    m_track = track;
}

bool CMidiMeasure::HasSelection() const {
    if (IsSelected()) return true;
    return std::any_of(m_events.begin(), m_events.end(), [](const auto& e) { return e->IsSelected(); });
}

bool CMidiMeasure::HasSavedSelection() const {
    return std::any_of(m_events.begin(), m_events.end(), [](const auto& e) { return e->GetSavedSelection() != 0; });
}

// Moves events to the tracks that belong to their channels, within the same column. Tempo, time
// and key signatures go to the first track, the end of track stays, and all others without an
// instrument go to the default track.
void CMidiMeasure::DistributeEventsByChannel(const std::vector<CMidiTrack*>& tracksByChannel,
                                             CMidiTrack* defaultTrack) {
    if (m_system == nullptr || m_track == nullptr) return;
    CMidiPart* part = m_track->GetPart();
    CMidiTrack* firstTrack = part != nullptr ? part->GetFirstTrack() : nullptr;
    auto byChannel = [&](int32_t channel) {
        // A channel beyond the table uses the default track: channel 9 with 8 entries does. A null
        // entry within the table leaves the event where it is.
        return channel >= 0 && static_cast<size_t>(channel) < tracksByChannel.size() ? tracksByChannel[channel]
                                                                                      : defaultTrack;
    };
    std::vector<CMidiTrackEvent*> snapshot;
    // Moving events changes the list, so the loop works on a snapshot. Ends are left out because
    // they travel with their start.
    for (const auto& event : m_events) {
        if (event->GetStatus() != CMidiTrackEvent::kStatusNoteOff) snapshot.push_back(event.get());
    }
    for (CMidiTrackEvent* event : snapshot) {
        CMidiTrack* target = defaultTrack;
        CMidiMetaKeySignature* key = nullptr;
        if (const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event);
            channelEvent != nullptr && channelEvent->GetInstrument() != nullptr) {
            target = byChannel(channelEvent->GetInstrument()->GetChannel());
        } else if (event->GetStatus() == CMidiTrackEvent::kStatusMeta) {
            switch (event->GetMetaType()) {
                case CMidiMetaEvent::kTypeEndOfTrack:
                    continue;
                case CMidiMetaEvent::kTypeTempo:
                case CMidiMetaEvent::kTypeTimeSignature:
                    target = firstTrack;
                    break;
                case CMidiMetaEvent::kTypeKeySignature:
                    target = firstTrack;
                    key = dynamic_cast<CMidiMetaKeySignature*>(event);
                    break;
                default:
                    // An instrument name without instrument goes to the default track.
                    break;
            }
        }
        if (target != nullptr && target != m_track) {
            CMidiMeasure* destination = m_system->GetTrackMeasure(target);
            if (destination != nullptr && destination != this) {
                auto* duration = event->HasDuration() ? dynamic_cast<CMidiDurationEvent*>(event) : nullptr;
                CMidiDurationEndEvent* end = duration != nullptr ? duration->GetEndEvent() : nullptr;
                // Only an end in this measure is taken along; RemoveEvent gives null for one that
                // stands elsewhere, and it stays there.
                std::unique_ptr<CMidiTrackEvent> endTaken = end != nullptr ? RemoveEvent(end) : nullptr;
                destination->AddEvent(RemoveEvent(event));
                // The end is added after its start, so that OrderedPlace finds the partner in the
                // destination and keeps the end behind it.
                if (endTaken != nullptr) destination->AddEvent(std::move(endTaken));
            }
        }
        if (key != nullptr) {
            const int32_t keyValue = key->GetKey();
            const int32_t mode = key->GetMode();
            // Read after the move, so the measure that now holds the key is skipped below. The
            // other tracks of the column, apart from this one, get the same key and mode.
            const CMidiMeasure* holder = key->GetMeasure();
            for (int i = 0; i < m_system->GetSlotCount(); ++i) {
                CMidiMeasure* other = m_system->GetMeasureSlot(i);
                if (other != nullptr && other != this && other != holder) m_system->SetKeySignature(i, keyValue, mode);
            }
        }
    }
}

void CMidiMeasure::HighlightAll(bool self) {
    if (self) Highlight();
    for (const auto& event : m_events) event->Highlight();
}

void CMidiMeasure::UnhighlightAll(bool self) {
    for (const auto& event : m_events) event->Unhighlight();
    if (self) Unhighlight();
}

// Selects the measure and its events from start to end, both included. A start at or past the
// measure's length drops the range, and all events passing the channel mask are selected.
void CMidiMeasure::SelectRange(int32_t start, int32_t end, uint32_t channelMask) {
    if (start < GetLength()) {
        SetRange(start, end);
    } else {
        SetRange(-1, -1);
    }
    Select();
    const int32_t from = GetRangeStart();
    const int32_t to = GetRangeEnd();
    for (const auto& event : m_events) {
        // Later events have later ticks, so the loop can stop here. A negative bound means no
        // limit on that side.
        if (to >= 0 && event->GetTime() > to) break;
        if (from >= 0 && event->GetTime() < from) continue;
        // Channel 3 needs bit 8 of the mask. The channel is cut to 0 to 31 to keep the shift
        // valid; events without a channel ignore the mask.
        if (event->IsChannelEvent() && (channelMask & (1u << (event->GetChannel() & 31))) == 0) continue;
        event->Select();
    }
}

void CMidiMeasure::SelectAll(bool self) {
    // The range is dropped even when the measure itself is not to be selected, as it would no
    // longer match the selected events.
    SetRange(-1, -1);
    if (self) Select();
    for (const auto& event : m_events) event->Select();
}

void CMidiMeasure::DeselectAll(bool self) {
    SetRange(-1, -1);
    for (const auto& event : m_events) event->Deselect();
    if (self) Deselect();
}

void CMidiMeasure::SetSavedSelectionAll(uint8_t value, bool self) {
    for (const auto& event : m_events) event->SetSavedSelection(value);
    if (self) SetSavedSelection(value);
}

void CMidiMeasure::SaveSelectionAll(bool self) {
    for (const auto& event : m_events) event->SaveSelection();
    if (self) SaveSelection();
}

// Adds a measure for the track in the column and updates the end of track within one undo step.
// Null track or column gives null.
CMidiMeasure* InsertMidiMeasure(CUndoTransaction& transaction, CMidiTrack* track, CMidiSystem* system) {
    if (track == nullptr || system == nullptr) return nullptr;
    transaction.Begin(kStepAddMidiMeasure);
    RecordOrApply<COpMidiMeasureIns>(&transaction, track, system, transaction.NextObjectId());
    track->UpdateEndOfTrack(transaction, true);
    transaction.Commit();
    // The operation creates the measure, so it is looked up in the column afterwards.
    return system->GetTrackMeasure(track);
}

void DeleteMidiMeasure(CMidiMeasure* measure, CUndoTransaction& transaction) {
    if (measure == nullptr) return;
    // Fetched first, because the measure may not be used any more once the delete operation has
    // run.
    CMidiTrack* track = measure->GetTrack();
    transaction.Begin(kStepRemoveMidiMeasure);
    // The events go through their own operations before the measure is removed, inside the same
    // undo step. The end of track is updated last, when the track has its final measures.
    measure->ClearForRemoval(transaction);
    RecordOrApply<COpMidiMeasureDel>(&transaction, measure);
    if (track != nullptr) track->UpdateEndOfTrack(transaction, true);
    transaction.Commit();
}
