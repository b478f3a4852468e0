// The staff's spanner list and its maintenance.
#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/MidiPartners.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/Staff.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/spanners/LongChunkData.h"

namespace {

using TSpannerIds = std::unordered_multimap<uint32_t, CLongChunkData*>;

void Unindex(TSpannerIds& ids, const CLongChunkData* data) {
    const auto [from, to] = ids.equal_range(data->GetId());
    for (auto it = from; it != to; ++it) {
        if (it->second == data) {
            ids.erase(it);
            return;
        }
    }
}

}  // namespace

CLongChunkData* CStaff::FindChunkById(uint32_t id) const {
    const auto [from, to] = m_longChunkIds.equal_range(id);
    if (from == to) return nullptr;
    if (std::next(from) == to) return from->second;
    // Ids are the score's own, one a spanner; of two that share one (a damaged file), the later in
    // the list answers.
    for (auto it = m_longChunks.rbegin(); it != m_longChunks.rend(); ++it) {
        if ((*it)->GetId() == id) return it->get();
    }
    return nullptr;
}

CLongChunkData* CStaff::AddLongChunk(std::unique_ptr<CLongChunkData> data) {
    if (!data) return nullptr;
    data->SetStaffLink(this);
    m_longChunkIds.emplace(data->GetId(), data.get());
    m_longChunks.push_back(std::move(data));
    return m_longChunks.back().get();
}

CLongChunkData* CStaff::InsertLongChunk(std::unique_ptr<CLongChunkData> data, size_t index) {
    if (!data) return nullptr;
    data->SetStaffLink(this);
    m_longChunkIds.emplace(data->GetId(), data.get());
    const auto at = m_longChunks.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_longChunks.size()));
    return m_longChunks.insert(at, std::move(data))->get();
}

int32_t CStaff::IndexOfLongChunk(const CLongChunkData* data) const {
    const auto found = std::find_if(m_longChunks.begin(), m_longChunks.end(),
                                     [data](const auto& held) { return held.get() == data; });
    return found == m_longChunks.end() ? -1 : static_cast<int32_t>(found - m_longChunks.begin());
}

bool CStaff::AdoptLongChunk(CLongChunkData* data) {
    if (data == nullptr) return false;
    // A listed spanner names this staff: only then is the list searched.
    const bool listed = data->GetStaff() == this &&
                        std::any_of(m_longChunks.begin(), m_longChunks.end(),
                                    [data](const auto& held) { return held.get() == data; });
    if (listed) return true;
    std::unique_ptr<CLongChunkData> owned = ClaimLoaded(data);
    if (!owned) return false;
    data->SetStaffLink(this);
    m_longChunkIds.emplace(data->GetId(), data);
    m_longChunks.push_back(std::move(owned));
    return true;
}

std::unique_ptr<CLongChunkData> CStaff::TakeLongChunk(CLongChunkData* data) {
    const auto found = std::find_if(m_longChunks.begin(), m_longChunks.end(),
                                     [data](const auto& held) { return held.get() == data; });
    if (found == m_longChunks.end()) return nullptr;
    std::unique_ptr<CLongChunkData> owned = std::move(*found);
    m_longChunks.erase(found);
    Unindex(m_longChunkIds, data);
    if (m_leftDuringWalk != nullptr) m_leftDuringWalk->insert(data);
    return owned;
}

void CStaff::ReindexLongChunks() {
    m_longChunkIds.clear();
    for (const auto& data : m_longChunks) m_longChunkIds.emplace(data->GetId(), data.get());
}

void CStaff::DeleteLongChunks() {
    while (!m_longChunks.empty()) {
        std::unique_ptr<CLongChunkData> gone = std::move(m_longChunks.back());
        m_longChunks.pop_back();
        Unindex(m_longChunkIds, gone.get());
        if (m_leftDuringWalk != nullptr) m_leftDuringWalk->insert(gone.get());
    }
}

CKeySignatureChunk* CStaff::AdoptKeySignature(std::unique_ptr<CKeySignatureChunk> key) {
    return m_keySignatures.Adopt(std::move(key), this);
}

std::unique_ptr<CKeySignatureChunk> CStaff::TakeKeySignature(const CKeySignatureChunk* key) {
    return m_keySignatures.Take(key);
}

void CStaff::ReverseKeysForTeardown() {
    for (const auto& key : m_keySignatures.Items()) key->ReverseUsersForTeardown();
    m_keySignatures.Reverse();
}

