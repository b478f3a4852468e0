#pragma once

#include "score/symbols/spanners/LongChunk.h"

// The segment base of the arcs (slurs and ties).
class CArcChunk : public CLongChunk {
public:
    CArcChunk(uint32_t tag, uint32_t id, CLongChunkData* data);
    ~CArcChunk() override;
};
