/*
 * Implements the rest: placing it in a voice, moving, deleting and copying it, its record in the
 * score file, and the hit boxes and drag handle it offers. The vertical position is one word
 * holding the step and the staff selector bits, and one step equals 256 layout units. The undoable
 * edits pass through RhythmAtoms or the inherited setters under a transaction. Dragging closes a
 * loop: CreateLayoutRecords publishes the position times 256 as a handle, and MoveBy turns the
 * dragged height back into a position.
 */
#include "score/symbols/notes/RestChunk.h"

#include <algorithm>
#include <string>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitArea.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/RhythmAtoms.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/ChunkCodes.h"
#include "score/symbols/base/RecordTags.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

// Bits a staff position word may carry: the step and the staff selectors.
constexpr uint32_t kPositionBits = 0x2FFFFF;

}  // namespace

CRestChunk::CRestChunk(uint32_t id, int32_t durationCode, int32_t dots) : CDurationChunk(kRestTag, id) {
    InitValue(durationCode, dots);
}

CRestChunk::~CRestChunk() = default;

CDurationChunk* CRestChunk::InsertInVoice(CUndoTransaction* transaction, CVerticalEventChunk* event,
                                          int32_t voice, int32_t durationCode) {
    if (event == nullptr || transaction == nullptr) return nullptr;
    // The id is drawn before the insertion so that the new chunk can be recognised by it
    // afterwards. The search covers the voice slots of the event and gives null if none holds that
    // id, so callers must check the result.
    const uint32_t id = static_cast<uint32_t>(transaction->NextObjectId());
    RhythmAtoms::InsertDurationChunk(transaction, event, voice, kRestTag, durationCode, id);
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        CDurationChunk* chunk = event->GetVoiceSlot(slot);
        if (chunk != nullptr && chunk->GetId() == id) return chunk;
    }
    return nullptr;
}

// Extents are in units relative to the rest: top and bottom count steps from its position, width
// counts quarters of a head. Codes outside 1 to 9 get the small default box.
CRestChunk::TExtents CRestChunk::ExtentsOf(int32_t durationCode) {
    switch (durationCode) {
        case 1:
            return {2, -2, 6};
        case 2:
        case 3:
            return {2, 0, 8};
        case 4:
            return {3, -2, 4};
        case 5:
            return {2, -2, 4};
        case 6:
            return {2, -3, 4};
        case 7:
        case 8:
            return {4, -3, 6};
        case 9:
            return {4, -5, 6};
        default:
            return {2, -2, 2};
    }
}

// Changes the position directly, without a transaction, and so has to refresh the layout itself.
void CRestChunk::SetPosition(int32_t position) {
    m_position = position;
    RefreshLayout();
}

bool CRestChunk::SetBasePitchUndoable(CUndoTransaction* transaction, int32_t position) {
    return RhythmAtoms::SetRestPosition(transaction, this, position);
}

void CRestChunk::ShiftVerticallyUndoable(CUndoTransaction* transaction, int32_t steps, int32_t staffs) {
    // The sum is formed in 64 bits and saturated, so a large shift stops at the int32 limit
    // instead of wrapping into another position.
    SetBasePitchUndoable(transaction, SaturateToInt32(int64_t(m_position) + steps));
}

void CRestChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    // y is the new absolute height, not a distance, and x is ignored because a rest is only
    // dragged vertically. The division drops the part below a whole step, so 1000 becomes step 3.
    // Records of another kind, or none, leave the rest alone.
    if (record != nullptr && record->kind == kDragVertical) SetBasePitchUndoable(transaction, y / 256);
}

int32_t CRestChunk::GetTopY(bool own) const {
    // Heights grow upwards. An edge 4 steps above position 10 lies at 14 * 256 = 3584; the 64-bit
    // product is saturated so that extreme positions cannot overflow.
    return SaturateToInt32((int64_t(m_position) + ExtentsOf(m_durationCode).top) * 256);
}

int32_t CRestChunk::GetBottomY(bool own) const {
    return SaturateToInt32((int64_t(m_position) + ExtentsOf(m_durationCode).bottom) * 256);
}

int32_t CRestChunk::GetExtraWidth() { return GetRestWidth() + m_xOffset; }

