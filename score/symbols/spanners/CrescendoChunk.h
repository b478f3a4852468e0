#pragma once

#include "score/symbols/spanners/LongChunk.h"

class CCrescendoChunkData;

// One segment of a crescendo word ('cre~'); the word is drawn where the line starts.
class CCrescendoChunk : public CLongChunk {
public:
    static constexpr int32_t kToolCrescendoWord = 16506;

    CCrescendoChunk(uint32_t id, CCrescendoChunkData* data);
    ~CCrescendoChunk() override;

    int32_t GetCheckedTool() override;
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

protected:
    bool IsOwnTool(int32_t tool) const override;

private:
    CCrescendoChunkData* Word();
    const CCrescendoChunkData* Word() const;
};
