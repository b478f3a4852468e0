// Walks of a staff across its measures, the measures it creates for its columns and the names of
// its voices' instruments.
#include <algorithm>

#include "edit/ObjectIdCounter.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/tables/InstrumentNames.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace {

// Asks the measure of the start (the first measure for null) and then every following measure of
// the staff, until one answers.
// The index of the measure in the staff's list, or -1.
int32_t IndexOf(const std::vector<CMeasure*>& measures, const CMeasure* measure) {
    const auto found = std::find(measures.begin(), measures.end(), measure);
    return found != measures.end() ? int32_t(found - measures.begin()) : -1;
}

// The callback gets each measure with a flag: false only for the start's own measure, where the
// search must continue after the chunk, and true for a measure to be searched from its beginning.
// With a start in measure 3 of 6, it is asked about 3 with false, then 4 and 5 with true. The
// first non-null answer ends the walk.
template <class T, class TAsk>
T* WalkForward(const std::vector<CMeasure*>& measures, const CMeasure* start, TAsk ask) {
    int32_t index = start != nullptr ? IndexOf(measures, start) : 0;
    // A start that is not in this staff's list ends the walk here, because -1 must not be used as
    // an index.
    if (index < 0) return nullptr;
    bool fromStart = start == nullptr;
    // The flag is raised in the loop header, so it also changes when an empty slot is skipped by
    // the continue.
    for (; index < int32_t(measures.size()); ++index, fromStart = true) {
        CMeasure* measure = measures[size_t(index)];
        if (measure == nullptr) continue;
        if (T* found = ask(*measure, fromStart)) return found;
    }
    return nullptr;
}

// The same backwards: from the start, or from the end of the last measure for null.
template <class T, class TAsk>
T* WalkBackward(const std::vector<CMeasure*>& measures, const CMeasure* start, TAsk ask) {
    int32_t index = start != nullptr ? IndexOf(measures, start) : int32_t(measures.size()) - 1;
    // An empty list with a null start also gives -1, but the loop below then simply does not run.
    // Only a start that was not found has to be turned away here.
    if (start != nullptr && index < 0) return nullptr;
    bool fromEnd = start == nullptr;
    // Once the walk leaves the start's measure, the chunk is no longer a valid reference point, so
    // each earlier measure is searched from its end.
    for (; index >= 0; --index, fromEnd = true) {
        CMeasure* measure = measures[size_t(index)];
        if (measure == nullptr) continue;
        if (T* found = ask(*measure, fromEnd)) return found;
    }
    return nullptr;
}

// Null goes through as null, which the walks read as "begin at the edge of the staff". Callers
// must therefore first rule out a chunk that exists but has no measure.
const CMeasure* MeasureOf(const CMeasureChunk* chunk) { return chunk != nullptr ? chunk->GetMeasure() : nullptr; }

const CMeasure* MeasureOf(const CDurationChunk* chunk) { return chunk != nullptr ? chunk->GetMeasure() : nullptr; }

}  // namespace

CMeasure* CStaff::GetFirstVisibleMeasure() const {
    const auto found =
        std::find_if(m_measures.begin(), m_measures.end(), [](const CMeasure* m) { return m != nullptr && m->IsVisible(); });
    return found != m_measures.end() ? *found : nullptr;
}

CDurationChunk* CStaff::GetNextDurationChunk(const CDurationChunk* chunk, int32_t voice) const {
    // Without this test a chunk outside any measure would look like a null start, and the search
    // would wrongly begin at the first measure of the staff. The other searches below open with
    // the same test for the same reason.
    if (chunk != nullptr && MeasureOf(chunk) == nullptr) return nullptr;
    return WalkForward<CDurationChunk>(m_measures, MeasureOf(chunk), [&](CMeasure& m, bool fromStart) {
        // The chunk is passed only to its own measure. A later measure gets null and so answers
        // with its first match for the voice.
        return m.GetNextInVoice(fromStart ? nullptr : chunk, voice);
    });
}

CDurationChunk* CStaff::GetPreviousDurationChunk(const CDurationChunk* chunk, int32_t voice) const {
    if (chunk != nullptr && MeasureOf(chunk) == nullptr) return nullptr;
    return WalkBackward<CDurationChunk>(m_measures, MeasureOf(chunk), [&](CMeasure& m, bool fromEnd) {
        return m.GetPreviousInVoice(fromEnd ? nullptr : chunk, voice);
    });
}

CDurationChunk* CStaff::GetNextRhythmicChunk(const CDurationChunk* chunk) const {
    if (chunk != nullptr && MeasureOf(chunk) == nullptr) return nullptr;
    return WalkForward<CDurationChunk>(m_measures, MeasureOf(chunk), [&](CMeasure& m, bool fromStart) {
        return m.GetNextDurationChunk(fromStart ? nullptr : chunk);
    });
}

