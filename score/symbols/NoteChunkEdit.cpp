// Editing a notehead: creation on a stem, moves between stems, undoable setters and deletion.
#include "edit/UndoTransaction.h"
#include "score/containers/HitArea.h"
#include "score/containers/StaffPosition.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/LayoutRecord.h"
#include "score/symbols/NoteChunk.h"
#include "score/ops/RhythmAtoms.h"
#include "score/symbols/StemChunk.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/spanners/TieChunkData.h"

#include <unordered_set>

namespace {

// Staff position up to which a default tie bends below its notes.
constexpr int32_t kDefaultCurveLine = 0x8004;

// Drag kind of the vertical handle.
constexpr int32_t kDragVertical = 6;

// Palette tools and editor context bits.
constexpr int32_t kToolTie = 16414;
// The accidental tools are tested as one closed range, 16416 to 16420, so a tool number added
// between these bounds counts as an accidental.
constexpr int32_t kToolFirstAccidental = 16416;
constexpr int32_t kToolLastAccidental = 16420;
constexpr int32_t kToolCluster = 16409;
constexpr int32_t kToolGlissando = 16557;
constexpr uint32_t kContextInsert = 0x10;
constexpr uint32_t kContextQuery = 0x40;
constexpr uint32_t kContextEmpty = 0x10000;
constexpr uint32_t kContextHeads = 0x100000;

}  // namespace

// The id is drawn first because it is the only handle on the new head: the insertion is made under
// that id and the head is then looked up on the stem. No step is opened here, so a caller that
// wants one must begin and commit it. Null comes back for a missing transaction or stem, or when
// the stem has no such head afterwards.
CNoteChunk* CNoteChunk::InsertOnStem(CUndoTransaction* transaction, CStemChunk* stem, int32_t pitch) {
    if (transaction == nullptr || stem == nullptr) return nullptr;
    const uint32_t id = static_cast<uint32_t>(transaction->NextObjectId());
    RhythmAtoms::InsertNote(transaction, stem, id);
    CNoteChunk* head = stem->FindNoteById(id);
    if (head != nullptr) head->SetPitchUndoable(transaction, pitch, true);
    return head;
}

bool CNoteChunk::MoveToStem(CStemChunk* stem) {
    // A head exists only on a stem: without a new owner it stays where it is.
    if (stem == nullptr || stem == m_stem) return false;
    // A head has one owner: it leaves its former chord before the new one takes it.
    if (m_stem != nullptr) m_stem->RemoveNote(this);
    // The link is set before AddNote, so the head already names its new stem while that stem takes
    // it in.
    m_stem = stem;
    return stem->AddNote(this);
}

bool CNoteChunk::MoveToStemUndoable(CUndoTransaction* transaction, CStemChunk* stem) {
    return RhythmAtoms::MoveNoteToStem(transaction, this, stem);
}

bool CNoteChunk::SetParamUndoable(CUndoTransaction* transaction, int32_t index, int32_t value) {
    // The undoable setters for accidental, pitch, velocity and head kind all end here; they differ
    // only in the parameter index they pass.
    return RhythmAtoms::SetNoteParam(transaction, this, index, value);
}

bool CNoteChunk::SetAccidentalUndoable(CUndoTransaction* transaction, uint8_t code) {
    // Without a transaction there is no step to open, so the parameter is set directly. Otherwise
    // the change gets a named step of its own, and the result is that of the commit.
    if (transaction == nullptr) return SetParamUndoable(transaction, kParamAccidental, code);
    transaction->Begin(kStepInsertAccidental);
    SetParamUndoable(transaction, kParamAccidental, code);
    return transaction->Commit();
}

bool CNoteChunk::SetPitchUndoable(CUndoTransaction* transaction, int32_t word, bool thisHeadOnly) {
    // With thisHeadOnly false the index that follows ties is used, as in a vertical drag;
    // InsertOnStem passes true because it sets the pitch of a single new head.
    return SetParamUndoable(transaction, thisHeadOnly ? kParamPitch : kParamPitchFollowTies, word);
}

bool CNoteChunk::SetVelocityUndoable(CUndoTransaction* transaction, int32_t velocity) {
    return SetParamUndoable(transaction, kParamVelocity, velocity);
}

bool CNoteChunk::SetParam4Undoable(CUndoTransaction* transaction, int32_t kind) {
    return SetParamUndoable(transaction, kParamHeadKind, kind);
}

bool CNoteChunk::SetVelocityPercent(CUndoTransaction* transaction, int32_t velocity) {
    // The value is passed on unchanged; no scaling takes place here.
    return SetVelocityUndoable(transaction, velocity);
}

void CNoteChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    if (record == nullptr || record->kind != kDragVertical) return;
    // The division truncates toward zero: 600 and 767 both give 2, and anything from -255 to 255
    // gives 0. The quotient is passed as the pitch word, and x plays no part.
    SetPitchUndoable(transaction, y / 256, false);
}

