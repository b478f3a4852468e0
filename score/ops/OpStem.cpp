/*
 * Changes the articulations or length of a stem, and creates or removes the rests, stems and
 * tablature stems of a vertical event. Creation and removal are each other's inverse and pass on
 * the ids, score, voice, tag and duration code, never object pointers, so each Apply finds its
 * objects anew. The voice can change while a chunk is created, so the inverse of a creation has to
 * be made after its Apply.
 */
#include "score/ops/OpStem.h"

#include "platform/core/EnfVersion.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

// --- COpStemArticulationChg ---

COpStemArticulationChg::COpStemArticulationChg(CStemChunk* stem, const CArticulationSet& articulations)
    : TSwapAtom(stem->GetArticulations(), articulations, {}, stem) {}

bool COpStemArticulationChg::Apply() {
    // The cast gives null for a missing chunk as well as for one that is no stem, such as a rest,
    // and Apply then fails.
    auto* stem = dynamic_cast<CStemChunk*>(ResolveChunk());
    return stem && Execute(stem, m_new);
}

bool COpStemArticulationChg::Execute(CStemChunk* stem, const CArticulationSet& articulations) {
    stem->SetArticulations(articulations);
    return true;
}

// --- COpStemHeight ---

// The stored length is kept as it is, also the one a stemless value does not use, so that undo
// gives it back.
COpStemHeight::COpStemHeight(CStemChunk* stem, int32_t length)
    : TSwapAtom(stem->GetOwnStemLength(), length, {}, stem) {
    SetMergeKind(kMergeStemHeight);
}

bool COpStemHeight::Apply() {
    auto* stem = dynamic_cast<CStemChunk*>(ResolveChunk());
    return stem && Execute(stem, m_new);
}

bool COpStemHeight::Execute(CStemChunk* stem, int32_t length) {
    stem->SetStemLength(length);  // also re-arranges the heads
    return true;
}

// --- COpStemIns ---

COpStemIns::COpStemIns(CVerticalEventChunk* event, int32_t voice, uint32_t tag, int32_t durationCode,
                       uint32_t newId)
    : m_voice(voice), m_tag(tag), m_durationCode(durationCode) {
    SetDepth(1);
    // The new chunk's id sits one level below the event: Apply resolves the event at chunk level
    // and gives this id to the chunk it makes.
    Ids()[kLevelSubChunk] = newId;
    SetPathEntry(kLevelChunk, event);
    if (event && event->GetMeasure()) SetPathFromMeasure(event->GetMeasure(), Ids(), Objects());
}

COpStemIns::COpStemIns(const TIdPath& ids, CScore* score, int32_t voice, uint32_t tag, int32_t durationCode)
    : m_voice(voice), m_tag(tag), m_durationCode(durationCode) {
    SetDepth(1);
    Ids() = ids;
    // Only ids and score are known here; the event is looked up in Apply.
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

// The voice is passed by reference, so Apply's call updates m_voice itself. Asked for voice 1 and
// granted 2, the atom holds 2 from then on, and so does an inverse made later.
bool COpStemIns::Execute(CVerticalEventChunk* event, int32_t& voice, uint32_t tag, int32_t durationCode,
                         uint32_t newId) {
    std::unique_ptr<CDurationChunk> made;
    if (tag == enf::Tag("stem")) {
        made = std::make_unique<CStemChunk>(newId, durationCode, 0);
    } else if (tag == enf::Tag("rest")) {
        made = std::make_unique<CRestChunk>(newId, durationCode, 0);
    } else if (tag == enf::Tag("tstm")) {
        made = std::make_unique<CTabulatureStemChunk>(newId, durationCode, 0);
    } else {
        return false;
    }
    // The wanted voice has to be on the chunk before the event takes it over, since AddVoice gets
    // no voice of its own.
    made->SetVoice(voice);
    CDurationChunk* chunk = event->AddVoice(std::move(made));
    // On refusal the voice stays as requested, and the chunk has already been given away by the
    // move.
    if (chunk == nullptr) return false;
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
    // The removal itself uses neither voice, tag nor duration code; they are kept for this
    // insertion, which builds an empty chunk from them.
    return std::make_unique<COpStemIns>(GetIds(), GetScore(), m_voice, m_tag, m_durationCode);
}

bool COpStemDel::Apply() {
    CDurationChunk* chunk = ResolveChunk();
    if (chunk == nullptr) return false;
    return HandOver(Execute(chunk));
}

TDeletion COpStemDel::Execute(CDurationChunk* chunk) {
    // The inverse makes the chunk anew from the ids; the one taken out goes to the caller.
    return TDeletion(chunk->DetachFromVerticalEvent());
}
