#pragma once

#include "score/symbols/spanners/LongChunk.h"

class CAll8ChunkData;

// One segment of an ottava line ('al8~'): the label where the line starts, the dashed line in all.
class CAll8Chunk : public CLongChunk {
public:
    static constexpr int32_t kToolAlta = 16546;
    static constexpr int32_t kToolBassa = 16547;

    CAll8Chunk(uint32_t id, CAll8ChunkData* data);
    ~CAll8Chunk() override;

    int32_t GetCheckedTool() override;
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

protected:
    int32_t GetRectAbove() const override { return 256; }
    bool IsOwnTool(int32_t tool) const override { return tool == 0 || tool == kToolAlta || tool == kToolBassa; }

private:
    CAll8ChunkData* Line();
    const CAll8ChunkData* Line() const;
};
