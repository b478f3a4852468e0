/*
 * Declares the tuplet's version of a spanner segment, which overrides the tool, drag, handle, hit
 * and draw steps and takes its values from the tuplet data.
 */
#pragma once

#include "score/symbols/spanners/LongChunk.h"

class CTupletChunkData;

// One segment of a tuplet's bracket in one measure ('tup~').
class CTupletChunk : public CLongChunk {
public:
    CTupletChunk(uint32_t id, CTupletChunkData* data);
    ~CTupletChunk() override;

    int32_t GetCheckedTool() override;
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

protected:
    bool IsOwnTool(int32_t tool) const override;

private:
    // Casts the base class pointer m_data, which is valid because the constructor accepts only
    // tuplet data; the result can be null.
    CTupletChunkData* Tuplet();
    const CTupletChunkData* Tuplet() const;
};
