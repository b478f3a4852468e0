/*
 * Owns a track's chain of measures and searches their events across measure borders. A tick is
 * turned into a measure through the part's systems, while event walks go by position in the chain.
 * The searches by status and kind are built on those walks, except the backward search from a
 * tick, which first skips the measures that start too late. They rely on measures, and the events
 * in them, standing in time order.
 */
#include "midi/MidiTrack.h"

#include "midi/MidiMeasure.h"
#include "midi/MidiPart.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrackEvent.h"

namespace {

bool IsOfKind(const CMidiTrackEvent* event, int32_t status, int32_t kind) {
    return event->GetStatus() == status && event->GetMetaType() == kind;
}

}  // namespace

CMidiTrack::CMidiTrack(int32_t id, CMidiPart* part, bool fixed) : CMidiObject(id), m_part(part), m_fixed(fixed) {}

// Emptied here, while m_instrumentUses still exists: it is declared after m_measures and would be
// destroyed first, yet a channel event that is destroyed in a placed measure calls
// RemoveInstrumentUse on its track.
CMidiTrack::~CMidiTrack() {
    while (!m_measures.empty()) m_measures.pop_back();
}

CMidiMeasure* CMidiTrack::GetMeasure(int position) const {
    return position >= 0 && position < GetMeasureCount() ? m_measures[position].get() : nullptr;
}

int CMidiTrack::IndexOfMeasure(const CMidiMeasure* measure) const {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        if (m_measures[i].get() == measure) return i;
    }
    return -1;
}

CMidiMeasure* CMidiTrack::AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    if (system == nullptr && m_part != nullptr) {
        // The count before the append is the new position: with two measures in the chain, the
        // third goes to system 2.
        system = m_part->GetSystem(GetMeasureCount());
        if (system == nullptr) system = m_part->AppendSystem();
    }
    CMidiMeasure* appended = measure.get();
    appended->SetSystem(system);
    // Needs the track's index to be set already; SetTrackMeasure ignores the -1 of a track not yet
    // inserted.
    if (system != nullptr) system->SetTrackMeasure(m_index, appended);
    appended->SetTrack(this);
    m_measures.push_back(std::move(measure));
    // Comes after the links, because uses are counted on the track that an event reaches through
    // its measure.
    appended->RegisterInstruments();
    return appended;
}

CMidiMeasure* CMidiTrack::GetMeasureAt(int32_t tick, bool pastStart) const {
    const CMidiSystem* system = m_part != nullptr ? m_part->FindSystemAt(tick, pastStart) : nullptr;
    return system != nullptr ? system->GetTrackMeasure(this) : nullptr;
}

CMidiTrackEvent* CMidiTrack::FindEventBefore(int32_t tick, int32_t status, int32_t kind) const {
    // The measure of the system that holds the tick, else the last one that starts before it.
    int start = GetMeasureCount() - 1;
    while (start > 0) {
        const CMidiSystem* system = m_measures[start]->GetSystem();
        // Strict, as an event at the start tick is not before it: with systems at 0 and 1920, tick
        // 1920 begins the search in the first measure.
        if (system == nullptr || system->GetStartTick() < tick) break;
        --start;
    }
    // Goes on into earlier measures until an event matches, so a setting made many measures ago is
    // still found.
    for (int m = start; m >= 0; --m) {
        const CMidiMeasure& measure = *m_measures[m];
        for (int i = measure.GetEventCount() - 1; i >= 0; --i) {
            CMidiTrackEvent* event = measure.GetEvent(i);
            if (event->GetAbsoluteTime() < tick && IsOfKind(event, status, kind)) return event;
        }
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindEventAt(int32_t tick, int32_t status, int32_t kind) const {
    // With nothing before the tick the null result makes the search start at the track's first
    // event. Of several matches at the tick, the first in list order is returned.
    CMidiTrackEvent* next = FindNextEventOfKind(FindEventBefore(tick, status, kind), status, kind);
    return next != nullptr && next->GetAbsoluteTime() == tick ? next : nullptr;
}

CMidiTrackEvent* CMidiTrack::GetNextEvent(const CMidiTrackEvent* event) const {
    int m = 0;
    int i = 0;
    if (event != nullptr) {
        m = IndexOfMeasure(event->GetMeasure());
        if (m < 0) return nullptr;
        i = m_measures[m]->IndexOfEvent(event) + 1;
    }
    // The index restarts at 0 for each further measure; a null from GetEvent marks the end of a
    // measure, which also steps over empty ones.
    for (; m < GetMeasureCount(); ++m, i = 0) {
        if (CMidiTrackEvent* found = m_measures[m]->GetEvent(i)) return found;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::GetPreviousEvent(const CMidiTrackEvent* event) const {
    int m = GetMeasureCount() - 1;
    int i = m >= 0 ? m_measures[m]->GetEventCount() - 1 : -1;
    if (event != nullptr) {
        m = IndexOfMeasure(event->GetMeasure());
        if (m < 0) return nullptr;
        i = m_measures[m]->IndexOfEvent(event) - 1;
    }
    while (m >= 0) {
        if (i >= 0) return m_measures[m]->GetEvent(i);
        // An empty measure gives -1 here, so the loop moves on to the one before it.
        if (--m >= 0) i = m_measures[m]->GetEventCount() - 1;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindNextEventOfKind(const CMidiTrackEvent* event, int32_t status, int32_t kind) const {
    CMidiTrackEvent* next = GetNextEvent(event);
    while (next != nullptr && !IsOfKind(next, status, kind)) next = GetNextEvent(next);
    return next;
}

CMidiTrackEvent* CMidiTrack::FindPreviousEventOfKind(const CMidiTrackEvent* event, int32_t status,
                                                     int32_t kind) const {
    CMidiTrackEvent* previous = GetPreviousEvent(event);
    while (previous != nullptr && !IsOfKind(previous, status, kind)) previous = GetPreviousEvent(previous);
    return previous;
}

int32_t CMidiTrack::GetInstrumentUseCount(const CMidiInstrument* instrument) const {
    const auto it = m_instrumentUses.find(instrument);
    return it != m_instrumentUses.end() ? it->second : 0;
}

void CMidiTrack::AddInstrumentUse(CMidiInstrument* instrument) { ++m_instrumentUses[instrument]; }

void CMidiTrack::RemoveInstrumentUse(CMidiInstrument* instrument) {
    const auto it = m_instrumentUses.find(instrument);
    if (it == m_instrumentUses.end()) return;
    // Erasing at zero keeps only instruments in use in the map and leaves no key for one that may
    // be deleted later.
    if (--it->second <= 0) m_instrumentUses.erase(it);
}
