#pragma once

#include "score/symbols/spanners/LongChunk.h"

class CAccelerandoChunkData;

// One segment of a tempo line ('acc~'); the word is drawn where the line starts.
class CAccelerandoChunk : public CLongChunk {
public:
    CAccelerandoChunk(uint32_t id, CAccelerandoChunkData* data);
    ~CAccelerandoChunk() override;

    int32_t GetCheckedTool() override;
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

protected:
    bool IsOwnTool(int32_t tool) const override;
    bool EnabledByEditFlag() const override { return false; }

private:
    CAccelerandoChunkData* Line();
    const CAccelerandoChunkData* Line() const;
};
