#pragma once

#include <vector>

#include "score/symbols/spanners/LongChunk.h"

class CLongPedalChunkData;
class CLongPedalStepChunk;

// One segment of a pedal line ('ped~'), with the steps of the line in its measure.
class CLongPedalChunk : public CLongChunk {
public:
    static constexpr int32_t kToolChanges = 16534;
    static constexpr int32_t kToolBracket = 16535;

    CLongPedalChunk(uint32_t id, CLongPedalChunkData* data);
    ~CLongPedalChunk() override;

    // Each step of the segment makes its own drag records.
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    int32_t GetCheckedTool() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    void DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const override;

    const std::vector<CLongPedalStepChunk*>& GetSteps() const { return m_steps; }
    void ClearSteps() { m_steps.clear(); }
    void AddStep(CLongPedalStepChunk* step) { m_steps.push_back(step); }

protected:
    // The rectangle runs from the height up to the hook ends.
    int32_t GetRectBelow() const override { return 0; }
    int32_t GetRectAbove() const override;

private:
    CLongPedalChunkData* Line();
    const CLongPedalChunkData* Line() const;

    std::vector<CLongPedalStepChunk*> m_steps;
};
