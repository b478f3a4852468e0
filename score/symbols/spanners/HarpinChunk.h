#pragma once

#include "score/symbols/spanners/LongChunk.h"

class CHairpinChunkData;

// One segment of a hairpin ('dyn~'): its part of the whole wedge, and the handles of the closed end
// and of the two corners of the open end.
class CHarpinChunk : public CLongChunk {
public:
    static constexpr int32_t kToolCrescendo = 16504;

    CHarpinChunk(uint32_t id, CHairpinChunkData* data);
    ~CHarpinChunk() override;

    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    int32_t GetCheckedTool() override;
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

protected:
    int32_t GetRectBelow() const override;
    int32_t GetRectAbove() const override;
    bool IsOwnTool(int32_t tool) const override;

private:
    CHairpinChunkData* Hairpin();
    const CHairpinChunkData* Hairpin() const;
};
