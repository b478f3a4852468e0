/*
 * Implements a navigation mark that lives in a barline's list and takes its horizontal place from
 * that barline. Ownership passes between barlines by taking the mark out of one list and handing
 * it to the next, while the back link tells the mark where it belongs. Loading only notes the
 * barline's id, and the barline makes the link later. Edits to place and visibility can be
 * recorded for undo, and both deletion and copying bundle several such edits into one step. For
 * the layout, the mark supplies a hit rectangle and a drag handle, whose x is the base for later
 * moves.
 */
#include "score/symbols/marks/JumpChunk.h"

#include <array>
#include <memory>

#include "edit/UndoTransaction.h"
#include "platform/core/Assert.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/ops/StepNames.h"
#include "score/ops/OpJumpSymbol.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

// Palette command shown pressed for kinds 1..12; any other kind answers the segno command.
constexpr std::array<int32_t, 12> kKindTools = {16462, 16464, 16463, 16465, 16466, 16467,
                                                16470, 16471, 16472, 16473, 16559, 16560};
constexpr int32_t kSegnoTool = 16467;

// The handle record of a jump: its class, its drag kind and its flag (a drag passes x from the
// line's origin).
constexpr int32_t kJumpRecordClass = 3;
constexpr int32_t kRecordKind = 0;
constexpr uint32_t kRecordFlag = 2;

bool IsEnabledTool(int32_t tool) {
    return tool == 0 || (tool >= 16462 && tool <= 16467) || (tool >= 16470 && tool <= 16472) || tool == 16559 ||
           tool == 16560;
}

// Kinds that point back or forth from where a line opens (closes) are not shown there.
bool HiddenAtLineStart(int32_t kind) {
    // The range test covers kinds 1 to 5 and relies on the order of the enum; a kind inserted
    // among them would be hidden as well. Kind 10 is in neither test, so it shows at both ends of
    // a line.
    return (kind >= CJumpChunk::kDaCapoAlCoda && kind <= CJumpChunk::kFine) || kind == CJumpChunk::kDalSegnoAlFine ||
           kind == CJumpChunk::kToCoda || kind == CJumpChunk::kDaCapo || kind == CJumpChunk::kDalSegno;
}

bool HiddenAtLineEnd(int32_t kind) { return kind == CJumpChunk::kSegno || kind == CJumpChunk::kCoda; }

}  // namespace

CJumpChunk::CJumpChunk(uint32_t id, int32_t kind) : CChunk(kTag, id), m_kind(kind) {}

// The barline that owns a jump unlinks it before it goes.
CJumpChunk::~CJumpChunk() { QV_ASSERT(m_barline == nullptr); }

void CJumpChunk::AttachToBarline(CBarlineChunk* barline) {
    // A jump on no barline is left alone, because there is no list from which its ownership could
    // be taken.
    if (barline == nullptr || barline == m_barline || m_barline == nullptr) return;
    // RemoveJump returns the owning pointer, which goes straight into the new list, so the jump
    // always has an owner during the move.
    barline->AddJump(m_barline->RemoveJump(this));
}

std::unique_ptr<CJumpChunk> CJumpChunk::DetachFromBarline() {
    return m_barline != nullptr ? m_barline->RemoveJump(this) : nullptr;
}

void CJumpChunk::SetBarlineRefId(uint32_t id) {
    if (GetRefListCount() == 0) PrepareRefLists();
    // Replaces the whole list with one entry, so a second call overwrites the earlier id.
    GetRefList(0).assign(1, id);
}

bool CJumpChunk::SetHiddenUndoable(CUndoTransaction* transaction, bool hidden) {
    if (transaction == nullptr) {
        SetHiddenFlag(hidden);
        return true;
    }
    transaction->Begin(kStepChangeVisibility);
    // The result is that of recording the change; the direct path above reports success in every
    // case.
    const bool result = transaction->Add(std::make_unique<COpHideJumpSymbol>(this, hidden));
    transaction->Commit();
    return result;
}

bool CJumpChunk::SetPosUndoable(CUndoTransaction* transaction, int32_t verticalPosition, int32_t xOffset) {
    return RecordOrApply<COpJumpSymbolPos>(transaction, this, verticalPosition, xOffset);
}

CJumpChunk* CJumpChunk::CopyToBarline(CBarlineChunk* barline, CUndoTransaction* transaction) {
    if (barline == nullptr || transaction == nullptr) return nullptr;
    transaction->Begin(kStepInsertJump);
    // The id is reserved first so that the copy can be looked up after the insertion. A barline
    // that did not take the jump yields null, and the step is still committed.
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    transaction->Add(std::make_unique<COpJumpSymbolIns>(barline, id, m_kind));
    CJumpChunk* copy = barline->FindJumpById(id);
    // Runs its own Begin and Commit inside the open step, so the transaction has to accept nested
    // steps.
    if (copy != nullptr) copy->SetHiddenUndoable(transaction, IsHidden());
    transaction->Commit();
    return copy;
}

