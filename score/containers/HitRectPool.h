#pragma once

#include "score/containers/ChunkHitRect.h"
#include "score/containers/RecordPool.h"

// Pool of the hit rectangles of a layout.
class CHitRectPool : public TRecordPool<TChunkHitRect, CHitRectPool> {
public:
    using TRecordPool::TRecordPool;

    // Returns the rectangle to the pool, and its owner forgets it; nothing for a free rectangle.
    void Release(int32_t index);
};
