/*
 * Walks the events of one track, or of several tracks merged into one time order, forwards or
 * backwards, either column by column or along a play order in which columns may repeat or be
 * skipped. A track iterator keeps a column, a cursor in that column's events and a base time that
 * turns times within the column into times of the walk. The flat iterator holds one track iterator
 * per track, sorted by time; the one at the front (forwards) or the back (backwards) supplies the
 * current position. A seek stops just before the place sought, so Advance must run once before the
 * position is the first event of the walk. Where the play order jumps, the walk stops on a
 * position with a measure but no event, which the flat iterator reports once per part.
 */
#include "midi/model/MidiIterator.h"

#include <algorithm>
#include <climits>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/events/MidiTrackEvent.h"
#include "score/containers/PlayOrder.h"

// ----- CMidiEventPos -----

bool CMidiEventPos::Set(CMidiTrackEvent* event, CMidiMeasure* measure, int32_t counter) {
    // The measure is stored only when the event cannot supply it: there is no event, or the event
    // belongs to another measure. A stored measure also makes GetAbsoluteTime count from that
    // measure's column instead of the event's own. The result is false only when both arguments
    // are null.
    m_event = event;
    m_measure = event == nullptr || event->GetMeasure() != measure ? measure : nullptr;
    m_counter = counter;
    return m_event != nullptr || m_measure != nullptr;
}

// Drops a stored measure, so measure and time come from the event itself again.
void CMidiEventPos::Reset(CMidiTrackEvent* event, int32_t counter) {
    m_event = event;
    m_measure = nullptr;
    m_counter = counter;
}

CMidiMeasure* CMidiEventPos::GetMeasure() const {
    if (m_measure != nullptr) return m_measure;
    return m_event != nullptr ? m_event->GetMeasure() : nullptr;
}

// With a stored measure the time is the start of its column plus the event's time within its
// measure: a column starting at 1920 and an event at 240 give 2160. With no event it is the column
// start. The sum is made in 64 bits and clamped afterwards, so it cannot wrap.
int32_t CMidiEventPos::GetAbsoluteTime() const {
    if (m_measure == nullptr) return m_event != nullptr ? m_event->GetAbsoluteTime() : 0;
    const CMidiSystem* system = m_measure->GetSystem();
    const int64_t start = system != nullptr ? system->GetStartTick() : 0;
    return ClampMidiTick(start + (m_event != nullptr ? m_event->GetTime() : 0));
}

// Null as soon as one link from measure to track to part is absent.
CMidiPart* CMidiEventPos::GetPart() const {
    const CMidiMeasure* measure = GetMeasure();
    const CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    return track != nullptr ? track->GetPart() : nullptr;
}

// Null for a part without score part; iterators given no list walk the columns in their stored
// order.
std::unique_ptr<CPlayOrderList> CreateMidiPlayOrder(const CMidiPart& part) {
    if (part.GetScorePart() == nullptr) return nullptr;
    auto list = std::make_unique<CPlayOrderList>();
    for (const TPlayOrderEntry& entry : part.CreatePlayOrder()) list->Append(entry);
    return list;
}

// ----- CMidiTrackIterator -----

CMidiTrackIterator::CMidiTrackIterator(bool forward, CMidiTrack* track, const CPlayOrderList* playOrder)
    : m_track(track), m_order(playOrder), m_forward(forward) {}

// m_order points into the list that m_ownedOrder keeps alive, so it stays usable as long as the
// iterator exists.
CMidiTrackIterator::CMidiTrackIterator(bool forward, CMidiTrack* track, std::unique_ptr<CPlayOrderList> ownedPlayOrder)
    : m_track(track), m_order(ownedPlayOrder.get()), m_ownedOrder(std::move(ownedPlayOrder)), m_forward(forward) {}

CMidiTrackIterator::~CMidiTrackIterator() = default;

// Null without a play order or when the entry yields no MIDI column; StepColumn takes a null
// column as the end of the walk.
CMidiSystem* CMidiTrackIterator::ColumnOfEntry(int32_t index) const {
    if (m_order == nullptr) return nullptr;
    return dynamic_cast<CMidiSystem*>(m_order->GetMidiSystem(index));
}

