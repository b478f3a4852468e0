/*
 * Keeps the state of a barline, its links to the columns on either side and the jumps it owns, and
 * reads and writes all of it as one record. Edits with undo go through atoms added to a
 * transaction, and the ending setters then bring the kind into line with the ending state.
 * Searches for the start or end of an ending hop from barline to barline through the neighbouring
 * columns. Loading takes two steps: Read stores only ids in the reference lists, which must
 * already be sized, and the links are made from them afterwards.
 */
#include "score/symbols/signatures/BarlineChunk.h"

#include <algorithm>
#include <utility>

#include "score/ops/OpBarline.h"
#include "edit/UndoTransaction.h"
#include "platform/core/Assert.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/stream/ObjectList.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {


// Most steps an ending search takes. The searches also stop on coming back to their own barline;
// this limit covers a ring that does not pass through it.
constexpr int kWalkLimit = 1000000;
// Indexes of the reference lists: the first holds the left and the right column id in that order,
// the second the part id, the third the jump ids. The jump list has the highest index, so
// kJumpRefList + 1 is the number of lists to ensure.
constexpr int kColumnRefList = 0;
constexpr int kPartRefList = 1;
constexpr int kJumpRefList = 2;

constexpr int32_t kToolSingle = 16456;
constexpr int32_t kToolLastKind = 16461;
constexpr int32_t kToolEndingStart = 16468;
constexpr int32_t kToolEndingEnd = 16469;
constexpr int32_t kToolLastJump = 16472;
constexpr int32_t kToolDaCapo = 16559;
constexpr int32_t kToolDalSegno = 16560;

// The barline before (after) this one: the start (end) barline of its left (right) column.
CBarlineChunk* PreviousBarline(const CBarlineChunk* barline) {
    const CSystem* left = barline->GetLeftColumn();
    return left != nullptr ? left->GetBarline(true) : nullptr;
}

CBarlineChunk* NextBarline(const CBarlineChunk* barline) {
    const CSystem* right = barline->GetRightColumn();
    return right != nullptr ? right->GetBarline(false) : nullptr;
}

}  // namespace

CBarlineChunk::CBarlineChunk(uint32_t id, CPart* part, int32_t kind)
    : CChunk(kTag, id), m_part(part), m_kind(kind) {}

CBarlineChunk::CBarlineChunk(uint32_t id) : CChunk(kTag, id) {}

// The jumps move to a local list first, so the barline already lists none while each one drops its
// link. They are destroyed when the body ends.
CBarlineChunk::~CBarlineChunk() {
    std::vector<std::unique_ptr<CJumpChunk>> jumps;
    jumps.swap(m_jumps);
    for (const auto& jump : jumps) jump->ForgetBarline();
}

int32_t CBarlineChunk::GetParam(int index) const {
    switch (index) {
        case kParamKind:
            return m_kind;
        case kParamHidden:
            return IsHidden() ? 1 : 0;
        case kParamPageLayout:
            return m_pageLayout;
        case kParamRepeatCount:
            return m_repeatCount;
        default:
            return 0;
    }
}

// Writes the value directly, with no undo, no range check and no adjustment of the kind to the
// endings.
void CBarlineChunk::SetParam(int index, int32_t value) {
    switch (index) {
        case kParamKind:
            m_kind = value;
            break;
        case kParamHidden:
            SetHiddenFlag(value != 0);
            break;
        case kParamPageLayout:
            m_pageLayout = value;
            break;
        case kParamRepeatCount:
            m_repeatCount = value;
            break;
        default:
            break;
    }
}

bool CBarlineChunk::SetParams(CUndoTransaction* transaction, int index, int32_t value) {
    return RecordOrApply<COpBarlineParam>(transaction, this, index, value);
}

// The result is that of the endings atom alone; a kind change that follows from it is not
// reported. Without a transaction nothing changes. NormalizeKind reads the members, so it has to
// come after the atom.
bool CBarlineChunk::SetEndingsUndoable(CUndoTransaction* transaction, int32_t endings) {
    if (transaction == nullptr) return false;
    const bool result = transaction->Add(std::make_unique<COpBarlineAltRepeatNum>(this, endings));
    NormalizeKind(transaction);
    return result;
}

