/*
 * Keeps a part as a grid of tracks and systems: a track's measure m belongs to system m, and a
 * system holds one slot per track, at the track's index. Inserting or removing a track or system
 * updates the other side along with the indexes and id lookups, so these changes must go through
 * the methods here. When the part is linked to a score part, measures of staff tracks are made and
 * linked from the score side, and several methods branch on that. Edited measures wait in a sorted
 * queue until Process brings start ticks up to date and then refreshes them.
 */
#include "midi/model/MidiPart.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiStepNames.h"
#include "midi/model/MidiSystem.h"
#include "midi/fromscore/MidiStyles.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScorePartner.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "midi/events/MidiTrackEvent.h"
#include "platform/core/Assert.h"
#include "platform/core/StringTable.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/PlayOrder.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

// Pending measures.

namespace {

// Where a measure stands in the queue: its system, then the higher global track first.
std::pair<int32_t, int32_t> QueueOrderOf(const CMidiMeasure* measure) {
    // Negating the track index lets a plain ascending pair comparison put higher tracks first: in
    // system 2, track 3 has the key (2, -3) and comes before track 0 with (2, 0). A measure
    // without a system gets -1 and sorts ahead of those in indexed systems.
    const CMidiSystem* system = measure->GetSystem();
    const CMidiTrack* track = measure->GetTrack();
    return {system != nullptr ? system->GetIndex() : -1, -(track != nullptr ? track->GetGlobalIndex() : 0)};
}

}  // namespace

// The set insertion doubles as the duplicate test, so a measure queued twice stays once. Three
// containers change together: the set for membership, the sorted queue for the order of work, and
// the batch for what Process has yet to look at.
void CMidiPendingMeasures::Add(CMidiMeasure* measure) {
    if (measure == nullptr || !m_queued.insert(measure).second) return;
    const auto key = QueueOrderOf(measure);
    // Measures mostly come in queue order: the last one is asked before any search.
    auto at = m_queue.end();
    // The comparison is strict, so a measure with the same key as the last one goes behind it. The
    // upper_bound search places equal keys the same way.
    if (!m_queue.empty() && key < QueueOrderOf(m_queue.back())) {
        at = std::upper_bound(m_queue.begin(), m_queue.end(), key,
                              [](const auto& k, const CMidiMeasure* m) { return k < QueueOrderOf(m); });
    }
    m_queue.insert(at, measure);
    m_batch.push_back(measure);
}

// Queues many measures with the same result as calling Add on each, skipping null and already
// queued ones.
void CMidiPendingMeasures::AddAll(const std::vector<CMidiMeasure*>& measures) {
    std::vector<std::pair<std::pair<int32_t, int32_t>, CMidiMeasure*>> added;
    for (CMidiMeasure* measure : measures) {
        if (measure != nullptr && m_queued.insert(measure).second) {
            added.emplace_back(QueueOrderOf(measure), measure);
            m_batch.push_back(measure);  // the batch keeps the order the measures came in
        }
    }
    if (added.empty()) return;
    // One merge in place of an insert each into the middle of the queue: equal keys keep the
    // queued measures first, as single adds do.
    std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The old size marks the border between two sorted runs, the measures already queued and those
    // just appended, which is what inplace_merge needs.
    const size_t queued = m_queue.size();
    for (const auto& entry : added) m_queue.push_back(entry.second);
    std::inplace_merge(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(queued), m_queue.end(),
                       [](const CMidiMeasure* a, const CMidiMeasure* b) { return QueueOrderOf(a) < QueueOrderOf(b); });
}

// The queue stores plain pointers, so a measure has to be taken out before it is freed.
// RemoveTrack and ResetTracks call this for each measure of a track they drop.
void CMidiPendingMeasures::Remove(const CMidiMeasure* measure) {
    if (m_queued.erase(measure) == 0) return;
    std::erase(m_queue, measure);
    std::erase(m_batch, measure);
}