int64_t CMidiTrackIterator::EntryStart(int32_t index) const {
    return m_order != nullptr ? m_order->GetTimeBefore(index) : 0;
}

// A measure that repeats its predecessor is replaced by the nearest earlier one that does not, so
// its events are played in this column. With measures A, repeat, repeat, the third column plays A.
// If the chain reaches the start without such a measure, the column's own measure is used.
CMidiMeasure* CMidiTrackIterator::PlayableMeasure(const CMidiSystem* column) const {
    if (column == nullptr) return nullptr;
    CMidiMeasure* own = column->GetTrackMeasure(m_track);
    for (CMidiMeasure* measure = own; measure != nullptr; measure = measure->GetPrevious()) {
        if (!measure->IsRepeatingPrevious()) return measure;
    }
    return own;
}

int CMidiTrackIterator::EventCount() const { return m_measure != nullptr ? m_measure->GetEventCount() : 0; }

CMidiTrackEvent* CMidiTrackIterator::EventAt(int index) const {
    return m_measure != nullptr ? m_measure->GetEvent(index) : nullptr;
}

// The extreme values make the flat iterator's sort work: an iterator not yet started sorts to the
// current end of the list and a finished one to the opposite end, in either direction. With
// columns of 1920 ticks played 0, 1, 0, 1, an event at 240 in the third entry has base time 3840
// and returns 4080.
int32_t CMidiTrackIterator::GetTime(int32_t timeBase) const {
    if (m_beforeFirst) return m_forward ? INT_MIN : INT_MAX;
    if (m_pos.IsEmpty()) return m_forward ? INT_MAX : INT_MIN;
    const CMidiTrackEvent* event = m_pos.GetEvent();
    // A position without event is a column boundary: its time is the column's start when walking
    // forwards and its end when walking backwards, the side from which the column is entered.
    if (event == nullptr) {
        const int64_t length = !m_forward && m_column != nullptr ? m_column->GetLength() : 0;
        return ClampMidiTick(m_baseTime + length);
    }
    return ClampMidiTick(m_baseTime + (timeBase == 1 ? event->GetOriginalTime() : event->GetTime()));
}

// Leaves m_beforeFirst alone, and that flag is what tells a walk still to start from one that is
// finished, so each caller must have it right.
void CMidiTrackIterator::EndAt() {
    m_pos.Clear();
    m_column = nullptr;
    m_measure = nullptr;
    m_baseTime = 0;
}

// Here the tick is a time of the walk: with a play order, repeats count towards it. The iterator
// stays before its first event until Advance is called. A negative tick finds no column, so the
// first step begins at the first column, or the last one when walking backwards.
void CMidiTrackIterator::Seek(int32_t timeBase, int32_t tick) {
    m_timeBase = timeBase;
    m_beforeFirst = true;
    m_jumpPending = false;
    m_column = nullptr;
    m_index = -1;
    if (tick >= 0) {
        if (m_order != nullptr) {
            // Backwards, a tick on the border of two entries must select the entry that ends
            // there. With entries of 1920 ticks, tick 1920 looks up 1919 and gets entry 0, where
            // the relative tick is then 1920.
            m_index = m_order->GetEntryAtTime(m_forward ? tick : int64_t{tick} - 1);
            m_column = ColumnOfEntry(m_index);
        } else if (m_track->GetPart() != nullptr) {
            m_column = m_track->GetPart()->FindSystemAt(tick, m_forward);
        }
    }
    if (m_column == nullptr) {
        EndAt();
        return;
    }
    m_baseTime = m_order != nullptr ? EntryStart(m_index) : m_column->GetStartTick();
    PlaceInColumn(tick - m_baseTime);
}