bool CRestChunk::IsOnStaffAbove() const {
    return StaffPosition::Selector(m_position) == StaffPosition::kStaffAbove;
}

bool CRestChunk::IsOnStaffBelow() const {
    return StaffPosition::Selector(m_position) == StaffPosition::kStaffBelow;
}

bool CRestChunk::IsOnOwnStaff() const {
    return StaffPosition::Selector(m_position) == StaffPosition::kOwnStaff;
}

void CRestChunk::ClearMark() { ClearMarked(); }

void CRestChunk::Read(CEnfReader& reader) {
    CDurationChunk::Read(reader);
    const uint32_t position = reader.ReadU32();
    // Stray bits are reported but reading goes on with them masked off: 0x400005 is noted as a
    // repair and kept as 5. The field is four bytes after the base record, and WriteBody must keep
    // the same order and size.
    if ((position & ~kPositionBits) != 0) {
        reader.NoteRepair("rest " + std::to_string(GetId()) + " has the impossible position " +
                          std::to_string(position));
    }
    m_position = static_cast<int32_t>(position & kPositionBits);
}

void CRestChunk::WriteBody(CEnfWriter& writer) {
    CDurationChunk::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_position), 4);
}

TDeletion CRestChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Without a transaction the change is made directly, as by one that does not record.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    if (transaction == nullptr) transaction = &direct;
    // A hit on the marks area removes just the fermata, as a step of its own, and the rest stays.
    if (HitArea::IsMarksArea(flag)) {
        transaction->Begin(kStepDeleteArticulation);
        SetFermataUndoable(transaction, 0);
        return transaction->Commit();
    }
    transaction->Begin(kStepDeleteRest);
    if (transaction->IsRecording()) {
        // Recorded first so that undoing the deletion restores them on the re-created rest.
        SetDotsUndoable(transaction, 0, false);
        SetHomeVoiceUndoable(transaction, 0);
        SetFermataUndoable(transaction, 0);
        SetParamUndoable(transaction, kParamFermataTempo, kDefaultFermataTempo);
        HideUndoable(transaction, false);
        SetBasePitchUndoable(transaction, StaffPosition::kMiddleLine);
    }
    // The rest's own members are not used after this call; only the result is completed with the
    // outcome of the commit.
    TDeletion deleted = RhythmAtoms::DeleteDurationChunk(transaction, this);
    deleted.done = transaction->Commit();
    return deleted;
}

void CRestChunk::CopyToVoice(CVerticalEventChunk* event, int32_t voice, CUndoTransaction* transaction,
                             CPasteAssociationsMap* pasteMap, uint32_t options) {
    // The cast relies on InsertInVoice creating the chunk with the rest tag. A missing event or
    // transaction gives null, and then nothing is copied.
    auto* copy = static_cast<CRestChunk*>(InsertInVoice(transaction, event, voice, m_durationCode));
    if (copy == nullptr) return;
    // Files the copy under the original's id, so that the paste can find the counterpart of this
    // rest.
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->SetDotsUndoable(transaction, m_dots, false);
    copy->SetHomeVoiceUndoable(transaction, m_homeVoice);
    copy->SetFermataUndoable(transaction, m_fermata);
    copy->SetParamUndoable(transaction, kParamFermataTempo, m_fermataTempoPercent);
    copy->SetBasePitchUndoable(transaction, m_position);
}

int32_t CRestChunk::GetCheckedToolForArea(int32_t area) const {
    // The sign of the fermata value tells its side: negative is above, positive is below, 0 is
    // none. ComputeGeometry places the mark boxes by the same rule.
    if (area == HitArea::kMarksAbove) return m_fermata < 0 ? kToolFermata : 0;
    if (area == HitArea::kMarksBelow) return m_fermata > 0 ? kToolFermata : 0;
    // The code is kept in 1..9 wherever it enters.
    return kToolFirstRest + m_durationCode - 1;
}

int32_t CRestChunk::GetCheckedTool() { return GetCheckedToolForArea(HitArea::kSymbol); }

int32_t CRestChunk::GetCheckedDotTool() {
    if (m_dots == 0) return 0;
    return m_dots == 2 ? kToolDoubleDot : kToolDot;
}

