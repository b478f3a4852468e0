#include "score/symbols/notes/NoteBaseChunk.h"

#include <memory>

#include "score/symbols/DurationChunk.h"

CNoteBaseChunk::CNoteBaseChunk(uint32_t tag, uint32_t id) : CChunk(tag, id) {}

CNoteBaseChunk::~CNoteBaseChunk() = default;

const TMeasureExtraRecord& CNoteBaseChunk::GetSourceRect() const {
    static const TMeasureExtraRecord kEmpty;
    return m_sourceRect ? *m_sourceRect : kEmpty;
}

void CNoteBaseChunk::SetSourceRect(const TMeasureExtraRecord& rect) {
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
    return stem != nullptr && stem->IsHidden();
}

int32_t CNoteBaseChunk::GetVoice() const {
    const CDurationChunk* stem = GetStem();
    return stem != nullptr ? stem->GetVoice() : -1;
}
