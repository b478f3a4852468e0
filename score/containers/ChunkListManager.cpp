/*
 * Gathers chunks of one kind and puts them in score order. Collect filters with Takes, KeepStaff
 * with StaffOf, and Sort compares KeyOf; each kind bases its staff and key on EventOf, the
 * vertical event that yields column, position and staff. Collect keeps the order it is given, so
 * Sort must run before the first and last entries mean earliest and latest. The note and event
 * lists cast without a check because Takes has already tested the type, so entries must enter
 * through Collect.
 */
#include "score/containers/ChunkListManager.h"

#include <algorithm>
#include <limits>

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

constexpr int32_t kNoBottom = std::numeric_limits<int32_t>::max();

const CDurationChunk* AsDuration(const CChunk* chunk) { return dynamic_cast<const CDurationChunk*>(chunk); }

}  // namespace

CChunkListManager::~CChunkListManager() = default;

// Appends without clearing, so a second call adds to the first and a chunk offered twice is listed
// twice.
int32_t CChunkListManager::Collect(const TList& chunks) {
    int32_t added = 0;
    for (CChunk* chunk : chunks) {
        if (chunk == nullptr || !Takes(chunk)) continue;
        m_list.push_back(chunk);
        ++added;
    }
    return added;
}

int32_t CChunkListManager::KeepStaff(const CStaff* staff) {
    const TList all = std::move(m_list);
    m_list.clear();
    for (CChunk* chunk : all) {
        // The null test makes a null staff empty the list instead of matching entries that have no
        // staff.
        const CStaff* own = StaffOf(chunk);
        if (own != nullptr && own == staff) m_list.push_back(chunk);
    }
    return static_cast<int32_t>(m_list.size());
}

// Keys compare element by element: {2, 480, 0} comes before {3, 0, 0}. Entries with equal keys
// stay in the order they were collected.
void CChunkListManager::Sort() {
    std::stable_sort(m_list.begin(), m_list.end(),
                     [this](const CChunk* a, const CChunk* b) { return KeyOf(a) < KeyOf(b); });
}

CChunk* CChunkListManager::GetFirst() const { return m_list.empty() ? nullptr : m_list.front(); }

CChunk* CChunkListManager::GetLast() const { return m_list.empty() ? nullptr : m_list.back(); }

int32_t CChunkListManager::GetMaxTop() const {
    // Starting at 0 means the answer is never negative, even when every top lies below 0.
    int32_t top = 0;
    for (const CChunk* chunk : m_list) {
        // Entries that are not duration chunks, or have no vertical event, do not count.
        const CVerticalEventChunk* event = AsDuration(chunk) != nullptr ? EventOf(chunk) : nullptr;
        if (event != nullptr) top = std::max(top, event->GetTopY());
    }
    return top;
}

int32_t CChunkListManager::GetMinBottom() const {
    int32_t bottom = kNoBottom;
    for (const CChunk* chunk : m_list) {
        const CVerticalEventChunk* event = AsDuration(chunk) != nullptr ? EventOf(chunk) : nullptr;
        if (event != nullptr) bottom = std::min(bottom, event->GetBottomY());
    }
    return bottom;
}

const CVerticalEventChunk* CChunkListManager::EventOf(const CChunk* chunk) const {
    const CDurationChunk* duration = AsDuration(chunk);
    return duration != nullptr ? duration->GetVerticalEvent() : nullptr;
}

CChunkListManager::TKey CChunkListManager::EventKey(const CVerticalEventChunk* event) {
    // Sorts ahead of every event in a known column, whose index is 0 or more.
    if (event == nullptr) return {-1, -1, 0};
    const CMeasure* measure = event->GetMeasure();
    const CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    const int32_t index = column != nullptr ? column->GetIndex() : -1;
    // An unknown column becomes -1 but the position is kept. The last element stays 0 for a list
    // that needs a further tie-break.
    return {index == CSystem::kNotFound ? -1 : index, event->GetPosition(), 0};
}

const CStaff* CChunkListManager::EventStaff(const CVerticalEventChunk* event) {
    const CMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    return measure != nullptr ? measure->GetStaff() : nullptr;
}

