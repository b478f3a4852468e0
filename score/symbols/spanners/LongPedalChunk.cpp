/*
 * Draws one measure's part of a pedal line, either as a bracket or as a line with pedal changes,
 * and decides which tools apply to it. Height, hook, kind and voice come from the shared line
 * data, while the steps are a list of plain pointers filled from outside through ClearSteps and
 * AddStep. DrawWith turns those steps into x offsets for the painter.
 */
#include "score/symbols/spanners/LongPedalChunk.h"

#include <cmath>

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/LayoutStaff.h"
#include "score/containers/Measure.h"
#include "score/containers/StoredRanges.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/SpannerPainter.h"

CLongPedalChunk::CLongPedalChunk(uint32_t id, CLongPedalChunkData* data) : CLongChunk(enf::Tag("ped~"), id, data) {}

CLongPedalChunk::~CLongPedalChunk() = default;

// The cast holds because the constructor accepts no other kind of data; the result can be null, so
// callers test it.
CLongPedalChunkData* CLongPedalChunk::Line() { return static_cast<CLongPedalChunkData*>(m_data); }

const CLongPedalChunkData* CLongPedalChunk::Line() const {
    return static_cast<const CLongPedalChunkData*>(m_data);
}

int32_t CLongPedalChunk::GetRectAbove() const { return Line() != nullptr ? Line()->GetHook() : 0; }

void CLongPedalChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                          TChunkHitRect* rect) {
    for (CLongPedalStepChunk* step : m_steps) step->CreateLayoutRecords(pool, records, rect);
}

int32_t CLongPedalChunk::GetCheckedTool() {
    return Line() != nullptr && Line()->GetKind() == CLongPedalChunkData::kKindBracket ? kToolBracket : kToolChanges;
}

// The order of the tests matters. With flags 0x110, kToolChanges on a bracket line is refused by
// the 0x10 test before the 0x100 test could allow it.
bool CLongPedalChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if (force & 1) return true;
    if ((contextFlags & 0x40) && (tool == 0 || tool == kToolChanges || tool == kToolBracket)) return true;
    if ((contextFlags & 0x10) && tool == kToolChanges) {
        return Line() != nullptr && Line()->GetKind() == CLongPedalChunkData::kKindChanges;
    }
    if (contextFlags & 0x100) return true;
    return (contextFlags & 0x10) && (contextFlags & 0x10000) && tool == 0;
}

void CLongPedalChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CLongPedalChunkData* line = Line();
    if (line == nullptr) return;
    painter.SelectObjectColour(flags + (line->IsPreselected() ? 1 : 0), line->GetVoice());
    // The lengths before and after widen the drawn line beyond the rectangle on both sides.
    const int32_t xStart = rect.left - m_lengthBefore;
    const int32_t xEnd = rect.right + m_lengthAfter;
    const int32_t height = line->GetBasePosition();
    const int32_t hookTop = height + line->GetHook();
    if (line->GetKind() == CLongPedalChunkData::kKindBracket) {
        painter.DrawPedalBracket(xStart, rect.left, rect.right, xEnd, height, hookTop);
    } else {
        std::vector<int32_t> changes;
        for (const CLongPedalStepChunk* step : m_steps) {
            const CMeasure* measure = step->GetMeasure();
            // The first and last steps are left out, as the painter gets the ends of the line
            // separately.
            if (step->IsFirstStep() || step->IsLastStep() || measure == nullptr) continue;
            int32_t measureX = 0;
            // The rectangle counts from the line's origin; the measure's x from the page.
            if (rect.owner != nullptr && rect.owner->FindMeasureX(measure, measureX))
                measureX -= rect.owner->GetXOrigin();
            // Summed in 64 bits so that large values cannot overflow before the clamp. With
            // measure x 400 after the origin is taken off, content start 20 and place 60, the step
            // is at 480; a rectangle starting at 400 gives 80.
            const int64_t x = int64_t{measureX} + measure->GetContentStart() +
                              CLongPedalStepChunk::PlaceInMeasure(*measure, step->GetPosition());
            changes.push_back(qvrange::ClampCoordinate(x - rect.left));
        }
        painter.DrawPedalLine(xStart, rect.left, rect.right, xEnd, height, hookTop, changes);
    }
    painter.RestoreObjectColour();
}