// Here the tick is a position in the part, not a play time. The column is found first and then
// mapped to a nearby play order entry for its score system.
void CMidiTrackIterator::SeekSystem(int32_t timeBase, int32_t tick) {
    m_timeBase = timeBase;
    m_beforeFirst = true;
    m_jumpPending = false;
    m_column = nullptr;
    m_index = -1;
    if (tick >= 0 && m_track->GetPart() != nullptr) {
        CMidiSystem* column = m_track->GetPart()->FindSystemAt(tick, m_forward);
        if (m_order != nullptr && column != nullptr) {
            m_index = m_order->FindEntryNear(column->GetScoreSystem(), m_forward, !m_forward);
            column = ColumnOfEntry(m_index);
        }
        m_column = column;
    }
    if (m_column == nullptr) {
        EndAt();
        return;
    }
    m_baseTime = m_order != nullptr ? EntryStart(m_index) : m_column->GetStartTick();
    // The offset is taken from the column's own start while m_baseTime holds the entry's play
    // time. If the column at 960 is played at 2880, tick 1000 gives offset 40, and events there
    // are timed from 2880.
    PlaceInColumn(int64_t{tick} - m_column->GetStartTick());
}

// Puts the cursor one event short of the place sought, against the direction, so that the next
// step lands on it. Needs m_column, m_index and m_baseTime set for the sought column, since it may
// move all three.
void CMidiTrackIterator::PlaceInColumn(int64_t relativeTick) {
    m_measure = PlayableMeasure(m_column);
    m_pos.Clear();
    if (m_measure == nullptr) return;
    const bool original = m_timeBase == 1;
    const int32_t r = ClampMidiTick(relativeTick);
    CMidiTrackEvent* q = m_forward ? m_measure->FindLastEventBefore(r, original) : m_measure->FindFirstEventFrom(r, original);
    if (q != nullptr) {
        m_cursor = m_measure->IndexOfEvent(q);
        m_pos.Set(q, m_measure, m_forward ? 1 : -1);
        return;
    }
    // With no events, cursor 0 makes the next step in either direction leave the column at once.
    if (m_measure->GetEventCount() == 0) {
        m_cursor = 0;
        return;
    }
    // One column against the direction, so that the first step crosses into the sought one.
    CMidiSystem* neighbour = nullptr;
    // The base time moves with the column. Seeking forwards to the start of a column at 1920 steps
    // back to the one at 0 and sets the base to 0; the first step then adds that column's length
    // and arrives at 1920 again. Going through StepColumn also lets a jump between the two entries
    // be noticed.
    if (m_order != nullptr) {
        const int32_t index = m_forward ? m_index - 1 : m_index + 1;
        neighbour = ColumnOfEntry(index);
        if (neighbour != nullptr) {
            m_index = index;
            m_baseTime = EntryStart(index);
        }
    } else {
        neighbour = m_forward ? m_column->GetPrevious() : m_column->GetNext();
        if (neighbour != nullptr) m_baseTime = neighbour->GetStartTick();
    }
    if (neighbour == nullptr) {
        // Nothing before the first column: the first step starts the walk at its end.
        EndAt();
        return;
    }
    m_column = neighbour;
    m_measure = PlayableMeasure(m_column);
    // Past the last event forwards, before the first one backwards: both make the next step change
    // column.
    m_cursor = m_forward ? EventCount() : 0;
}

// The direction is set first because Seek picks its column and cursor by it.
void CMidiTrackIterator::Restart(bool forward, int32_t timeBase, int32_t tick) {
    SetDirection(forward);
    Seek(timeBase, tick);
}

void CMidiTrackIterator::RestartAtSystem(bool forward, int32_t timeBase, int32_t tick) {
    SetDirection(forward);
    SeekSystem(timeBase, tick);
}

// The two ends trade places: what was before the first event is finished in the new direction, and
// a finished walk is ready to start again from that end. An iterator standing on a position keeps
// it.
void CMidiTrackIterator::SetDirection(bool forward) {
    if (forward == m_forward) return;
    m_forward = forward;
    if (m_beforeFirst) {
        m_beforeFirst = false;
        EndAt();
    } else if (m_pos.IsEmpty()) {
        m_beforeFirst = true;
        EndAt();
    }
}

bool CMidiTrackIterator::Advance() { return m_forward ? StepForward() : StepBackward(); }

