// The measure's chunk list: position order, insertion, removal and searches.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "score/containers/ScoreMidiSync.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/EnfVersion.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/base/RecordTags.h"

namespace {

bool Matches(const CMeasureChunk* chunk, uint32_t tag) { return tag == 0 || chunk->GetTag() == tag; }

// The open voice-time batches of this thread and the measures they hold back, in first-change order.
struct TVoiceTimeBatches {
    int depth = 0;
    std::deque<CMeasure*> measures;
};
// Measures held back at most: the oldest is timed while what it reads is likely still cached.
constexpr size_t kBatchWindow = 16;
thread_local TVoiceTimeBatches t_batches;

// The open event batches of this thread and the measures whose work they hold, in first-change order.
struct TEventBatches {
    int depth = 0;
    std::vector<CMeasure*> measures;
};
thread_local TEventBatches t_events;

}  // namespace

CMeasure::CVoiceTimeBatch::CVoiceTimeBatch() { ++t_batches.depth; }

CMeasure::CVoiceTimeBatch::~CVoiceTimeBatch() {
    if (--t_batches.depth == 0) TimeBatchedMeasures(0);
}

CMeasure::CEventBatch::CEventBatch() { ++t_events.depth; }

CMeasure::CEventBatch::~CEventBatch() {
    if (t_events.depth == 1) DoEventBatchWork();
    --t_events.depth;
}

bool CMeasure::DeferEventWork(uint8_t work) {
    if (t_events.depth == 0) return false;
    if (m_eventWork == 0) t_events.measures.push_back(this);
    m_eventWork |= work;
    return true;
}

void CMeasure::DoEventBatchWork() {
    // The work itself runs at once; a measure that dies meanwhile leaves a hole in the list.
    const int depth = std::exchange(t_events.depth, 0);
    std::vector<CMeasure*>& measures = t_events.measures;
    std::vector<uint8_t> work(measures.size());
    for (size_t i = 0; i < measures.size(); ++i) {
        if (measures[i] != nullptr) work[i] = std::exchange(measures[i]->m_eventWork, uint8_t{0});
    }
    // A staff's accidentals reach into the staff a note visits: every measure's, then the times,
    // then the accidentals again over what the others set.
    const auto accidentals = [&]() {
        for (size_t i = 0; i < measures.size(); ++i) {
            if (measures[i] != nullptr && (work[i] & kEventWorkAccidentals) != 0) measures[i]->UpdateClefsAndAccidentals();
        }
    };
    accidentals();
    for (size_t i = 0; i < measures.size(); ++i) {
        CMeasure* measure = measures[i];
        if (measure == nullptr || (work[i] & kEventWorkTimes) == 0) continue;
        if (CSystem* system = measure->m_system) {
            system->ComputeVoiceTimesAfterChange(measure);
            if (!system->TimesMeasureAlone(measure)) system->ComputeVoiceTimesAfterChange(measure);
        } else {
            measure->ComputeVoiceTimes();
        }
    }
    accidentals();
    measures.clear();
    t_events.depth = depth;
}

void CMeasure::LeaveEventBatch() {
    std::replace(t_events.measures.begin(), t_events.measures.end(), this, static_cast<CMeasure*>(nullptr));
    m_eventWork = 0;
}

void CMeasure::TimeBatchedMeasures(size_t keep) {
    while (t_batches.measures.size() > keep) {
        CMeasure* measure = t_batches.measures.front();
        t_batches.measures.pop_front();
        measure->TimeBatchedChanges();
    }
}

void CMeasure::TimeBatchedChanges() {
    const int changes = m_batchedChanges;
    m_batchedChanges = 0;
    if (m_system == nullptr) return;
    m_system->ComputeVoiceTimesAfterChange(this);
    // Timed as a whole, the column checks its first measures against a filled length that the
    // later ones set afterwards: a second change's pass may settle what the first left.
    if (changes > 1 && !m_system->TimesMeasureAlone(this)) m_system->ComputeVoiceTimesAfterChange(this);
}

void CMeasure::LeaveTimeBatch() {
    std::erase(t_batches.measures, this);
    m_batchedChanges = 0;
}

void CMeasure::TimeAfterChange(bool keepsTimes) {
    if (m_system == nullptr) return;
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(this)) sync->InvalidateMeasure(*this, true);
    if (t_batches.depth == 0 || !keepsTimes) {
        m_system->ComputeVoiceTimesAfterChange(this);
        return;
    }
    if (m_batchedChanges < 2) ++m_batchedChanges;
    if (m_batchedChanges == 1) {
        t_batches.measures.push_back(this);
        TimeBatchedMeasures(kBatchWindow);
    }
}

bool CMeasure::PositionLess(const CMeasureChunk* a, const CMeasureChunk* b) {
    return a->GetPosition() < b->GetPosition();
}

bool CMeasure::ChunksInOrder() const {
    if (!m_chunksInOrder) m_chunksInOrder = std::is_sorted(m_chunks.begin(), m_chunks.end(), PositionLess);
    return m_chunksInOrder;
}

