#include "score/ops/OpMeasureChunk.h"

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/symbols/ChanPressureChunk.h"
#include "score/symbols/ControlEvChunk.h"
#include "score/symbols/KeyPressureChunk.h"
#include "score/symbols/MeasureChunk.h"
#include "score/symbols/MetaEvChunk.h"
#include "score/symbols/PitchBendChunk.h"
#include "score/symbols/ProgramChangeChunk.h"
#include "score/symbols/SysExEvChunk.h"
#include "score/symbols/MeasureSimplePosChunk.h"
#include "score/symbols/TempoMarkChunk.h"
#include "score/symbols/VerticalEventChunk.h"

namespace {

// Measure path, and the chunk at level 4 resolved by id.
void SetChunkPath(CScoreAtomOperation& atom, CMeasureChunk* chunk, CScoreAtomOperation::TIdPath& ids,
                  CScoreAtomOperation::TObjectPath& objects) {
    atom.SetDepth(1);
    atom.SetPathEntry(CScoreAtomOperation::kLevelChunk, chunk);
    atom.SetPathFromMeasure(chunk != nullptr ? chunk->GetMeasure() : nullptr, ids, objects);
}

CMeasureChunk* MakeChunk(uint32_t tag, uint32_t id, int32_t extra) {
    switch (tag) {
        case CPitchBendChunk::kTag:
            return new CPitchBendChunk(id);
        case CChanPressureChunk::kTag:
            return new CChanPressureChunk(id);
        case CControlEvChunk::kTag:
            return new CControlEvChunk(id);
        case CKeyPressureChunk::kTag:
            return new CKeyPressureChunk(id);
        case CMetaEvChunk::kTag:
            return new CMetaEvChunk(id, extra);
        case CProgramChangeChunk::kTag:
            return new CProgramChangeChunk(id);
        case CSysExEvChunk::kTag:
            return new CSysExEvChunk(id, extra);
        case CTempoMarkChunk::kTag:
            return new CTempoMarkChunk(id);
        case enf::Tag("vert"):
            return new CVerticalEventChunk(id);
        default:
            return nullptr;
    }
}

}  // namespace

// ---- COpMeasureChunkIns

COpMeasureChunkIns::COpMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t position, uint32_t id,
                                       int32_t extra)
    : m_tag(tag), m_position(position), m_extra(extra) {
    Ids()[kLevelChunk] = id;
    SetPathFromMeasure(measure, Ids(), Objects());
}

bool COpMeasureChunkIns::Execute(CMeasure* measure, uint32_t tag, int32_t position, uint32_t id,
                                 int32_t extra) {
    if (measure == nullptr) return false;
    CMeasureChunk* chunk = MakeChunk(tag, id, extra);
    if (chunk == nullptr) return false;
    chunk->SetPosition(position);
    chunk->SetMeasure(measure);
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkIns::MakeInverse() const {
    std::unique_ptr<COpMeasureChunkDel> inverse(new COpMeasureChunkDel(m_tag, m_position, m_extra));
    CopyAddressTo(*inverse);
    inverse->SetDepth(1);
    return inverse;
}

bool COpMeasureChunkIns::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(GetPathObject<CMeasure>(kLevelMeasure), m_tag, m_position, GetId(kLevelChunk), m_extra);
}

// ---- COpMeasureChunkDel

COpMeasureChunkDel::COpMeasureChunkDel(CMeasureChunk* chunk)
    : m_tag(chunk->GetTag()), m_position(chunk->GetPosition()), m_extra(chunk->GetAuxValue()) {
    SetChunkPath(*this, chunk, Ids(), Objects());
}

bool COpMeasureChunkDel::Execute(CMeasureChunk* chunk) {
    if (chunk == nullptr || chunk->GetMeasure() == nullptr) return false;
    return chunk->RemoveFromMeasure(chunk->GetMeasure(), true, nullptr);
}

std::unique_ptr<COperation> COpMeasureChunkDel::MakeInverse() const {
    std::unique_ptr<COpMeasureChunkIns> inverse(new COpMeasureChunkIns(m_tag, m_position, m_extra));
    CopyAddressTo(*inverse);
    inverse->SetDepth(0);
    return inverse;
}

bool COpMeasureChunkDel::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(dynamic_cast<CMeasureChunk*>(GetPathObject<CScoreObject>(kLevelChunk)));
}

// ---- COpMeasureChunkSimplePosPitch

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(CMeasureChunk* chunk, int32_t verticalPosition)
    : TSwapAtom(chunk->GetVerticalPosition(), verticalPosition, {}) {
    SetMergeKind(kMergeVerticalPosition);
    SetChunkPath(*this, chunk, Ids(), Objects());
}

bool COpMeasureChunkSimplePosPitch::Apply() {
    if (!ResolveTargets()) return false;
    auto* chunk = dynamic_cast<CMeasureSimplePosChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    if (chunk == nullptr) return false;
    chunk->SetVerticalPositionRaw(m_new);
    return true;
}

// ---- COpMeasureChunkSetUncommonName

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(CMeasureChunk* chunk, const std::string& text)
    : TSwapAtom(chunk->GetUncommonName(), text, {}) {
    SetChunkPath(*this, chunk, Ids(), Objects());
}

bool COpMeasureChunkSetUncommonName::Apply() {
    if (!ResolveTargets()) return false;
    auto* chunk = dynamic_cast<CMeasureChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    if (chunk == nullptr) return false;
    chunk->SetUncommonName(m_new);
    return true;
}
