/*
 * Keeps a tremolo tied to its two stems through creation, loading, layout, editing and pasting.
 * The link runs both ways: AddMember, RemoveMember and ResolveLink change the slot here and the
 * stem's pointer back together. Editing fills the slots in the order the stems arrive, while
 * loading places a stem by the ids read earlier. Selection, voice, stem direction and measures are
 * not stored but asked of the stems, and layout turns the stems' ends into the two heights kept
 * for the strokes.
 */
#include "score/symbols/spanners/LongTremoloChunkData.h"

#include <algorithm>
#include <cstdint>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/spanners/LongTremoloChunk.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// The duration code of an eighth, the first value a beam joins, and the distance between the lines
// of a beam as drawn.
constexpr int32_t kFirstBeamedCode = 5;
constexpr int32_t kStrokeSpacing = 375;

}  // namespace

namespace {

// Null when the stem, its measure or the measure's staff is missing, so callers need one test.
CStaff* StaffOf(CStemChunk* stem) {
    CMeasure* measure = stem != nullptr ? stem->GetMeasure() : nullptr;
    return measure != nullptr ? measure->GetStaff() : nullptr;
}

}  // namespace

CLongTremoloChunkData::CLongTremoloChunkData(uint32_t id) : CLongChunkData(kTag, id) {}

// Clears the stems' pointers to this object, which would dangle otherwise. RemoveMember takes its
// argument by value, so it may empty the very slot passed to it.
CLongTremoloChunkData::~CLongTremoloChunkData() {
    if (m_second != nullptr) RemoveMember(m_second);
    if (m_first != nullptr) RemoveMember(m_first);
    DeleteSegments();
}

std::unique_ptr<CLongChunk> CLongTremoloChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CLongTremoloChunk>(id, this);
}

CLongTremoloChunkData* CLongTremoloChunkData::CreateTwoNoteTremolo(CUndoTransaction* transaction, CStemChunk* first,
                                                                   CStemChunk* second) {
    CStaff* staff = StaffOf(first);
    if (transaction == nullptr || staff == nullptr || second == nullptr || first == second) return nullptr;
    const uint32_t id = uint32_t(transaction->NextObjectId());
    SpannerAtoms::CreateLongChunk(transaction, staff, kTag, id, 0);
    auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(staff->FindChunkById(id));
    if (tremolo == nullptr) return nullptr;
    // The order counts, because AddMember gives m_first to whichever stem comes first.
    tremolo->AssociateChunk(transaction, first);
    tremolo->AssociateChunk(transaction, second);
    return tremolo;
}

// Selection and derived questions -------------------------------------------------------------------

bool CLongTremoloChunkData::IsSelected() const {
    return m_first != nullptr && m_second != nullptr && m_first->IsSelected() && m_second->IsSelected();
}

bool CLongTremoloChunkData::CommitPreselection() {
    // Selection comes from the stems, so the object's own flag is dropped before they are asked.
    m_selected = 0;
    return IsSelected();
}

bool CLongTremoloChunkData::IsHidden() const {
    return m_first == nullptr || m_second == nullptr || m_first->IsHidden() || m_second->IsHidden();
}

// The first stem decides, the second stands in when it is missing, and -1 means there is neither.
int32_t CLongTremoloChunkData::GetVoice() const {
    if (m_first != nullptr) return m_first->GetVoice();
    return m_second != nullptr ? m_second->GetVoice() : -1;
}

bool CLongTremoloChunkData::IsStemDown() const {
    if (m_first != nullptr) return m_first->GetStemDirection();
    return m_second != nullptr && m_second->GetStemDirection();
}

// Expects one of the two members: any stem other than m_first gets m_first, which may be null.
CStemChunk* CLongTremoloChunkData::GetPartner(const CStemChunk* stem) const {
    return stem == m_first ? m_second : m_first;
}

// Record --------------------------------------------------------------------------------------------

void CLongTremoloChunkData::PrepareRead() {
    CLongChunkData::PrepareRead();
    // Two zero ids are equal, so ResolveLink takes no stem until Read has filled in real ones.
    GetRefList(kMemberRefList).assign(2, 0);
}

void CLongTremoloChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    // A tremolo has no anchors, so both anchor ids are blanked. The stem ids and the stroke byte
    // follow in the order WriteBody writes them.
    GetRefList(kAnchorRefList).assign(2, 0);
    GetRefList(kMemberRefList)[0] = reader.ReadU32();
    GetRefList(kMemberRefList)[1] = reader.ReadU32();
    m_strokes = reader.ReadU8();
}

void CLongTremoloChunkData::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    if (object->GetTag() != kStemTag) {
        CLongChunkData::ResolveLink(object);
        return;
    }
    auto* stem = dynamic_cast<CStemChunk*>(object);
    const TRefIds& ids = GetRefList(kMemberRefList);
    // Two slots naming one stem make no tremolo; the stem must name this tremolo back and belong to
    // no other one.
    if (stem == nullptr || ids.size() < 2 || ids[0] == ids[1]) return;
    if (stem->GetRefListCount() <= size_t(CStemChunk::kSpannerRefList) ||
        !stem->RefListContains(CStemChunk::kSpannerRefList, GetId())) {
        return;
    }
    if (stem->GetTremolo() != nullptr) return;
    // The record's order decides, not the order of loading: with ids 7 and 9, stem 9 goes to
    // m_second even if it is resolved first, where AddMember would have made it the first.
    CStemChunk*& slot = ids[0] == stem->GetId() ? m_first : m_second;
    if (slot != nullptr) return;
    slot = stem;
    stem->SetTremolo(this);
}

void CLongTremoloChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    // A missing stem is written as id 0. The stroke count gets a single byte, so it must lie in 0
    // to 255 to read back unchanged.
    writer.WriteBigEndian(m_first != nullptr ? m_first->GetId() : 0, 4);
    writer.WriteBigEndian(m_second != nullptr ? m_second->GetId() : 0, 4);
    writer.WriteBigEndian(uint8_t(m_strokes), 1);
}

int32_t CLongTremoloChunkData::GetOptionalParam(int32_t flag) const {
    return flag == kPropertyStrokes ? m_strokes : CLongChunkData::GetOptionalParam(flag);
}

int32_t CLongTremoloChunkData::SetOptionalParam(int32_t flag, int32_t value) {
    if (flag != kPropertyStrokes) return CLongChunkData::SetOptionalParam(flag, value);
    m_strokes = value;
    RefreshStaffMidi();
    return 0;
}

// Members -------------------------------------------------------------------------------------------

bool CLongTremoloChunkData::AddMember(CStemChunk* stem) {
    // One stem cannot be both halves, and a stem belongs to one tremolo.
    if (stem == nullptr || stem == m_first || stem == m_second) return false;
    // A stem that points here but fills no slot is let in; ForgetStem leaves that state, since it
    // does not touch the stem.
    if (stem->GetTremolo() != nullptr && stem->GetTremolo() != this) return false;
    CStemChunk*& slot = m_first == nullptr ? m_first : m_second;
    if (slot != nullptr) return false;
    slot = stem;
    stem->SetTremolo(this);
    return true;
}

void CLongTremoloChunkData::RemoveMember(CStemChunk* stem) {
    if (stem == nullptr) return;
    if (m_first == stem) {
        m_first = nullptr;
    } else if (m_second == stem) {
        m_second = nullptr;
    } else {
        return;
    }
    // The stem's pointer is cleared only if it still names this tremolo, so a link to another one
    // survives.
    if (stem->GetTremolo() == this) stem->SetTremolo(nullptr);
}

void CLongTremoloChunkData::ForgetStem(const CStemChunk* stem) {
    if (m_first == stem) m_first = nullptr;
    if (m_second == stem) m_second = nullptr;
}

bool CLongTremoloChunkData::AssociateMember(CChunk* member, bool add) {
    // The tag test is what allows the static cast below. Removal answers true even when the stem
    // was not a member.
    if (member == nullptr || member->GetTag() != kStemTag) return false;
    auto* stem = static_cast<CStemChunk*>(member);
    if (!add) {
        RemoveMember(stem);
        return true;
    }
    return AddMember(stem);
}

// Segments ------------------------------------------------------------------------------------------