bool CMidiTrackIterator::StepForward() {
    // Without a measure only a walk that has not started may go on; a finished one stays finished
    // however often it is called.
    if (m_measure == nullptr) return m_beforeFirst ? NextColumn() : false;
    m_beforeFirst = false;
    if (m_cursor >= EventCount()) return NextColumn();
    // After a jump the cursor already points at the column's first event, which has not been
    // visited, so it must not be increased or that event would be lost.
    if (!m_jumpPending) ++m_cursor;
    m_jumpPending = false;
    if (m_cursor >= EventCount()) return NextColumn();
    m_pos.Set(EventAt(m_cursor), m_measure, 1);
    return true;
}

bool CMidiTrackIterator::StepBackward() {
    if (m_measure == nullptr) return m_beforeFirst ? PreviousColumn() : false;
    m_jumpPending = false;
    m_beforeFirst = false;
    if (m_cursor <= 0) return PreviousColumn();
    // The minimum keeps the cursor inside the measure if it now has fewer events than when the
    // cursor was set. After a jump the cursor equals the event count, so subtracting one gives the
    // last event.
    m_cursor = std::min(m_cursor, EventCount()) - 1;
    m_pos.Set(EventAt(m_cursor), m_measure, -1);
    return true;
}

bool CMidiTrackIterator::NextColumn() { return StepColumn(true); }

bool CMidiTrackIterator::PreviousColumn() { return StepColumn(false); }

// Moves to the next column that has events, or to the first one reached by a jump even when that
// is empty. Returns false and ends the walk when there is no further column or the track has no
// playable measure in it.
bool CMidiTrackIterator::StepColumn(bool forward) {
    if ((m_measure == nullptr || m_column == nullptr) && !m_beforeFirst) return false;
    m_jumpPending = false;
    const auto neighbour = [forward](CMidiSystem* column) {
        return forward ? column->GetNext() : column->GetPrevious();
    };
    do {
        CMidiSystem* old = m_column;
        // Forward, the base time passes the column left; backward, it goes back over the one entered.
        if (forward && old != nullptr) m_baseTime += old->GetLength();
        // False on the first step of a walk, which then starts at the first or last column instead
        // of moving on from one.
        const bool continuing = m_measure != nullptr && m_column != nullptr;
        if (m_order != nullptr) {
            if (continuing) {
                m_index += forward ? 1 : -1;
            } else {
                m_index = forward ? 0 : m_order->GetCount() - 1;
                // Backwards, the total length is the end of the last entry, and the subtraction
                // below turns it into that entry's start: a total of 7680 with a last column of
                // 1920 gives 5760.
                m_baseTime = forward ? 0 : m_order->GetTotalLength();
            }
            m_column = ColumnOfEntry(m_index);
            if (!forward && m_column != nullptr) m_baseTime -= m_column->GetLength();
            // A jump is a play order entry whose column is not the stored neighbour of the one
            // just left. In the order 0, 1, 0, 1 the step from the second to the third entry is
            // one; the step from the first to the second is not.
            if (m_column != nullptr && old != nullptr && neighbour(old) != m_column) m_jumpPending = true;
        } else if (continuing) {
            m_column = neighbour(m_column);
            if (!forward && m_column != nullptr) m_baseTime -= m_column->GetLength();
        } else {
            CMidiPart* part = m_track->GetPart();
            m_column = part == nullptr ? nullptr : forward ? part->GetFirstSystem() : part->GetLastSystem();
            // No length is subtracted here when walking backwards, since the start tick already is
            // the column's start.
            m_baseTime = m_column != nullptr ? m_column->GetStartTick() : 0;
        }
        m_beforeFirst = false;
        m_measure = PlayableMeasure(m_column);
        if (m_column == nullptr || m_measure == nullptr) {
            EndAt();
            return false;
        }
    } while (!m_jumpPending && m_measure->GetEventCount() == 0);
    // A jump stops before the column's events; otherwise the walk stands on its first or last event.
    m_cursor = forward ? 0 : EventCount() - (m_jumpPending ? 0 : 1);
    // With a null event the position still holds the measure, so it is not empty and is recognised
    // as a boundary by its missing event.
    m_pos.Set(m_jumpPending ? nullptr : EventAt(m_cursor), m_measure, 1);
    return true;
}

