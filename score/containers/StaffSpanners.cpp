// The staff's spanner list and its maintenance.
#include <algorithm>

#include "score/containers/Staff.h"
#include "score/symbols/spanners/LongChunkData.h"

CLongChunkData* CStaff::FindChunkById(uint32_t id) const {
    for (const auto& data : m_longChunks) {
        if (data->GetId() == id) return data.get();
    }
    return nullptr;
}

CLongChunkData* CStaff::AddLongChunk(std::unique_ptr<CLongChunkData> data) {
    if (!data) return nullptr;
    data->SetStaffLink(this);
    m_longChunks.push_back(std::move(data));
    return m_longChunks.back().get();
}

bool CStaff::AdoptLongChunk(CLongChunkData* data) {
    if (data == nullptr) return false;
    const bool listed = std::any_of(m_longChunks.begin(), m_longChunks.end(),
                                    [data](const auto& held) { return held.get() == data; });
    if (listed) return true;
    if (!data->ClaimOwnership()) return false;
    data->SetStaffLink(this);
    m_longChunks.emplace_back(data);
    return true;
}

std::unique_ptr<CLongChunkData> CStaff::TakeLongChunk(CLongChunkData* data) {
    const auto found = std::find_if(m_longChunks.begin(), m_longChunks.end(),
                                     [data](const auto& held) { return held.get() == data; });
    if (found == m_longChunks.end()) return nullptr;
    std::unique_ptr<CLongChunkData> owned = std::move(*found);
    m_longChunks.erase(found);
    return owned;
}

namespace {

// The list may change while a spanner acts: work on a copy and skip spanners that left it.
std::vector<CLongChunkData*> Snapshot(const std::vector<std::unique_ptr<CLongChunkData>>& list) {
    std::vector<CLongChunkData*> copy;
    copy.reserve(list.size());
    for (const auto& data : list) copy.push_back(data.get());
    return copy;
}

// Compares pointers only: a spanner that left the list may be deleted.
bool Holds(const std::vector<std::unique_ptr<CLongChunkData>>& list, const CLongChunkData* data) {
    return std::any_of(list.begin(), list.end(), [data](const auto& held) { return held.get() == data; });
}

}  // namespace

void CStaff::RebuildLongChunks() {
    for (CLongChunkData* data : Snapshot(m_longChunks)) {
        if (Holds(m_longChunks, data)) data->RebuildSegments();
    }
}

void CStaff::UpdateLongChunkLayout() {
    for (const auto& data : m_longChunks) data->LayoutSegments();
}

void CStaff::ClearLongChunkMarks() {
    for (const auto& data : m_longChunks) data->ClearMarked();
}

void CStaff::RecomputeLongChunks(CUndoTransaction* transaction) {
    for (CLongChunkData* data : Snapshot(m_longChunks)) {
        if (!Holds(m_longChunks, data)) continue;
        data->RebuildSegments();
        if (!data->IsComplete()) data->Delete(transaction, 0);
    }
}

void CStaff::RehomeLongChunks(CUndoTransaction* transaction) {
    for (CLongChunkData* data : Snapshot(m_longChunks)) {
        if (Holds(m_longChunks, data)) data->MoveToAnchorStaff(transaction);
    }
}

void CStaff::DeleteInvalidLongChunks(CUndoTransaction* transaction) {
    for (CLongChunkData* data : Snapshot(m_longChunks)) {
        if (Holds(m_longChunks, data) && !data->IsUsable()) data->Delete(transaction, 0);
    }
}

void CStaff::DeleteAllLongChunks(CUndoTransaction* transaction) {
    while (!m_longChunks.empty()) {
        const size_t before = m_longChunks.size();
        CLongChunkData* first = m_longChunks.front().get();
        first->Delete(transaction, 0);
        // A spanner whose deletion failed must not stop the loop.
        if (m_longChunks.size() == before && m_longChunks.front().get() == first) first->Remove();
    }
}
