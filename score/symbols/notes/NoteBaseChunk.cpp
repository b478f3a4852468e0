/*
 * Answers for a notehead from the stem it sits on: marking, hiding and voice come through GetStem,
 * which derived classes supply. It also converts between the written key and the key played under
 * a measure's transposition.
 */
#include "score/symbols/notes/NoteBaseChunk.h"

#include <algorithm>
#include <memory>

#include "score/containers/Measure.h"
#include "score/symbols/notes/DurationChunk.h"

CNoteBaseChunk::CNoteBaseChunk(uint32_t tag, uint32_t id) : CChunk(tag, id) {}

CNoteBaseChunk::~CNoteBaseChunk() = default;

const TMeasureExtraRecord& CNoteBaseChunk::GetSourceRect() const {
    static const TMeasureExtraRecord kEmpty;
    return m_sourceRect ? *m_sourceRect : kEmpty;
}

void CNoteBaseChunk::SetSourceRect(const TMeasureExtraRecord& rect) {
    // Once made, the record is kept and overwritten, even by an empty rectangle.
    if (m_sourceRect)
        *m_sourceRect = rect;
    else if (rect != TMeasureExtraRecord{})
        m_sourceRect = std::make_unique<TMeasureExtraRecord>(rect);
}

bool CNoteBaseChunk::IsMarked() const {
    const CDurationChunk* stem = GetStem();
    return CChunk::IsMarked() || (stem != nullptr && stem->IsMarked());
}

bool CNoteBaseChunk::IsHidden() const {
    const CDurationChunk* stem = GetStem();
    // The head's own hidden state is not consulted.
    return stem != nullptr && stem->IsHidden();
}

int32_t CNoteBaseChunk::GetVoice() const {
    const CDurationChunk* stem = GetStem();
    return stem != nullptr ? stem->GetVoice() : -1;
}

namespace {

int32_t ChainShift(const CNoteBaseChunk& head) {
    const CNoteBaseChunk* first = &head;
    // A chain is walked at most as far as the notes it holds; the bound guards a damaged loop.
    for (int32_t guard = 0; guard < 100000 && first->GetPrevTiedNote() != nullptr; ++guard) first = first->GetPrevTiedNote();
    // A chain crossing into a measure with another shift keeps its first head's; without a stem or
    // measure the shift is 0.
    const CDurationChunk* stem = first->GetStem();
    const CMeasure* measure = stem != nullptr ? stem->GetMeasure() : nullptr;
    return measure != nullptr ? measure->GetTranspositionShift() : 0;
}

}  // namespace

int32_t CNoteBaseChunk::GetPlayedKey() const { return std::clamp(GetMidiKey(false) + ChainShift(*this), 0, 127); }

int32_t CNoteBaseChunk::WrittenKeyOf(int32_t playedKey) const {
    // Undoes GetPlayedKey except where clamping cut in: with a shift of 3, written 126 plays 127,
    // which converts back to 124.
    return std::clamp(playedKey - ChainShift(*this), 0, 127);
}
