/*
 * Keeps a slur's curve points, voice, extend byte and member stems, and carries them through file
 * reading, undo steps, layout and pasting. Membership runs in a loop: RefreshMembers collects the
 * events between the anchors, the member list asks each matching stem to add the spanner, and the
 * stem's answer arrives through AcceptMember. SetExtend writes the byte directly, while
 * SetExtendDurationUndoable goes through a transaction. Heights hold a position together with
 * staff selector bits, so Read and PasteCopy treat those bits separately.
 */
#include "score/symbols/spanners/SlurChunkData.h"

#include <algorithm>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiPartners.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunk.h"

namespace {

// A height with no selector bit set gets kOwnStaff added; one that already names a staff comes
// back unchanged, so a second call does no harm.
int32_t WithOwnStaff(int32_t height) {
    return (uint32_t(height) & CArcChunkData::kSelectorBits) == 0 ? height + CArcChunkData::kOwnStaff : height;
}

}  // namespace

// Both ends start at the same height, and the x of 1 in the last point stands in until
// LayoutSegments stores the real length. The setting covers the whole byte, flag included: 153
// would mean 25 percent with the off bit set.
CSlurChunkData::CSlurChunkData(uint32_t id) : CArcChunkData(kTag, id), m_members(CStemChunk::kSlurList) {
    m_points[0] = {0, kNewHeight};
    m_points[1] = {kNewInnerX, kNewInnerOffset};
    m_points[2] = {kNewInnerX, kNewInnerOffset};
    m_points[3] = {1, kNewHeight};
    m_extend = uint8_t(InternalSetting(kSettingSlurExtend, kDefaultExtend, 0, 255));
}

// Member stems list this object, so they must drop it before it is destroyed.
CSlurChunkData::~CSlurChunkData() { m_members.Clear(this); }

std::unique_ptr<CLongChunk> CSlurChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CSlurChunk>(id, this);
}

// The cast does not check the type, so kTag must keep producing this class.
CSlurChunkData* CSlurChunkData::CreateSlur(CUndoTransaction* transaction, CMeasure* startMeasure,
                                           int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    return static_cast<CSlurChunkData*>(
        CreateWithAnchors(transaction, kTag, 0, startMeasure, startPosition, endMeasure, endPosition));
}

void CSlurChunkData::Read(CEnfReader& reader) {
    CArcChunkData::Read(reader);
    // The byte is signed: 0xFF has to become -1, which stands for all voices, and not 255, which
    // the range test below would reject.
    int32_t voice = static_cast<int8_t>(reader.ReadU8());
    m_extend = reader.ReadU8();
    m_spare = reader.ReadU8() != 0 ? 1 : 0;
    if (voice < -1 || voice > 3) {
        Fail(reader, "(slur) has the impossible voice " + std::to_string(voice));
        voice = -1;
    }
    m_voice = voice;
    // Only the two ends are heights that need a staff; the inner points hold offsets and stay as
    // read.
    m_points[0].y = WithOwnStaff(m_points[0].y);
    m_points[3].y = WithOwnStaff(m_points[3].y);
}

void CSlurChunkData::WriteBody(CEnfWriter& writer) {
    CArcChunkData::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint8_t>(m_voice), 1);
    writer.WriteBigEndian(m_extend, 1);
    writer.WriteBigEndian(m_spare, 1);
}

// Everything undo needs is recorded while the slur is still whole; the anchors and the data go
// last. The extend value is passed exactly as it stands, so that call leaves it unchanged.
TDeletion CSlurChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, kStepDeleteLegato);
    if (SpannerAtoms::Records(transaction)) {
        ChangeVoice(transaction, -1);
        SetHidden(transaction, false);
    }
    RecordPoints(transaction);
    SpannerAtoms::RecordOrSet<COpSlurExtendDurationValue>(transaction, this, GetExtendPercent(), !IsExtendOff());
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

// Multiplying before dividing keeps the fraction, as 9 / 16 alone is 0 in integers. A staff space
// of 320 gives -180 here and 90 for the end.
int32_t CSlurChunkData::GetStartExtension(int32_t staffSpace) const { return -(staffSpace * 9 / 16); }

int32_t CSlurChunkData::GetEndExtension(int32_t staffSpace) const { return staffSpace * 9 / 32; }

// The base layout has to run first, because the last point takes its x from the total length.
// Without segments the old x stays.
void CSlurChunkData::LayoutSegments() {
    CLongChunkData::LayoutSegments();
    if (!m_segments.empty()) m_points[3].x = m_totalLength;
}

void CSlurChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {
    auto* slur = dynamic_cast<CSlurChunkData*>(other);
    if (slur == nullptr) return;
    for (int32_t index = 0; index < kPoints; ++index) {
        ChangePoint(transaction, index, slur->m_points[index].x, slur->m_points[index].y);
    }
    SpannerAtoms::RecordOrSet<COpSlurExtendDurationValue>(transaction, this, slur->GetExtendPercent(),
                                                          !slur->IsExtendOff());
    // A copy or a re-homed slur keeps to the voice of its source.
    ChangeVoice(transaction, slur->GetVoice());
}

