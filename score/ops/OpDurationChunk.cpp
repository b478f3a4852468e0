/*
 * Moves a rest or chord between events and voices, and sets its fixed voice, hidden flag and
 * numbered parameters. The shared base stores the path to the chunk, and ResolveChunk turns it
 * into an object when Apply runs. The move between events carries a second path for its target and
 * builds its own inverse; the other atoms keep old and new value in TSwapAtom. Their static
 * Execute makes the change and expects a chunk that is not null.
 */
#include "score/ops/OpDurationChunk.h"

#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// Levels 0-4 of a path from a vertical event; nothing when the event is not in a measure.
void SetEventPath(CScoreAtomOperation& op, CVerticalEventChunk* event, CScoreAtomOperation::TIdPath& ids,
                  CScoreAtomOperation::TObjectPath& objects) {
    ids[CScoreAtomOperation::kLevelChunk] = event ? event->GetId() : 0;
    objects[CScoreAtomOperation::kLevelChunk] = event;
    if (event && event->GetMeasure()) op.SetPathFromMeasure(event->GetMeasure(), ids, objects);
}

}  // namespace

// --- CDurationChunkOperation ---

CDurationChunkOperation::CDurationChunkOperation(CDurationChunk* chunk) {
    SetDepth(2);
    SetPathEntry(kLevelSubChunk, chunk);
    CVerticalEventChunk* event = chunk->GetVerticalEvent();
    SetPathEntry(kLevelChunk, event);
    if (event && event->GetMeasure()) SetPathFromMeasure(event->GetMeasure(), Ids(), Objects());
}

// Only ids and score are given here and the objects are looked up on Apply, so an inverse can be
// built while the chunk still hangs on its old event.
CDurationChunkOperation::CDurationChunkOperation(const TIdPath& ids, CScore* score) {
    SetDepth(2);
    Ids() = ids;
    SetScore(score);
}

CDurationChunk* CDurationChunkOperation::ResolveChunk() {
    if (!ResolveTargets()) return nullptr;
    return dynamic_cast<CDurationChunk*>(GetPathObject<CScoreObject>(kLevelSubChunk));
}

// --- COpDurationChunkChangeVe ---

COpDurationChunkChangeVe::COpDurationChunkChangeVe(CDurationChunk* chunk, CVerticalEventChunk* target,
                                                   int32_t voice)
    : CDurationChunkOperation(chunk), m_newVoice(voice), m_oldVoice(chunk->GetVoice()) {
    SetEventPath(*this, target, m_targetIds, m_targetObjects);
}

COpDurationChunkChangeVe::COpDurationChunkChangeVe(const TIdPath& ids, const TIdPath& targetIds,
                                                   CScore* score, int32_t newVoice, int32_t oldVoice)
    : CDurationChunkOperation(ids, score),
      m_targetIds(targetIds),
      m_newVoice(newVoice),
      m_oldVoice(oldVoice) {}

// Example: chunk 7 goes from event 3 to event 5. The inverse addresses chunk 7 under event 5 and
// has event 3 as its target, with 0 at level 5, and the two voices change places.
std::unique_ptr<COperation> COpDurationChunkChangeVe::MakeInverse() const {
    // The chunk now hangs on the target event: its id moves to the target's path.
    TIdPath ids = m_targetIds;
    ids[kLevelSubChunk] = GetId(kLevelSubChunk);
    TIdPath targetIds = GetIds();
    targetIds[kLevelSubChunk] = 0;
    return std::make_unique<COpDurationChunkChangeVe>(ids, targetIds, GetScore(), m_oldVoice, m_newVoice);
}

void COpDurationChunkChangeVe::ReleaseTargets() {
    CScoreAtomOperation::ReleaseTargets();
    // The second path belongs to this class alone, so its pointers are cleared here; the ids stay,
    // and Apply resolves them again.
    m_targetObjects.fill(nullptr);
}