bool CBarlineChunk::SetAltRepeatEndUndoable(CUndoTransaction* transaction, bool closes) {
    if (transaction == nullptr) return false;
    const bool result = transaction->Add(std::make_unique<COpBarlineAltRepeatEnd>(this, closes));
    NormalizeKind(transaction);
    return result;
}

// Derives the kind from the ending state. A barline that both closes an ending and starts one
// becomes kEndRepeat; one that only closes turns from single or double into kFinal but keeps a
// repeat kind; one that only starts becomes kSingle. With neither, the kind stays, so clearing the
// closing flag of a kFinal barline leaves it kFinal.
void CBarlineChunk::NormalizeKind(CUndoTransaction* transaction) {
    int32_t kind = m_kind;
    if (m_endingCloses && m_endings != 0) {
        kind = kEndRepeat;
    } else if (m_endingCloses && (m_kind == kSingle || m_kind == kDouble)) {
        kind = kFinal;
    } else if (m_endings != 0 && !m_endingCloses) {
        kind = kSingle;
    }
    if (kind != m_kind) SetParams(transaction, kParamKind, kind);
}

// Walks left from a closing barline to the one that starts its ending and returns that one's
// endings, or 0 if there is none. The start pointer is written only on success, so the caller has
// to initialize it.
int32_t CBarlineChunk::FindEndingStart(CBarlineChunk** start) const {
    if (!m_endingCloses) return 0;
    // Bounded, so that a damaged ring of columns cannot keep the walk going.
    int guard = 0;
    for (CBarlineChunk* barline = PreviousBarline(this);
         barline != nullptr && barline != this && guard < kWalkLimit;
         barline = PreviousBarline(barline), ++guard) {
        // The start is tested before the closing flag because one barline can do both. With A
        // starting ending 1, B closing it and starting 2, and C closing that, the walk from C
        // stops at B with 2 and the walk from B reaches A with 1.
        if (barline->m_endings != 0) {
            if (start != nullptr) *start = barline;
            return barline->m_endings;
        }
        if (barline->m_endingCloses) return 0;
    }
    return 0;
}

CBarlineChunk* CBarlineChunk::FindEndingEnd() const {
    if (m_endings == 0) return nullptr;
    int guard = 0;
    for (CBarlineChunk* barline = NextBarline(this);
         barline != nullptr && barline != this && guard < kWalkLimit;
         barline = NextBarline(barline), ++guard) {
        // The mirrored order of FindEndingStart: a barline that closes this ending and starts the
        // next counts as the end. If the next ending starts without a close before it, this one
        // has no end.
        if (barline->m_endingCloses) return barline;
        if (barline->m_endings != 0) return nullptr;
    }
    return nullptr;
}

// Links both sides. The sides are crossed: the start barline of a column has that column on its
// right, the end barline has it on its left.
void CBarlineChunk::AttachToSystem(CSystem* column, bool asStart) {
    if (column == nullptr) return;
    QV_ASSERT(m_holder == nullptr || column->GetSystemManager() == nullptr ||
              column->GetSystemManager() == m_holder);
    if (column->GetBarline(asStart) != this) column->ReplaceBarline(asStart, this, nullptr);
    if (asStart) {
        m_right = column;
    } else {
        m_left = column;
    }
    QV_ASSERT(column->GetBarline(asStart) == this);
}

// Detaching the two columns takes two calls, and the first returns null even though it worked, so
// null does not mean failure.
std::unique_ptr<CBarlineChunk> CBarlineChunk::DetachFromSystem(CSystem* column, std::vector<uint32_t>* collector) {
    // A column that the barline does not link has nothing to detach; the barline stays.
    if (column == nullptr || (column != m_left && column != m_right)) return nullptr;
    // Both sides are tested independently, since one column may be linked on both. The column's
    // own pointer is cleared only if it still names this barline, so a replacement already
    // registered there survives.
    if (column == m_left) {
        m_left = nullptr;
        if (column->GetBarline(false) == this) column->SetBarlinePointer(false, nullptr);
    }
    if (column == m_right) {
        m_right = nullptr;
        if (column->GetBarline(true) == this) column->SetBarlinePointer(true, nullptr);
    }
    if (m_left != nullptr || m_right != nullptr || m_holder == nullptr) return nullptr;
    std::unique_ptr<CBarlineChunk> owned = m_holder->TakeBarline(this);
    // Jump ids go before the barline's own id. The jumps themselves stay in the returned barline
    // and go wherever it goes.
    if (owned != nullptr && collector != nullptr) {
        for (const auto& jump : m_jumps) collector->push_back(jump->GetId());
        collector->push_back(GetId());
    }
    return owned;
}