void CStaff::WalkLongChunks(const std::function<void(CLongChunkData*)>& visit) {
    std::vector<CLongChunkData*> snapshot;
    snapshot.reserve(m_longChunks.size());
    for (const auto& data : m_longChunks) snapshot.push_back(data.get());
    std::unordered_set<const CLongChunkData*> left;
    std::unordered_set<const CLongChunkData*>* outer = m_leftDuringWalk;
    m_leftDuringWalk = &left;
    for (CLongChunkData* data : snapshot) {
        // Only pointers are compared: a spanner that left may be deleted.
        if (left.count(data) == 0) visit(data);
    }
    m_leftDuringWalk = outer;
    if (outer != nullptr) outer->insert(left.begin(), left.end());
}

IMidiTrackPartner* CStaff::GetMidiTrack() const { return dynamic_cast<IMidiTrackPartner*>(GetMidiPartner()); }

namespace {

// The spanners and what they read lie scattered over the heap, and a walk over a long staff's
// spanners waits on the memory. Before spanner i is handled, the cache is asked for spanner i + 8
// and for what the spanners in between read, a level of pointers deeper the nearer they are.
void PrefetchAhead(const std::vector<std::unique_ptr<CLongChunkData>>& spanners, size_t i) {
    constexpr size_t kStep = 2;
    constexpr int kStages = CLongChunkData::kLayoutPrefetchStages;
    constexpr size_t kSpannerBytes = 256;
    const size_t count = spanners.size();
    const size_t ahead = i + size_t(kStages + 1) * kStep;
    if (ahead < count) CLongChunkData::PrefetchObject(spanners[ahead].get(), kSpannerBytes);
    for (int stage = 0; stage < kStages; ++stage) {
        const size_t next = i + size_t(kStages - stage) * kStep;
        if (next < count) spanners[next]->PrefetchLayoutInputs(stage);
    }
}

}  // namespace

void CStaff::RebuildLongChunks() {
    {
        // Segments come and go measure by measure; each measure is timed once its segments are in.
        CMeasure::CVoiceTimeBatch batch;
        size_t index = 0;
        WalkLongChunks([this, &index](CLongChunkData* data) {
            PrefetchAhead(m_longChunks, index++);
            data->RebuildSegments();
        });
    }
    if (IMidiTrackPartner* track = GetMidiTrack()) track->ProcessPendingMeasures(false);
}

void CStaff::RebuildLongChunk(CLongChunkData* data) {
    if (data == nullptr) return;
    {
        const CMeasure::CVoiceTimeBatch batch;
        data->RebuildSegments();
    }
    if (IMidiTrackPartner* track = GetMidiTrack()) track->ProcessPendingMeasures(false);
}

void CStaff::UpdateLongChunkLayout() {
    for (size_t i = 0; i < m_longChunks.size(); ++i) {
        PrefetchAhead(m_longChunks, i);
        m_longChunks[i]->LayoutSegments();
    }
}

void CStaff::ClearLongChunkMarks() {
    for (const auto& data : m_longChunks) data->ClearMarked();
}

void CStaff::RecomputeLongChunks(CUndoTransaction* transaction) {
    WalkLongChunks([transaction](CLongChunkData* data) {
        data->RebuildSegments();
        if (!data->IsComplete()) data->Delete(transaction, 0);
    });
    if (IMidiTrackPartner* track = GetMidiTrack()) track->ProcessPendingMeasures(false);
}

void CStaff::RehomeLongChunks(CUndoTransaction* transaction) {
    WalkLongChunks([transaction](CLongChunkData* data) { data->MoveToAnchorStaff(transaction); });
}

void CStaff::DeleteInvalidLongChunks(CUndoTransaction* transaction) {
    WalkLongChunks([transaction](CLongChunkData* data) {
        if (!data->IsUsable()) data->Delete(transaction, 0);
    });
}

void CStaff::DeleteAllLongChunks(CUndoTransaction* transaction) {
    // Each measure the spanners leave is timed once they are all gone, not once for each of them.
    // They go from the last on, so that none moves the ones after it in the list (undo puts each
    // back at its place all the same).
    const CMeasure::CVoiceTimeBatch batch;
    while (!m_longChunks.empty()) {
        const size_t before = m_longChunks.size();
        CLongChunkData* last = m_longChunks.back().get();
        last->Delete(transaction, 0);
        // A spanner whose deletion failed must not stop the loop.
        if (m_longChunks.size() == before && m_longChunks.back().get() == last) std::unique_ptr<CLongChunkData> gone = last->Remove();
    }
    if (CPart* part = GetPart()) part->UpdateLayout();
}
