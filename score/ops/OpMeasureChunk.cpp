/*
 * Implements the undoable edits of a measure's chunks: creating, deleting, moving within a
 * measure, passing to another measure, and changing the vertical position or the name. A
 * constructor records the ids that lead to the chunk or measure together with the values needed.
 * Apply resolves those ids to live objects and passes them to the static Execute, which does the
 * edit and reports failure for a target it can't use. MakeInverse builds the opposite operation
 * from the stored values, so insertion and deletion produce each other. The two moving operations
 * learn the final list index in Apply, so an inverse made after it knows both places.
 */
#include "score/ops/OpMeasureChunk.h"

#include <memory>

#include "platform/core/Assert.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/symbols/events/ChanPressureChunk.h"
#include "score/symbols/events/ControlEvChunk.h"
#include "score/symbols/events/KeyPressureChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/base/MeasureSimplePosChunk.h"
#include "score/symbols/events/MetaEvChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/events/PitchBendChunk.h"
#include "score/symbols/events/ProgramChangeChunk.h"
#include "score/symbols/events/SysExEvChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"

namespace {

// A null object and an object of another class both come out as null, which the Execute methods
// below turn into a failure.
CMeasureChunk* ChunkAt(CScoreObject* object) { return dynamic_cast<CMeasureChunk*>(object); }

// A new chunk of the tag with its class defaults (the extra value is the meta type or status kind of
// a MIDI event chunk), or null for a tag without a creatable class.
std::unique_ptr<CMeasureChunk> MakeChunk(uint32_t tag, uint32_t id, int32_t extra) {
    // Only the meta and SysEx chunks receive the extra value; for the other tags it is ignored.
    switch (tag) {
        case CPitchBendChunk::kTag:
            return std::make_unique<CPitchBendChunk>(id);
        case CChanPressureChunk::kTag:
            return std::make_unique<CChanPressureChunk>(id);
        case CControlEvChunk::kTag:
            return std::make_unique<CControlEvChunk>(id);
        case CKeyPressureChunk::kTag:
            return std::make_unique<CKeyPressureChunk>(id);
        case CMetaEvChunk::kTag:
            return std::make_unique<CMetaEvChunk>(id, extra);
        case CProgramChangeChunk::kTag:
            return std::make_unique<CProgramChangeChunk>(id);
        case CSysExEvChunk::kTag:
            return std::make_unique<CSysExEvChunk>(id, extra);
        case CTempoMarkChunk::kTag:
            return std::make_unique<CTempoMarkChunk>(id);
        case CTextChunk::kTag:
            return std::make_unique<CTextChunk>(id);
        case CVerticalEventChunk::kTag:
            return std::make_unique<CVerticalEventChunk>(id);
        case CLongPedalStepChunk::kTag:
            return std::make_unique<CLongPedalStepChunk>(id);
        default:
            return nullptr;
    }
}

}  // namespace

// ---- COpMeasureChunkIns

COpMeasureChunkIns::COpMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t position, uint32_t newId,
                                       int32_t extra)
    : m_tag(tag), m_position(position), m_extra(extra) {
    // The chunk does not exist yet, so its level gets an id but no object. The measure is the
    // deepest object Apply has to find.
    Ids()[kLevelChunk] = newId;
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpMeasureChunkIns::Execute(CMeasure* measure, uint32_t tag, int32_t position, uint32_t newId,
                                 int32_t extra) {
    if (measure == nullptr) return false;
    std::unique_ptr<CMeasureChunk> chunk = MakeChunk(tag, newId, extra);
    // An unsupported tag fails here, before the measure has been touched.
    if (chunk == nullptr) return false;
    // The position is set before the hand-over, so the measure receives a chunk that already knows
    // where it belongs.
    chunk->SetPosition(position);
    measure->AdoptChunk(std::move(chunk));
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkIns::MakeInverse() const {
    // The constructor used here is private and open through friendship, which make_unique doesn't
    // have, hence the plain new.
    std::unique_ptr<COpMeasureChunkDel> inverse(new COpMeasureChunkDel(m_tag, m_position, m_extra));
    CopyAddressTo(*inverse);
    // The deletion must find the chunk itself, one level below the measure.
    inverse->SetDepth(1);
    return inverse;
}

bool COpMeasureChunkIns::StaysInColumn() const { return m_tag == CVerticalEventChunk::kTag; }

bool COpMeasureChunkIns::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_tag, m_position, GetId(kLevelChunk), m_extra);
}

// ---- COpMeasureChunkDel

