/*
 * Hands out, fills and takes back hit rectangles that live in a pool and are addressed by index.
 * An added rectangle is allocated, filled, registered with its chunk and listed in the caller's
 * vector; added through a pass's context, it also stretches the column's rectangle around itself.
 */
#include "score/containers/HitRectPool.h"

#include <algorithm>

#include "score/containers/LayoutStaff.h"
#include "score/symbols/base/Chunk.h"

void TChunkHitRect::Init(CHitRectPool* rectPool, int32_t rectIndex) {
    *this = TChunkHitRect{};
    pool = rectPool;
    index = rectIndex;
}

void TChunkHitRect::Fill(CChunk* newChunk, int32_t l, int32_t t, int32_t r, int32_t b, int32_t newValue) {
    // The corners may come in either order: l = 30 and r = 10 are stored as left 10 and right 30.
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
    // Read before the reset wipes it; the owner is told last, once the index is back on the free
    // list.
    CLayoutStaff* owner = rect->owner;
    *rect = TChunkHitRect{};
    PushFree(index);
    if (owner) owner->ForgetHitRect(this, index);
}

int32_t CHitRectPool::Add(CChunk* chunk, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t value,
                          uint32_t flags, std::vector<int32_t>& rects) {
    const int32_t index = Allocate();
    TChunkHitRect* rect = Get(index);
    rect->Fill(chunk, left, top, right, bottom, value);
    rect->flags = flags;
    rects.push_back(index);
    return index;
}

void THitRectContext::Add(CChunk* chunk, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t value,
                          uint32_t flags) {
    if (pool == nullptr || rects == nullptr) return;
    const TChunkHitRect* added = pool->Get(pool->Add(chunk, left, top, right, bottom, value, flags, *rects));
    TChunkHitRect* column = pool->Get(columnRect);
    if (column == nullptr || added == nullptr) return;
    // A column spanning 10 to 50 that gets a rectangle from 40 to 70 ends up spanning 10 to 70.
    column->left = std::min(column->left, added->left);
    column->right = std::max(column->right, added->right);
    column->top = std::min(column->top, added->top);
    column->bottom = std::max(column->bottom, added->bottom);
}