// Works in fixed stages: widen the queue to the first track's measures, update the default tempo
// and the start ticks, refresh each measure, and with regroup realize them afterwards. The
// refreshes therefore run against start ticks that are already up to date.
void CMidiPendingMeasures::Process(bool regroup) {
    if (m_queue.empty()) return;
    // AddAll puts the first track's measures that are new to the queue into the batch again, so
    // they get a round of their own. Measures already queued are refused by the set, which lets
    // the loop run dry.
    while (!m_batch.empty()) {
        std::vector<CMidiMeasure*> batch;
        // Swapping empties m_batch before the walk, so measures queued during the round collect
        // there and do not disturb the vector being iterated.
        batch.swap(m_batch);
        std::vector<CMidiMeasure*> firsts;
        firsts.reserve(batch.size());
        for (CMidiMeasure* measure : batch) {
            if (regroup) measure->Invalidate(true);
            if (CMidiSystem* system = measure->GetSystem()) firsts.push_back(system->GetFirstTrackMeasure());
        }
        // A system may answer null for its first track measure. AddAll skips nulls, so no test is
        // needed before this call.
        AddAll(firsts);
    }
    CMidi* root = m_part != nullptr ? m_part->GetRoot() : nullptr;
    if (root != nullptr) root->RefreshDefaultTempo();
    // The starts change only from the first queued system of a score length to the last queued
    // system, and after it until they hold again.
    CMidiSystem* from = nullptr;
    int lastQueued = -1;
    for (CMidiMeasure* measure : m_queue) {
        CMidiSystem* system = measure->GetSystem();
        if (system == nullptr) continue;
        // The queue is sorted by system index, so the first match is the earliest system
        // concerned. Free-length systems are passed over as starting points but still count for
        // the last index.
        if (from == nullptr && !system->IsFreeLength()) from = system;
        lastQueued = std::max(lastQueued, system->GetIndex());
    }
    if (from != nullptr) from->UpdateStartTicksThrough(lastQueued);
    // Refreshing may queue again: work on a copy.
    const std::vector<CMidiMeasure*> queue = m_queue;
    for (CMidiMeasure* measure : queue) {
        // The copy can name a measure that an earlier refresh took out of the queue, and that
        // measure may no longer exist. Contains is asked before the pointer is used.
        if (Contains(measure)) measure->Refresh(false);
    }
    // Realizing waits until the whole queue is refreshed, so no measure is realized beside one
    // that is still waiting for its refresh.
    if (regroup) {
        for (CMidiMeasure* measure : queue) {
            if (Contains(measure)) measure->Realize();
        }
    }
    // The set's clear() would wipe every bucket, and it keeps as many as the most measures ever queued
    // (a whole score's): forgetting the queued ones one by one keeps an edit's cost off the score's size.
    for (const CMidiMeasure* measure : m_queue) m_queued.erase(measure);
    QV_ASSERT(m_queued.empty());
    m_queue.clear();
    m_batch.clear();
}

// Part.

CMidiPart::CMidiPart(int32_t id, CMidi* root)
    : CMidiRangeSelectionObject(id), m_root(root), m_styles(std::make_unique<CMidiStylesGroup>()) {
    // The part starts with the root's styles in a group of its own. InsertTrack later hands the
    // part's group on to new tracks.
    if (m_root != nullptr) m_styles->CopyStyles(m_root->GetStyles());
}

// The style goes to the part's group as well as to the present tracks, because tracks inserted
// later take their styles from the part's group.
void CMidiPart::AddStyle(const std::shared_ptr<CMidiStyle>& style) {
    if (style == nullptr) return;
    m_styles->AddStyle(style);
    for (const auto& track : m_tracks) track->AddStyle(style);
}

void CMidiPart::RemoveStyle(int32_t code) {
    m_styles->RemoveStyle(code);
    for (const auto& track : m_tracks) track->RemoveStyle(code);
}

void CMidiPart::RefreshStyles() {
    for (const auto& track : m_tracks) track->RefreshStyles();
}

// The tracks go first: their measures name the systems.
CMidiPart::~CMidiPart() {
    // The drum pointer and the id lookup own nothing, so they are cleared before the tracks they
    // point to are destroyed.
    m_drumTrack = nullptr;
    m_trackIds.Clear();
    while (!m_tracks.empty()) m_tracks.pop_back();
    m_systemIds.Clear();
    while (!m_systems.empty()) m_systems.pop_back();
}

CPart* CMidiPart::GetScorePart() const { return ScorePartnerAs<CPart>(*this); }

// The linked score part's name wins. The part's own m_name is used when there is no link.
std::string CMidiPart::GetName() const {
    const CPart* part = GetScorePart();
    return part != nullptr ? part->GetName() : m_name;
}

std::string CMidiPart::GetDisplayName(bool shortForm) const {
    // The index counts from 0 and the shown number from 1, so the part at index 2 is displayed as
    // 3. Each form has a second string for a part without a name.
    const unsigned number = static_cast<unsigned>(m_partIndex + 1);
    const std::string name = GetName();
    if (shortForm) {
        return name.empty() ? FormatMidiString(kStringNumber, {number})
                            : FormatMidiString(kStringNumberNamed, {number}, name);
    }
    return name.empty() ? FormatMidiString(kStringScorePart, {number})
                        : FormatMidiString(kStringScorePartNamed, {number}, name);
}

void CMidiPart::UpdateScoreLayout() {
    if (CPart* part = GetScorePart()) part->UpdateLayout();
}

// A marked column has at least one measure with flag A, and the first unbroken run of marked
// columns is the play order: with columns 2, 3 and 6 marked, the answer is 2 and 3. With none
// marked, the order is built from the whole score part. Without a system manager the list is
// empty.
std::vector<TPlayOrderEntry> CMidiPart::CreatePlayOrder() const {
    std::vector<TPlayOrderEntry> entries;
    CPart* part = GetScorePart();
    CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
    if (manager == nullptr) return entries;
    auto marked = [](const CSystem* column) {
        for (int32_t m = 0; m < column->GetMeasureCount(); ++m) {
            const CMeasure* measure = column->GetMeasure(m);
            if (measure != nullptr && measure->IsFlagA()) return true;
        }
        return false;
    };
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        CSystem* column = manager->GetSystem(c);
        if (marked(column)) {
            entries.push_back({c, column, 0});
        } else if (!entries.empty()) {
            // The first unmarked column after the run ends it, so later marked columns are left
            // out.
            break;
        }
    }
    if (!entries.empty()) return entries;
    CPlayOrderList list;
    CPlayOrder(part).Build(list);
    return list.GetEntries();
}