// The tag goes unchanged to each measure. GetNextChunkInStaff passes 0, as it asks for no
// particular kind, while GetNextVerticalEvent passes the tag of the kind it wants.
CMeasureChunk* CStaff::GetFirstChunkAfter(const CMeasureChunk* chunk, uint32_t tag) const {
    if (chunk != nullptr && MeasureOf(chunk) == nullptr) return nullptr;
    return WalkForward<CMeasureChunk>(m_measures, MeasureOf(chunk), [&](CMeasure& m, bool fromStart) {
        return m.GetNextChunk(fromStart ? nullptr : chunk, tag);
    });
}

CMeasureChunk* CStaff::GetNextChunkInStaff(const CMeasureChunk* chunk) const { return GetFirstChunkAfter(chunk, 0); }

CMeasureChunk* CStaff::GetPreviousChunkInStaff(const CMeasureChunk* chunk) const {
    if (chunk != nullptr && MeasureOf(chunk) == nullptr) return nullptr;
    return WalkBackward<CMeasureChunk>(m_measures, MeasureOf(chunk), [&](CMeasure& m, bool fromEnd) {
        return m.GetPreviousChunk(fromEnd ? nullptr : chunk, 0);
    });
}

CVerticalEventChunk* CStaff::GetNextVerticalEvent(const CMeasureChunk* chunk) const {
    // The downcast relies on the tag: only a chunk found under CVerticalEventChunk::kTag reaches
    // it, or null, which stays null.
    return static_cast<CVerticalEventChunk*>(GetFirstChunkAfter(chunk, CVerticalEventChunk::kTag));
}

CVerticalEventChunk* CStaff::GetPreviousVerticalEvent(const CMeasureChunk* chunk) const {
    if (chunk != nullptr && MeasureOf(chunk) == nullptr) return nullptr;
    return static_cast<CVerticalEventChunk*>(
        WalkBackward<CMeasureChunk>(m_measures, MeasureOf(chunk), [&](CMeasure& m, bool fromEnd) {
            return m.GetPreviousChunk(fromEnd ? nullptr : chunk, CVerticalEventChunk::kTag);
        }));
}

void CStaff::CreateMissingMeasures() {
    if (m_pManager == nullptr) return;
    const int32_t columns = m_pManager->GetSystemCount();
    // The list only grows here. With 3 measures and 5 columns, slots 3 and 4 are added as null and
    // the loop below tries to fill them.
    if (GetMeasureCount() < columns) m_measures.resize(static_cast<size_t>(columns), nullptr);
    CObjectIdCounter* counter = GetIdCounter();
    for (int32_t i = 0; i < columns; ++i) {
        CSystem* column = m_pManager->GetSystem(i);
        if (m_measures[i] != nullptr || column == nullptr) continue;
        // New measures need an id from the counter. Without one the pass stops at the first gap,
        // leaving the list at its new length with the remaining slots empty.
        if (counter == nullptr) return;
        // A staff the column has no place for gets no measure.
        CMeasure::AttachToSystem(std::make_unique<CMeasure>(static_cast<uint32_t>(counter->Next())), column, this);
    }
}

CMeasure* CStaff::CreateMeasureAt(int32_t column, CUndoTransaction* transaction, std::vector<CMeasure*>* created) {
    if (m_pManager == nullptr) return nullptr;
    CSystem* system = m_pManager->GetSystem(column);
    const int32_t index = GetIndex();
    if (system == nullptr || index == kNotFound) return nullptr;
    // A column keeps the measure it has.
    if (CMeasure* existing = system->GetMeasure(index)) return existing;
    CMeasure* measure = m_pManager->CreateMeasure(column, index, transaction, GetIdCounter());
    // Only a new measure is reported. One the column already had is returned above without
    // entering the list, so a caller can tell what this call added.
    if (measure != nullptr && created != nullptr) created->push_back(measure);
    return measure;
}

void CStaff::CreateMeasures(CUndoTransaction* transaction, std::vector<CMeasure*>* created) {
    if (m_pManager == nullptr) return;
    // The column count is read again on each turn, and columns that already have a measure for
    // this staff are left as they are.
    for (int32_t column = 0; column < m_pManager->GetSystemCount(); ++column) {
        CreateMeasureAt(column, transaction, created);
    }
}

void CStaff::AddLongChunkRef(uint32_t id) {
    // The spanner list may not exist yet, and it has to before the reference below is taken.
    if (GetRefListCount() <= kRefSpanners) PrepareRefLists();
    GetRefList(kRefSpanners).push_back(id);
}

void CStaff::NotifyLongChunks() {
    WalkLongChunks([](CLongChunkData* data) { data->SyncMidi(); });
}

std::string CStaff::GetVoiceInstrumentName(int32_t voice) const {
    const CInstrumentTemplateTable* table = GetInstrumentTemplateTable();
    // A voice with its own program is named after that program, using the table's name set, or set
    // 0 when there is no table. A voice that follows the staff takes the name of the staff's
    // instrument, which is empty without a table.
    if (!VoiceFollowsStaffProgram(voice)) {
        return GetInstrumentName(GetVoiceProgram(voice), table != nullptr ? table->GetInstrumentNameSet() : 0);
    }
    return table != nullptr ? table->GetName(m_instrumentIndex) : std::string();
}
