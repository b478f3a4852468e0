/*
 * Keeps the ordered list of chunks under one beam in step with each chunk's pointer back to it, so
 * members should be added and removed through AddStem and DetachStem only.
 */
#include "score/symbols/BeamChunkData.h"

#include <algorithm>

#include "score/symbols/DurationChunk.h"
#include "platform/core/EnfVersion.h"

CBeamChunkData::CBeamChunkData(uint32_t id) : CScoreObject(enf::Tag("bea-"), id) {}

// Each DetachStem erases the front entry, so the loop ends. The chunks are not deleted; they just
// lose their pointer to the dying beam.
CBeamChunkData::~CBeamChunkData() {
    while (!m_stems.empty()) DetachStem(m_stems.front());
}

void CBeamChunkData::AddStem(CDurationChunk* chunk) {
    if (!chunk || std::find(m_stems.begin(), m_stems.end(), chunk) != m_stems.end()) return;
    m_stems.push_back(chunk);
    chunk->SetBeam(this);
}

void CBeamChunkData::DetachStem(CDurationChunk* chunk) {
    const auto it = std::find(m_stems.begin(), m_stems.end(), chunk);
    if (it == m_stems.end()) return;
    m_stems.erase(it);
    // A chunk that has since been given another beam keeps it.
    if (chunk->GetBeam() == this) chunk->SetBeam(nullptr);
}

CDurationChunk* CBeamChunkData::GetPreviousStem(const CDurationChunk* chunk) const {
    const auto it = std::find(m_stems.begin(), m_stems.end(), chunk);
    return it == m_stems.end() || it == m_stems.begin() ? nullptr : *(it - 1);
}

CDurationChunk* CBeamChunkData::GetNextStem(const CDurationChunk* chunk) const {
    const auto it = std::find(m_stems.begin(), m_stems.end(), chunk);
    return it == m_stems.end() || it + 1 == m_stems.end() ? nullptr : *(it + 1);
}

bool CBeamChunkData::IsFirstStem(const CDurationChunk* chunk) const {
    return !m_stems.empty() && m_stems.front() == chunk;
}