void CMidiPart::StopForEdit() {
    if (m_root != nullptr) m_root->StopForEdit();
}

int CMidiPart::GetTrackCount(bool excludeFirst) const {
    const int count = GetTrackCount();
    return excludeFirst && count > 0 && m_tracks[0] != nullptr ? count - 1 : count;
}

CMidiTrack* CMidiPart::GetTrack(int index) const {
    return index >= 0 && index < GetTrackCount() ? m_tracks[index].get() : nullptr;
}

// The track's stored index is checked against the list, which avoids a search. Null, another
// part's track, or a track no longer at its index gives -1.
int CMidiPart::GetTrackIndex(const CMidiSyncObject* track) const {
    const auto* midiTrack = dynamic_cast<const CMidiTrack*>(track);
    if (midiTrack == nullptr || midiTrack->GetPart() != this) return -1;
    const int index = midiTrack->GetIndex();
    return GetTrack(index) == midiTrack ? index : -1;
}

CMidiTrack* CMidiPart::FindTrackById(int32_t id) const {
    // Ids the lookup does not cover need the plain scan below, where the first match wins.
    if (TMidiIdIndex<CMidiTrack>::IsIndexed(id)) {
        return m_trackIds.Find(id, [](const CMidiTrack* t) { return t->GetIndex(); });
    }
    for (const auto& track : m_tracks) {
        if (track->GetId() == id) return track.get();
    }
    return nullptr;
}

// Without a score, a fixed track must stay. With one, the automatic drum track must stay, and so
// must the last remaining staff.
bool CMidiPart::CanDeleteTrack(const CMidiTrack* track) const {
    if (track == nullptr) return false;
    const CPart* part = GetScorePart();
    if (part == nullptr) return !track->IsFixed();
    if (track == m_drumTrack || part->GetSystemManager() == nullptr) return false;
    return part->GetSystemManager()->GetStaffCount() > 1;
}

void CMidiPart::RenumberTracks(int from) {
    for (int i = std::max(from, 0); i < GetTrackCount(); ++i) m_tracks[i]->SetIndex(i);
}

void CMidiPart::RenumberSystems(int from) {
    for (int i = std::max(from, 0); i < GetSystemCount(); ++i) m_systems[i]->SetIndex(i);
}

// Takes ownership of the track, which must not be null. A negative or too large index means the
// end.
bool CMidiPart::InsertTrack(int index, std::unique_ptr<CMidiTrack> track) {
    StopForEdit();
    if (index < 0 || index > GetTrackCount()) index = GetTrackCount();
    CMidiTrack* inserted = m_tracks.insert(m_tracks.begin() + index, std::move(track))->get();
    // A fixed track keeps the styles it came with.
    if (!inserted->IsFixed()) inserted->GetStyles()->CopyStyles(*m_styles);
    RenumberTracks(index);
    m_trackIds.Add(inserted);
    if (m_root != nullptr) m_root->RenumberParts(m_partIndex);
    // Each system gets its slot before any measure is placed, so that slot numbers and track
    // indexes agree again when SetMeasureSlot is called below.
    for (const auto& system : m_systems) system->InsertMeasureSlot(index);
    // The track's own measures fill the slot, systems appended for the rest.
    for (int m = 0; m < inserted->GetMeasureCount(); ++m) {
        CMidiSystem* system = GetSystem(m);
        if (system == nullptr) system = AppendSystem(false);
        CMidiMeasure* measure = inserted->GetMeasure(m);
        measure->SetSystem(system);
        system->SetMeasureSlot(index, measure);
    }
    if (m_root != nullptr) m_root->NotifyViews(CMidiHint::kTrackInserted, inserted);
    return true;
}

bool CMidiPart::AppendTrack(std::unique_ptr<CMidiTrack> track) { return InsertTrack(GetTrackCount(), std::move(track)); }

// Answers the track to the caller, or null when it was deleted. Null also comes back for a track
// that is not in this part, in which case nothing is removed.
std::unique_ptr<CMidiTrack> CMidiPart::RemoveTrack(CMidiTrack* track, bool deleteIt) {
    StopForEdit();
    const int index = GetTrackIndex(track);
    if (index < 0) return nullptr;
    // Views are told twice: here while the track is still in its place, and again once it is gone
    // from the list and the systems.
    if (m_root != nullptr) m_root->NotifyViews(CMidiHint::kTrackRemoving, track, track->GetId());
    if (track == m_drumTrack) m_drumTrack = nullptr;
    m_trackIds.Remove(track);
    // The pointer is moved out first because erasing the list entry would otherwise destroy the
    // track. It stays alive to the end of the method, so the second notice can still read its id.
    std::unique_ptr<CMidiTrack> taken = std::move(m_tracks[index]);
    m_tracks.erase(m_tracks.begin() + index);
    RenumberTracks(index);
    if (m_root != nullptr) m_root->RenumberParts(m_partIndex);
    for (const auto& system : m_systems) system->RemoveMeasureSlot(index);
    // The measures leave the queue while the track still exists, otherwise Process would later
    // reach freed measures.
    for (int m = 0; m < taken->GetMeasureCount(); ++m) m_pending.Remove(taken->GetMeasure(m));
    if (m_root != nullptr) m_root->NotifyViews(CMidiHint::kTrackRemoved, track, track->GetId());
    if (deleteIt) return nullptr;
    return taken;
}

