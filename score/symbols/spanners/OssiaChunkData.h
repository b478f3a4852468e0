#pragma once

#include <memory>

#include <cstdint>

#include "score/symbols/spanners/LongChunkData.h"

// An ossia ('oss-'): the stretch of measures of an ossia staff where the ossia is shown. Its
// segments draw nothing; they mark the measures that belong to it. A start anchor at 0 means from
// the start of its measure, an end anchor at 0x7FFF to the end of its measure.
class COssiaChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = 0x6F73732D;  // 'oss-'
    // The middle line of the staff.
    static constexpr int32_t kBaseHeight = 0x08800400;
    static constexpr int32_t kWholeStart = 0;
    static constexpr int32_t kWholeEnd = 0x7FFF;
    // Anchors closer to a barline than these snap to it (5 % and 95 % of a measure).
    static constexpr int32_t kSnapStart = 1638;
    static constexpr int32_t kSnapEnd = 31130;

    explicit COssiaChunkData(uint32_t id);
    ~COssiaChunkData() override;

    static COssiaChunkData* CreateOssia(CUndoTransaction* transaction, CMeasure* startMeasure, int32_t startPosition,
                                        CMeasure* endMeasure, int32_t endPosition);

    void LayoutSegments() override;
    bool IsComplete() const override { return true; }
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    // Snaps ends near a barline to it and keeps the ends of a one-measure ossia in order.
    void AdjustAnchors(CUndoTransaction* transaction) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;
    bool HasBasePosition() const override { return true; }
    int32_t GetBasePosition() const override { return kBaseHeight; }
    void ChangeBasePosition(CUndoTransaction* transaction, int32_t value) override {}

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;
};
