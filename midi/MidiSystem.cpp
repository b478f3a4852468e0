/*
 * Works out where a measure column ends and keeps its measure for each track. The slots are plain
 * pointers indexed by the track's position in the part, so inserting or removing a track must
 * shift them in step.
 */
#include "midi/MidiSystem.h"

#include "midi/MidiPart.h"
#include "midi/MidiTrack.h"

CMidiSystem::CMidiSystem(int32_t id, CMidiPart* part) : CMidiObject(id), m_part(part) {}

CMidiSystem::~CMidiSystem() = default;

// The next start wins over the own length: start 0, length 1920 and a next start of 2000 give
// 2000.
int32_t CMidiSystem::GetEndTick() const {
    const int index = m_part != nullptr ? m_part->GetSystemIndex(this) : -1;
    const CMidiSystem* next = index >= 0 ? m_part->GetSystem(index + 1) : nullptr;
    return next != nullptr ? next->GetStartTick() : m_startTick + m_length;
}

CMidiMeasure* CMidiSystem::GetTrackMeasure(const CMidiTrack* track) const {
    if (track == nullptr || track->GetPart() != m_part) return nullptr;
    const int32_t index = track->GetIndex();
    return index >= 0 && index < static_cast<int32_t>(m_slots.size()) ? m_slots[index] : nullptr;
}

void CMidiSystem::SetTrackMeasure(int32_t trackIndex, CMidiMeasure* measure) {
    if (trackIndex < 0) return;
    // The slots can be fewer than the part's tracks; indices skipped by the growth stay null.
    if (trackIndex >= static_cast<int32_t>(m_slots.size())) m_slots.resize(trackIndex + 1, nullptr);
    m_slots[trackIndex] = measure;
}

void CMidiSystem::InsertTrackSlot(int32_t trackIndex) {
    if (trackIndex < 0 || trackIndex > static_cast<int32_t>(m_slots.size())) return;
    m_slots.insert(m_slots.begin() + trackIndex, nullptr);
}

void CMidiSystem::RemoveTrackSlot(int32_t trackIndex) {
    if (trackIndex < 0 || trackIndex >= static_cast<int32_t>(m_slots.size())) return;
    m_slots.erase(m_slots.begin() + trackIndex);
}