// Drops the tracks and then the systems without the notices RemoveTrack sends for each track, and
// leaves one new track.
bool CMidiPart::ResetTracks() {
    m_drumTrack = nullptr;
    m_trackIds.Clear();
    while (!m_tracks.empty()) {
        // Dequeues the track's measures before pop_back frees them.
        for (int m = 0; m < m_tracks.back()->GetMeasureCount(); ++m) m_pending.Remove(m_tracks.back()->GetMeasure(m));
        m_tracks.pop_back();
    }
    m_systemIds.Clear();
    m_systems.clear();
    InsertTrack(0, std::make_unique<CMidiTrack>(m_root != nullptr ? m_root->NewObjectId() : 0, this, true));
    return true;
}

bool CMidiPart::HasSelection() const {
    if (IsSelected()) return true;
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const auto& t) { return t->HasSelection(); });
}

// The drum track is made on the first call and kept in m_drumTrack. Later calls just refresh it
// from the first system on.
CMidiTrack* CMidiPart::GetOrCreateAutoDrumTrack() {
    if (m_drumTrack != nullptr) {
        m_drumTrack->RefreshAutoDrums(GetFirstSystem());
        return m_drumTrack;
    }
    auto track = std::make_unique<CMidiTrack>(m_root != nullptr ? m_root->NewObjectId() : 0, this, false);
    CMidiTrack* drums = track.get();
    drums->SetOwnName(QvLoadString(kStringAutoDrumTrack));
    drums->SetEditable(false);
    // The track joins the part while it has no measures, which gives every system a slot for it.
    // The loop below then adds one measure per system.
    AppendTrack(std::move(track));
    for (int s = 0; s < GetSystemCount(); ++s) {
        drums->AppendMeasure(std::make_unique<CMidiMeasure>(m_root != nullptr ? m_root->NewObjectId() : 0), GetSystem(s));
    }
    m_drumTrack = drums;
    // Joining the part may have copied the part's styles into the track, so they are taken out
    // again before the drums are filled in.
    drums->GetStyles()->RemoveAllStyles();
    drums->RefreshAutoDrums(GetFirstSystem());
    return drums;
}

// Spreads the first track's events over new tracks, one for each channel in use or a single one
// for all channels. Does nothing without systems or tracks.
void CMidiPart::SplitByChannel(bool byChannel) {
    if (m_systems.empty() || m_tracks.empty()) return;
    CMidiTrack* first = GetFirstTrack();
    const CMidiMetaEOT* end = first->GetEndOfTrack();
    // The end is read before new tracks are inserted and events are moved. If the end-of-track
    // event is missing or stands in no measure, the end of the part is used.
    const int32_t endTick = end != nullptr && end->GetMeasure() != nullptr ? end->GetAbsoluteTime() : GetEndTick();
    // Makes a track with one measure for every system and the same end as the first track, so that
    // events from any position find a measure to go to.
    auto newTrack = [&](int index) {
        auto track = std::make_unique<CMidiTrack>(m_root != nullptr ? m_root->NewObjectId() : 0, this, false);
        CMidiTrack* made = track.get();
        InsertTrack(index, std::move(track));
        for (int s = 0; s < GetSystemCount(); ++s) {
            made->AppendMeasure(std::make_unique<CMidiMeasure>(m_root != nullptr ? m_root->NewObjectId() : 0), GetSystem(s));
        }
        made->PlaceEndOfTrack(endTick);
        return made;
    };
    std::vector<CMidiTrack*> tracksByChannel(16, nullptr);
    CMidiTrack* fallback = nullptr;
    if (byChannel) {
        // The uses are ordered by address, which differs from run to run: the new tracks, and the
        // ids they draw, follow the instruments' ids.
        std::vector<std::pair<CMidiInstrument*, int32_t>> uses(first->GetInstrumentUses().begin(),
                                                               first->GetInstrumentUses().end());
        std::sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.first->GetId() < b.first->GetId(); });
        for (const auto& [instrument, count] : uses) {
            // Channels are folded to 0..15, so instruments on channels 2 and 18 share one track.
            const int channel = instrument->GetChannel() % 16;
            // Instruments without uses need no track, and the first instrument of a channel has
            // already made the one for it.
            if (count <= 0 || tracksByChannel[channel] != nullptr) continue;
            // Counting the tracks made for lower channels keeps the new ones in channel order
            // behind the first track. With channels 0 and 9 at indexes 1 and 2, channel 4 counts
            // one below it and goes to index 2, moving channel 9 to 3.
            const int below = static_cast<int>(
                std::count_if(tracksByChannel.begin(), tracksByChannel.begin() + channel, [](auto* t) { return t != nullptr; }));
            tracksByChannel[channel] = newTrack(1 + below);
        }
        // When tracks were made, index 1 holds the one of the lowest channel in use. A part that
        // still has a single track falls back to that track itself.
        fallback = GetTrackCount() >= 2 ? GetTrack(1) : first;
    } else {
        fallback = newTrack(GetTrackCount());
        std::fill(tracksByChannel.begin(), tracksByChannel.end(), fallback);
    }
    first->DistributeEvents(tracksByChannel, fallback);
}

