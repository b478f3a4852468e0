#pragma once

#include "score/symbols/spanners/LongChunk.h"

class COssiaChunkData;

// One measure of an ossia ('oss~'): drawn as nothing, hit within one step of the middle line.
class COssiaChunk : public CLongChunk {
public:
    COssiaChunk(uint32_t id, COssiaChunkData* data);
    ~COssiaChunk() override;

    int32_t GetCheckedTool() override { return 0; }
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    int32_t GetBasePosition() const override;
};
