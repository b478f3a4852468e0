/*
 * Declares the hairpin's data, which adds a single number, the opening, to the shared dynamics
 * state. Generic spanner code reaches it through the Param methods, and the segments read it
 * through GetOpening.
 */
#pragma once

#include <memory>

#include "score/symbols/spanners/DynamicsChunkData.h"

// A hairpin ('dyn-'): the wedge of a crescendo (kind 1, open at the end) or decrescendo (kind 2).
class CHairpinChunkData : public CDynamicsChunkData {
public:
    static constexpr uint32_t kTag = 0x64796E2D;  // 'dyn-'
    static constexpr int32_t kNewBaseHeight = 0x08801300;
    // The opening counts from the base height to one corner, so 512 puts the corners at base + 512
    // and base - 512, 1024 apart.
    static constexpr int32_t kNewOpening = 512;
    // The opening never falls below this through dragging.
    static constexpr int32_t kMinimumOpening = 128;

    CHairpinChunkData(uint32_t id, int32_t kind);
    ~CHairpinChunkData() override;

    static CHairpinChunkData* CreateHairpin(CUndoTransaction* transaction, CMeasure* startMeasure,
                                            int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                            int32_t kind);

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    bool HasParam() const override { return true; }
    int32_t GetParam() const override { return m_opening; }
    // Stores the value unchecked; the lower limit is applied where a handle is dragged, not here.
    void SetParam(int32_t value) override { m_opening = value; }
    void CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) override;
    void PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                   int32_t startColumn, int32_t positionShift) override;

    int32_t GetOpening() const { return m_opening; }

protected:
    std::unique_ptr<CLongChunk> MakeSegment(uint32_t id) override;

private:
    // A value for new hairpins; Read overwrites it with the stored one.
    int32_t m_opening = kNewOpening;
};
