#include "score/ops/OpStem.h"

#include "platform/core/EnfVersion.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/TabulatureStemChunk.h"
#include "score/symbols/VerticalEventChunk.h"

// --- COpStemArticulationChg ---

COpStemArticulationChg::COpStemArticulationChg(CStemChunk* stem, const CArticulationSet& articulations)
    : CDurationChunkOperation(stem), m_new(articulations), m_old(stem->GetArticulations()) {}

COpStemArticulationChg::COpStemArticulationChg(const TIdPath& ids, CScore* score,
                                               const CArticulationSet& newSet, const CArticulationSet& oldSet)
    : CDurationChunkOperation(ids, score), m_new(newSet), m_old(oldSet) {}

std::unique_ptr<COperation> COpStemArticulationChg::MakeInverse() const {
    return std::make_unique<COpStemArticulationChg>(GetIds(), GetScore(), m_old, m_new);
}

bool COpStemArticulationChg::Apply() {
    auto* stem = dynamic_cast<CStemChunk*>(ResolveChunk());
    if (!stem) return false;
    stem->SetArticulations(m_new);
    return true;
}

// --- COpStemHeight ---

COpStemHeight::COpStemHeight(CStemChunk* stem, int32_t length)
    : CDurationChunkOperation(stem), m_newLength(length), m_oldLength(stem->GetSignedStemLength()) {
    SetMergeKind(kMergeStemHeight);
}

COpStemHeight::COpStemHeight(const TIdPath& ids, CScore* score, int32_t newLength, int32_t oldLength)
    : CDurationChunkOperation(ids, score), m_newLength(newLength), m_oldLength(oldLength) {
    SetMergeKind(kMergeStemHeight);
}

std::unique_ptr<COperation> COpStemHeight::MakeInverse() const {
    return std::make_unique<COpStemHeight>(GetIds(), GetScore(), m_oldLength, m_newLength);
}

bool COpStemHeight::Apply() {
    auto* stem = dynamic_cast<CStemChunk*>(ResolveChunk());
    return stem && Execute(stem, m_newLength);
}

bool COpStemHeight::Execute(CStemChunk* stem, int32_t length) {
    stem->SetStemLength(length);  // also re-arranges the heads
    return true;
}

bool COpStemHeight::CanMerge(const COperation& later) const {
    const auto* op = AsMergeCandidate<COpStemHeight>(later);
    return op && op->m_oldLength == m_newLength;
}

bool COpStemHeight::Merge(COperation& later) {
    if (!CanMerge(later)) return false;
    m_newLength = static_cast<COpStemHeight&>(later).m_newLength;
    return true;
}

// --- COpStemIns ---

COpStemIns::COpStemIns(CVerticalEventChunk* event, int32_t voice, uint32_t tag, int32_t durationCode,
                       uint32_t newId)
    : m_voice(voice), m_tag(tag), m_durationCode(durationCode) {
    SetDepth(1);
    Ids()[kLevelSubChunk] = newId;
    SetPathEntry(kLevelChunk, event);
    if (event && event->GetMeasure()) SetPathFromMeasure(event->GetMeasure(), Ids(), Objects());
}

COpStemIns::COpStemIns(const TIdPath& ids, CScore* score, int32_t voice, uint32_t tag, int32_t durationCode)
    : m_voice(voice), m_tag(tag), m_durationCode(durationCode) {
    SetDepth(1);
    Ids() = ids;
    SetScore(score);
}

std::unique_ptr<COperation> COpStemIns::MakeInverse() const {
    return std::make_unique<COpStemDel>(GetIds(), GetScore(), m_voice, m_tag, m_durationCode);
}

bool COpStemIns::Apply() {
    if (!ResolveTargets()) return false;
    auto* event = dynamic_cast<CVerticalEventChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    return event && Execute(event, m_voice, m_tag, m_durationCode, GetId(kLevelSubChunk));
}

bool COpStemIns::Execute(CVerticalEventChunk* event, int32_t& voice, uint32_t tag, int32_t durationCode,
                         uint32_t newId) {
    CDurationChunk* chunk = nullptr;
    if (tag == enf::Tag("stem")) {
        chunk = new CStemChunk(newId, durationCode, 0);
    } else if (tag == enf::Tag("rest")) {
        chunk = new CRestChunk(newId, durationCode, 0);
    } else if (tag == enf::Tag("tstm")) {
        chunk = new CTabulatureStemChunk(newId, durationCode, 0);
    } else {
        return false;
    }
    chunk->SetVoice(voice);
    if (!chunk->AttachVerticalEvent(event)) {
        delete chunk;
        return false;
    }
    // Inverse and redo use the slot the event granted.
    if (event->FindLinkedChunk(newId) == chunk) voice = chunk->GetVoice();
    return true;
}

// --- COpStemDel ---

COpStemDel::COpStemDel(CDurationChunk* chunk)
    : CDurationChunkOperation(chunk),
      m_voice(chunk->GetVoice()),
      m_tag(chunk->GetTag()),
      m_durationCode(chunk->GetDurationCode()) {}

COpStemDel::COpStemDel(const TIdPath& ids, CScore* score, int32_t voice, uint32_t tag, int32_t durationCode)
    : CDurationChunkOperation(ids, score), m_voice(voice), m_tag(tag), m_durationCode(durationCode) {}

std::unique_ptr<COperation> COpStemDel::MakeInverse() const {
    return std::make_unique<COpStemIns>(GetIds(), GetScore(), m_voice, m_tag, m_durationCode);
}

bool COpStemDel::Apply() {
    CDurationChunk* chunk = ResolveChunk();
    return chunk && Execute(chunk);
}

bool COpStemDel::Execute(CDurationChunk* chunk) {
    chunk->DetachFromVerticalEvent(true);
    return true;
}