// Gives each channel event the instrument of the latest program change before it for the same
// device and channel. Events are gathered first and changed afterwards, so changing an instrument
// cannot disturb the walk through the tracks.
void CMidiPart::ReassignInstruments(CUndoTransaction& transaction) {
    transaction.Begin(kStepChangeMidiChannel);
    struct TItem {
        int32_t tick;
        CMidiTrack* track;
        CMidiEvent* event;
    };
    std::vector<TItem> items;
    for (const auto& track : m_tracks) {
        for (CMidiTrackEvent* event = track->GetNextEvent(nullptr); event != nullptr; event = track->GetNextEvent(event)) {
            if (auto* channelEvent = dynamic_cast<CMidiEvent*>(event)) {
                items.push_back({event->GetAbsoluteTime(), track.get(), channelEvent});
            }
        }
    }
    // A stable sort keeps events of one tick in track order, and in their own order within a
    // track. A program change thus affects events of its tick that come after it, not those ahead
    // of it.
    std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) { return a.tick < b.tick; });
    using TKey = std::pair<int32_t, int32_t>;
    std::map<TKey, CMidiInstrument*> partRecord;
    std::map<std::pair<const CMidiTrack*, TKey>, CMidiInstrument*> trackRecord;
    for (const TItem& item : items) {
        CMidiInstrument* current = item.event->GetInstrument();
        if (current == nullptr) continue;
        const TKey key{current->GetDevice(), current->GetChannel()};
        // A program change is the source of the instrument, so it is recorded for its track and
        // for the part and is not changed itself.
        if (item.event->GetStatus() == CMidiTrackEvent::kStatusProgramChange) {
            partRecord[key] = current;
            trackRecord[{item.track, key}] = current;
            continue;
        }
        CMidiInstrument* found = nullptr;
        // The event's own track comes first, even if another track had a later program change. The
        // part's record serves tracks that have had none so far for this device and channel.
        if (const auto it = trackRecord.find({item.track, key}); it != trackRecord.end()) {
            found = it->second;
        } else if (const auto pit = partRecord.find(key); pit != partRecord.end()) {
            found = pit->second;
        }
        if (found != nullptr && found != current) item.event->ChangeInstrument(transaction, found);
    }
    transaction.Commit();
}

CMidiEvent* CMidiPart::FindProgramChange(int32_t tick, int32_t device, int32_t channel) const {
    CMidiEvent* latest = nullptr;
    for (const auto& track : m_tracks) {
        CMidiEvent* found = track->FindProgramChange(tick, device, channel);
        // The strict comparison lets the lower track win when two tracks answer program changes at
        // the same tick.
        if (found != nullptr && (latest == nullptr || found->GetAbsoluteTime() > latest->GetAbsoluteTime())) {
            latest = found;
        }
    }
    return latest;
}

// A program change in the event's own track is preferred even when another track has a later one.
// The whole part is searched if the own track has none or the event stands in no measure.
CMidiEvent* CMidiPart::FindProgramChangeFor(const CMidiTrackEvent* event, int32_t device, int32_t channel) const {
    if (event == nullptr) return nullptr;
    const int32_t tick = event->GetAbsoluteTime();
    const CMidiTrack* own = event->GetMeasure() != nullptr ? event->GetMeasure()->GetTrack() : nullptr;
    if (own != nullptr) {
        if (CMidiEvent* found = own->FindProgramChange(tick, device, channel)) return found;
    }
    return FindProgramChange(tick, device, channel);
}

CMidiInstrument* CMidiPart::FindInstrumentFor(const CMidiTrackEvent* event, int32_t device, int32_t channel) const {
    const CMidiEvent* program = FindProgramChangeFor(event, device, channel);
    return program != nullptr ? program->GetInstrument() : nullptr;
}

CMidiSystem* CMidiPart::GetSystem(int index) const {
    return index >= 0 && index < GetSystemCount() ? m_systems[index].get() : nullptr;
}

int CMidiPart::GetSystemIndex(const CMidiSystem* system) const {
    if (system == nullptr || system->GetPart() != this) return -1;
    return GetSystem(system->GetIndex()) == system ? system->GetIndex() : -1;
}