// The order of the events becomes the order of the stems, and that decides which stem counts as
// the first and which as the last.
void CSlurChunkData::RefreshMembers() {
    std::vector<CVerticalEventChunk*> events;
    CollectEventsBetweenAnchors(events);
    m_members.Refresh(this, events, m_voice);
}

void CSlurChunkData::AcceptMember(CChunk* member) {
    if (member != nullptr && member->GetTag() == enf::Tag("stem")) m_members.Add(static_cast<CStemChunk*>(member));
}

// Only this side of the link is removed; the stem's own list is left alone.
void CSlurChunkData::ForgetMember(CChunk* member) { m_members.Remove(static_cast<CStemChunk*>(member)); }

// The low seven bits hold the percentage and the top bit means off, so 25 switched off is stored
// as 0x99 and the percentage survives. The byte is set before the refresh so that playback sees
// the new value.
void CSlurChunkData::SetExtend(int32_t percent, bool on) {
    m_extend = uint8_t((percent & 0x7F) | (on ? 0 : kExtendOff));
    RefreshStaffMidi();
}

bool CSlurChunkData::SetExtendDurationUndoable(CUndoTransaction* transaction, int32_t percent, bool on) {
    BeginStep(transaction, kStepSlurProperties);
    const bool done = SpannerAtoms::RecordOrSet<COpSlurExtendDurationValue>(transaction, this, percent, on);
    CommitStep(transaction);
    return done;
}

void CSlurChunkData::PlaceEndsAtNotes(CUndoTransaction* transaction, bool below) {
    // This slur's own segments and members, not every spanner of the staff: placing the slurs of an
    // imported staff one after another stays linear.
    if (m_staff != nullptr) {
        {
            // The braces end the batch before the track processes its pending measures.
            CMeasure::CVoiceTimeBatch batch;
            RebuildSegments();
        }
        if (IMidiTrackPartner* track = m_staff->GetMidiTrack()) track->ProcessPendingMeasures(false);
    }
    const CStemChunk* first = m_members.First();
    const CStemChunk* last = m_members.Last();
    if (first == nullptr || last == nullptr) return;
    // Looks at all voice slots of the stem's event, so the slur also clears notes of other voices
    // at that place. Below, the smallest bottom wins: 900 and 700 give 700. A stem without an
    // event uses its own edge.
    auto extreme = [below](const CStemChunk* stem) {
        const CVerticalEventChunk* event = stem->GetVerticalEvent();
        int32_t value = below ? INT32_MAX : 0;
        for (int32_t slot = 0; event != nullptr && slot < CVerticalEventChunk::kVoices; ++slot) {
            const CDurationChunk* chunk = event->GetVoiceSlot(slot);
            if (chunk == nullptr) continue;
            value = below ? std::min(value, chunk->GetBottomY(false)) : std::max(value, chunk->GetTopY(false));
        }
        if (event == nullptr) value = below ? stem->GetBottomY(false) : stem->GetTopY(false);
        return value;
    };
    // The arc is reshaped last, once the direction and both end heights have their new values.
    SetDirection(transaction, !below);
    const int32_t offset = below ? -512 : 512;
    SetEndHeight(transaction, true, extreme(first) + offset);
    SetEndHeight(transaction, false, extreme(last) + offset);
    ReshapeArc(transaction);
}

// Each event is compared only with the one before it, so stems of one event must stand together,
// as a refresh leaves them: events A, A, B count as 2.
int32_t CSlurChunkData::CountMemberEvents() const {
    int32_t count = 0;
    const CVerticalEventChunk* last = nullptr;
    for (const CStemChunk* stem : m_members.Get()) {
        const CVerticalEventChunk* event = stem->GetVerticalEvent();
        if (event != last) ++count;
        last = event;
    }
    return count;
}

void CSlurChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                               int32_t startColumn, int32_t positionShift) {
    if (map == nullptr || target == nullptr || target->IsTablatureStaff()) return;
    auto* copy =
        dynamic_cast<CSlurChunkData*>(PasteAnchoredCopy(target, transaction, *map, positionShift, true));
    if (copy == nullptr) return;
    // The copy's first stem can be found only after its members have been collected.
    copy->RefreshMembers();
    const CStemChunk* mine = GetFirstMemberStem();
    const CStemChunk* theirs = copy->GetFirstMemberStem();
    const CNoteChunk* from = mine != nullptr ? mine->GetFirstNote() : nullptr;
    const CNoteChunk* to = theirs != nullptr ? theirs->GetFirstNote() : nullptr;
    if (from == nullptr || to == nullptr) return;
    // The copy keeps its heights relative to the first note it starts at.
    constexpr uint32_t kWithoutSelectors = 0xFFD0FFFFu;
    // The mask drops the selector bits so that only positions are compared, and 256 turns steps
    // into height units: a difference of 3 moves both ends by 768. The sum is done in 64 bits and
    // clamped below before it is narrowed.
    const int64_t shift = (int64_t(uint32_t(to->GetPitch()) & kWithoutSelectors) -
                           int64_t(uint32_t(from->GetPitch()) & kWithoutSelectors)) *
                          256;
    for (bool start : {true, false}) {
        const int64_t height = std::clamp<int64_t>(GetEndHeight(start) + shift, INT32_MIN, INT32_MAX);
        copy->SetEndHeight(transaction, start, int32_t(height));
    }
}
