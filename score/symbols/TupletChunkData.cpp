/*
 * Stores a tuplet's ratio and label and keeps the tuplet and its members listing each other.
 * Adding a null or a listed chunk, or removing an unlisted one, changes nothing.
 */
#include "score/symbols/TupletChunkData.h"

#include <algorithm>

#include "score/symbols/DurationChunk.h"
#include "platform/core/EnfVersion.h"

CTupletChunkData::CTupletChunkData(uint32_t id) : CScoreObject(enf::Tag("tup-"), id) {}

CTupletChunkData::~CTupletChunkData() {
    while (!m_members.empty()) RemoveMember(m_members.front());
}

void CTupletChunkData::SetRatio(int32_t actual, int32_t normal, const std::string& text) {
    m_actual = actual;
    m_normal = normal;
    m_text = text;
}

void CTupletChunkData::AddMember(CDurationChunk* chunk) {
    if (!chunk || std::find(m_members.begin(), m_members.end(), chunk) != m_members.end()) return;
    m_members.push_back(chunk);
    chunk->AddTuplet(this);
}

void CTupletChunkData::RemoveMember(CDurationChunk* chunk) {
    const auto it = std::find(m_members.begin(), m_members.end(), chunk);
    if (it == m_members.end()) return;
    // The entry goes before the chunk is told, so a call back into RemoveMember finds nothing and
    // returns.
    m_members.erase(it);
    chunk->RemoveTuplet(this);
}
