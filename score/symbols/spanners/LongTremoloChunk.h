/*
 * Stands for the part of a two-note tremolo that falls in one measure, so that it can be hit,
 * drawn and deleted there. The class adds no fields of its own: the state stays in the data object
 * given to the constructor.
 */
#pragma once

#include "score/symbols/spanners/LongChunk.h"

class CLongTremoloChunkData;

// One segment of a two-note tremolo in one measure ('tre~'): the strokes between the stems.
class CLongTremoloChunk : public CLongChunk {
public:
    CLongTremoloChunk(uint32_t id, CLongTremoloChunkData* data);
    ~CLongTremoloChunk() override;

    // The stems place the tremolo, so a segment offers no handles and nothing to drag.
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override {}
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override {}
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    int32_t GetCheckedTool() override { return 0; }
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    int32_t GetBasePosition() const override { return 0; }
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

private:
    CLongTremoloChunkData* Tremolo();
    const CLongTremoloChunkData* Tremolo() const;
};
