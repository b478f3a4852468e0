/*
 * Inserts, removes and revalues point symbols of a measure so that each change can be undone.
 * Insertion and removal are each other's inverse: both carry tag, kind and position, while the
 * copied address carries the ids, so a removed symbol comes back as a newly built object under its
 * old id. Apply first resolves the address to live objects, then makes the change. Inserting or
 * removing a dynamics mark also makes the staff relink its dynamics.
 */
#include "score/ops/OpSimpleMeasureChunk.h"

#include <memory>

#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/ExpressionChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"

namespace {

void SetChunkPath(CScoreAtomOperation& atom, CSimpleMeasureChunk* chunk, CScoreAtomOperation::TIdPath& ids,
                  CScoreAtomOperation::TObjectPath& objects) {
    // Depth 1 goes with the atoms that look up the chunk itself in Apply; the inverse insertion
    // uses depth 0, since its chunk does not exist yet.
    atom.SetDepth(1);
    atom.SetPathEntry(CScoreAtomOperation::kLevelChunk, chunk);
    atom.SetPathFromMeasure(chunk != nullptr ? chunk->GetMeasure() : nullptr, ids, objects);
}

// The kind is dropped for breath and expression marks, whose constructors take only an id. An
// unlisted tag gives null, which stops the insertion before the measure is touched.
std::unique_ptr<CSimpleMeasureChunk> MakeSymbol(uint32_t tag, int32_t kind, uint32_t id) {
    switch (tag) {
        case CBreathChunk::kTag:
            return std::make_unique<CBreathChunk>(id);
        case CDynaSymbolChunk::kTag:
            return std::make_unique<CDynaSymbolChunk>(id, kind);
        case CExpressionChunk::kTag:
            return std::make_unique<CExpressionChunk>(id);
        case CRehearsalChunk::kTag:
            return std::make_unique<CRehearsalChunk>(id, kind);
        case CPedalChunk::kTag:
            return std::make_unique<CPedalChunk>(id, kind);
        case CTempoSymbolChunk::kTag:
            return std::make_unique<CTempoSymbolChunk>(id, kind);
        default:
            return nullptr;
    }
}

void RelinkDynamicsOf(CMeasure* measure, uint32_t tag) {
    if (tag != CDynaSymbolChunk::kTag || measure == nullptr) return;
    if (CStaff* staff = measure->GetStaff()) staff->RelinkDynamicsFrom(measure);
}

// A null object and one of another class both come out as null, so callers need just one check.
CSimpleMeasureChunk* SymbolAt(CScoreObject* object) { return dynamic_cast<CSimpleMeasureChunk*>(object); }

}  // namespace

// ---- COpSimpleMeasureChunkIns

COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t kind, uint32_t id,
                                                   int32_t position)
    : m_tag(tag), m_kind(kind), m_position(position) {
    Ids()[kLevelChunk] = id;
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpSimpleMeasureChunkIns::Execute(CMeasure* measure, uint32_t tag, int32_t kind, uint32_t id,
                                       int32_t position) {
    if (measure == nullptr) return false;
    std::unique_ptr<CSimpleMeasureChunk> symbol = MakeSymbol(tag, kind, id);
    if (symbol == nullptr) return false;
    // The position is set before adoption so that the symbol has its place when the measure
    // receives it. Relinking comes last, when the new mark is already in the measure.
    symbol->SetPosition(position);
    measure->AdoptChunk(std::move(symbol));
    RelinkDynamicsOf(measure, tag);
    return true;
}

std::unique_ptr<COperation> COpSimpleMeasureChunkIns::MakeInverse() const {
    std::unique_ptr<COpSimpleMeasureChunkDel> inverse(new COpSimpleMeasureChunkDel(m_tag, m_kind, m_position));
    CopyAddressTo(*inverse);
    inverse->SetDepth(1);
    return inverse;
}

bool COpSimpleMeasureChunkIns::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_tag, m_kind, GetId(kLevelChunk), m_position);
}

// ---- COpSimpleMeasureChunkDel

COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(CSimpleMeasureChunk* chunk)
    : m_tag(chunk->GetTag()), m_kind(chunk->GetKind()), m_position(chunk->GetPosition()) {
    SetChunkPath(*this, chunk, Ids(), Objects());
}

TDeletion COpSimpleMeasureChunkDel::Execute(CSimpleMeasureChunk* chunk) {
    if (chunk == nullptr || chunk->GetMeasure() == nullptr) return false;
    // Measure and tag are read first because the relinking needs them after the symbol has been
    // taken out. If nothing was taken out, nothing is relinked.
    CMeasure* measure = chunk->GetMeasure();
    const uint32_t tag = chunk->GetTag();
    TDeletion deleted(measure->TakeChunk(chunk, nullptr));
    if (!deleted) return false;
    RelinkDynamicsOf(measure, tag);
    return deleted;
}

std::unique_ptr<COperation> COpSimpleMeasureChunkDel::MakeInverse() const {
    std::unique_ptr<COpSimpleMeasureChunkIns> inverse(new COpSimpleMeasureChunkIns(m_tag, m_kind, m_position));
    CopyAddressTo(*inverse);
    // The symbol is gone when this inverse runs, so the path is resolved only down to the measure;
    // the chunk id in the address becomes the id of the new symbol.
    inverse->SetDepth(0);
    return inverse;
}

bool COpSimpleMeasureChunkDel::Apply() {
    if (!ResolveTargets()) return false;
    return HandOver(Execute(SymbolAt(GetPathObject<CScoreObject>(kLevelChunk))));
}

// ---- value atoms

COpSimpleMeasureChunkValue::COpSimpleMeasureChunkValue(CSimpleMeasureChunk* chunk, int32_t value)
    : m_old(chunk->GetValue()), m_new(value) {
    SetChunkPath(*this, chunk, Ids(), Objects());
}

bool COpSimpleMeasureChunkValue::Apply() {
    if (!ResolveTargets()) return false;
    CSimpleMeasureChunk* chunk = SymbolAt(GetPathObject<CScoreObject>(kLevelChunk));
    if (chunk == nullptr) return false;
    chunk->SetValue(m_new);
    return true;
}

std::unique_ptr<COperation> COpChangeTempo::MakeInverse() const {
    // Old and new trade places: a change from 100 to 120 holds old 100 and new 120, its inverse
    // old 120 and new 100. The trailing 0 selects the private constructor, which takes both values
    // and reads no chunk.
    std::unique_ptr<COpChangeTempo> inverse(new COpChangeTempo(m_new, m_old, 0));
    CopyAddressTo(*inverse);
    return inverse;
}

std::unique_ptr<COperation> COpDynamicsSymbolVolume::MakeInverse() const {
    std::unique_ptr<COpDynamicsSymbolVolume> inverse(new COpDynamicsSymbolVolume(m_new, m_old, 0));
    CopyAddressTo(*inverse);
    return inverse;
}
