#pragma once

#include <array>
#include <cstdint>

#include "score/symbols/spanners/LongChunkData.h"

// The arc shared by slurs and ties: a cubic curve whose two end heights and two inner control points
// are stored, while its horizontal extent comes from its ends. Point 1 lies right of the start and
// point 2 left of the end, each with a vertical offset from its end's height.
class CArcChunkData : public CLongChunkData {
public:
    struct TArcPoint {
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const TArcPoint&) const = default;
    };
    static constexpr int32_t kPoints = 4;
    // Staff selector bits of a height word, and the selector of the spanner's own staff.
    static constexpr uint32_t kSelectorBits = 0x2F000000;
    static constexpr int32_t kOwnStaff = 0x08000000;

    CArcChunkData(uint32_t tag, uint32_t id);
    ~CArcChunkData() override;

    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;

    const TArcPoint& GetPoint(int32_t index) const { return m_points[index]; }
    // Stores a point without undo (what COpArcChangePoint applies); false for an index outside 0..3.
    bool SetPoint(int32_t index, int32_t x, int32_t y);
    int32_t GetEndHeight(bool start) const { return m_points[start ? 0 : 3].y; }
    void SetEndHeight(CUndoTransaction* transaction, bool start, int32_t height);
    // The arc bends below its ends when point 1's offset is negative.
    bool IsBelow() const { return m_points[1].y < 0; }
    void SetDirection(CUndoTransaction* transaction, bool above);
    // Inner offsets from the difference of the end heights.
    void ReshapeArc(CUndoTransaction* transaction);
    // Records the four points (so that undoing a deletion restores the shape).
    void RecordPoints(CUndoTransaction* transaction);

protected:
    void ChangePoint(CUndoTransaction* transaction, int32_t index, int32_t x, int32_t y);

    std::array<TArcPoint, kPoints> m_points{};
};