// The column the walk came from, judged by direction alone: the preceding entry or column
// forwards, the following one backwards. Null when the walk is not in a column.
CMidiSystem* CMidiTrackIterator::GetVisitedBefore() const {
    if (m_column == nullptr) return nullptr;
    if (m_order != nullptr) return ColumnOfEntry(m_forward ? m_index - 1 : m_index + 1);
    return m_forward ? m_column->GetPrevious() : m_column->GetNext();
}

// ----- CMidiFlatIterator -----

CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidi& midi, bool usePlayOrder)
    : m_ownsLists(true), m_usePlayOrder(usePlayOrder), m_forward(forward) {
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        CMidiPart* part = midi.GetPart(p);
        if (part == nullptr) continue;
        // Must run before the part's iterators are added, because AddIterator only looks the list
        // up and never builds it.
        ListOfPart(part, usePlayOrder);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            if (CMidiTrack* track = part->GetTrack(t)) AddIterator(track);
        }
    }
}

CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidiPart& part, const CPlayOrderList* playOrder)
    : m_ownsLists(false), m_usePlayOrder(playOrder != nullptr), m_forward(forward) {
    // m_lists is indexed by part index, so the slots below this part's are filled with null.
    const size_t index = static_cast<size_t>(std::max(0, part.GetPartIndex()));
    m_lists.resize(index + 1, nullptr);
    m_lists[index] = playOrder;
    for (int t = 0; t < part.GetTrackCount(); ++t) {
        if (CMidiTrack* track = part.GetTrack(t)) AddIterator(track);
    }
}

// The delegated constructor hands the raw pointer to the iterators. Moving the unique_ptr into
// m_ownedLists afterwards does not move the list itself, so those pointers stay good.
CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidiPart& part, std::unique_ptr<CPlayOrderList> ownedPlayOrder)
    : CMidiFlatIterator(forward, part, ownedPlayOrder.get()) {
    m_ownsLists = true;
    if (ownedPlayOrder != nullptr) m_ownedLists.push_back(std::move(ownedPlayOrder));
}

CMidiFlatIterator::CMidiFlatIterator(bool forward, const std::vector<CMidiTrack*>& tracks, bool usePlayOrder)
    : m_ownsLists(true), m_usePlayOrder(usePlayOrder), m_forward(forward) {
    for (CMidiTrack* track : tracks) {
        if (track == nullptr) continue;
        ListOfPart(track->GetPart(), usePlayOrder);
        AddIterator(track);
    }
}

CMidiFlatIterator::~CMidiFlatIterator() = default;

// Tracks of one part share one list, built on first request and only if this iterator may own
// lists. A part without score part leaves its slot null, and its tracks walk the columns in order.
const CPlayOrderList* CMidiFlatIterator::ListOfPart(const CMidiPart* part, bool build) {
    if (part == nullptr || part->GetPartIndex() < 0) return nullptr;
    const size_t index = static_cast<size_t>(part->GetPartIndex());
    if (m_lists.size() <= index) m_lists.resize(index + 1, nullptr);
    if (m_lists[index] == nullptr && build && m_ownsLists) {
        if (std::unique_ptr<CPlayOrderList> list = CreateMidiPlayOrder(*part)) {
            m_lists[index] = list.get();
            m_ownedLists.push_back(std::move(list));
        }
    }
    return m_lists[index];
}

// Appends without sorting; the list is in order again only after a seek or a sort.
void CMidiFlatIterator::AddIterator(CMidiTrack* track) {
    const CMidiPart* part = track->GetPart();
    const CPlayOrderList* list =
        part != nullptr && part->GetPartIndex() >= 0 && static_cast<size_t>(part->GetPartIndex()) < m_lists.size()
            ? m_lists[static_cast<size_t>(part->GetPartIndex())]
            : nullptr;
    m_iterators.push_back(std::make_unique<CMidiTrackIterator>(m_forward, track, list));
}

// The list is sorted ascending in both directions, so the next event to visit is at the front
// forwards and at the back backwards.
CMidiTrackIterator* CMidiFlatIterator::GetCurrent() const {
    if (m_iterators.empty()) return nullptr;
    return m_forward ? m_iterators.front().get() : m_iterators.back().get();
}