// ---- rhythmic chunks

bool CDurationChunkListManager::Takes(const CChunk* chunk) const {
    const uint32_t tag = chunk->GetTag();
    return tag == enf::Tag("stem") || tag == enf::Tag("rest") || tag == enf::Tag("tstm");
}

const CStaff* CDurationChunkListManager::StaffOf(const CChunk* chunk) const { return EventStaff(EventOf(chunk)); }

CChunkListManager::TKey CDurationChunkListManager::KeyOf(const CChunk* chunk) const {
    return EventKey(EventOf(chunk));
}

// Staff and key are inherited; only the choice of tags is narrower.
bool CStemListManager::Takes(const CChunk* chunk) const { return chunk->GetTag() == enf::Tag("stem"); }

// ---- notes

bool CNoteChunkListManager::Takes(const CChunk* chunk) const {
    // Both tests are needed: the static casts in EventOf and KeyOf rely on the type.
    return chunk->GetTag() == enf::Tag("note") && dynamic_cast<const CNoteChunk*>(chunk) != nullptr;
}

const CVerticalEventChunk* CNoteChunkListManager::EventOf(const CChunk* chunk) const {
    // A note without a stem has no event, so KeepStaff drops it and Sort puts it first.
    const CDurationChunk* stem = static_cast<const CNoteChunk*>(chunk)->GetStem();
    return stem != nullptr ? stem->GetVerticalEvent() : nullptr;
}

const CStaff* CNoteChunkListManager::StaffOf(const CChunk* chunk) const { return EventStaff(EventOf(chunk)); }

CChunkListManager::TKey CNoteChunkListManager::KeyOf(const CChunk* chunk) const {
    TKey key = EventKey(EventOf(chunk));
    // Orders the notes of one chord from the lowest pitch word up, since their column and position
    // are equal.
    key[2] = static_cast<const CNoteChunk*>(chunk)->GetPitch();
    return key;
}

int32_t CNoteChunkListManager::KeepVerticalEvent(const CVerticalEventChunk* event) {
    const TList all = std::move(m_list);
    m_list.clear();
    for (CChunk* chunk : all) {
        // Without the null test, a null event would match every note that has no stem.
        if (event != nullptr && EventOf(chunk) == event) m_list.push_back(chunk);
    }
    return static_cast<int32_t>(m_list.size());
}

void CNoteChunkListManager::GetPitchRange(int32_t& lowest, int32_t& highest) const {
    // On an empty list lowest stays above highest, which lets a caller tell that there was nothing
    // to measure.
    lowest = kNoBottom;
    highest = 0;
    for (const CChunk* chunk : m_list) {
        const int32_t pitch = static_cast<const CNoteChunk*>(chunk)->GetPitch();
        lowest = std::min(lowest, pitch);
        highest = std::max(highest, pitch);
    }
}

// ---- vertical events

bool CVeListManager::Takes(const CChunk* chunk) const {
    return chunk->GetTag() == CVerticalEventChunk::kTag && dynamic_cast<const CVerticalEventChunk*>(chunk) != nullptr;
}

const CVerticalEventChunk* CVeListManager::EventOf(const CChunk* chunk) const {
    return static_cast<const CVerticalEventChunk*>(chunk);
}

const CStaff* CVeListManager::StaffOf(const CChunk* chunk) const { return EventStaff(EventOf(chunk)); }

CChunkListManager::TKey CVeListManager::KeyOf(const CChunk* chunk) const { return EventKey(EventOf(chunk)); }

// Hides the base method, which is not virtual: a call through a CChunkListManager reference runs
// the base loop, which counts only duration chunks.
int32_t CVeListManager::GetMaxTop() const {
    int32_t top = 0;
    for (const CChunk* chunk : m_list) top = std::max(top, EventOf(chunk)->GetTopY());
    return top;
}

int32_t CVeListManager::GetMinBottom() const {
    int32_t bottom = kNoBottom;
    for (const CChunk* chunk : m_list) bottom = std::min(bottom, EventOf(chunk)->GetBottomY());
    return bottom;
}
