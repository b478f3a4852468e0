#pragma once

#include <cstdint>

class CChunk;
class CHitRectPool;
class CLayoutStaff;

// A chunk's rectangle on a laid-out line, used for hit testing and drawing. Kept normalised:
// left <= right and top <= bottom.
struct TChunkHitRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    CLayoutStaff* owner = nullptr;
    CChunk* chunk = nullptr;
    CHitRectPool* pool = nullptr;
    int32_t index = -1;
    int32_t value = 0;
    uint32_t flags = 0;

    void Init(CHitRectPool* rectPool, int32_t rectIndex);
    // Stores the normalised rectangle, the value and the chunk, and registers it with the chunk.
    void Fill(CChunk* newChunk, int32_t l, int32_t t, int32_t r, int32_t b, int32_t newValue);
    bool IsInUse() const { return pool != nullptr; }
};