void CMeasure::SortChunks() {
    // A chunk moved between its neighbours leaves the list in order: one walk, no sort.
    if (ChunksInOrder()) return;
    m_chunks.stable_sort(PositionLess);
    m_chunksInOrder = true;
}

int32_t CMeasure::FindChunkIndex(const CMeasureChunk* chunk) const {
    const auto found = m_chunks.find(chunk);
    return found == m_chunks.end() ? -1 : static_cast<int32_t>(found - m_chunks.begin());
}

int32_t CMeasure::PlaceChunkAt(const CMeasureChunk* chunk, int32_t index) {
    const int32_t at = FindChunkIndex(chunk);
    if (at < 0 || index < 0 || index == at) return at;
    std::unique_ptr<CMeasureChunk> taken = m_chunks.remove(chunk);
    // Among the chunks of its position only; the list is in order when it is sorted at all.
    auto first = m_chunks.begin();
    auto last = m_chunks.end();
    if (ChunksInOrder()) {
        first = std::lower_bound(m_chunks.begin(), m_chunks.end(), chunk, PositionLess);
        last = std::upper_bound(first, m_chunks.end(), chunk, PositionLess);
    }
    const int32_t lowest = static_cast<int32_t>(first - m_chunks.begin());
    const int32_t highest = static_cast<int32_t>(last - m_chunks.begin());
    const int32_t placed = std::clamp(index, lowest, highest);
    m_chunks.insert(m_chunks.begin() + placed, std::move(taken));
    return placed;
}

CMeasureChunk* CMeasure::AdoptChunk(std::unique_ptr<CMeasureChunk> chunk) {
    if (chunk == nullptr) return nullptr;
    CMeasureChunk* adopted = chunk.get();
    adopted->LinkMeasure(this);
    if (adopted->GetTag() == CClefChunk::kTag) ++m_clefChunks;
    const bool sorted = ChunksInOrder();
    // Only a chunk other than a vertical event joining a sorted list leaves the vertical events,
    // and so the voice times, as they were.
    const bool keepsTimes = sorted && adopted->GetTag() != kVerticalEventTag;
    // Measures held back by a batch are timed before a change they did not see.
    if (!keepsTimes) TimeBatchedMeasures(0);
    if (sorted) {
        // After the chunks of the same position, as a stable sort would place it.
        m_chunks.insert(std::upper_bound(m_chunks.begin(), m_chunks.end(), adopted, PositionLess),
                        std::move(chunk));
    } else {
        m_chunks.push_back(std::move(chunk));
        ForgetChunkOrder();
        SortChunks();
    }
    TimeAfterChange(keepsTimes);
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(this)) sync->CreateMidiEventForChunk(*adopted);
    adopted->JoinedMeasure();
    // A clef that joins (moved here, or put back by an undo) is linked as a taken one is unlinked.
    if (adopted->GetTag() == CClefChunk::kTag && m_staff != nullptr)
        m_staff->RefreshClefsFrom(this, static_cast<CClefChunk*>(adopted));
    return adopted;
}

std::unique_ptr<CMeasureChunk> CMeasure::TakeChunk(CMeasureChunk* chunk, TDeadList* collect) {
    if (chunk == nullptr || !m_chunks.contains(chunk)) return nullptr;
    if (chunk->GetMeasure() == this) chunk->LeaveMeasure(collect);
    chunk->LinkMeasure(nullptr);
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(this)) sync->RemoveControlChunkEvents(*chunk);
    const uint32_t tag = chunk->GetTag();
    if (tag == kVerticalEventTag) TimeBatchedMeasures(0);
    std::unique_ptr<CMeasureChunk> owned = m_chunks.remove(chunk);
    if (tag == CClefChunk::kTag) {
        --m_clefChunks;
        if (m_startClef == chunk) SetStartClef(nullptr);
        if (m_endClef == chunk) SetEndClef(nullptr);
        if (m_staff != nullptr) {
            m_staff->ChainMeasures();
        } else {
            RelinkClefs(m_startClef);
        }
    }
    TimeAfterChange(tag != kVerticalEventTag);
    if (collect != nullptr) collect->push_back(chunk->GetId());
    return owned;
}

void CMeasure::RemoveAllChunks(TDeadList* collect, bool hide) {
    while (!m_chunks.empty()) {
        TakeChunk(m_chunks.front(), collect).reset();
    }
    SetRepeatLastFlag(false);
    if (hide) m_visible = 0;
}

void CMeasure::MoveAllChunksTo(CMeasure* other) {
    if (other == nullptr || other == this) return;
    TChunks chunks;
    chunks.swap(m_chunks);
    m_clefChunks = 0;
    m_chunksInOrder = true;
    for (size_t i = 0; i < chunks.size(); ++i) other->AdoptChunk(chunks.take(i));
}

CMeasureChunk* CMeasure::FindInList(uint32_t tag, TChunks::const_iterator from,
                                    TChunks::const_iterator to) const {
    const auto found =
        std::find_if(from, to, [tag](const CMeasureChunk* chunk) { return Matches(chunk, tag); });
    return found == to ? nullptr : *found;
}