CMeasure* CLongTremoloChunkData::GetStartMeasure() const {
    // Both measures are null unless the pair is complete, so half a tremolo has no span.
    return m_first != nullptr && m_second != nullptr ? m_first->GetMeasure() : nullptr;
}

CMeasure* CLongTremoloChunkData::GetEndMeasure() const {
    return m_first != nullptr && m_second != nullptr ? m_second->GetMeasure() : nullptr;
}

void CLongTremoloChunkData::RebuildSegments() { RebuildSegmentList(); }

void CLongTremoloChunkData::LayoutSegments() {
    if (m_segments.empty() || m_first == nullptr || m_second == nullptr) return;
    LayoutSegmentsBetween(m_first->GetX(-1), m_second->GetX(-1));
    // The strokes lie along the stems' ends; stems that reach a beam end at it, so the strokes
    // begin inside the beam's lines, as many as the shorter note's value draws.
    int32_t beamLines = 0;
    if (m_first->GetBeam() != nullptr && m_second->GetBeam() != nullptr) {
        // Two notes of code 6 give 6 - 5 + 1 = 2 lines, which shifts the strokes by 750. Codes
        // below 5 would give zero or less and are held at 0.
        beamLines = std::max(0, std::min(m_first->GetDurationCode(), m_second->GetDurationCode()) - kFirstBeamedCode + 1);
    }
    // Heights grow upward: the end of a down stem is moved up and that of an up stem down, both
    // toward the noteheads. The sum is made in 64 bits and clamped, since a height near the 32-bit
    // limit would overflow.
    const auto end = [beamLines](const CStemChunk* stem) {
        const bool down = stem->GetStemDirection();
        const int64_t y = down ? stem->GetBottomY(false) : stem->GetTopY(false);
        const int64_t inside = int64_t{beamLines} * kStrokeSpacing;
        return static_cast<int32_t>(std::clamp<int64_t>(down ? y + inside : y - inside, INT32_MIN, INT32_MAX));
    };
    m_firstEnd = end(m_first);
    m_secondEnd = end(m_second);
}

// Editing -------------------------------------------------------------------------------------------

TDeletion CLongTremoloChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    ChangeProperty(transaction, kPropertyStrokes, 1);
    // The second stem leaves before the first, so that adding them back in reverse order returns
    // each to its slot. The list holds copies of the pointers, so emptying the slots does not
    // disturb the loop.
    for (CStemChunk* stem : {m_second, m_first}) {
        if (stem != nullptr) DeassociateChunk(transaction, stem);
    }
    return RecordOrDelete<COpLongChunkDel>(SpannerAtoms::Records(transaction) ? transaction : nullptr, this);
}

TDeletion CLongTremoloChunkData::MoveToAnchorStaff(CUndoTransaction* transaction) {
    if (m_first == nullptr || m_second == nullptr) return {};
    CStaff* staff = StaffOf(m_first);
    return FollowMembersToStaff(transaction, staff, staff == StaffOf(m_second));
}

CLongTremoloChunkData* CLongTremoloChunkData::PasteCopy(CStaff* staff, CUndoTransaction* transaction,
                                                        const CPasteAssociationsMap& map) {
    if (staff == nullptr || transaction == nullptr) return nullptr;
    const uint32_t id = uint32_t(transaction->NextObjectId());
    SpannerAtoms::CreateLongChunk(transaction, staff, kTag, id, 0);
    auto* copy = dynamic_cast<CLongTremoloChunkData*>(staff->FindChunkById(id));
    if (copy == nullptr) return nullptr;
    copy->ChangeProperty(transaction, kPropertyStrokes, m_strokes);
    // The map finds a pasted stem by the id of the one it was copied from; a stem that was not
    // pasted is skipped.
    for (const CStemChunk* stem : {m_first, m_second}) {
        if (stem == nullptr) continue;
        if (auto* pasted = dynamic_cast<CStemChunk*>(map.Find(stem->GetId()))) copy->AssociateChunk(transaction, pasted);
    }
    return copy;
}

void CLongTremoloChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction,
                                      CPasteAssociationsMap* map, int32_t startColumn,
                                      int32_t positionShift) {
    // Column and shift go unused, because the pasted stems place the copy.
    if (map != nullptr) PasteCopy(target, transaction, *map);
}
