/*
 * Keeps the duration chunks of one vertical event in voice slots, one chunk to a slot, and owns
 * them. Attaching and placing keep a chunk's voice number equal to its slot; detaching just
 * empties the slot and leaves the chunk alive.
 */
#include "score/VerticalEventChunk.h"

#include "score/DurationChunk.h"
#include "score/EnfVersion.h"

CVerticalEventChunk::CVerticalEventChunk(uint32_t id) : CMeasureChunk(enf::Tag("vert"), id) {}

CVerticalEventChunk::~CVerticalEventChunk() {
    for (CDurationChunk*& voice : m_voices) {
        CDurationChunk* chunk = voice;
        // The slot is emptied before the delete, so the event holds no pointer to a chunk that is
        // being destroyed.
        voice = nullptr;
        delete chunk;
    }
}

void CVerticalEventChunk::Draw(CScorePainter* painter, TChunkHitRect* rect, uint32_t flags, int32_t extra) {}

int32_t CVerticalEventChunk::GetCheckedTool() { return 0; }

void CVerticalEventChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                        std::vector<int32_t>& rects, uint32_t flags) {}

bool CVerticalEventChunk::IsPresent() const { return IsOccupied(); }

int32_t CVerticalEventChunk::GetTime() const { return m_time; }

CChunk* CVerticalEventChunk::FindLinkedChunk(CScoreObject* object) {
    for (CDurationChunk* voice : m_voices) {
        if (voice && object && voice->GetId() == object->GetId()) return voice;
    }
    return nullptr;
}

bool CVerticalEventChunk::AttachVoice(CDurationChunk* chunk, int32_t& slot) {
    if (!chunk) return false;
    // A chunk bound elsewhere goes through its own attach, and slot is not written here.
    if (chunk->GetVerticalEvent() != this) return chunk->AttachVerticalEvent(this);
    // With -1 the first free voice is chosen and handed back through slot; a full event leaves -1,
    // which the next test rejects.
    if (slot == -1) slot = FirstFreeVoice();
    if (slot < 0 || slot >= kVoices || m_voices[slot]) return false;
    m_voices[slot] = chunk;
    chunk->SetVoice(slot);
    return true;
}

bool CVerticalEventChunk::PlaceInVoice(CDurationChunk* chunk, int32_t i, int32_t j) {
    if (!chunk || i < 0 || i >= kVoices || j < 0 || j >= kVoices) return false;
    CDurationChunk* former = m_voices[i];
    if (former == chunk) return true;
    // Slot j must be free for the former occupant: the chunk's own slot, or an empty one.
    if (i == j ? former != nullptr : (m_voices[j] != nullptr && m_voices[j] != chunk)) return false;
    // Detaching first frees the chunk's old slot for the former occupant. With the chunk in 2 and
    // another in 0, i = 0 and j = 2 swap them. When i equals j, writing slot i last keeps the
    // chunk.
    DetachVoice(chunk);
    m_voices[j] = former;
    m_voices[i] = chunk;
    if (former) former->SetVoice(j);
    chunk->SetVoice(i);
    return true;
}

void CVerticalEventChunk::DetachVoice(CDurationChunk* chunk) {
    for (CDurationChunk*& voice : m_voices) {
        if (voice == chunk) voice = nullptr;
    }
}

CDurationChunk* CVerticalEventChunk::GetVoiceSlot(int32_t voice) const {
    return voice >= 0 && voice < kVoices ? m_voices[voice] : nullptr;
}

int32_t CVerticalEventChunk::FirstFreeVoice() const {
    for (int32_t i = 0; i < kVoices; ++i) {
        if (!m_voices[i]) return i;
    }
    return -1;
}

bool CVerticalEventChunk::IsOccupied() const {
    for (CDurationChunk* voice : m_voices) {
        if (voice) return true;
    }
    return false;
}
