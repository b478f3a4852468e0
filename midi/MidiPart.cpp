/*
 * Owns a part's tracks and systems and keeps them in step: adding or removing a track also adds or
 * removes its slot in each system and renumbers the tracks. Score staves and score systems get
 * MIDI counterparts here, linked to them and carrying their ids. A new system takes its start tick
 * from the one before it, and FindSystemAt relies on those ticks ascending through the list.
 */
#include "midi/MidiPart.h"

#include "midi/Midi.h"
#include "midi/MidiSystem.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiTrack.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

CMidiPart::CMidiPart(int32_t id, CMidi* root) : CMidiObject(id), m_root(root) {}

// The tracks go first: their measures name the systems.
CMidiPart::~CMidiPart() {
    while (!m_tracks.empty()) m_tracks.pop_back();
}

CMidiTrack* CMidiPart::GetTrack(int index) const {
    return index >= 0 && index < GetTrackCount() ? m_tracks[index].get() : nullptr;
}

CMidiTrack* CMidiPart::InsertTrack(int index, std::unique_ptr<CMidiTrack> track) {
    // An index out of range means the end of the list; it is settled here so that the track and
    // its slots get the same place.
    if (index < 0 || index > GetTrackCount()) index = GetTrackCount();
    CMidiTrack* inserted = m_tracks.insert(m_tracks.begin() + index, std::move(track))->get();
    // All tracks behind the new one have moved, so the stored indexes are renewed.
    for (int i = 0; i < GetTrackCount(); ++i) m_tracks[i]->SetIndex(i);
    for (const auto& system : m_systems) system->InsertTrackSlot(index);
    return inserted;
}

int CMidiPart::GetTrackIndex(const CMidiSyncObject* track) const {
    for (int i = 0; i < GetTrackCount(); ++i) {
        if (m_tracks[i].get() == track) return i;
    }
    return -1;
}

void CMidiPart::CreateMidiTrackForStaff(CStaff& staff) {
    // The staff with regular index 0 gets place 1, behind the part's track 0.
    CMidiTrack* track = InsertTrack(staff.GetRegularIndex() + 1,
                                    std::make_unique<CMidiTrack>(static_cast<int32_t>(staff.GetId()), this, false));
    staff.Link(track);
}

// The slots go while the index still names the track. The erase then destroys it, so the reference
// passed in must not be used afterwards. A track of another part is ignored.
void CMidiPart::RemoveTrack(CMidiSyncObject& track) {
    const int index = GetTrackIndex(&track);
    if (index < 0) return;
    for (const auto& system : m_systems) system->RemoveTrackSlot(index);
    m_tracks.erase(m_tracks.begin() + index);
    for (int i = 0; i < GetTrackCount(); ++i) m_tracks[i]->SetIndex(i);
}

void CMidiPart::CreateMidiSystemForScoreSystem(CSystem& column) {
    const CSystemManager* manager = column.GetSystemManager();
    const int32_t index = manager != nullptr ? manager->IndexOfSystem(&column) : CSystemManager::kNotFound;
    // A score system without a manager, or unknown to it, gets no MIDI system and no link.
    if (index == CSystemManager::kNotFound) return;
    column.Link(InsertSystem(index, static_cast<int32_t>(column.GetId())));
}

void CMidiPart::RemoveSystem(CMidiSyncObject& system) {
    // An object of another class casts to null, which is not in the list and so gives -1.
    const int index = GetSystemIndex(dynamic_cast<const CMidiSystem*>(&system));
    if (index < 0) return;
    // The measures of the system stay with their tracks, placed nowhere.
    for (const auto& track : m_tracks) {
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            // The links are cleared before the erase below, which destroys the system they point
            // to.
            if (track->GetMeasure(m)->GetSystem() == m_systems[index].get()) track->GetMeasure(m)->SetSystem(nullptr);
        }
    }
    m_systems.erase(m_systems.begin() + index);
}

CMidiSystem* CMidiPart::GetSystem(int index) const {
    return index >= 0 && index < GetSystemCount() ? m_systems[index].get() : nullptr;
}

int CMidiPart::GetSystemIndex(const CMidiSystem* system) const {
    for (int i = 0; i < GetSystemCount(); ++i) {
        if (m_systems[i].get() == system) return i;
    }
    return -1;
}

CMidiSystem* CMidiPart::AppendSystem() {
    // Continues where the last system ends; the first one starts at 0.
    const int32_t start = m_systems.empty() ? 0 : m_systems.back()->GetEndTick();
    auto system = std::make_unique<CMidiSystem>(m_root != nullptr ? m_root->NewObjectId() : -1, this);
    system->SetStartTick(start);
    m_systems.push_back(std::move(system));
    return m_systems.back().get();
}

CMidiSystem* CMidiPart::InsertSystem(int index, int32_t id) {
    if (index < 0 || index > GetSystemCount()) index = GetSystemCount();
    auto system = std::make_unique<CMidiSystem>(id, this);
    const CMidiSystem* previous = GetSystem(index - 1);
    // At index 0 there is no previous system and the start is 0; behind one that starts at 1920
    // with length 960 it is 2880. The systems after the new one keep their start ticks.
    system->SetStartTick(previous != nullptr ? previous->GetStartTick() + previous->GetLength() : 0);
    return m_systems.insert(m_systems.begin() + index, std::move(system))->get();
}

// Finds the last system that starts at or before the tick, or strictly before it with pastStart.
// For systems at 0 and 1920, tick 1920 gives the second one, and the first one with pastStart. A
// tick before all starts gives the first system, an empty part null.
CMidiSystem* CMidiPart::FindSystemAt(int32_t tick, bool pastStart) const {
    if (m_systems.empty()) return nullptr;
    CMidiSystem* found = m_systems.front().get();
    for (const auto& system : m_systems) {
        if (system->GetStartTick() + (pastStart ? 1 : 0) > tick) break;
        found = system.get();
    }
    return found;
}