void CJumpChunk::AddJumpRecord(CHitRectPool* pool, int32_t barlineX, std::vector<int32_t>& rects, int32_t unit,
                               bool atLineStart, bool atLineEnd) {
    if (pool == nullptr) return;
    if ((atLineStart && HiddenAtLineStart(m_kind)) || (atLineEnd && HiddenAtLineEnd(m_kind))) return;
    // All widths are measured from this centre. With barlineX 1000, offset 20 and unit 10 it is
    // 1020: a segno spans 1010 to 1030, a fine 1000 to 1040, a to-coda 950 to 1050, and a D.C. al
    // Coda 930 to 1030, reaching mostly to the left.
    const int32_t c = barlineX + m_xOffset;
    int32_t left = c - unit;
    int32_t right = c + unit;
    switch (m_kind) {
        case kDaCapoAlCoda:
        case kDalSegnoAlCoda:
        case kDaCapoAlFine:
        case kDaCapoAlSegno:
        case kDalSegnoAlFine:
            left = c - 9 * unit;
            break;
        case kFine:
        case kDaCapo:
        case kDalSegno:
            left = c - 2 * unit;
            right = c + 2 * unit;
            break;
        case kToCoda:
            left = c - 7 * unit;
            right = c + 3 * unit;
            break;
        default:
            break;
    }
    // The pool hands out an index, and the caller's list keeps that index instead of a pointer.
    const int32_t index = pool->Allocate();
    pool->Get(index)->Fill(this, left, m_verticalPosition + 1024, right, m_verticalPosition - 256, c);
    rects.push_back(index);
}

void CJumpChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    // The fields must be read in the order WriteBody writes them: kind, barline id, x offset,
    // vertical position, hidden flag.
    m_kind = reader.ReadU8();
    GetRefList(0).assign(1, reader.ReadU32());
    // Offsets may be negative and travel as unsigned words; -5 is stored as 0xFFFFFFFB and the
    // cast brings back -5.
    m_xOffset = static_cast<int32_t>(reader.ReadU32());
    m_verticalPosition = static_cast<int32_t>(reader.ReadU32());
    m_hidden = reader.ReadU8() != 0 ? 1 : 0;
}

// The barline that lists the jump takes it and links it (CBarlineChunk::ResolveLink): a link made
// from this side alone could outlive the barline.
void CJumpChunk::ResolveLink(CScoreObject*) {}

void CJumpChunk::WriteBody(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind), 1);
    // Zero is written as the barline id when the jump is on no barline.
    writer.WriteBigEndian(m_barline != nullptr ? m_barline->GetId() : 0, 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_xOffset), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_verticalPosition), 4);
    writer.WriteBigEndian(m_hidden != 0 ? 1 : 0, 1);
}

TDeletion CJumpChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) {
        // Ownership leaves the barline here and passes to the TDeletion, so no member may be used
        // after this statement.
        return TDeletion(DetachFromBarline()).Happened();
    }
    transaction->Begin(kStepDeleteJump);
    // Recorded first, so that undoing the deletion gives the re-created jump its place and flag.
    SetPosUndoable(transaction, m_verticalPosition, m_xOffset);
    SetHiddenUndoable(transaction, false);
    TDeletion deleted = AddDeletion(transaction, std::make_unique<COpJumpSymbolDel>(this));
    transaction->Commit();
    return deleted;
}

void CJumpChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    if (record == nullptr) return;
    // Only the distance dragged counts: with offset 20 and a record at x 1020, a drag to 1050
    // gives offset 50. The y is taken as it is, as the new vertical position.
    SetPosUndoable(transaction, y, m_xOffset + x - record->x);
}

void CJumpChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                     TChunkHitRect* rect) {
    if (pool == nullptr || rect == nullptr) return;
    const int32_t index = pool->Allocate();
    TLayoutRecord* record = pool->Get(index);
    record->Fill(rect->value, m_verticalPosition, kJumpRecordClass, this, kRecordKind);
    record->flags = kRecordFlag;
    records.push_back(index);
}

bool CJumpChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const uint32_t f = contextFlags;
    return (force & 1) != 0 || ((f & 0x40) != 0 && IsEnabledTool(tool)) ||
           ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

int32_t CJumpChunk::GetCheckedTool() {
    // Kinds count from 1 and the table from 0, so kind 7 reads entry 6, which is 16470. The check
    // keeps a kind read from a file from indexing outside the table.
    if (m_kind < 1 || m_kind > static_cast<int32_t>(kKindTools.size())) return kSegnoTool;
    return kKindTools[m_kind - 1];
}

void CJumpChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawJump(*this, rect, flags);
}
