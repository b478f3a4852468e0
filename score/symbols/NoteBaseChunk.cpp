/*
 * A head takes its hidden state and voice from its stem, and counts as marked when either of them
 * is; without a stem it is not hidden and its voice is -1.
 */
#include "score/symbols/NoteBaseChunk.h"

#include "score/symbols/DurationChunk.h"

CNoteBaseChunk::CNoteBaseChunk(uint32_t tag, uint32_t id) : CChunk(tag, id) {}

CNoteBaseChunk::~CNoteBaseChunk() = default;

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