namespace {

// Where the list holds the chunk, end for none: among the chunks of its position when the list is in
// position order, as it is between changes, otherwise by a walk of the whole list.
template <class TList>
auto FindListed(const TList& chunks, const CMeasureChunk* chunk) {
    for (auto it = std::lower_bound(chunks.begin(), chunks.end(), chunk, CMeasure::PositionLess);
         it != chunks.end() && (*it)->GetPosition() == chunk->GetPosition(); ++it) {
        if (*it == chunk) return it;
    }
    return std::find(chunks.begin(), chunks.end(), chunk);
}

}  // namespace

CMeasureChunk* CMeasure::NextChunkOf(const CMeasureChunk* after, uint32_t tag) const {
    if (after == nullptr) return FindInList(tag, m_chunks.begin(), m_chunks.end());
    const auto start = FindListed(m_chunks, after);
    if (start == m_chunks.end()) return nullptr;
    return FindInList(tag, start + 1, m_chunks.end());
}

CMeasureChunk* CMeasure::PreviousChunkOf(const CMeasureChunk* before, uint32_t tag) const {
    auto end = m_chunks.end();
    if (before != nullptr) {
        end = FindListed(m_chunks, before);
        if (end == m_chunks.end()) return nullptr;
    }
    for (auto it = end; it != m_chunks.begin();) {
        --it;
        if (Matches(*it, tag)) return *it;
    }
    return nullptr;
}

CChunk* CMeasure::FindChunkById(uint32_t id) const {
    if (m_keySignature != nullptr && m_keySignature->GetId() == id) return m_keySignature;
    const auto found = std::find_if(m_chunks.begin(), m_chunks.end(),
                                    [id](const CMeasureChunk* chunk) { return chunk->GetId() == id; });
    return found == m_chunks.end() ? nullptr : *found;
}

bool CMeasure::HasChunkWithTag(uint32_t tag) const { return GetFirstChunk(tag) != nullptr; }

CMeasureChunk* CMeasure::GetFirstPreselectedChunk(uint32_t tag) const {
    for (CMeasureChunk* chunk : m_chunks) {
        if (Matches(chunk, tag) && chunk->IsPreselected()) return chunk;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::GetFirstNonClefChunk(uint32_t tag) const {
    for (CMeasureChunk* chunk : m_chunks) {
        if (Matches(chunk, tag) && chunk->GetTag() != CClefChunk::kTag) return chunk;
    }
    return nullptr;
}

bool CMeasure::HasPreselectedChunk(uint32_t tag) const {
    for (CMeasureChunk* chunk : m_chunks) {
        if (Matches(chunk, tag) && chunk->IsPreselected()) return true;
        if (chunk->GetTag() == kVerticalEventTag && chunk->IsPreselectedFor(tag)) return true;
    }
    return m_keySignature != nullptr && m_keySignature->IsPreselected();
}

bool CMeasure::HoldsNoMusic() const {
    return std::all_of(m_chunks.begin(), m_chunks.end(), [](const CMeasureChunk* chunk) {
        return chunk->GetTag() == CClefChunk::kTag || chunk->GetTag() == kMetaTag ||
               chunk->IsLongChunkEnd() || chunk->IsLongChunk() || chunk->IsSegmentTag();
    });
}

int32_t CMeasure::GetMinVerticalPosition(uint32_t tag, bool preselectedOnly) const {
    int32_t lowest = kNotFound;
    for (const CMeasureChunk* chunk : m_chunks) {
        if (!Matches(chunk, tag) || (preselectedOnly && !chunk->IsPreselected())) continue;
        lowest = std::min(lowest, chunk->GetVerticalPosition());
    }
    return lowest;
}

void CMeasure::SetVerticalPositions(CUndoTransaction* transaction, uint32_t tag, bool preselectedOnly,
                                    int32_t value) {
    const TChunkList chunks(m_chunks);
    for (CMeasureChunk* chunk : chunks) {
        if (!Matches(chunk, tag) || (preselectedOnly && !chunk->IsPreselected())) continue;
        chunk->SetVerticalPosition(transaction, value);
    }
}

CMeasureChunk* CMeasure::FindNearestVerticalEvent(int32_t position, int32_t direction) const {
    CMeasureChunk* best = nullptr;
    int64_t bestDistance = kNotFound;
    for (CMeasureChunk* chunk : m_chunks) {
        if (chunk->GetTag() != kVerticalEventTag) continue;
        const int32_t at = chunk->GetPosition();
        if ((direction < 0 && at > position) || (direction > 0 && at < position)) continue;
        const int64_t distance = std::llabs(static_cast<int64_t>(at) - position);
        if (distance < bestDistance) {
            best = chunk;
            bestDistance = distance;
        } else if (distance > bestDistance) {
            break;
        }
    }
    return best;
}

int32_t CMeasure::CountVerticalEvents() const {
    return static_cast<int32_t>(
        std::count_if(m_chunks.begin(), m_chunks.end(),
                      [](const CMeasureChunk* chunk) { return chunk->GetTag() == kVerticalEventTag; }));
}
