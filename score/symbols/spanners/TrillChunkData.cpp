/*
 * Keeps a trill's voice, accidental, height and permutation, stores them in the file and sends
 * edits through undo operations. An undoable change opens a step, hands the value to SpannerAtoms
 * and commits; Delete groups several such changes with the removal of the anchors. The stems under
 * the trill are derived from the anchors and the voice, so RefreshMembers has to run again when
 * either changes.
 */
#include "score/symbols/spanners/TrillChunkData.h"

#include <cstdlib>
#include <memory>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/OpTrill.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/TrillChunk.h"

namespace {

bool IsTrillAccidental(uint8_t code) { return code == 0 || code == 8 || code == 32 || code == 128; }

}  // namespace

CTrillChunkData::CTrillChunkData(uint32_t id)
    : CLongChunkData(kTag, id),
      m_permutation(InternalSetting(kPermutationSetting, kDefaultPermutation, 0, 0xFFFF)),
      m_members(CStemChunk::kTrillList) {}

// Clear needs the owning trill as its argument, so the list is emptied here rather than left to
// the member's own destructor.
CTrillChunkData::~CTrillChunkData() { m_members.Clear(this); }

std::unique_ptr<CLongChunk> CTrillChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CTrillChunk>(id, this);
}

// The downcast relies on kTag making CreateWithAnchors build a trill and not another spanner.
CTrillChunkData* CTrillChunkData::CreateTrill(CUndoTransaction* transaction, CMeasure* startMeasure,
                                              int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    return static_cast<CTrillChunkData*>(
        CreateWithAnchors(transaction, kTag, 0, startMeasure, startPosition, endMeasure, endPosition));
}

// The order of the fields is fixed by WriteBody: voice, permutation, accidental, height. A version
// 520 file has only the permutation and the accidental, so the voice stays -1 and the height keeps
// its default; from 529 on all four are present. Impossible values are reported and replaced by
// defaults, and loading goes on.
void CTrillChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    const uint16_t version = reader.GetVersion();
    int32_t voice = -1;
    // The signed cast restores the -1 that was written as the byte 255; without it the voice would
    // fail the range test below.
    if (version >= kVersionVoiceAndHeight) voice = static_cast<int8_t>(reader.ReadU8());
    m_permutation = reader.ReadU16();
    uint8_t accidental = 0;
    if (version >= kVersionAccidental) accidental = reader.ReadU8();
    if (version >= kVersionVoiceAndHeight) m_baseHeight = static_cast<int32_t>(reader.ReadU32());
    const std::string trill = "trill " + std::to_string(GetId());
    if (voice < -1 || voice > 3) {
        reader.NoteRepair(trill + " has the impossible voice " + std::to_string(voice));
        voice = -1;
    }
    if (!IsTrillAccidental(accidental)) {
        reader.NoteRepair(trill + " has the impossible accidental " + std::to_string(accidental));
        accidental = 0;
    }
    m_voice = voice;
    m_accidental = accidental;
}

// All four fields are written whatever their values, so the file version must be at least
// kVersionVoiceAndHeight for Read to find them. Only the low 16 bits of the permutation are kept.
void CTrillChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint8_t>(m_voice), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_permutation) & 0xFFFF, 2);
    writer.WriteBigEndian(m_accidental, 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_baseHeight), 4);
}

// Takes the whole stored value, not just the level: 0x45 is kept as it is, while
// GetPermutationLevel then gives 5. The staff's MIDI data is refreshed after the assignment so
// that it sees the new value.
void CTrillChunkData::SetPermutationLevel(int32_t value) {
    m_permutation = value;
    RefreshStaffMidi();
}

// Without a transaction there is nothing to commit and the result is true; otherwise it is the
// result of Commit.
bool CTrillChunkData::ChangeValueUndoable(CUndoTransaction* transaction, int32_t value) {
    BeginStep(transaction, kStepTrillProperties);
    SpannerAtoms::RecordOrSet<COpTrillChangeValue>(transaction, this, value);
    if (transaction == nullptr) return true;
    return transaction->Commit();
}

bool CTrillChunkData::ChangeAccidentalUndoable(CUndoTransaction* transaction, uint8_t accidental) {
    BeginStep(transaction, kStepChangeTrillAccidental);
    SpannerAtoms::RecordOrSet<COpTrillChangeAccdt>(transaction, this, accidental);
    if (transaction == nullptr) return true;
    return transaction->Commit();
}

TDeletion CTrillChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, kStepDeleteTrill);
    const bool recording = SpannerAtoms::Records(transaction);
    if (recording) {
        // Recorded first, so that undo gives the re-created trill its values back.
        ChangeAccidentalUndoable(transaction, 0);
        ChangeVoice(transaction, -1);
        SetHidden(transaction, false);
        ChangeBasePosition(transaction, kDefaultHeight);
        // The permutation is passed with its present value, not a default like the ones above.
        transaction->Add(std::make_unique<COpTrillChangeValue>(this, m_permutation));
    }
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

// A spanner of another type changes nothing. The stored permutation is copied rather than the
// level, so bits above the low six survive; accidental and height stay as they are.
void CTrillChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {
    auto* trill = dynamic_cast<CTrillChunkData*>(other);
    if (trill == nullptr) return;
    ChangeVoice(transaction, trill->GetVoice());
    SpannerAtoms::RecordOrSet<COpTrillChangeValue>(transaction, this, trill->GetStoredPermutation());
}

void CTrillChunkData::RefreshMembers() {
    // With an anchor missing the list stays empty, and Refresh still runs with it.
    std::vector<CVerticalEventChunk*> events;
    if (m_start != nullptr && m_end != nullptr) CollectEventsBetweenAnchors(events);
    m_members.Refresh(this, events, m_voice);
}

void CTrillChunkData::AcceptMember(CChunk* member) {
    // The tag test is what makes the static_cast valid.
    if (member != nullptr && member->GetTag() == enf::Tag("stem")) m_members.Add(static_cast<CStemChunk*>(member));
}

void CTrillChunkData::ForgetMember(CChunk* member) { m_members.Remove(static_cast<CStemChunk*>(member)); }

void CTrillChunkData::SnapToEvent() {
    if (m_start == nullptr || m_end == nullptr) return;
    CMeasure* start = m_start->GetMeasure();
    CMeasure* end = m_end->GetMeasure();
    if (start == nullptr) return;
    const CMeasureChunk* event = start->FindNearestVerticalEvent(m_start->GetPosition(), 0);
    if (event == nullptr) return;
    // With the start anchor at 1000, the nearest event at 1010 and a margin of 20, the start moves
    // to 1009 and an end in the same measure to 1011. A distance equal to the margin still snaps.
    // The subtraction is done in 64 bits, as two distant 32-bit positions could overflow.
    const int32_t at = event->GetPosition();
    if (std::abs(int64_t(at) - m_start->GetPosition()) > start->GetStartOffsetFraction()) return;
    m_start->SetPosition(at - 1);
    if (end == start) m_end->SetPosition(at + 1);
    // The positions were changed in place, so the measure's chunks have to be sorted again.
    start->SortChunks();
}

void CTrillChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                                int32_t startColumn, int32_t positionShift) {
    if (map != nullptr) PasteAnchoredCopy(target, transaction, *map, positionShift);
}
