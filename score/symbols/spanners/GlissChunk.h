#pragma once

#include "score/symbols/spanners/LongChunk.h"

class CGlissChunkData;

// One segment of a glissando ('gli~'): its part of the straight line between the two heads. It has
// no handles, and its preselection is its own.
class CGlissChunk : public CLongChunk {
public:
    CGlissChunk(uint32_t id, CGlissChunkData* data);
    ~CGlissChunk() override;

    bool IsPreselected() const override;
    void SetPreselected() override;
    void ClearPreselected() override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override {}
    int32_t GetCheckedTool() override { return 0; }
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    int32_t GetBasePosition() const override { return 0; }
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

private:
    CGlissChunkData* Gliss();
    const CGlissChunkData* Gliss() const;
};