CMidiSystem* CMidiPart::FindSystemById(int32_t id) const {
    if (TMidiIdIndex<CMidiSystem>::IsIndexed(id)) {
        return m_systemIds.Find(id, [](const CMidiSystem* s) { return s->GetIndex(); });
    }
    for (const auto& system : m_systems) {
        if (system->GetId() == id) return system.get();
    }
    return nullptr;
}

// Systems can hold several measures, so the counts of the earlier ones are added up: with counts
// 1, 4 and 1 the third system begins at measure 5. A system that is not in the part gives -1, or 0
// when the part has no systems.
int32_t CMidiPart::GetMeasureIndexOfSystem(const CMidiSystem* system) const {
    const int index = GetSystemIndex(system);
    if (index < 0) return m_systems.empty() ? 0 : -1;
    int32_t measures = 0;
    for (int s = 0; s < index; ++s) measures += m_systems[s]->GetMeasureCount();
    return measures;
}

// Needs start ticks in ascending order. With starts 0, 1920 and 3840, tick 1920 finds the second
// system, but with pastStart the first, since a tick on a start then counts for the system before.
// A tick beyond the end still answers the last system, so callers that care must check its end.
CMidiSystem* CMidiPart::FindSystemAt(int32_t tick, bool pastStart) const {
    if (m_systems.empty()) return nullptr;
    const int64_t shift = pastStart ? 1 : 0;
    // The first system that starts beyond the tick; the one before it holds it.
    const auto after = std::upper_bound(m_systems.begin(), m_systems.end(), int64_t{tick},
                                        [&](int64_t t, const auto& s) { return t < s->GetStartTick() + shift; });
    return after == m_systems.begin() ? m_systems.front().get() : std::prev(after)->get();
}

CMidiSystem* CMidiPart::FindSystemAtFrom(const CMidiSystem* from, int32_t tick, bool pastStart) const {
    return FindSystemAt(tick, pastStart);
}

