#pragma once

#include <array>

#include "score/symbols/spanners/ArcChunk.h"
#include "score/symbols/spanners/SpannerPainter.h"

class CTieChunkData;

// One segment of a tie ('tie~'). A tie broken by a line end draws one whole arc per line; it has no
// handles of its own.
class CTieChunk : public CArcChunk {
public:
    CTieChunk(uint32_t id, CTieChunkData* data);
    ~CTieChunk() override;

    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override {}
    int32_t GetCheckedTool() override { return 0; }
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override { return (force & 1) != 0; }
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    int32_t GetBasePosition() const override { return 0; }
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

    // The arc of the segment's line for a rectangle of the segment.
    std::array<ISpannerPainter::TPoint, 4> ComputeLineArc(const TChunkHitRect& rect) const;

private:
    CTieChunkData* Tie();
    const CTieChunkData* Tie() const;
};
