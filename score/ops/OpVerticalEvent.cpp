/*
 * Changes the grace flag, a lyric syllable or the voice order of one vertical event. A shared base
 * records the event's address and finds it again through ResolveEvent, whose null on failure is
 * turned into false by the Execute methods.
 */
#include "score/ops/OpVerticalEvent.h"

#include "score/symbols/marks/VerticalEventChunk.h"

// ---- CVerticalEventOperation

CVerticalEventOperation::CVerticalEventOperation(CVerticalEventChunk* event) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, event);
    // The measure supplies the levels above the chunk entry, so the event must be non-null and is
    // asked for its measure here.
    SetPathFromMeasure(event->GetMeasure(), Ids(), Objects());
}

CVerticalEventChunk* CVerticalEventOperation::ResolveEvent() {
    if (!ResolveTargets()) return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
}

// ---- COpVeGrace

COpVeGrace::COpVeGrace(CVerticalEventChunk* event, bool grace)
    : TSwapAtom(event->IsGrace() ? 1 : 0, grace ? 1 : 0, {}, event) {}

bool COpVeGrace::Execute(CVerticalEventChunk* event, bool grace) {
    if (event == nullptr) return false;
    event->SetGrace(grace);
    return true;
}

bool COpVeGrace::Apply() { return Execute(ResolveEvent(), m_new != 0); }

// ---- COpVeLyric

COpVeLyric::COpVeLyric(CVerticalEventChunk* event, int32_t verse, const CLyricSyllable& syllable)
    : TSwapAtom(event->GetLyric(verse), syllable, verse, event) {}

// The verse is also the atom's key, so undo puts the old syllable back into the same verse.
bool COpVeLyric::Execute(CVerticalEventChunk* event, int32_t verse, const CLyricSyllable& syllable) {
    if (event == nullptr) return false;
    event->SetLyric(syllable, verse);
    return true;
}

bool COpVeLyric::Apply() { return Execute(ResolveEvent(), m_key, m_new); }

// ---- COpVeReorderVoices

COpVeReorderVoices::COpVeReorderVoices(CVerticalEventChunk* event, const TOrder& order)
    : CVerticalEventOperation(event), m_order(order) {}

bool COpVeReorderVoices::IsPermutation(const TOrder& order) {
    bool seen[4] = {};
    for (int32_t slot : order) {
        // The range test comes first because slot indexes seen. Four slots in 0..3 without a
        // repeat must cover them all, so no final count is needed.
        if (slot < 0 || slot > 3 || seen[slot]) return false;
        seen[slot] = true;
    }
    return true;
}

COpVeReorderVoices::TOrder COpVeReorderVoices::Inverse(const TOrder& order) {
    TOrder inverse{0, 1, 2, 3};
    // An invalid order gets the identity as inverse, which fits because Execute refuses such an
    // order and moves nothing.
    if (!IsPermutation(order)) return inverse;
    // For order {2, 0, 1, 3}, slot 0 received the chunk of slot 2, so inverse[2] = 0; the full
    // result is {1, 2, 0, 3}, which sends the chunks back.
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
