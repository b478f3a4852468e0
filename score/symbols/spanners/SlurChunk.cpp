/*
 * Handles one measure's share of a slur: its hit rectangle, its curve, its drag handles and what
 * dragging them does. The shape lives in the shared CSlurChunkData as two end heights and two
 * control offsets, the second of which is measured leftward from the end. Each segment works out
 * the same whole curve from its own rectangle and the lengths before and after it, so the pieces
 * meet at the barlines. CreateLayoutRecords numbers the handles 0 to 3, and MoveBy relies on those
 * numbers and on the extension stored in each.
 */
#include "score/symbols/spanners/SlurChunk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/StoredRanges.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"

namespace {

// Drawing flags added while the slur is preselected.
constexpr uint32_t kPreselectedFlags = 2 | 8;

// An inner offset within one step of its end becomes one step on the side it lies.
int32_t AtLeastOneStep(int32_t offset) {
    // 100 becomes 256 and -100 becomes -256, while 256 stays. Zero lies on neither side and
    // becomes -256.
    if (std::abs(offset) <= 255) return offset < 1 ? -256 : 256;
    return offset;
}

}  // namespace

CSlurChunk::CSlurChunk(uint32_t id, CSlurChunkData* data) : CArcChunk(enf::Tag("slu~"), id, data) {}

CSlurChunk::~CSlurChunk() = default;

CSlurChunkData* CSlurChunk::Slur() { return static_cast<CSlurChunkData*>(m_data); }

const CSlurChunkData* CSlurChunk::Slur() const { return static_cast<const CSlurChunkData*>(m_data); }

void CSlurChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                               uint32_t flags) {
    const CSlurChunkData* slur = Slur();
    if (pool == nullptr || slur == nullptr) return;
    // The heights and control offsets are the file's own words: the rectangle is summed in 64 bits.
    const int64_t start = slur->GetEndHeight(true);
    const int64_t end = slur->GetEndHeight(false);
    // The box spans the ends and the control points, which enclose the curve. Ends at 1000 and
    // 1200 with offsets of 600 give 1000, 1600, 1200 and 1800, so it runs from 1000 to 1800.
    const int64_t heights[] = {start, start + slur->GetPoint(1).y, end, end + slur->GetPoint(2).y};
    const auto [low, high] = std::minmax_element(std::begin(heights), std::end(heights));
    int64_t left = int64_t{xOrigin} + m_startX;
    int64_t right = int64_t{xOrigin} + m_endX;
    // The slur reaches past its anchors only at its outer ends, so inner segments stay within
    // their measure.
    if (IsFirstSegment()) left -= slur->GetStartExtension(staffSpace);
    if (IsLastSegment()) right += slur->GetEndExtension(staffSpace);
    // A segment turned inside out shrinks to zero width at its start.
    if (right < left) left = right = int64_t{xOrigin} + m_startX;
    const auto clamp32 = [](int64_t value) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    const int32_t index = pool->Allocate();
    pool->Get(index)->Fill(this, qvrange::ClampCoordinate(left), clamp32(*low), qvrange::ClampCoordinate(right),
                           clamp32(*high), qvrange::ClampCoordinate(int64_t{xOrigin} + m_startX));
    rects.push_back(index);
}

std::array<ISpannerPainter::TPoint, 4> CSlurChunk::ComputeCurve(const TChunkHitRect& rect) const {
    std::array<ISpannerPainter::TPoint, 4> p{};
    const CSlurChunkData* slur = Slur();
    if (slur == nullptr) return p;
    const int32_t space = StaffSpaceOf(rect);
    // Steps back to where the whole slur would begin and end if it lay on one line. A rectangle
    // from 5000 to 8000 with 3000 before and 2000 after gives 2000 and 10000. BuildHitRects has
    // already put the extensions into the outer segments' rectangles, so they are added here for
    // the others.
    int32_t xs = rect.left - m_lengthBefore;
    int32_t xe = rect.right + m_lengthAfter;
    if (!IsFirstSegment()) xs -= slur->GetStartExtension(space);
    if (!IsLastSegment()) xe += slur->GetEndExtension(space);
    const int32_t start = slur->GetEndHeight(true);
    const int32_t end = slur->GetEndHeight(false);
    p[0] = {xs, start};
    p[1] = {xs + slur->GetPoint(1).x, start + slur->GetPoint(1).y};
    p[2] = {xe - slur->GetPoint(2).x, end + slur->GetPoint(2).y};
    p[3] = {xe, end};
    // Control points that have crossed meet halfway: 700 and 500 both become 600.
    if (p[2].x < p[1].x) p[1].x = p[2].x = (p[1].x + p[2].x) / 2;
    // Raising to the start and then lowering to the end leaves the x values in ascending order. If
    // the end lies left of the start, all four points fall on the start's x.
    for (int i = 1; i < 4; ++i) p[i].x = std::max(p[i].x, p[0].x);
    p[0].x = std::min(p[0].x, p[3].x);
    p[1].x = std::min(p[1].x, p[3].x);
    p[2].x = std::min(p[2].x, p[3].x);
    return p;
}

void CSlurChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CSlurChunkData* slur = Slur();
    if (slur == nullptr) return;
    const std::array<ISpannerPainter::TPoint, 4> curve = ComputeCurve(rect);
    painter.SelectObjectColour(flags | (slur->IsPreselected() ? kPreselectedFlags : 0), slur->GetVoice());
    // The painter gets the whole curve together with the measure's limits; the colour chosen above
    // must be restored afterwards.
    painter.DrawArc(curve, rect.left, rect.right);
    painter.RestoreObjectColour();
}

void CSlurChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    const CSlurChunkData* slur = Slur();
    if (pool == nullptr || rect == nullptr || slur == nullptr) return;
    const int32_t space = StaffSpaceOf(*rect);
    if (IsFirstSegment()) {
        const int32_t start = slur->GetEndHeight(true);
        const int32_t value = slur->GetStartExtension(space);
        // The extension travels with the handle as its value, because MoveBy needs it to get from
        // the drawn end back to the anchor.
        const int32_t a = AddHandle(pool, records, rect->left - m_lengthBefore, start, 0, value);
        const int32_t b = AddHandle(pool, records, rect->left + slur->GetPoint(1).x - m_lengthBefore,
                                    start + slur->GetPoint(1).y, 1, value);
        pool->Get(a)->LinkTo(b);
    }
    if (IsLastSegment()) {
        const int32_t end = slur->GetEndHeight(false);
        const int32_t value = slur->GetEndExtension(space);
        const int32_t a = AddHandle(pool, records, rect->right + m_lengthAfter - slur->GetPoint(2).x,
                                    end + slur->GetPoint(2).y, 2, value);
        const int32_t b = AddHandle(pool, records, rect->right + m_lengthAfter, end, 3, value);
        pool->Get(a)->LinkTo(b);
    }
}

void CSlurChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    CSlurChunkData* slur = Slur();
    if (record == nullptr || slur == nullptr) return;
    switch (record->kind) {
        case 0: {
            slur->SetEndHeight(transaction, true, y);
            // The drawn start lies left of its anchor by the extension: a handle dropped at 900
            // with a value of 100 puts the anchor at 1000. Case 3 mirrors this and subtracts.
            if (CLongChunkEnd* anchor = slur->GetStartAnchor()) anchor->DragTo(x + record->value, record->owner, transaction);
            break;
        }
        case 1: {
            // The offset changes by the distance dragged: 500 with the handle moved from 800 to
            // 850 becomes 550. It is held at 0 so that the control point cannot pass behind the
            // start. The vertical offset is taken afresh from the end's height.
            int32_t horizontal = slur->GetPoint(1).x + x - record->x;
            if (horizontal < 1) horizontal = 0;
            const int32_t offset = AtLeastOneStep(y - slur->GetEndHeight(true));
            SpannerAtoms::RecordOrSet<COpArcChangePoint>(transaction, slur, 1, horizontal, offset);
            break;
        }
        case 2: {
            // This offset runs leftward from the end, so the difference is reversed and dragging
            // to the left makes it larger.
            int32_t horizontal = slur->GetPoint(2).x + record->x - x;
            if (horizontal < 1) horizontal = 0;
            const int32_t offset = AtLeastOneStep(y - slur->GetEndHeight(false));
            SpannerAtoms::RecordOrSet<COpArcChangePoint>(transaction, slur, 2, horizontal, offset);
            break;
        }
        case 3: {
            slur->SetEndHeight(transaction, false, y);
            if (CLongChunkEnd* anchor = slur->GetEndAnchor()) anchor->DragTo(x - record->value, record->owner, transaction);
            break;
        }
        default:
            break;
    }
}