CJumpChunk* CBarlineChunk::AddJump(std::unique_ptr<CJumpChunk> jump) {
    if (jump == nullptr) return nullptr;
    QV_ASSERT(jump->GetBarline() == nullptr);
    jump->LinkBarline(this);
    m_jumps.push_back(std::move(jump));
    return m_jumps.back().get();
}

std::unique_ptr<CJumpChunk> CBarlineChunk::RemoveJump(CJumpChunk* jump) {
    const auto found =
        std::find_if(m_jumps.begin(), m_jumps.end(), [jump](const auto& owned) { return owned.get() == jump; });
    if (found == m_jumps.end()) return nullptr;
    std::unique_ptr<CJumpChunk> taken = std::move(*found);
    m_jumps.erase(found);
    QV_ASSERT(taken->GetBarline() == this);
    taken->ForgetBarline();
    return taken;
}

CJumpChunk* CBarlineChunk::FindJumpById(uint32_t id) const {
    for (const auto& jump : m_jumps) {
        if (jump->GetId() == id) return jump.get();
    }
    return nullptr;
}

CJumpChunk* CBarlineChunk::GetJump(int index) {
    if (index < 0 || index >= static_cast<int>(m_jumps.size())) return nullptr;
    return m_jumps[index].get();
}

const CJumpChunk* CBarlineChunk::GetJump(int index) const {
    if (index < 0 || index >= static_cast<int>(m_jumps.size())) return nullptr;
    return m_jumps[index].get();
}

CJumpChunk* CBarlineChunk::FindJumpOfKind(int32_t kind) const {
    for (const auto& jump : m_jumps) {
        if (jump->GetKind() == kind) return jump.get();
    }
    return nullptr;
}

// Only sets flags and never clears one, so results of several barlines can be gathered in one
// array that the caller zeroes first. Kinds outside 0 to size - 1 are skipped.
void CBarlineChunk::MarkJumpKinds(uint8_t* flags, int size) const {
    for (const auto& jump : m_jumps) {
        if (jump->GetKind() >= 0 && jump->GetKind() < size) flags[jump->GetKind()] = 1;
    }
}

std::vector<CJumpChunk*> CBarlineChunk::ListJumps() const {
    std::vector<CJumpChunk*> jumps;
    for (const auto& jump : m_jumps) jumps.push_back(jump.get());
    return jumps;
}

// Walks a copy of the list, because deleting a jump may take it out of m_jumps during the loop.
void CBarlineChunk::DeleteJumps(CUndoTransaction* transaction) {
    for (CJumpChunk* jump : ListJumps()) jump->Delete(transaction, 0);
}

// Takes over the endings, the larger repeat count, the closing flag and the jumps, directly and
// without undo. Endings combine as bits: 1 and 2 give 3. Kind, page layout and hidden flag stay as
// they are here.
void CBarlineChunk::MergeFrom(CBarlineChunk* other) {
    if (other == nullptr || other == this) return;
    m_endings |= other->m_endings;
    m_repeatCount = std::max(m_repeatCount, other->m_repeatCount);
    m_endingCloses = m_endingCloses || other->m_endingCloses;
    for (CJumpChunk* jump : other->ListJumps()) jump->AttachToBarline(this);
}

// An id of 0 leaves the stored column id alone, so the two sides can be given in separate calls:
// left 10 with right 0, then left 0 with right 11, leaves 10 and 11. The part id is overwritten on
// each call.
void CBarlineChunk::SetLinkIds(uint32_t partId, uint32_t leftId, uint32_t rightId) {
    EnsureRefLists(kJumpRefList + 1);
    TRefIds& columns = GetRefList(kColumnRefList);
    columns.resize(2, 0);
    if (leftId != 0) columns[0] = leftId;
    if (rightId != 0) columns[1] = rightId;
    GetRefList(kPartRefList).assign(1, partId);
}