COpMeasureChunkDel::COpMeasureChunkDel(CMeasureChunk* chunk)
    : m_tag(chunk->GetTag()), m_position(chunk->GetPosition()), m_extra(chunk->GetAuxValue()) {
    // Tag, position and extra value were copied above while the chunk still exists; the inverse
    // has only these and the ids to work from. The chunk must not be null.
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

// False for a chunk no measure holds, a broken link included.
TDeletion COpMeasureChunkDel::Execute(CMeasureChunk* chunk) {
    return chunk != nullptr ? TDeletion(chunk->TakeFromMeasure(nullptr)) : TDeletion();
}

std::unique_ptr<COperation> COpMeasureChunkDel::MakeInverse() const {
    std::unique_ptr<COpMeasureChunkIns> inverse(new COpMeasureChunkIns(m_tag, m_position, m_extra));
    CopyAddressTo(*inverse);
    // Once the chunk is deleted there is nothing to look up below the measure, so the path is
    // resolved only that far. The chunk id stays in the address and becomes the id of the new
    // chunk: deleting chunk 57 gives an insertion that creates chunk 57 again.
    inverse->SetDepth(0);
    return inverse;
}

bool COpMeasureChunkDel::StaysInColumn() const { return m_tag == CVerticalEventChunk::kTag; }

bool COpMeasureChunkDel::Apply() {
    if (!ResolveTargets()) return false;
    // The chunk taken out is not destroyed here but passed on to HandOver, whose result decides
    // whether the operation succeeded.
    return HandOver(Execute(ChunkAt(GetPathObject<CScoreObject>(kLevelChunk))));
}

// ---- COpMeasureChunkMove

COpMeasureChunkMove::COpMeasureChunkMove(CMeasureChunk* chunk, int32_t position)
    : TSwapAtom(chunk->GetPosition(), position, {}) {
    SetDepth(1);
    SetMergeKind(kMergeMeasureChunkMove);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
    // The index is read before anything moves; it stays -1 for a chunk that is in no measure.
    if (const CMeasure* measure = chunk->GetMeasure()) m_oldIndex = measure->FindChunkIndex(chunk);
}

bool COpMeasureChunkMove::Execute(CMeasureChunk* chunk, int32_t position, int32_t index) {
    if (chunk == nullptr) return false;
    // The order matters: sorting needs the new position, an index among chunks of equal position
    // has meaning only in the sorted list, and the recomputations must see the final order. A
    // chunk without a measure just gets its position.
    chunk->SetPosition(position);
    if (CMeasure* measure = chunk->GetMeasure()) {
        measure->SortChunks();
        measure->PlaceChunkAt(chunk, index);
        measure->UpdateClefsAndAccidentals();
        measure->ComputeVoiceTimes();
    }
    return true;
}

bool COpMeasureChunkMove::Apply() {
    if (!ResolveTargets()) return false;
    CMeasureChunk* chunk = ChunkAt(GetPathObject<CScoreObject>(kLevelChunk));
    if (!Execute(chunk, m_new, m_newIndex)) return false;
    // Replaces the requested index by the real one, for the inverse and for a repeated Apply. With
    // A at 0, B at 10 and C at 20, moving A to 20 starts with old index 0 and new index -1; the
    // list becomes B, C, A and the new index 2. The inverse then goes from 2 back to 0.
    if (const CMeasure* measure = chunk->GetMeasure()) m_newIndex = measure->FindChunkIndex(chunk);
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkMove::MakeInverse() const {
    std::unique_ptr<COperation> inverse = TSwapAtom::MakeInverse();
    // The cast relies on TSwapAtom making an object of this very class. The base exchanges the
    // positions; the indexes are exchanged here.
    auto& move = static_cast<COpMeasureChunkMove&>(*inverse);
    move.m_oldIndex = m_newIndex;
    move.m_newIndex = m_oldIndex;
    return inverse;
}

bool COpMeasureChunkMove::Merge(COperation& later) {
    if (!TSwapAtom::Merge(later)) return false;
    // The old index stays that of the first move, matching the old position. Moves from 0 to 10
    // and from 10 to 20 become one from 0 to 20, ending at the index of the later one.
    m_newIndex = static_cast<const COpMeasureChunkMove&>(later).m_newIndex;
    return true;
}

// ---- COpMeasureChunkChangeMeasure

COpMeasureChunkChangeMeasure::COpMeasureChunkChangeMeasure(CMeasureChunk* chunk, CMeasure* target) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
    // The operation's own path leads to the chunk in its present measure; this second path leads
    // to the target measure.
    SetPathFromMeasure(target, m_targetIds, m_targetObjects);
    if (const CMeasure* measure = chunk->GetMeasure()) m_oldIndex = measure->FindChunkIndex(chunk);
}

bool COpMeasureChunkChangeMeasure::Execute(CMeasureChunk* chunk, CMeasure* target) {
    if (chunk == nullptr || target == nullptr) return false;
    // A chunk already in the target counts as success and keeps its place. Both this test and the
    // null checks come before the chunk is taken out, so none of them can leave it without a
    // measure.
    if (chunk->GetMeasure() == target) return true;
    std::unique_ptr<CMeasureChunk> moving = chunk->TakeFromMeasure(nullptr);
    // A chunk no measure holds belongs to nobody here: its link is broken.
    QV_ASSERT(moving != nullptr);
    if (moving == nullptr) return false;
    target->AdoptChunk(std::move(moving));
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkChangeMeasure::MakeInverse() const {
    // The chunk now lies in the target: the two measure paths change places.
    std::unique_ptr<COpMeasureChunkChangeMeasure> inverse(new COpMeasureChunkChangeMeasure());
    CopyAddressTo(*inverse);
    TIdPath& ids = inverse->Ids();
    // Only the levels from part to measure are exchanged; the chunk id copied above stays. If
    // chunk 7 went from measure 3 to measure 5, the inverse looks for chunk 7 in measure 5 and has
    // measure 3 as its target.
    for (int32_t level = kLevelPart; level <= kLevelMeasure; ++level) ids[level] = m_targetIds[level];
    inverse->m_targetIds = GetIds();
    // A target path ends at the measure, so the chunk id that came along with the copy is cleared.
    inverse->m_targetIds[kLevelChunk] = 0;
    inverse->m_oldIndex = m_newIndex;
    inverse->m_newIndex = m_oldIndex;
    return inverse;
}

void COpMeasureChunkChangeMeasure::ReleaseTargets() {
    CScoreAtomOperation::ReleaseTargets();
    // The base class doesn't know this second set of pointers, so it is cleared here. The ids
    // remain, and the next Apply resolves them again.
    m_targetObjects.fill(nullptr);
}

bool COpMeasureChunkChangeMeasure::Apply() {
    if (!ResolveTargets()) return false;
    if (!ResolvePath(GetScore(), m_targetIds, m_targetObjects)) return false;
    auto* target = dynamic_cast<CMeasure*>(m_targetObjects[kLevelMeasure]);
    CMeasureChunk* chunk = ChunkAt(GetPathObject<CScoreObject>(kLevelChunk));
    if (!Execute(chunk, target)) return false;
    // Back in its place among the chunks of its position; where it went, for the way back.
    const int32_t adopted = target->FindChunkIndex(chunk);
    // With -1 the chunk stays where adoption put it. If it was adopted at 4 but belongs at 2, it
    // is placed there, and the voice times are recomputed only because the resulting index differs
    // from 4.
    if (m_newIndex >= 0 && m_newIndex != adopted && target->PlaceChunkAt(chunk, m_newIndex) != adopted) {
        target->ComputeVoiceTimes();
    }
    m_newIndex = target->FindChunkIndex(chunk);
    return true;
}

// ---- COpMeasureChunkSimplePosPitch

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(CMeasureChunk* chunk, int32_t value)
    : TSwapAtom(chunk->GetVerticalPosition(), value, {}) {
    SetDepth(1);
    // Gives successive changes a common merge kind, so that they can be joined into one step.
    SetMergeKind(kMergeVerticalPosition);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

bool COpMeasureChunkSimplePosPitch::Execute(CMeasureChunk* chunk, int32_t value) {
    // The cast also rejects null. The constructor accepts a chunk of any class, so one without a
    // free height is refused only here, when the change is applied.
    auto* symbol = dynamic_cast<CMeasureSimplePosChunk*>(chunk);
    if (symbol == nullptr) return false;
    symbol->SetVerticalPositionRaw(value);
    return true;
}

bool COpMeasureChunkSimplePosPitch::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(ChunkAt(GetPathObject<CScoreObject>(kLevelChunk)), m_new);
}

// ---- COpMeasureChunkSetUncommonName

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(CMeasureChunk* chunk, const std::string& text)
    : TSwapAtom(chunk->GetUncommonName(), text, {}) {
    // No merge kind is set, unlike for the move and the vertical position.
    SetDepth(1);
    SetPathEntry(kLevelChunk, chunk);
    SetPathFromMeasure(chunk->GetMeasure(), Ids(), Objects());
}

bool COpMeasureChunkSetUncommonName::Execute(CMeasureChunk* chunk, const std::string& text) {
    if (chunk == nullptr) return false;
    chunk->SetUncommonName(text);
    return true;
}

bool COpMeasureChunkSetUncommonName::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(ChunkAt(GetPathObject<CScoreObject>(kLevelChunk)), m_new);
}
