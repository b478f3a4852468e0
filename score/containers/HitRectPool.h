#pragma once

#include <cstdint>
#include <vector>

#include "score/containers/ChunkHitRect.h"
#include "score/containers/RecordPool.h"

// Pool of the hit rectangles of a layout.
class CHitRectPool : public TRecordPool<TChunkHitRect, CHitRectPool> {
public:
    using TRecordPool::TRecordPool;

    // Returns the rectangle to the pool, and its owner forgets it; nothing for a free rectangle.
    void Release(int32_t index);
    // Takes a rectangle, fills it for the chunk with the value and flags and appends its index to
    // the list; answers the index.
    int32_t Add(CChunk* chunk, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t value,
                uint32_t flags, std::vector<int32_t>& rects);
};

// Flag of a layout pass that shows hidden symbols (the editor's view option): without it hidden
// symbols get no rectangles.
inline constexpr uint32_t kHitRectsShowHidden = 0x10000;

// What a rhythmic chunk builds its rectangles with: the pool and list of the pass, the staff space
// of the line, the x origin of the measure's column and the rectangle of the vertical event, which
// every rectangle added widens.
struct THitRectContext {
    CHitRectPool* pool = nullptr;
    std::vector<int32_t>* rects = nullptr;
    int32_t staffSpace = 0;
    int32_t xOrigin = 0;
    int32_t columnRect = -1;

    // Adds a rectangle for the chunk and widens the column's rectangle to hold it.
    void Add(CChunk* chunk, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t value,
             uint32_t flags = 0);
};
