/*
 * Gives one measure of an ossia its hit area and tool state, at the fixed height set by
 * COssiaChunkData.
 */
#include "score/symbols/spanners/OssiaChunk.h"

#include "platform/core/EnfVersion.h"
#include "score/containers/HitRectPool.h"
#include "score/symbols/spanners/OssiaChunkData.h"

COssiaChunk::COssiaChunk(uint32_t id, COssiaChunkData* data) : CLongChunk(enf::Tag("oss~"), id, data) {}

COssiaChunk::~COssiaChunk() = default;

bool COssiaChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    // Bit 0x100 of the context must be set and bit 0 of force clear; the tool asked about makes no
    // difference.
    return (force & 1) == 0 && (contextFlags & 0x100) != 0;
}

void COssiaChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                                uint32_t flags) {
    if (pool == nullptr || m_data == nullptr) return;
    const int32_t left = m_startX + xOrigin;
    const int32_t index = pool->Allocate();
    // The band reaches 256 to either side of kBaseHeight, 512 in all.
    pool->Get(index)->Fill(this, left, COssiaChunkData::kBaseHeight + 256, m_endX + xOrigin,
                           COssiaChunkData::kBaseHeight - 256, left);
    rects.push_back(index);
}

int32_t COssiaChunk::GetBasePosition() const { return COssiaChunkData::kBaseHeight; }