CMidiSystem* CMidiFlatIterator::GetSystem() const {
    const CMidiTrackIterator* current = GetCurrent();
    return current != nullptr ? current->GetSystem() : nullptr;
}

int32_t CMidiFlatIterator::GetTime(int32_t timeBase) const {
    const CMidiTrackIterator* current = GetCurrent();
    if (current == nullptr) return m_forward ? INT_MAX : INT_MIN;
    return current->GetTime(timeBase);
}

bool CMidiFlatIterator::IsBeforeFirst() const {
    const CMidiTrackIterator* current = GetCurrent();
    return current != nullptr && current->IsBeforeFirst();
}

bool CMidiFlatIterator::IsFinished() const {
    const CMidiTrackIterator* current = GetCurrent();
    return current == nullptr || current->IsFinished();
}

// Orders by time first. At equal times within one part, the earlier play order entry or column
// wins: an event at the very end of one column, at 1920, precedes one at the start of the next,
// also at 1920. The global track index settles what remains, so the order does not depend on how
// the iterators were added.
bool CMidiFlatIterator::Less(const CMidiTrackIterator* a, const CMidiTrackIterator* b) const {
    const int32_t ta = a->GetTime(m_timeBase);
    const int32_t tb = b->GetTime(m_timeBase);
    if (ta != tb) return ta < tb;
    if (a->GetTrack()->GetPart() == b->GetTrack()->GetPart() && a->IsValid() && b->IsValid()) {
        if (a->GetPlayOrder() != nullptr) {
            const int32_t ib = b->GetPlayOrder() != nullptr ? b->GetPlayOrderIndex() : -1;
            if (a->GetPlayOrderIndex() != ib) return a->GetPlayOrderIndex() < ib;
        } else if (a->GetSystem() != nullptr && b->GetSystem() != nullptr &&
                   a->GetSystem()->GetIndex() != b->GetSystem()->GetIndex()) {
            return a->GetSystem()->GetIndex() < b->GetSystem()->GetIndex();
        }
        // A column boundary before the part's events at its time (two boundaries by track).
        const bool aBoundary = a->GetPosition().GetEvent() == nullptr;
        const bool bBoundary = b->GetPosition().GetEvent() == nullptr;
        if (aBoundary != bBoundary) return aBoundary;
    }
    return a->GetTrack()->GetGlobalIndex() < b->GetTrack()->GetGlobalIndex();
}

void CMidiFlatIterator::SortRange(size_t first, size_t last) {
    if (last <= first + 1) return;
    std::stable_sort(m_iterators.begin() + static_cast<std::ptrdiff_t>(first),
                     m_iterators.begin() + static_cast<std::ptrdiff_t>(last),
                     [this](const auto& a, const auto& b) { return Less(a.get(), b.get()); });
}

void CMidiFlatIterator::CopyCurrent() {
    if (const CMidiTrackIterator* current = GetCurrent()) {
        m_pos.Copy(current->GetPosition());
    } else {
        m_pos.Clear();
    }
}

void CMidiFlatIterator::Seek(int32_t timeBase, int32_t tick) {
    m_timeBase = timeBase;
    for (auto& iterator : m_iterators) iterator->Seek(timeBase, tick);
    SortAll();
    CopyCurrent();
}

// Each iterator takes the new direction and place before m_forward changes; the sort and the
// choice of the current one then follow the new direction.
void CMidiFlatIterator::Restart(bool forward, int32_t timeBase, int32_t tick) {
    m_timeBase = timeBase;
    for (auto& iterator : m_iterators) iterator->Restart(forward, timeBase, tick);
    m_forward = forward;
    SortAll();
    CopyCurrent();
}

void CMidiFlatIterator::SeekSystem(int32_t timeBase, int32_t tick) {
    m_timeBase = timeBase;
    for (auto& iterator : m_iterators) iterator->SeekSystem(timeBase, tick);
    SortAll();
    CopyCurrent();
}

