/*
 * Tracks overlay records as pairs of pool and index, since index 3 in two pools means two
 * different records.
 */
#include <algorithm>

#include "score/containers/HitRectPool.h"
#include "score/symbols/base/Chunk.h"

void CChunk::AddOverlayRect(CHitRectPool* pool, int32_t index) {
    // A null pool is dropped here, so removal can use the stored pointer unchecked.
    if (pool) Layout().overlayRects.emplace_back(pool, index);
}

void CChunk::RemoveOverlayRect(const CHitRectPool* pool, int32_t index, bool release) {
    if (!m_layout) return;
    auto& list = m_layout->overlayRects;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const auto& entry) { return entry.first == pool && entry.second == index; });
    if (it == list.end()) return;
    // Copied before the erase invalidates the iterator; the parameter is const and could not serve
    // for Release.
    CHitRectPool* owner = it->first;
    list.erase(it);
    TChunkHitRect* rect = owner->Get(index);
    // A record the layout gave to another chunk since is only forgotten.
    if (!rect || rect->chunk != this) return;
    rect->chunk = nullptr;
    if (release) owner->Release(index);
}

size_t CChunk::CountOverlayRects() const { return m_layout ? m_layout->overlayRects.size() : 0; }
