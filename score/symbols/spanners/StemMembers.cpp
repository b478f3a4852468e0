/*
 * Keeps the stems under a spanner, without duplicates and in the order they were added. Clear and
 * Refresh work through the stems: each is asked to drop or add the spanner, and the stem's own add
 * fills this list through Add. The order matters, because the front and back entries decide where
 * the spanner starts and ends.
 */
#include "score/symbols/spanners/StemMembers.h"

#include <algorithm>

#include "platform/core/EnfVersion.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

void CStemMembers::Add(CStemChunk* stem) {
    if (stem != nullptr && std::find(m_stems.begin(), m_stems.end(), stem) == m_stems.end()) m_stems.push_back(stem);
}

void CStemMembers::Remove(const CStemChunk* stem) { std::erase(m_stems, stem); }

void CStemMembers::Clear(CLongChunkData* data) {
    // The loop runs over a copy, since a stem that drops the spanner can cause its removal from
    // m_stems.
    const std::vector<CStemChunk*> stems = m_stems;
    for (CStemChunk* stem : stems) stem->RemoveCoveringSpanner(m_stemList, data);
    m_stems.clear();
}

void CStemMembers::Refresh(CLongChunkData* data, const std::vector<CVerticalEventChunk*>& events, int32_t voice) {
    Clear(data);
    // This voice value selects no stems, so the list stays empty.
    if (voice == 0x7FFFFFFF) return;
    for (CVerticalEventChunk* event : events) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            if (voice != -1 && slot != voice) continue;
            CDurationChunk* chunk = event->GetVoiceSlot(slot);
            if (chunk != nullptr && chunk->GetTag() == enf::Tag("stem")) {
                static_cast<CStemChunk*>(chunk)->AddCoveringSpanner(m_stemList, data);
            }
        }
    }
}

void CStemMembers::Mark(bool flag) {
    for (CStemChunk* stem : m_stems) {
        if (flag) {
            stem->SetMarked();
        } else {
            stem->ClearMarked();
        }
    }
}

bool CStemMembers::StartsAt(const CVerticalEventChunk* event) const {
    return !m_stems.empty() && m_stems.front()->GetVerticalEvent() == event;
}

bool CStemMembers::EndsAt(const CVerticalEventChunk* event) const {
    return !m_stems.empty() && m_stems.back()->GetVerticalEvent() == event;
}