bool CRestChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if ((force & 1) != 0) return true;
    const bool restTool = tool >= kToolFirstRest && tool <= kToolLastRest;
    const bool dotTool = tool == kToolDot || tool == kToolDoubleDot;
    // The contexts are flags and may be combined, so their order matters: insertion decides first
    // for rest and dot tools, and a tool it does not settle falls through to the query and
    // selection tests.
    if (contextFlags & kContextInsert) {
        // Choosing the value the rest already has would change nothing, so that one tool is
        // disabled.
        if (restTool) return tool != kToolFirstRest + m_durationCode - 1;
        if (dotTool) return m_dots < kMaxDots;
        if (tool == kToolFermata || (tool >= 16498 && tool <= 16503) || tool == kToolSeptuplet) return true;
    }
    if (contextFlags & kContextQuery) {
        if (tool == 0 || restTool) return true;
        if (dotTool) return m_dots != 0;
        if (tool == kToolFermata) return m_fermata != 0;
    }
    if (contextFlags & (kContextSelect | kContextPick | kContextHeads)) return true;
    return (contextFlags & kContextInsert) && (contextFlags & kContextEmpty) && tool == 0;
}

// Hit areas are built with the layout pass, which the model does not run yet.
void CRestChunk::ComputeGeometry(THitRectContext& context) {
    const int32_t space = context.staffSpace;
    const int32_t head = space * 9 / 8;
    const int32_t x = GetX(space) + context.xOrigin;
    const CMeasure* measure = GetMeasure();
    // In a tablature measure the box spans the staff and 1280 units beyond it on the voice's side.
    // With 6 lines the staff is 512 * 5 = 2560 high and the box 3840. The early return means no
    // fermata boxes are added here.
    if (measure != nullptr && measure->IsTablatureMeasure()) {
        // Beside the tablature staff: above it for voice 0, below it for the others.
        const int32_t bottom = (StaffPosition::kOwnStaff | (measure->GetParam(CMeasure::kParamBottomLine) & 0xFFFF)) * 256;
        const int32_t top = bottom + 512 * std::max(measure->GetLineCount() - 1, 0);
        const bool upper = GetVoice() == 0;
        context.Add(this, x - space * 9 / 16, upper ? bottom : bottom - 1280, x + space * 9 / 16,
                    upper ? top + 1280 : top, x - space * 9 / 16);
        return;
    }
    const TExtents extents = ExtentsOf(m_durationCode);
    // Offset and width count quarters of a head. With a staff space of 16 the head is 18, so a
    // width of 2 gives 18 * 2 / 4 = 9.
    int32_t left = x + head * m_xOffset / 4;
    int32_t right = left + head * extents.width / 4;
    // A rest of code 2 that is alone in its column moves one head to the left; with other voices
    // present it keeps its place.
    if (m_durationCode == 2 && m_verticalEvent != nullptr && m_verticalEvent->CountVoices() == 1) {
        left -= head;
        right -= head;
    }
    const int32_t top = GetTopY(true);
    const int32_t bottom = GetBottomY(true);
    context.Add(this, left, bottom, right, top, left);
    // The mark box starts 512 units away from the rest and is 1024 high, so it does not overlap
    // the symbol box.
    if (m_fermata < 0) context.Add(this, left, top + 512, right, top + 1536, left, HitArea::kMarksAbove);
    if (m_fermata > 0) context.Add(this, left, bottom - 1536, right, bottom - 512, left, HitArea::kMarksBelow);
}

void CRestChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    // Only the symbol box gets a handle, so a fermata box does not produce a second one for the
    // same rest. Tablature rests get none.
    if (pool == nullptr || rect == nullptr || rect->flags != HitArea::kSymbol) return;
    const CMeasure* measure = GetMeasure();
    if (measure != nullptr && measure->IsTablatureMeasure()) return;
    const int32_t index = pool->Allocate();
    // The handle sits at the middle of the box and at the rest's position, with the kind that
    // MoveBy accepts. The pool holds the record; the caller receives its index.
    pool->Get(index)->Fill(rect->left + (rect->right - rect->left) / 2, m_position * 256, 0, this, kDragVertical);
    records.push_back(index);
}

// Drawing belongs to the painter.
void CRestChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawRest(*this, rect, flags);
}