int32_t CMidiPart::GetEndTick() const {
    const CMidiSystem* last = GetLastSystem();
    if (last == nullptr) return 0;
    // Added in 64 bits and capped, so a very long part gives the largest 32-bit tick and not a
    // negative one.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{last->GetStartTick()} + last->GetLength(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Adds a system at the index, or at the end when the index is out of range, and answers it while
// the part keeps ownership. Following systems are renumbered before the start ticks are updated.
CMidiSystem* CMidiPart::InsertSystem(int32_t id, int index, bool allTracks) {
    StopForEdit();
    if (index < 0 || index > GetSystemCount()) index = GetSystemCount();
    CMidiSystem* system = m_systems.insert(m_systems.begin() + index, std::make_unique<CMidiSystem>(id, this))->get();
    RenumberSystems(index);
    m_systemIds.Add(system);
    system->UpdateStartTicks();
    const bool scoreLinked = GetScorePart() != nullptr;
    for (const auto& track : m_tracks) {
        // With allTracks every track gets a measure. Otherwise an unlinked part adds none, and a
        // linked one serves just the tracks without a staff, because LinkScoreMeasure makes those
        // of staff tracks.
        if (!allTracks && (!scoreLinked || track->GetStaff() != nullptr)) continue;
        // A track with fewer measures than the index gets the new one at its end, which keeps the
        // position valid.
        track->InsertMeasure(std::min(index, track->GetMeasureCount()),
                             std::make_unique<CMidiMeasure>(m_root != nullptr ? m_root->NewObjectId() : 0), system);
    }
    return system;
}

CMidiSystem* CMidiPart::AppendSystem(bool allTracks) {
    return InsertSystem(m_root != nullptr ? m_root->NewObjectId() : 0, GetSystemCount(), allTracks);
}

std::unique_ptr<CMidiSystem> CMidiPart::RemoveSystem(CMidiSystem* system, bool allMeasures) {
    StopForEdit();
    const int index = GetSystemIndex(system);
    if (index < 0) return nullptr;
    m_systemIds.Remove(system);
    // Holding the system here keeps it alive while its slots are read below, after it has left the
    // list.
    std::unique_ptr<CMidiSystem> taken = std::move(m_systems[index]);
    m_systems.erase(m_systems.begin() + index);
    RenumberSystems(index);
    system->SetIndex(-1);
    // The next system has moved up into the freed index, and its start depended on the removed
    // one.
    if (CMidiSystem* next = GetSystem(index)) next->UpdateStartTicks();
    const bool scoreLinked = GetScorePart() != nullptr;
    for (int i = 0; i < system->GetSlotCount(); ++i) {
        CMidiMeasure* measure = system->GetMeasureSlot(i);
        if (measure == nullptr) continue;
        // The counterpart of the rule in InsertSystem: unless all are asked for, measures with a
        // score measure stay, and an unlinked part keeps every measure.
        if (!allMeasures && (!scoreLinked || measure->GetScoreMeasure() != nullptr)) continue;
        if (CMidiTrack* track = measure->GetTrack()) track->RemoveMeasure(measure, false, true);
    }
    return taken;
}

// Estimates whether the part could grow to the tick within the system limit. With the end at 7680,
// tick 10000 and length 1920, the tick lies 2320 beyond, so 2320 / 1920 + 1 = 2 more systems are
// needed. The length counts as at least 1 to avoid dividing by zero.
bool CMidiPart::CanReachTick(int64_t tick, int64_t length) const {
    const int64_t beyond = tick - GetEndTick();
    if (beyond < 0 && !m_systems.empty()) return true;
    const int64_t needed = std::max<int64_t>(beyond, 0) / std::max<int64_t>(length, 1) + 1;
    return GetSystemCount() + needed <= kMaxSystemCount;
}

// Answers the system at the tick, appending systems outside any undo step until one reaches it.
// GetOrCreateSystemAt does the same within a transaction.
CMidiSystem* CMidiPart::GetSystemAt(int32_t tick, bool pastStart) {
    const int64_t shift = pastStart ? 1 : 0;
    // Appended systems are 4/4 of one measure.
    const int64_t appendedLength = int64_t{m_root != nullptr ? m_root->GetTicksPerQuarter() : 0} * 4;
    // Asked before anything is appended, so a tick far out of reach does not leave the part filled
    // up to its limit.
    if (!CanReachTick(int64_t{tick} + 1 - shift, appendedLength)) return nullptr;
    for (;;) {
        CMidiSystem* system = FindSystemAt(tick, pastStart);
        // FindSystemAt also answers the last system for later ticks, hence the test against its
        // end. With an end at 1920, tick 1920 is accepted with pastStart and otherwise needs
        // another system.
        if (system != nullptr && int64_t{tick} < int64_t{system->GetEndTick()} + shift) return system;
        if (GetSystemCount() >= kMaxSystemCount) return nullptr;
        AppendSystem(true);
    }
}

CMidiSystem* CMidiPart::GetOrCreateSystemAt(CUndoTransaction& transaction, int32_t tick, bool pastStart) {
    const int64_t shift = pastStart ? 1 : 0;
    // Appended systems take the last one's signature.
    const CMidiSystem* last = GetLastSystem();
    const int64_t appendedLength =
        last != nullptr ? last->GetMeasureLength() : int64_t{m_root != nullptr ? m_root->GetTicksPerQuarter() : 0} * 4;
    if (!CanReachTick(int64_t{tick} + 1 - shift, appendedLength)) return nullptr;
    for (;;) {
        CMidiSystem* system = FindSystemAt(tick, pastStart);
        if (system != nullptr && int64_t{tick} < int64_t{system->GetEndTick()} + shift) return system;
        const int count = GetSystemCount();
        if (count >= kMaxSystemCount) return nullptr;
        // A linked part grows through its score: the new column is created there, and
        // CreateMidiSystemForScoreSystem is the method that gives a column its system here.
        if (CPart* part = GetScorePart(); part != nullptr && part->GetSystemManager() != nullptr) {
            transaction.Begin(kStepInsertBarline);
            part->GetSystemManager()->CreateSystem(&transaction, part->GetSystemManager()->GetSystemCount(), true);
            transaction.Commit();
        } else {
            InsertMidiSystem(transaction, this, count);
        }
        // A column that brought no system ends the walk.
        if (GetSystemCount() <= count) return system;
    }
}

// Prepares the systems for an event from tick over length, appending some where the span runs on
// and cutting multi-measure rests it touches. Answers the system that holds the start, or null
// when the span cannot be reached.
CMidiSystem* CMidiPart::SplitSystemsForSpan(CUndoTransaction& transaction, int32_t tick, int32_t length) {
    // A negative length counts as zero, and the sum is formed in 64 bits so that it cannot
    // overflow.
    const int64_t spanEnd = int64_t{tick} + std::max(length, 0);
    const CMidiSystem* last = GetLastSystem();
    const int64_t appendedLength =
        last != nullptr ? last->GetMeasureLength() : int64_t{m_root != nullptr ? m_root->GetTicksPerQuarter() : 0} * 4;
    if (!CanReachTick(spanEnd + 1, appendedLength)) return nullptr;
    CMidiSystem* current = GetOrCreateSystemAt(transaction, tick, false);
    CMidiSystem* answer = current;
    const bool scoreLinked = GetScorePart() != nullptr;
    // A span ending exactly on a system's end also goes on to the next system. A multi-measure
    // rest is handled even if the span lies wholly inside it.
    while (current != nullptr && (spanEnd >= current->GetEndTick() || current->IsScoreMultiRest())) {
        if (scoreLinked) {
            const int64_t measure = current->GetMeasureLength();
            // Whole measures of the rest before and after the span, read from the uncut system.
            // For a rest of four 1920-tick measures from 0, with tick 4000 and length 500, before
            // is 4000 / 1920 = 2 and after is (7680 - 4500) / 1920 = 1, leaving one measure for
            // the event.
            const int64_t before = measure >= 1 ? (int64_t{tick} - current->GetStartTick()) / measure : 0;
            const int64_t after = measure >= 1 ? (current->GetEndTick() - spanEnd) / measure : 0;
            if (before > 0) {
                current->SetScoreMultiRest(transaction, static_cast<int32_t>(before));
                CMidiSystem* inserted = InsertMidiSystem(transaction, this, current->GetIndex() + 1);
                if (inserted == nullptr) break;
                // The start now lies in the inserted system, so the answer moves with it. Later
                // systems begin after the tick, which makes before zero or negative there, and the
                // answer no longer changes.
                current = answer = inserted;
            }
            current->ClearScoreMultiRest(transaction);
            if (after > 0) {
                CMidiSystem* rest = InsertMidiSystem(transaction, this, current->GetIndex() + 1);
                if (rest != nullptr) rest->SetScoreMultiRest(transaction, static_cast<int32_t>(after));
                // Measures left over after the span mean that it ends in this system, so no
                // further one is needed.
                break;
            }
        }
        CMidiSystem* next = current->GetNext();
        if (next == nullptr && GetSystemCount() >= kMaxSystemCount) break;
        if (next == nullptr) next = InsertMidiSystem(transaction, this, GetSystemCount());
        // Stops when no system could be added or the walk would stay in place, which would
        // otherwise loop forever.
        if (next == nullptr || next == current) break;
        current = next;
    }
    return answer;
}

void CMidiPart::RescaleDivision(int32_t oldTicksPerQuarter, int32_t newTicksPerQuarter) {
    if (CMidiSystem* first = GetFirstSystem()) first->UpdateStartTicks();
    for (const auto& track : m_tracks) track->RescaleDivision(oldTicksPerQuarter, newTicksPerQuarter);
}

void CMidiPart::SortEvents(int mode) {
    for (const auto& track : m_tracks) track->SortEvents(mode);
}

// The leading :: is needed to reach the free function, since the member of the same name hides it.
void CMidiPart::CreateMidiTrackForStaff(CStaff& staff) { ::CreateMidiTrackForStaff(staff, *this); }

void CMidiPart::RemoveTrack(CMidiSyncObject& track) {
    auto* removed = dynamic_cast<CMidiTrack*>(&track);
    // The staff leaves its part and is freed: its instruments let go of it.
    CMidiInstrumentList* list = m_root != nullptr ? m_root->GetInstrumentList() : nullptr;
    if (CStaff* staff = removed != nullptr ? removed->GetStaff() : nullptr; staff != nullptr && list != nullptr) {
        list->ForgetStaff(*staff);
    }
    // With true the track is destroyed here. An object that is not a MIDI track has become null by
    // the cast, and nothing is removed for it.
    RemoveTrack(removed, true);
}

void CMidiPart::CreateMidiSystemForScoreSystem(CSystem& column) {
    const CSystemManager* manager = column.GetSystemManager();
    const int32_t index = manager != nullptr ? manager->IndexOfSystem(&column) : CSystemManager::kNotFound;
    if (index == CSystemManager::kNotFound) return;
    // The system takes the column's id and position, so both sides stay aligned. Passing false
    // leaves the staff tracks without a measure until LinkScoreMeasure supplies it. A column its
    // manager does not know was turned away above.
    column.Link(InsertSystem(static_cast<int32_t>(column.GetId()), index, false));
}

// The answered system is dropped at once and so destroyed. Passing false leaves measures that
// still have a score measure in their tracks.
void CMidiPart::RemoveSystem(CMidiSyncObject& system) { RemoveSystem(dynamic_cast<CMidiSystem*>(&system), false); }

// The measure's staff and column must already be linked to a track and system, and the track must
// be in this part, otherwise nothing happens. An empty slot gets a new MIDI measure and an
// unlinked one is linked and synchronised, while one tied to another score measure is left alone.
void CMidiPart::LinkScoreMeasure(CMeasure& measure) {
    if (measure.GetMidiPartner() != nullptr) return;
    CStaff* staff = measure.GetStaff();
    CSystem* column = measure.GetSystem();
    auto* track = staff != nullptr ? dynamic_cast<CMidiTrack*>(staff->GetMidiPartner()) : nullptr;
    auto* system = column != nullptr ? dynamic_cast<CMidiSystem*>(column->GetMidiPartner()) : nullptr;
    if (track == nullptr || system == nullptr || track->GetPart() != this) return;
    CMidiMeasure* midiMeasure = system->GetTrackMeasure(track);
    if (midiMeasure == nullptr) {
        ::CreateMidiMeasureForScoreMeasure(measure, *system);
    } else if (midiMeasure->GetScoreMeasure() == nullptr) {
        measure.Link(midiMeasure);
        SyncMeasureToMidi(measure, *midiMeasure);
    }
}

CMidiRangeSelectionObject* CMidiPart::GetChild(int index) const { return GetTrack(index); }

// A range that starts at or beyond the end of the part is stored as -1 to -1. The tracks are given
// the stored range and not the arguments, so they follow the part in that case too.
void CMidiPart::SelectRange(int32_t start, int32_t end, uint32_t channelMask) {
    if (start < GetEndTick()) {
        SetRange(start, end);
    } else {
        SetRange(-1, -1);
    }
    Select();
    for (const auto& track : m_tracks) track->SelectRange(GetRangeStart(), GetRangeEnd(), channelMask);
}
