#pragma once

#include "score/symbols/spanners/LongChunk.h"

class CTrillChunkData;

// One segment of a trill ('tri~'): the first draws the sign and the accidental, all the wavy line.
class CTrillChunk : public CLongChunk {
public:
    static constexpr int32_t kToolTrill = 16440;
    static constexpr int32_t kToolSharp = 16416;
    static constexpr int32_t kToolFlat = 16418;
    static constexpr int32_t kToolNatural = 16420;

    CTrillChunk(uint32_t id, CTrillChunkData* data);
    ~CTrillChunk() override;

    int32_t GetCheckedTool() override { return kToolTrill; }
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;
    // The editor's accidental tools.
    bool ChangeAccidentalUndoable(CUndoTransaction* transaction, uint8_t accidental);

protected:
    int32_t GetRectAbove() const override { return 256; }

private:
    CTrillChunkData* Trill();
    const CTrillChunkData* Trill() const;
};
