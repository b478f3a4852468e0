#include "score/containers/HitRectPool.h"

#include <algorithm>

#include "score/containers/LayoutStaff.h"
#include "score/symbols/Chunk.h"

void TChunkHitRect::Init(CHitRectPool* rectPool, int32_t rectIndex) {
    *this = TChunkHitRect{};
    pool = rectPool;
    index = rectIndex;
}

void TChunkHitRect::Fill(CChunk* newChunk, int32_t l, int32_t t, int32_t r, int32_t b, int32_t newValue) {
    left = std::min(l, r);
    right = std::max(l, r);
    top = std::min(t, b);
    bottom = std::max(t, b);
    value = newValue;
    chunk = newChunk;
    if (chunk) chunk->AddHitRect(pool, index);
}

void CHitRectPool::Release(int32_t index) {
    TChunkHitRect* rect = Get(index);
    if (!rect || !rect->IsInUse()) return;
    CLayoutStaff* owner = rect->owner;
    *rect = TChunkHitRect{};
    PushFree(index);
    if (owner) owner->ForgetHitRect(this, index);
}
