/*
 * Draws one segment of a hairpin and handles its dragging. CreateLayoutRecords gives each handle a
 * kind made of bits, and MoveBy tests those bits to decide whether the opening, the base height or
 * an anchor changes. The shape comes from CHairpinChunkData, so a change made on one segment shows
 * on the others too. Handles appear only on the first and last segments, where the real ends are.
 */
#include "score/symbols/spanners/HarpinChunk.h"

#include <cstdlib>

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/LayoutRecord.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/SpannerPainter.h"

namespace {

// Handle kinds: bit 1 start anchor, 2 end anchor, 4 base height, 8 opening; 16 and 32 mark the upper
// and lower corner of the open end.
constexpr int32_t kCrescendoUpperEnd = 2 | 8 | 16;
constexpr int32_t kCrescendoLowerEnd = 2 | 8 | 32;
// A decrescendo is open at its start, so its corners carry bit 1 for the start anchor: 1 + 8 + 16
// = 25 above and 1 + 8 + 32 = 41 below.
constexpr int32_t kDecrescendoUpperStart = 1 | 8 | 16;
constexpr int32_t kDecrescendoLowerStart = 1 | 8 | 32;

}  // namespace

CHarpinChunk::CHarpinChunk(uint32_t id, CHairpinChunkData* data) : CLongChunk(enf::Tag("dyn~"), id, data) {}

CHarpinChunk::~CHarpinChunk() = default;

CHairpinChunkData* CHarpinChunk::Hairpin() { return static_cast<CHairpinChunkData*>(m_data); }

const CHairpinChunkData* CHarpinChunk::Hairpin() const {
    return static_cast<const CHairpinChunkData*>(m_data);
}

// The wedge is symmetrical about its base height, so this and GetRectAbove both return the
// opening, or 0 without data.
int32_t CHarpinChunk::GetRectBelow() const { return Hairpin() != nullptr ? Hairpin()->GetOpening() : 0; }

int32_t CHarpinChunk::GetRectAbove() const { return Hairpin() != nullptr ? Hairpin()->GetOpening() : 0; }

int32_t CHarpinChunk::GetCheckedTool() {
    // The comparison counts as 0 or 1, so a decrescendo gives the tool number that follows the
    // crescendo's.
    return kToolCrescendo + (Hairpin() != nullptr && Hairpin()->GetKind() == CDynamicsChunkData::kDecrescendo);
}

bool CHarpinChunk::IsOwnTool(int32_t tool) const {
    return tool == 0 || tool == kToolCrescendo || tool == kToolCrescendo + 1;
}

void CHarpinChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    const CHairpinChunkData* hairpin = Hairpin();
    if (pool == nullptr || rect == nullptr || hairpin == nullptr) return;
    const int32_t base = hairpin->GetBasePosition();
    const int32_t opening = hairpin->GetOpening();
    const int32_t extension = hairpin->GetEndExtension(StaffSpaceOf(*rect));
    if (hairpin->GetKind() == CDynamicsChunkData::kCrescendo) {
        // The closed tip needs one handle at the base height, while the open end gets two, one for
        // each corner. A hairpin with a single segment is both first and last and gets all three.
        if (IsFirstSegment()) AddHandle(pool, records, rect->left, base, kHandleStart, 0);
        if (IsLastSegment()) {
            AddHandle(pool, records, rect->right, base + opening, kCrescendoUpperEnd, extension);
            AddHandle(pool, records, rect->right, base - opening, kCrescendoLowerEnd, extension);
        }
    } else {
        if (IsFirstSegment()) {
            AddHandle(pool, records, rect->left, base + opening, kDecrescendoUpperStart, 0);
            AddHandle(pool, records, rect->left, base - opening, kDecrescendoLowerStart, 0);
        }
        if (IsLastSegment()) AddHandle(pool, records, rect->right, base, kHandleEnd, extension);
    }
}

void CHarpinChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    CHairpinChunkData* hairpin = Hairpin();
    if (record == nullptr || hairpin == nullptr) return;
    if (record->kind & 8) {
        // The distance has no sign, so either corner can be dragged to either side. With the base
        // at 1000, a y of 1300 or 700 gives 300, and 1050 gives 50, which is raised to 128. The
        // subtraction is done in 64 bits so that it cannot overflow.
        const int64_t distance = std::llabs(int64_t(y) - hairpin->GetBasePosition());
        const int32_t opening = distance > 127 ? int32_t(std::min<int64_t>(distance, INT32_MAX)) : 128;
        hairpin->ChangeMainProperty(transaction, opening);
    }
    // The bits are tested one by one, so a corner handle can change the opening and still move its
    // anchor below.
    if (record->kind & 4) hairpin->ChangeBasePosition(transaction, y);
    DragAnchorOfKind(record->kind, x - record->value, record->owner, transaction);
}

void CHarpinChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CHairpinChunkData* hairpin = Hairpin();
    if (hairpin == nullptr) return;
    // Must be paired with RestoreObjectColour at the end, which is why the null test comes first.
    painter.SelectObjectColour(flags + (hairpin->IsPreselected() ? 1 : 0), hairpin->GetVoice());
    // Only segments before the last are drawn with the extension, whereas the end handles get it
    // on the last segment.
    const int32_t extension = IsLastSegment() ? 0 : hairpin->GetEndExtension(StaffSpaceOf(rect));
    const int32_t base = hairpin->GetBasePosition();
    // The outer x values add the lengths before and after this segment to its own edges, so the
    // painter gets the extent of the whole wedge along with the part to draw here.
    painter.DrawHairpin(rect.left - m_lengthBefore, rect.left, rect.right, rect.right + m_lengthAfter + extension,
                        hairpin->GetKind() == CDynamicsChunkData::kCrescendo, base + hairpin->GetOpening(),
                        base - hairpin->GetOpening());
    painter.RestoreObjectColour();
}