// Only the current iterator has moved and the others are still sorted, so a single pass of swaps
// from its end restores the order. The list must not be empty, since the backward branch starts at
// n - 1.
void CMidiFlatIterator::MoveCurrentToPlace() {
    const size_t n = m_iterators.size();
    if (m_forward) {
        for (size_t i = 0; i + 1 < n && Less(m_iterators[i + 1].get(), m_iterators[i].get()); ++i) {
            std::swap(m_iterators[i], m_iterators[i + 1]);
        }
    } else {
        for (size_t i = n - 1; i > 0 && Less(m_iterators[i].get(), m_iterators[i - 1].get()); --i) {
            std::swap(m_iterators[i], m_iterators[i - 1]);
        }
    }
}

// After a seek the unstarted iterators gather at the current end, so the loop steps each of them
// once before a position is reported: with three tracks the first call makes three rounds. Later
// calls normally make one.
bool CMidiFlatIterator::Advance() {
    if (m_iterators.empty()) return false;
    do {
        GetCurrent()->Advance();
        MoveCurrentToPlace();
    } while (GetCurrent()->IsBeforeFirst());
    CopyCurrent();
    CMidiTrackIterator* current = GetCurrent();
    if (m_pos.GetEvent() == nullptr && !m_pos.IsEmpty()) {
        // One boundary per part: the part's other tracks step past theirs.
        const CMidiPart* part = current->GetTrack()->GetPart();
        for (auto& iterator : m_iterators) {
            if (iterator.get() == current || iterator->GetTrack()->GetPart() != part) continue;
            if (iterator->IsValid() && iterator->GetPosition().GetEvent() == nullptr) iterator->Advance();
        }
        // The other tracks have moved, so they are sorted again, but the current iterator is left
        // out to keep it at its end while its boundary is reported.
        if (m_forward) {
            SortRange(1, m_iterators.size());
        } else {
            SortRange(0, m_iterators.size() - 1);
        }
    }
    return !current->IsFinished();
}

void CMidiFlatIterator::AdvanceIfCurrentInvalid() {
    if (!m_iterators.empty() && !GetCurrent()->IsValid()) Advance();
    CopyCurrent();
}

// The current iterator keeps its position. The others stand on events still to come in the old
// direction, so each takes one step in the new one to reach what now lies ahead of it.
void CMidiFlatIterator::SetDirection(bool forward) {
    if (forward == m_forward) return;
    const CMidiTrackIterator* current = GetCurrent();
    for (auto& iterator : m_iterators) {
        iterator->SetDirection(forward);
        if (iterator.get() != current) iterator->Advance();
    }
    m_forward = forward;
    // Reversing before the stable sort turns the order of equal ticks round. The current iterator
    // moves from one end to the other and stays on the outer side of those with its tick, so an
    // equal tick does not displace it.
    std::reverse(m_iterators.begin(), m_iterators.end());
    std::stable_sort(m_iterators.begin(), m_iterators.end(),
                     [](const auto& a, const auto& b) { return a->GetTick() < b->GetTick(); });
}

void CMidiFlatIterator::AddTrack(CMidiTrack* track) {
    if (track == nullptr) return;
    // Read before the iterator is added: backwards, the appended one would itself be taken as the
    // current one.
    const int32_t time = GetTime(0);
    ListOfPart(track->GetPart(), m_usePlayOrder);
    AddIterator(track);
    m_iterators.back()->Seek(m_timeBase, time);
    SortAll();
    AdvanceIfCurrentInvalid();
}

// Erasing keeps the rest in order. If the current track goes, its neighbour becomes current, and
// the position is copied anew so that it no longer refers to the removed track.
void CMidiFlatIterator::RemoveTrack(const CMidiTrack* track) {
    const auto it = std::find_if(m_iterators.begin(), m_iterators.end(),
                                 [track](const auto& iterator) { return iterator->GetTrack() == track; });
    if (it == m_iterators.end()) return;
    m_iterators.erase(it);
    AdvanceIfCurrentInvalid();
}

// Steps every iterator standing on the event past it. The last call also refreshes the copied
// position, which would otherwise still point at the event.
void CMidiFlatIterator::SkipEvent(const CMidiTrackEvent* event) {
    if (event == nullptr) return;
    for (auto& iterator : m_iterators) {
        if (iterator->GetPosition().GetEvent() == event) iterator->Advance();
    }
    SortAll();
    AdvanceIfCurrentInvalid();
}
