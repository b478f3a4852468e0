/*
 * Gives a tie segment its hit rectangle and its curve. The heights, fractions and side flag come
 * from the shared tie data, and the segment adds its place among the other segments. DrawWith
 * takes the arc for the whole line from ComputeLineArc and has it clipped to one rectangle, so
 * segments on the same line show parts of one curve.
 */
#include "score/symbols/spanners/TieChunk.h"

#include <algorithm>
#include <cmath>

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutStaff.h"
#include "score/containers/Measure.h"
#include "score/symbols/spanners/TieChunkData.h"

CTieChunk::CTieChunk(uint32_t id, CTieChunkData* data) : CArcChunk(enf::Tag("tie~"), id, data) {}

CTieChunk::~CTieChunk() = default;

CTieChunkData* CTieChunk::Tie() { return static_cast<CTieChunkData*>(m_data); }

const CTieChunkData* CTieChunk::Tie() const { return static_cast<const CTieChunkData*>(m_data); }

void CTieChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                              uint32_t flags) {
    const CTieChunkData* tie = Tie();
    if (pool == nullptr || tie == nullptr) return;
    const int32_t start = tie->GetEndHeight(true);
    const int32_t end = tie->GetEndHeight(false);
    // The inner points are stored as offsets from their ends. A Bezier curve stays within the span
    // of its four points, so their lowest and highest values enclose it.
    const int32_t heights[] = {start, start + tie->GetPoint(1).y, end, end + tie->GetPoint(2).y};
    const auto [low, high] = std::minmax_element(std::begin(heights), std::end(heights));
    const int32_t index = pool->Allocate();
    pool->Get(index)->Fill(this, xOrigin + m_startX, *low, xOrigin + m_endX, *high, xOrigin + m_startX);
    rects.push_back(index);
}

std::array<ISpannerPainter::TPoint, 4> CTieChunk::ComputeLineArc(const TChunkHitRect& rect) const {
    std::array<ISpannerPainter::TPoint, 4> p{};
    const CTieChunkData* tie = Tie();
    const TChunkHitRect* first = GetFirstHitRect();
    if (tie == nullptr || first == nullptr) return p;
    // The tie's length on this line before and after the segment.
    int64_t before = 0;
    int64_t after = 0;
    const std::vector<CLongChunk*>& segments = tie->GetSegments();
    const auto self = std::find(segments.begin(), segments.end(), this);
    // Only segments with the same owner count as part of this line: widths of 300 and 200 ahead of
    // this one make before 500.
    for (auto it = segments.begin(); it != self && it != segments.end(); ++it) {
        const TChunkHitRect* q = (*it)->GetFirstHitRect();
        if (q != nullptr && q->owner == first->owner) before += q->right - q->left;
    }
    // If the segment is not in the list, the loop starts at the end, because stepping past the end
    // iterator is not allowed.
    for (auto it = self == segments.end() ? self : self + 1; it != segments.end(); ++it) {
        const TChunkHitRect* q = (*it)->GetFirstHitRect();
        if (q != nullptr && q->owner == first->owner) after += q->right - q->left;
    }
    const int32_t space = StaffSpaceOf(rect);
    bool fromLineStart = false;
    // With nothing before it at the left edge, the arc begins near the music instead: a margin of
    // 400 and a content start of 900 make before -700, so x0 is 700.
    if (before == 0 && rect.left == 0 && GetMeasure() != nullptr) {
        before = GetMeasure()->GetParam(CMeasure::kParamStartMargin) / 2 - GetMeasure()->GetContentStart();
        fromLineStart = true;
    }
    const bool toLineEnd = after == 0 && first->owner != nullptr && rect.right == first->owner->GetRightEnd();
    const int64_t width = int64_t(first->right) - first->left + before + after;
    const int64_t third = width / 3;
    const int32_t bend = CTieChunkData::TieBend(width, space) * (tie->IsBelowFlag() ? -1 : 1);
    int64_t x0 = rect.left - before;
    // The fractions inset the ends by a share of the staff space: 1.2 of 320 is 384. Ends at a
    // line's edge get no inset.
    if (!fromLineStart) x0 += int64_t(std::trunc(space * tie->GetStartFraction()));
    int64_t x3 = rect.right + after;
    if (!toLineEnd) x3 -= int64_t(std::trunc(space * tie->GetEndFraction()));
    const int32_t start = tie->GetEndHeight(true);
    const int32_t end = tie->GetEndHeight(false);
    p[0] = {int32_t(x0), start};
    p[1] = {int32_t(x0 + third), start + bend};
    p[2] = {int32_t(x3 - third), end + bend};
    p[3] = {int32_t(x3), end};
    // On a short arc the insets can make the inner points cross. With x0 120, x3 280 and a third
    // of 100 they would be 220 and 180, so both move to 200.
    if (p[2].x < p[1].x) p[1].x = p[2].x = int32_t((x0 + x3) / 2);
    return p;
}

void CTieChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CTieChunkData* tie = Tie();
    if (tie == nullptr) return;
    const std::array<ISpannerPainter::TPoint, 4> arc = ComputeLineArc(rect);
    painter.SelectObjectColour(flags, tie->GetVoice());
    painter.DrawArc(arc, rect.left, rect.right);
    painter.RestoreObjectColour();
}
