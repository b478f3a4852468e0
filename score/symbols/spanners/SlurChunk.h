#pragma once

#include <array>

#include "score/symbols/spanners/ArcChunk.h"
#include "score/symbols/spanners/SpannerPainter.h"

class CSlurChunkData;

// One segment of a slur ('slu~'): it computes the whole curve in its own place and draws the part
// inside its measure. Its four handles are the arc's points.
class CSlurChunk : public CArcChunk {
public:
    static constexpr int32_t kToolLegato = 16436;

    CSlurChunk(uint32_t id, CSlurChunkData* data);
    ~CSlurChunk() override;

    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    int32_t GetCheckedTool() override { return kToolLegato; }
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    int32_t GetBasePosition() const override { return 0; }
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

    // The four points of the whole curve for the segment's rectangle, in page units.
    std::array<ISpannerPainter::TPoint, 4> ComputeCurve(const TChunkHitRect& rect) const;

protected:
    bool IsOwnTool(int32_t tool) const override { return tool == 0 || tool == kToolLegato; }

private:
    CSlurChunkData* Slur();
    const CSlurChunkData* Slur() const;
};
