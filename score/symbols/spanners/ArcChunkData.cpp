/*
 * Stores the four points of an arc and changes them with or without undo. Points 0 and 3 carry the
 * end heights, points 1 and 2 the bend as offsets whose sign gives the side. The undoable methods
 * all end in ChangePoint, which records or applies one point at a time.
 */
#include "score/symbols/spanners/ArcChunkData.h"

#include <cstdlib>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/ops/OpLongChunk.h"

namespace {

// Inner control points of a new arc.
constexpr int32_t kNewInnerX = 1200;
constexpr int32_t kNewInnerOffset = -256;
// Below three steps of difference both inner points get the full bend.
constexpr int64_t kSmallDifference = 767;
constexpr int32_t kFullBend = 768;
constexpr int32_t kSmallBend = 375;

}  // namespace

// The end points stay at zero. The negative offsets make a new arc bend below its ends.
CArcChunkData::CArcChunkData(uint32_t tag, uint32_t id) : CLongChunkData(tag, id) {
    m_points[1] = {kNewInnerX, kNewInnerOffset};
    m_points[2] = {kNewInnerX, kNewInnerOffset};
}

CArcChunkData::~CArcChunkData() = default;

void CArcChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    for (TArcPoint& point : m_points) {
        point.x = static_cast<int32_t>(reader.ReadU32());
        point.y = static_cast<int32_t>(reader.ReadU32());
    }
}

void CArcChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    for (const TArcPoint& point : m_points) {
        writer.WriteBigEndian(static_cast<uint32_t>(point.x), 4);
        writer.WriteBigEndian(static_cast<uint32_t>(point.y), 4);
    }
}

// The index is checked here because GetPoint and the array access do not check it.
bool CArcChunkData::SetPoint(int32_t index, int32_t x, int32_t y) {
    if (index < 0 || index >= kPoints) return false;
    m_points[index] = {x, y};
    return true;
}

void CArcChunkData::ChangePoint(CUndoTransaction* transaction, int32_t index, int32_t x, int32_t y) {
    SpannerAtoms::RecordOrSet<COpArcChangePoint>(transaction, this, index, x, y);
}

void CArcChunkData::SetEndHeight(CUndoTransaction* transaction, bool start, int32_t height) {
    const int32_t index = start ? 0 : 3;
    ChangePoint(transaction, index, m_points[index].x, height);
}

// Keeps the size of the bend and sets its sign: -256 becomes 256 for above. An offset of 0 stays
// 0, which IsBelow reports as not below.
void CArcChunkData::SetDirection(CUndoTransaction* transaction, bool above) {
    for (int32_t index : {1, 2}) {
        const int32_t magnitude = std::abs(m_points[index].y);
        ChangePoint(transaction, index, m_points[index].x, above ? magnitude : -magnitude);
    }
}

void CArcChunkData::ReshapeArc(CUndoTransaction* transaction) {
    // Heights are widened to 64 bits so that subtracting two distant 32-bit values cannot
    // overflow.
    const int64_t start = m_points[0].y;
    const int64_t end = m_points[3].y;
    const int64_t difference = start > end ? start - end : end - start;
    auto set = [&](int32_t index, int64_t offset) {
        ChangePoint(transaction, index, m_points[index].x, static_cast<int32_t>(offset));
    };
    // Each inner point keeps its own side here, while the steep case below takes the side from
    // point 1 for both.
    if (difference <= kSmallDifference) {
        set(1, m_points[1].y < 0 ? -kFullBend : kFullBend);
        set(2, m_points[2].y < 0 ? -kFullBend : kFullBend);
        return;
    }
    // An arc above gets its large bend at the end with the smaller height, an arc below at the end
    // with the greater one. For heights 0 and 1024 above, point 1 gets 1024 * 3 / 4 = 768 and
    // point 2 gets 375.
    const bool above = m_points[1].y >= 0;
    if (end < start) {
        if (above) {
            set(2, (start - end) * 3 / 4);
            set(1, kSmallBend);
        } else {
            set(1, (end - start) * 3 / 4);
            set(2, -kSmallBend);
        }
    } else if (above) {
        set(1, (end - start) * 3 / 4);
        set(2, kSmallBend);
    } else {
        set(2, (start - end) * 3 / 4);
        set(1, -kSmallBend);
    }
}

// Sets each point to its present value, so the shape does not change but the transaction receives
// it.
void CArcChunkData::RecordPoints(CUndoTransaction* transaction) {
    for (int32_t index = 0; index < kPoints; ++index) {
        ChangePoint(transaction, index, m_points[index].x, m_points[index].y);
    }
}
