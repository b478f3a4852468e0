#include "score/ops/OpVerticalEvent.h"

#include "score/symbols/VerticalEventChunk.h"

// ---- CVerticalEventOperation

CVerticalEventOperation::CVerticalEventOperation(CVerticalEventChunk* event) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, event);
    SetPathFromMeasure(event->GetMeasure(), Ids(), Objects());
}

CVerticalEventChunk* CVerticalEventOperation::ResolveEvent() {
    if (!ResolveTargets()) return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
}

// ---- COpVeGrace

COpVeGrace::COpVeGrace(CVerticalEventChunk* event, bool grace)
    : CVerticalEventOperation(event), m_old(event->IsGrace() ? 1 : 0), m_new(grace ? 1 : 0) {}

std::unique_ptr<COperation> COpVeGrace::MakeInverse() const {
    std::unique_ptr<COpVeGrace> inverse(new COpVeGrace(m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpVeGrace::Apply() {
    CVerticalEventChunk* event = ResolveEvent();
    if (event == nullptr) return false;
    event->SetGrace(m_new != 0);
    return true;
}

// ---- COpVeLyric

COpVeLyric::COpVeLyric(CVerticalEventChunk* event, int32_t verse, const CLyricSyllable& syllable)
    : CVerticalEventOperation(event), m_verse(verse), m_old(event->GetLyric(verse)), m_new(syllable) {}

std::unique_ptr<COperation> COpVeLyric::MakeInverse() const {
    std::unique_ptr<COpVeLyric> inverse(new COpVeLyric(m_verse, m_new, m_old));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpVeLyric::Apply() {
    CVerticalEventChunk* event = ResolveEvent();
    if (event == nullptr) return false;
    event->SetLyric(m_new, m_verse);
    return true;
}

// ---- COpVeReorderVoices

COpVeReorderVoices::COpVeReorderVoices(CVerticalEventChunk* event, const TOrder& order)
    : CVerticalEventOperation(event), m_order(order) {}

bool COpVeReorderVoices::IsPermutation(const TOrder& order) {
    bool seen[4] = {};
    for (int32_t slot : order) {
        if (slot < 0 || slot > 3 || seen[slot]) return false;
        seen[slot] = true;
    }
    return true;
}

COpVeReorderVoices::TOrder COpVeReorderVoices::Inverse(const TOrder& order) {
    TOrder inverse{0, 1, 2, 3};
    if (!IsPermutation(order)) return inverse;
    for (int32_t i = 0; i < 4; ++i) inverse[order[i]] = i;
    return inverse;
}

bool COpVeReorderVoices::Execute(CVerticalEventChunk* event, const TOrder& order) {
    if (event == nullptr || !IsPermutation(order)) return false;
    event->ReorderVoices(order);
    return true;
}

std::unique_ptr<COperation> COpVeReorderVoices::MakeInverse() const {
    std::unique_ptr<COpVeReorderVoices> inverse(new COpVeReorderVoices(Inverse(m_order)));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpVeReorderVoices::Apply() { return Execute(ResolveEvent(), m_order); }