void CBarlineChunk::AddJumpRefId(uint32_t id) {
    EnsureRefLists(kJumpRefList + 1);
    GetRefList(kJumpRefList).push_back(id);
}

void CBarlineChunk::ClearMarks() {
    ClearMarked();
    for (const auto& jump : m_jumps) jump->ClearMarked();
}

// The kind goes first, so that the normalizing in the two ending setters starts from the copied
// kind and not from the target's old one. Repeat count, page layout and hidden flag are not
// copied.
void CBarlineChunk::CopyTo(CBarlineChunk* other, CUndoTransaction* transaction) {
    if (other == nullptr) return;
    other->SetParams(transaction, kParamKind, m_kind);
    other->SetAltRepeatEndUndoable(transaction, m_endingCloses);
    other->SetEndingsUndoable(transaction, m_endings);
    for (CJumpChunk* jump : ListJumps()) jump->CopyToBarline(other, transaction);
}

// Removes the boundary by joining the right column into the left one. It needs a column on both
// sides, so the barline at either end of a part is refused.
bool CBarlineChunk::RemoveBarline(CUndoTransaction* transaction, bool mergeFlag) {
    if (m_left == nullptr || m_right == nullptr || transaction == nullptr) return false;
    CSystem* left = m_left;
    CSystem* right = m_right;
    DeleteJumps(transaction);
    if (m_endingCloses) SetAltRepeatEndUndoable(transaction, false);
    if (m_endings != 0) SetEndingsUndoable(transaction, 0);
    // 2 is the repeat count a new barline starts with.
    SetParams(transaction, kParamRepeatCount, 2);
    // Undo makes the barline anew with the settings of a new one: the way back to the present ones
    // is recorded first.
    if (transaction->IsRecording()) {
        if (m_kind != kSingle) SetParams(transaction, kParamKind, kSingle);
        if (m_pageLayout != 0) SetParams(transaction, kParamPageLayout, 0);
        if (IsHidden()) SetParams(transaction, kParamHidden, 0);
    }
    // The sum is taken before the join touches either column; widths of 480 and 320 leave a left
    // column of 800.
    const int32_t width = left->GetNominalWidth() + right->GetNominalWidth();
    left->JoinWith(right, transaction, mergeFlag);
    left->Resize(transaction, width);
    // The right column takes this barline with it.
    right->Delete(transaction);
    return true;
}

// The fields come in the order WriteBody puts them. The indexed writes rely on PrepareRefLists
// having sized the column list to two entries and the part list to one.
void CBarlineChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    m_kind = static_cast<int32_t>(reader.ReadU32());
    GetRefList(kColumnRefList)[0] = reader.ReadU32();
    GetRefList(kColumnRefList)[1] = reader.ReadU32();
    GetRefList(kPartRefList)[0] = reader.ReadU32();
    reader.ReadIdList(GetRefList(kJumpRefList));
    m_endings = static_cast<int32_t>(reader.ReadU32());
    m_endingCloses = reader.ReadU8() != 0;
    // Files up to version 517 have no byte here. Reading one anyway would shift the fields after
    // it; the count keeps its present value instead.
    if (reader.GetVersion() > 517) m_repeatCount = reader.ReadU8();
    m_pageLayout = reader.ReadU8();
    m_hidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CBarlineChunk::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    // The columns and the part are linked by the part that takes the barline
    // (CSystemManager::LinkSharedBarlines), on both sides; a jump is taken once, by the first
    // barline that lists it.
    if (object->GetTag() == CJumpChunk::kTag) {
        auto* jump = static_cast<CJumpChunk*>(object);
        // The jump already has an owner, so a second barline listing it leaves it there.
        if (jump->GetBarline() != nullptr) return;
        if (std::unique_ptr<CJumpChunk> owned = ClaimLoaded(jump)) AddJump(std::move(owned));
    }
}