bool COpDurationChunkChangeVe::Apply() {
    CDurationChunk* chunk = ResolveChunk();
    if (!chunk) return false;
    // The target is resolved before the chunk is detached, so a lost target leaves the chunk where
    // it was.
    if (!ResolvePath(GetScore(), m_targetIds, m_targetObjects)) return false;
    auto* target = dynamic_cast<CVerticalEventChunk*>(m_targetObjects[kLevelChunk]);
    if (!target) return false;

    // Event and voice are read while the chunk is still attached; they are needed to put it back
    // if the target refuses it.
    CVerticalEventChunk* source = chunk->GetVerticalEvent();
    int32_t sourceVoice = chunk->GetVoice();
    std::unique_ptr<CDurationChunk> owned = chunk->DetachFromVerticalEvent();
    if (!owned) return false;
    // A voice outside 0 to kVoices - 1 is passed on as -1, so -2 and kVoices both become -1.
    int32_t slot = m_newVoice >= 0 && m_newVoice < CVerticalEventChunk::kVoices ? m_newVoice : -1;
    owned = target->AttachVoice(std::move(owned), slot);
    if (!owned) return true;
    // The target refused the chunk: it goes back where it was rather than being lost.
    if (source) owned = source->AttachVoice(std::move(owned), sourceVoice);
    return false;
}

// --- COpDurationChunkPermanentVoice ---

COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice)
    : TSwapAtom(chunk->GetPermanentVoice(), voice, {}, chunk) {}

bool COpDurationChunkPermanentVoice::Apply() {
    CDurationChunk* chunk = ResolveChunk();
    return chunk && Execute(chunk, m_new);
}

bool COpDurationChunkPermanentVoice::Execute(CDurationChunk* chunk, int32_t voice) {
    chunk->SetPermanentVoice(voice);
    return true;
}

// --- COpDurationChunkVoice ---

COpDurationChunkVoice::COpDurationChunkVoice(CDurationChunk* chunk, int32_t voice)
    : TSwapAtom(chunk->GetVoice(), voice, {}, chunk) {}

bool COpDurationChunkVoice::Apply() {
    CDurationChunk* chunk = ResolveChunk();
    return chunk && Execute(chunk, m_new);
}

bool COpDurationChunkVoice::Execute(CDurationChunk* chunk, int32_t voice) {
    CVerticalEventChunk* event = chunk->GetVerticalEvent();
    // Voices 0 to 3 are accepted; 4 or -1 fails before the event is asked to move anything.
    if (!event || voice < 0 || voice > 3) return false;
    // The voice being left is read now, not taken from the stored old value, so it is right even
    // if the chunk changed slots since the atom was made.
    return event->PlaceInVoice(chunk, voice, chunk->GetVoice());
}

// --- COpHideDurationChunk ---

COpHideDurationChunk::COpHideDurationChunk(CDurationChunk* chunk, bool hidden)
    : TSwapAtom(chunk->IsHidden(), hidden, {}, chunk) {}

bool COpHideDurationChunk::Apply() {
    CDurationChunk* chunk = ResolveChunk();
    return chunk && Execute(chunk, m_new);
}

bool COpHideDurationChunk::Execute(CDurationChunk* chunk, bool hidden) {
    chunk->SetHiddenFlag(hidden);
    return true;
}

// --- COpStemParamChg ---

COpStemParamChg::COpStemParamChg(CDurationChunk* chunk, int32_t index, int32_t value)
    : TSwapAtom(chunk->GetParam(index), value, index, chunk) {}

bool COpStemParamChg::Apply() {
    CDurationChunk* chunk = ResolveChunk();
    return chunk && Execute(chunk, m_key, m_new);
}

bool COpStemParamChg::Execute(CDurationChunk* chunk, int32_t index, int32_t value) {
    // The index goes to the chunk as given; the constructor read the old value under the same
    // index.
    chunk->SetParam(index, value);
    return true;
}