// With the accidental's hit area as flag only the accidental is cleared and the head stays. Any
// other flag removes the head together with its incoming and outgoing ties, as one step.
bool CNoteChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Without a transaction the change is made directly, as by one that does not record.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    if (transaction == nullptr) transaction = &direct;
    // This returns before the deletion step is begun, because SetAccidentalUndoable begins and
    // commits its own.
    if (flag == HitArea::kAccidental) return SetAccidentalUndoable(transaction, kNoAccidental);
    transaction->Begin(kStepDeleteNotehead);
    if (transaction->IsRecording()) {
        // Recorded first so that undo restores them on the re-created head.
        SetParamUndoable(transaction, kParamAccidental, kNoAccidental);
        SetParamUndoable(transaction, kParamVelocity, 0);
        SetParamUndoable(transaction, kParamHeadKind, 0);
        // The pitch is set to the value it already has: the head does not change, but the step now
        // holds its pitch.
        SetParamUndoable(transaction, kParamPitch, m_pitch);
    }
    // The ties go with the head.
    if (m_tieOut != nullptr) m_tieOut->Delete(transaction, 0);
    if (m_tieIn != nullptr) m_tieIn->Delete(transaction, 0);
    // This comes after the ties, which are reached through this head's members. Past this call
    // only the transaction is used, so the head may be gone by then.
    RhythmAtoms::DeleteNote(transaction, this);
    return transaction->Commit();
}

// A set low bit of force enables everything. Insert context is tested before query context, so
// with both bits set the query rules are skipped. In query context the tie and glissando tools
// depend on the head's outgoing link alone, and a missing link disables them even when the heads
// bit is set.
bool CNoteChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if ((force & 1) != 0) return true;
    const bool accidentalTool = tool >= kToolFirstAccidental && tool <= kToolLastAccidental;
    if (contextFlags & kContextInsert) {
        if (accidentalTool) return true;
    } else if (contextFlags & kContextQuery) {
        if (tool == kToolCluster || accidentalTool) return true;
        if (tool == kToolTie) return GetSpannerLink(kTieOut) != nullptr;
        if (tool == kToolGlissando) return GetSpannerLink(kGlissandoOut) != nullptr;
    }
    if (contextFlags & kContextHeads) return true;
    // Tool 0 is the one tool enabled here, and it needs the insert and empty bits together.
    return (contextFlags & kContextInsert) && (contextFlags & kContextEmpty) && tool == 0;
}

CTieChunkData* CNoteChunk::TieTo(CUndoTransaction* transaction, CNoteBaseChunk* head, bool hidden, int32_t curve) {
    if (head == nullptr || head->GetTag() != enf::Tag("note") || head == this) return nullptr;
    auto* other = static_cast<CNoteChunk*>(head);
    // A head has at most one outgoing and one incoming tie, so an occupied side refuses the new
    // one.
    if (GetNextTiedNote() != nullptr || other->GetPrevTiedNote() != nullptr) return nullptr;
    // The other head must not lie before this one in its chain: the tie would close a loop.
    std::unordered_set<const CNoteBaseChunk*> seen;
    // With A tied to B and B to C, tying C to A walks back over B, reaches A and is refused. The
    // seen set ends the walk if the existing chain is already a loop.
    for (const CNoteBaseChunk* prev = GetPrevTiedNote(); prev != nullptr && seen.insert(prev).second;
         prev = prev->GetPrevTiedNote()) {
        if (prev == other) return nullptr;
    }
    CStaff* staff = GetStaff();
    if (staff == nullptr) return nullptr;
    CUndoTransaction direct(nullptr, nullptr, staff->GetIdCounter());
    if (transaction == nullptr) transaction = &direct;
    transaction->Begin(kStepInsertTie);
    const uint32_t id = uint32_t(transaction->NextObjectId());
    CTieChunkData* tie = nullptr;
    // The tie is created on the staff first and looked up by id, then both heads are associated,
    // this one before the other. If creation fails the pointer stays null, but the step is still
    // committed and the staff rebuilt.
    if (SpannerAtoms::CreateLongChunk(transaction, staff, CTieChunkData::kTag, id, 0)) {
        tie = static_cast<CTieChunkData*>(staff->FindChunkById(id));
        SpannerAtoms::Associate(transaction, tie, this, true);
        SpannerAtoms::Associate(transaction, tie, other, true);
        SpannerAtoms::RecordOrSet<COpHideLongChunk>(transaction, tie, uint8_t(hidden ? 1 : 0));
        tie->ChangeProperty(transaction, CTieChunkData::kPropertyBelow, curve);
    }
    transaction->Commit();
    staff->RebuildLongChunks();
    return tie;
}

CTieChunkData* CNoteChunk::TieToDefaultCurve(CUndoTransaction* transaction, CNoteBaseChunk* head, bool hidden) {
    // The limit itself counts as below: a line value of 0x8004 gives curve 1 and 0x8005 gives 0.
    return TieTo(transaction, head, hidden, StaffPosition::LineValue(m_pitch) <= kDefaultCurveLine ? 1 : 0);
}

bool CNoteChunk::DeleteTieOut(CUndoTransaction* transaction) {
    // Returns false when no tie leaves this head; a tie arriving at it is left alone.
    return m_tieOut != nullptr && m_tieOut->Delete(transaction, 0);
}