void CBarlineChunk::CollectInto(TObjectList& list) {
    for (const auto& jump : m_jumps) jump->CollectInto(list);
    CChunk::CollectInto(list);
}

// Gives Read its fixed slots; 0 stands for no link, as in WriteBody.
void CBarlineChunk::PrepareRefLists() {
    CChunk::PrepareRefLists();
    GetRefList(kColumnRefList).assign(2, 0);
    GetRefList(kPartRefList).assign(1, 0);
}

// Order and widths have to match Read. Repeat count and page layout get one byte each, so they
// come back as values from 0 to 255.
void CBarlineChunk::WriteBody(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind), 4);
    writer.WriteBigEndian(m_left != nullptr ? m_left->GetId() : 0, 4);
    writer.WriteBigEndian(m_right != nullptr ? m_right->GetId() : 0, 4);
    writer.WriteBigEndian(m_part != nullptr ? m_part->GetId() : 0, 4);
    std::vector<uint32_t> jumpIds;
    for (const auto& jump : m_jumps) jumpIds.push_back(jump->GetId());
    writer.WriteIdList(jumpIds);
    writer.WriteBigEndian(static_cast<uint32_t>(m_endings), 4);
    writer.WriteBigEndian(m_endingCloses ? 1 : 0, 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_repeatCount), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_pageLayout), 1);
    writer.WriteBigEndian(IsHidden() ? 1 : 0, 1);
}

void CBarlineChunk::WriteChildren(CEnfWriter& writer, bool selectedOnly) {
    for (const auto& jump : m_jumps) jump->WriteRecord(writer);
}

// The tests run in order and the first that applies decides. Under 0x40 the kind tools need a
// column on both sides, even if 0x10 is set too: 16457 is then refused at the end of a part, while
// 16470 falls through and is enabled by 0x10. The last three single flags enable any tool that
// gets that far.
bool CBarlineChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if ((force & 1) != 0) return true;
    const uint32_t f = contextFlags;
    if ((f & 0x40) != 0) {
        if (tool == 0 || (tool >= kToolSingle && tool <= kToolLastKind)) {
            return m_left != nullptr && m_right != nullptr;
        }
        if (tool == kToolEndingStart) return m_endings != 0;
        if (tool == kToolEndingEnd) return m_endingCloses;
    }
    if ((f & 0x10) != 0 &&
        ((tool >= kToolSingle && tool <= kToolLastJump) || tool == kToolDaCapo || tool == kToolDalSegno)) {
        return true;
    }
    return (f & 0x1000) != 0 || (f & 0x2000) != 0 || (f & 0x100000) != 0 ||
           ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

// Kinds 1 to 6 map to 16455 plus the kind, so kEndRepeat (5) gives 16460. The two start repeats
// that look different at a line end share the tool of kStartRepeat, and an unknown kind counts as
// single.
int32_t CBarlineChunk::CheckedToolOfKind(int32_t kind) {
    switch (kind) {
        case kDouble:
            return 16457;
        case kFinal:
            return 16458;
        case kStartRepeat:
        case kStartRepeatDoubleAtEnd:
        case kStartRepeatFinalAtEnd:
            return 16459;
        case kEndRepeat:
            return 16460;
        case kEndStartRepeat:
            return 16461;
        default:
            return kToolSingle;
    }
}

int32_t CBarlineChunk::GetCheckedTool() { return CheckedToolOfKind(m_kind); }

void CBarlineChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                         int32_t extra) const {
    drawer.DrawBarline(*this, rect, flags, extra != 0);
}

// Appends the pool index of the new record, not a pointer. Nothing is allocated for the record
// kinds that get no handle.
void CBarlineChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    if (pool == nullptr || rect == nullptr || (rect->flags & (kRecordLineStart | kRecordRepeatDots))) return;
    const int32_t index = pool->Allocate();
    TLayoutRecord* record = pool->Get(index);
    // Above the staff, dragged sideways; the drag kind tells the line's last barline from others.
    record->Fill(rect->value, 0x800800, 2, this, (rect->flags & kRecordLastMeasure) ? 2 : 4);
    record->flags = 2;
    records.push_back(index);
}
