/*
 * Keeps a spanner as one object hung between a start and an end anchor: it links the anchors on
 * load, reads and writes the record, builds one segment per measure from start to end, and
 * supplies default answers that kinds override. RebuildSegments first settles the segment list,
 * then lays it out, because extents and lengths depend on which segment is first and last. The
 * pointers to anchors, segments and listing events do not own their targets: measures own the
 * segments and a staff owns the data. Links must therefore be cut on both sides before either
 * object goes. Edits take an undo transaction, and several also work directly without one.
 */
#include "score/symbols/spanners/LongChunkData.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "edit/ObjectIdCounter.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "platform/core/Assert.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/base/RecordTags.h"

namespace {

constexpr uint32_t kStaffTag = enf::Tag("staf");

uint32_t RefIdAt(const CScoreObject& object, size_t list, size_t index) {
    // An index past the end answers 0, the same value WriteBody writes for a missing link. The
    // list itself must exist.
    const TRefIds& ids = object.GetRefList(list);
    return index < ids.size() ? ids[index] : 0;
}

}  // namespace

CLongChunkData::CLongChunkData(uint32_t tag, uint32_t id) : CScoreObject(tag, id) {}

CLongChunkData::~CLongChunkData() {
    m_midiGroup.reset();
    // The list is moved out before the walk, so an event that calls ForgetListedBy in return
    // cannot change the vector being iterated.
    for (CVerticalEventChunk* event : std::exchange(m_listedBy, {})) event->UnregisterSpanner(this);
    DeleteSegments();
    ReleaseAnchors();
}

// Selection --------------------------------------------------------------------------------------

void CLongChunkData::SetSelected(bool value) {
    // Both anchors follow the spanner's selection.
    CScoreObject::SetSelected(value);
    if (m_start != nullptr) m_start->SetSelected(value);
    if (m_end != nullptr) m_end->SetSelected(value);
}

bool CLongChunkData::CommitPreselection() {
    const bool preselected = IsPreselected();
    // Only the spanner's own state is reset. Calling SetSelected(false) would also deselect the
    // anchors, whose state counts still has to read. The preselection was saved above for the same
    // reason.
    m_selected = 0;
    auto counts = [](const CLongChunkEnd* anchor) {
        if (anchor == nullptr) return false;
        const CMeasure* measure = anchor->GetMeasure();
        return (measure != nullptr && measure->IsFlagA()) || anchor->IsSelected();
    };
    // One end is enough: if the start is selected or lies in a measure with flag A, the spanner
    // and both anchors become selected. A spanner with no anchors stays unselected even when
    // preselected.
    if ((m_start != nullptr || m_end != nullptr) && (preselected || counts(m_start) || counts(m_end))) {
        SetSelected(true);
    }
    return IsSelected();
}

// Record -----------------------------------------------------------------------------------------

void CLongChunkData::PrepareRead() {
    // Read and the id setters index these lists directly, so they need their fixed sizes first:
    // one staff id, and two anchor ids with the start before the end. Ids set earlier are lost.
    ClearRefLists();
    EnsureRefLists(kRefLists);
    GetRefList(kStaffRefList).assign(1, 0);
    GetRefList(kAnchorRefList).assign(2, 0);
}

// The field order must match WriteBody: staff, start and end ids of four bytes each, then one byte
// for hidden, 13 bytes in all. Any nonzero hidden byte is stored as 1.
void CLongChunkData::Read(CEnfReader& reader) {
    PrepareRead();
    GetRefList(kStaffRefList)[0] = reader.ReadU32();
    GetRefList(kAnchorRefList)[0] = reader.ReadU32();
    GetRefList(kAnchorRefList)[1] = reader.ReadU32();
    m_hidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CLongChunkData::Fail(CEnfReader& reader, const std::string& what) const {
    reader.MarkFailed("spanner " + std::to_string(GetId()) + " " + what);
}

void CLongChunkData::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    const uint32_t tag = object->GetTag();
    const uint32_t id = object->GetId();
    // The staff whose record lists the spanner takes it (CStaff::ResolveLink) and becomes its staff.
    if (tag == kStaffTag) return;
    // An anchor is taken only when it names this spanner back; the anchor checks the same.
    const bool start = tag == StartTagOf(GetTag()) && id == RefIdAt(*this, kAnchorRefList, 0);
    // Tag and id must both match, so an anchor of another kind is passed over even if its id
    // equals the stored one.
    const bool end = tag == EndTagOf(GetTag()) && id == RefIdAt(*this, kAnchorRefList, 1);
    if (!start && !end) return;
    auto* anchor = dynamic_cast<CLongChunkEnd*>(object);
    if (anchor == nullptr || !anchor->IsLoadedPairOf(this)) return;
    // An anchor already tied to another spanner is left there; meeting one already tied to this
    // spanner is harmless.
    if (anchor->GetData() != nullptr && anchor->GetData() != this) return;
    AttachAnchor(anchor);
}

void CLongChunkData::CollectInto(TObjectList& list) { list.Append(this); }

void CLongChunkData::WriteRecord(CEnfWriter& writer) {
    writer.BeginRecord(GetTag(), GetId());
    WriteBody(writer);
    writer.EndRecord();
}

// The ids come from the live links and not from the lists Read filled, so a record written after
// an edit names the current staff and anchors. A missing one is written as 0.
void CLongChunkData::WriteBody(CEnfWriter& writer) {
    writer.WriteBigEndian(m_staff != nullptr ? m_staff->GetId() : 0, 4);
    writer.WriteBigEndian(m_start != nullptr ? m_start->GetId() : 0, 4);
    writer.WriteBigEndian(m_end != nullptr ? m_end->GetId() : 0, 4);
    writer.WriteBigEndian(m_hidden != 0 ? 1 : 0, 1);
}

// Base behaviour of the kinds --------------------------------------------------------------------

bool CLongChunkData::IsHidden() const { return m_hidden != 0; }

void CLongChunkData::SetHiddenFlag(bool hidden) { m_hidden = hidden ? 1 : 0; }

void CLongChunkData::RebuildSegments() {
    RebuildSegmentList();
    // A hook for kinds, empty here. It runs when the new segment list stands but the extents are
    // not yet set.
    RefreshMembers();
    LayoutSegments();
}

void CLongChunkData::LayoutSegments() {
    // With an end missing the segments keep the extents they had.
    if (m_start == nullptr || m_end == nullptr) return;
    LayoutSegmentsBetween(m_start->GetX(), m_end->GetX());
}

// Meant to be called in two passes. Stage 0 requests the anchors and the array of segment
// pointers; stage 1 has to read that array to reach the segments, so running it at once would wait
// for the memory stage 0 has just asked for. Prefetching is a hint and changes no result.
void CLongChunkData::PrefetchLayoutInputs(int stage) const {
    if (stage == 0) {
        PrefetchObject(m_start, sizeof(CLongChunkEnd));
        PrefetchObject(m_end, sizeof(CLongChunkEnd));
        PrefetchObject(m_segments.data(), m_segments.size() * sizeof(CLongChunk*));
    } else if (stage == 1) {
        for (const CLongChunk* segment : m_segments) PrefetchObject(segment, sizeof(CLongChunk));
    }
}

void CLongChunkData::PrefetchObject(const void* object, size_t bytes) {
    if (object == nullptr) return;
    constexpr size_t kLine = 64;
    const auto* first = static_cast<const char*>(object);
    for (size_t offset = 0; offset < bytes; offset += kLine) __builtin_prefetch(first + offset);
    // The last line when the object does not start on a line.
    if (bytes > 0) __builtin_prefetch(first + bytes - 1);
}

bool CLongChunkData::IsComplete() const { return m_start != nullptr && m_end != nullptr; }

// Picks the slot by the anchor's tag and sets the link on both sides. A refused anchor gets null
// and nothing changes; attaching the same anchor again succeeds.
CLongChunkEnd* CLongChunkData::AttachAnchor(CLongChunkEnd* anchor) {
    if (anchor == nullptr) return nullptr;
    CLongChunkEnd** slot = nullptr;
    if (anchor->GetTag() == StartTagOf(GetTag())) slot = &m_start;
    if (anchor->GetTag() == EndTagOf(GetTag())) slot = &m_end;
    if (slot == nullptr) return nullptr;
    // An anchor belongs to one spanner, and a spanner end holds one anchor.
    if (anchor->GetData() != nullptr && anchor->GetData() != this) return nullptr;
    if (*slot != nullptr && *slot != anchor) return nullptr;
    *slot = anchor;
    anchor->SetDataLink(this);
    return anchor;
}

CLongChunkEnd* CLongChunkData::DetachAnchor(CLongChunkEnd* anchor) {
    if (anchor == nullptr) return nullptr;
    if (m_start == anchor) m_start = nullptr;
    if (m_end == anchor) m_end = nullptr;
    // The back link is cleared only if it points here, so an anchor that belongs to another
    // spanner keeps its own. The anchor is returned even if it was not attached.
    if (anchor->GetData() == this) anchor->SetDataLink(nullptr);
    return anchor;
}

int32_t CLongChunkData::GetKind() const { return 0; }

bool CLongChunkData::GetExtraFlag() const { return false; }

void CLongChunkData::CollectSegments(std::vector<CLongChunk*>& list) const {
    // Appends, so a caller can gather the segments of several spanners in one list.
    list.insert(list.end(), m_segments.begin(), m_segments.end());
}

CLongChunk* CLongChunkData::GetFirstMember() const { return m_segments.empty() ? nullptr : m_segments.front(); }

CLongChunk* CLongChunkData::GetLastMember() const { return m_segments.empty() ? nullptr : m_segments.back(); }

void CLongChunkData::AdjustAnchors(CUndoTransaction* transaction) {}

bool CLongChunkData::HasBasePosition() const { return false; }

int32_t CLongChunkData::GetBasePosition() const { return 0; }

// The base kind has no height: the value is dropped and GetBasePosition stays 0. A kind with a
// height has to override both.
void CLongChunkData::SetBasePosition(int32_t value) {}

void CLongChunkData::ChangeBasePosition(CUndoTransaction* transaction, int32_t value) {
    SpannerAtoms::RecordOrSet<COpLongChunkBasePitchEx>(transaction, this, value);
}

int32_t CLongChunkData::GetOptionalParam(int32_t flag) const { return flag != 0 ? 0 : GetParam(); }

// Answers 0 whether or not the value was passed on, so the result tells nothing about success. A
// nonzero flag drops the value, just as GetOptionalParam answers 0 for it.
int32_t CLongChunkData::SetOptionalParam(int32_t flag, int32_t value) {
    if (flag != 0) return 0;
    SetParam(value);
    return 0;
}

bool CLongChunkData::HasParam() const { return false; }

int32_t CLongChunkData::GetParam() const { return 0; }

void CLongChunkData::SetParam(int32_t value) {}

bool CLongChunkData::ChangeMainProperty(CUndoTransaction* transaction, int32_t value) {
    // Property 0 is the main one.
    return ChangeProperty(transaction, 0, value);
}

// -1 stands for no voice, which SelectIfVoice treats as matching any voice.
int32_t CLongChunkData::GetVoice() const { return -1; }

void CLongChunkData::SetVoice(int32_t voice) {}

int32_t CLongChunkData::GetStartExtension(int32_t staffSpace) const { return 0; }

int32_t CLongChunkData::GetEndExtension(int32_t staffSpace) const { return 0; }

bool CLongChunkData::ChangeVoice(CUndoTransaction* transaction, int32_t voice) {
    return SpannerAtoms::RecordOrSet<COpLongChunkVoice>(transaction, this, voice);
}

// Adds to the selection and never clears it. A spanner without a voice is selected as soon as the
// list holds one entry; a null or empty list selects nothing.
void CLongChunkData::SelectIfVoice(const int32_t* voices, int32_t count) {
    for (int32_t i = 0; voices != nullptr && i < count; ++i) {
        if (GetVoice() == -1 || GetVoice() == voices[i]) SetSelected(true);
    }
}

void CLongChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {}

void CLongChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                               int32_t startColumn, int32_t positionShift) {}

void CLongChunkData::OnVoiceChanged() {}

void CLongChunkData::SyncMidi() {
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(GetStaff())) sync->CreateLongChunkGroup(*this);
}

// A spanner whose members no longer agree on a staff is deleted. Otherwise it moves to the given
// staff, and a null or unchanged staff gives an empty answer with nothing done.
TDeletion CLongChunkData::FollowMembersToStaff(CUndoTransaction* transaction, CStaff* staff,
                                               bool membersAgree) {
    if (!membersAgree) return Delete(transaction, 0);
    if (staff != nullptr && staff != m_staff)
        RecordOrApply<COpLongChunkChangeStaff>(transaction, this, staff);
    return {};
}

// Does not move the object itself: it creates a new spanner on the anchors' staff, gives it new
// anchors at the same measures and positions, copies the properties and then deletes this one.
// Anchors on two different staves cannot carry a spanner, so that case only deletes. A missing
// anchor or an unchanged staff leaves everything as it is.
TDeletion CLongChunkData::MoveToAnchorStaff(CUndoTransaction* transaction) {
    if (m_start == nullptr || m_end == nullptr) return {};
    CStaff* startStaff = m_start->GetStaff();
    CStaff* endStaff = m_end->GetStaff();
    if (startStaff != endStaff) return Delete(transaction, 0);
    if (startStaff == nullptr || startStaff == m_staff) return {};
    CObjectIdCounter* counter = startStaff->GetIdCounter();
    // Ids come from the transaction whenever there is one, even if it is not recording, and
    // otherwise from the staff's counter. Without either the id is 0.
    auto nextId = [&]() -> uint32_t {
        if (transaction != nullptr) return uint32_t(transaction->NextObjectId());
        return counter != nullptr ? uint32_t(counter->Next()) : 0;
    };
    const uint32_t id = nextId();
    if (SpannerAtoms::Records(transaction)) {
        transaction->Add(std::make_unique<COpLongChunkCreate>(startStaff, GetTag(), id, GetKind()));
    } else {
        COpLongChunkCreate::Execute(startStaff, GetTag(), id, GetKind());
    }
    // The new spanner is found again by its id. If it is not there, the method stops before any
    // anchor is made and the old spanner stays.
    CLongChunkData* copy = startStaff->FindChunkById(id);
    if (copy == nullptr) return {};
    for (CLongChunkEnd* anchor : {m_start, m_end}) {
        const uint32_t anchorId = nextId();
        if (SpannerAtoms::Records(transaction)) {
            transaction->Add(std::make_unique<COpLongChunkEndCreate>(copy, anchor->GetMeasure(), anchor->GetTag(),
                                                                     anchorId, anchor->GetPosition()));
        } else {
            // The direct form names the spanner by id, where the recorded one takes the object.
            COpLongChunkEndCreate::Execute(anchor->GetMeasure(), id, anchor->GetTag(), anchorId,
                                           anchor->GetPosition());
        }
    }
    // The properties must be copied while this spanner still exists, so the deletion comes last.
    copy->CopyPropertiesFrom(transaction, this);
    return Delete(transaction, 0);
}

void CLongChunkData::MarkMembers(bool flag) {}

void CLongChunkData::SetUncommonName(const std::string& text) {}

std::string CLongChunkData::GetUncommonName() const { return {}; }

bool CLongChunkData::ChangeUncommonName(CUndoTransaction* transaction, const std::string& text) {
    return SpannerAtoms::RecordOrSet<COpLongChunkUncommonName>(transaction, this, text);
}

bool CLongChunkData::IsUsable() const { return true; }

void CLongChunkData::RefreshMembers() {}

int32_t CLongChunkData::GetMemberCount() const { return 0; }

void CLongChunkData::AcceptMember(CChunk* member) {}

void CLongChunkData::ForgetMember(CChunk* member) {}

// The base kind accepts no members; kinds that keep some override this along with the member hooks
// above.
bool CLongChunkData::AssociateMember(CChunk* member, bool add) { return false; }

bool CLongChunkData::AssociateChunk(CUndoTransaction* transaction, CChunk* chunk) {
    return SpannerAtoms::Associate(transaction, this, chunk, true);
}

bool CLongChunkData::DeassociateChunk(CUndoTransaction* transaction, CChunk* chunk) {
    return SpannerAtoms::Associate(transaction, this, chunk, false);
}

void CLongChunkData::NoteListedBy(CVerticalEventChunk* event) {
    // An event is listed once however often it reports itself, so the destructor unregisters the
    // spanner from it once.
    if (event != nullptr && std::find(m_listedBy.begin(), m_listedBy.end(), event) == m_listedBy.end()) {
        m_listedBy.push_back(event);
    }
}

void CLongChunkData::ForgetListedBy(CVerticalEventChunk* event) { std::erase(m_listedBy, event); }

bool CLongChunkData::StartsAtEvent(const CVerticalEventChunk* event) const { return false; }

bool CLongChunkData::EndsAtEvent(const CVerticalEventChunk* event) const { return false; }

int32_t CLongChunkData::InternalSetting(int32_t id, int32_t fallback, int32_t low, int32_t high) {
    const IPropertiesOwner* program = GetProgramProperties();
    if (program == nullptr || program->GetInternalSettings() == nullptr) return fallback;
    const int32_t value = program->GetInternalInt(id);
    // A value out of range is replaced by the fallback, not clamped: with a range of 0 to 100 and
    // a fallback of 50, a stored 120 gives 50.
    return value >= low && value <= high ? value : fallback;
}

void CLongChunkData::BeginStep(CUndoTransaction* transaction, int32_t stringId) {
    if (transaction != nullptr) transaction->Begin(stringId);
}

void CLongChunkData::CommitStep(CUndoTransaction* transaction) {
    if (transaction != nullptr) transaction->Commit();
}

// Non-virtual operations -------------------------------------------------------------------------

std::unique_ptr<CLongChunkData> CLongChunkData::Remove() {
    // Ownership passes from the staff to the caller, so dropping the result destroys the spanner.
    std::unique_ptr<CLongChunkData> owned = m_staff != nullptr ? m_staff->TakeLongChunk(this) : nullptr;
    // Data no staff took is still the load's; any other is a broken link, answered with null.
    if (owned == nullptr) owned = ClaimLoaded(this);
    QV_ASSERT(owned != nullptr);
    return owned;
}

// With a transaction the change forms an undo step of its own, begun and committed here, and the
// answer is that of Commit. Without one the operation runs directly.
bool CLongChunkData::SetHidden(CUndoTransaction* transaction, bool hidden) {
    if (transaction == nullptr) return COpHideLongChunk::Execute(this, hidden ? 1 : 0);
    transaction->Begin(kStepChangeVisibility);
    SpannerAtoms::RecordOrSet<COpHideLongChunk>(transaction, this, uint8_t(hidden ? 1 : 0));
    return transaction->Commit();
}

bool CLongChunkData::ChangeProperty(CUndoTransaction* transaction, int32_t property, int32_t value) {
    return SpannerAtoms::RecordOrSet<COpLongChunkProperty>(transaction, this, property, value);
}

void CLongChunkData::RefreshStaffMidi() { SyncMidi(); }

// Setting a new group destroys the one held before.
void CLongChunkData::SetMidiGroup(std::unique_ptr<CMidiSyncObject> group) { m_midiGroup = std::move(group); }

bool CLongChunkData::IsFirstSegment(const CLongChunk* segment) const {
    // First and last are decided by place in the list, which RebuildSegmentList keeps in measure
    // order. An empty list has neither.
    return !m_segments.empty() && m_segments.front() == segment;
}

bool CLongChunkData::IsLastSegment(const CLongChunk* segment) const {
    return !m_segments.empty() && m_segments.back() == segment;
}

// Called from the segment's destructor. Removing one that is not listed does nothing.
void CLongChunkData::RemoveSegment(CLongChunk* segment) { std::erase(m_segments, segment); }

void CLongChunkData::SetStaffRefId(uint32_t id) {
    // PrepareRead empties the lists, so it runs only while they are not yet set up. That lets the
    // three setters be called in any order without one wiping what another stored.
    if (GetRefListCount() < size_t(kRefLists)) PrepareRead();
    GetRefList(kStaffRefList).assign(1, id);
}

void CLongChunkData::SetAnchorRefIds(uint32_t startId, uint32_t endId) {
    if (GetRefListCount() < size_t(kRefLists)) PrepareRead();
    GetRefList(kAnchorRefList) = {startId, endId};
}

void CLongChunkData::AddMemberRefId(uint32_t id) {
    if (GetRefListCount() < size_t(kRefLists)) PrepareRead();
    GetRefList(kMemberRefList).push_back(id);
}

int32_t CLongChunkData::GetMemberRefCount() const {
    return GetRefListCount() < size_t(kRefLists) ? 0 : int32_t(GetRefList(kMemberRefList).size());
}

// Segments ---------------------------------------------------------------------------------------

CMeasure* CLongChunkData::GetStartMeasure() const { return m_start != nullptr ? m_start->GetMeasure() : nullptr; }

CMeasure* CLongChunkData::GetEndMeasure() const { return m_end != nullptr ? m_end->GetMeasure() : nullptr; }

CObjectIdCounter* CLongChunkData::GetIdCounter() const {
    // Without a staff there is no counter, and RebuildSegmentList can then reuse segments but not
    // make new ones.
    return m_staff != nullptr ? m_staff->GetIdCounter() : nullptr;
}

void CLongChunkData::DropSegment(CLongChunk* segment) {
    // Its measure owns the segment: taken out, it dies here.
    QV_ASSERT(segment->GetMeasure() != nullptr);
    // The local owner destroys the segment on return. Callers clear its data link first, or its
    // destructor would call back into RemoveSegment.
    std::unique_ptr<CMeasureChunk> gone = segment->TakeFromMeasure(nullptr);
}

// Walks the measures from start to end, reusing the old segment of each measure where there is
// one. If the old segments stood in measures 2 to 4 and the anchors now span 3 to 5, those in 3
// and 4 stay, 5 gets a new one and 2 is dropped.
void CLongChunkData::RebuildSegmentList() {
    std::vector<CLongChunk*> old;
    // The swap leaves m_segments empty, so with an anchor or its measure missing the old segments
    // are all dropped below and none remain.
    old.swap(m_segments);
    CMeasure* start = GetStartMeasure();
    CMeasure* end = GetEndMeasure();
    if (start != nullptr && end != nullptr) {
        CObjectIdCounter* counter = GetIdCounter();
        for (CMeasure* measure = start; measure != nullptr; measure = measure->GetNextMeasure()) {
            const auto reused = std::find_if(old.begin(), old.end(),
                                             [measure](const CLongChunk* s) { return s->GetMeasure() == measure; });
            CLongChunk* segment = nullptr;
            if (reused != old.end()) {
                segment = *reused;
                // Taking a reused segment out of old protects it: whatever is left there after the
                // walk gets deleted.
                old.erase(reused);
            } else if (counter != nullptr) {
                // The measure owns the segment; the list only finds it.
                segment = static_cast<CLongChunk*>(measure->AdoptChunk(MakeSegment(uint32_t(counter->Next()))));
            }
            if (segment != nullptr) m_segments.push_back(segment);
            // Tested after the segment is added, so the end measure is included and a spanner
            // within a single measure still gets its segment.
            if (measure == end) break;
        }
    }
    for (CLongChunk* segment : old) {
        segment->ClearData();
        DropSegment(segment);
    }
}

// Sets each segment's extent, then the lengths before and after it. With startX 300, endX 200 and
// three measures whose systems are 1000 wide, the extents are 300 to 1000, 0 to 1000 and 0 to 200.
// The total is 1900, and the middle segment has 700 before it and 200 after.
void CLongChunkData::LayoutSegmentsBetween(int32_t startX, int32_t endX) {
    // Needed before the next step, where size() - 1 would wrap around on an empty list.
    if (m_segments.empty()) return;
    // Each segment spans its measure's system; the first starts and the last ends at the anchors.
    const size_t last = m_segments.size() - 1;
    // Sums run in 64 bits, so many wide systems cannot overflow; results are clamped when stored
    // as 32 bits.
    int64_t total = 0;
    for (size_t i = 0; i <= last; ++i) {
        CLongChunk* segment = m_segments[i];
        int32_t from = 0;
        int32_t to = 0;
        if (i == 0) from = startX;
        if (i == last) {
            to = endX;
        } else {
            const CMeasure* measure = segment->GetMeasure();
            to = measure != nullptr ? measure->GetSystemWidth() : 0;
        }
        segment->SetExtent(from, to);
        total += int64_t(to) - from;
    }
    // The stored total is at least 1, even when both ends share one x or the end lies left of the
    // start. The lengths below use the unclamped sum.
    m_totalLength = int32_t(std::clamp<int64_t>(total, 1, INT32_MAX));
    int64_t before = 0;
    for (CLongChunk* segment : m_segments) {
        const int64_t length = int64_t(segment->GetEndX()) - segment->GetStartX();
        const int64_t after = total - before - length;
        segment->SetLengths(int32_t(std::clamp<int64_t>(before, INT32_MIN, INT32_MAX)),
                            int32_t(std::clamp<int64_t>(after, INT32_MIN, INT32_MAX)));
        before += length;
    }
}

void CLongChunkData::DeleteSegments() {
    std::vector<CLongChunk*> segments;
    segments.swap(m_segments);
    for (CLongChunk* segment : segments) {
        // The list is already empty and the link is cut before the segment dies, so its destructor
        // does not reach back into this object.
        segment->ClearData();
        DropSegment(segment);
    }
}

void CLongChunkData::ReleaseAnchors() {
    // Only the links are cut; the anchors themselves stay in their measures.
    if (m_start != nullptr) DetachAnchor(m_start);
    if (m_end != nullptr) DetachAnchor(m_end);
}

TDeletion CLongChunkData::DeleteAnchorsAndData(CUndoTransaction* transaction) {
    const bool recording = SpannerAtoms::Records(transaction);
    // The braces copy both pointers before the loop starts, so a deletion that clears m_start or
    // m_end does not change what is walked. The anchors go before the spanner they belong to.
    for (CLongChunkEnd* anchor : {m_start, m_end}) {
        if (anchor == nullptr) continue;
        if (recording) {
            transaction->Add(std::make_unique<COpLongChunkEndDel>(anchor));
        } else {
            COpLongChunkEndDel::Execute(anchor);
        }
    }
    // The staff's hold on the spanner goes to the caller; without undo the answer says false.
    if (recording) return AddDeletion(transaction, std::make_unique<COpLongChunkDel>(this));
    TDeletion deleted = COpLongChunkDel::Execute(this);
    deleted.done = false;
    return deleted;
}

// Gathers in score order the events strictly between the anchors, starting at the chunk after the
// start anchor and going on through the following measures until the end anchor turns up. New
// entries are appended to what the caller's list holds.
void CLongChunkData::CollectEventsBetweenAnchors(std::vector<CVerticalEventChunk*>& events) const {
    if (m_start == nullptr || m_start == m_end) return;
    CMeasure* measure = m_start->GetMeasure();
    const CMeasureChunk* from = m_start;
    while (measure != nullptr) {
        const CMeasure::TChunks& chunks = measure->GetChunks();
        size_t i = 0;
        if (from != nullptr) {
            const auto found = std::find(chunks.begin(), chunks.end(), from);
            if (found == chunks.end()) return;
            // Only the first measure is entered part way: a start anchor at index 2 makes the scan
            // begin at 3. An anchor its measure does not list ends the search with nothing added.
            i = size_t(found - chunks.begin()) + 1;
        }
        for (; i < chunks.size(); ++i) {
            CMeasureChunk* chunk = chunks[i];
            if (chunk == m_end) return;
            // The tag test is what permits the static_cast.
            if (chunk->GetTag() == kVerticalEventTag) events.push_back(static_cast<CVerticalEventChunk*>(chunk));
        }
        measure = measure->GetNextMeasure();
        // From here on measures are scanned from their first chunk.
        from = nullptr;
    }
}

// Finds the measure the map gives for the anchor's old place, then applies the shift. Answers null
// if the anchor has no measure, the map has no match, the place runs past the last measure or it
// falls before position 0; position is written only on success.
CMeasure* CLongChunkData::FindPastedPlace(const CPasteAssociationsMap& map, const CLongChunkEnd* anchor,
                                          int32_t shift, int32_t& position) {
    if (anchor == nullptr || anchor->GetMeasure() == nullptr) return nullptr;
    CMeasure* measure = map.LookupAt(anchor->GetMeasure()->GetId(), anchor->GetPosition());
    int64_t at = int64_t(shift) + anchor->GetPosition();
    // Carries the excess into following measures: kPositionEnd + 100 becomes 100 in the next one,
    // while exactly kPositionEnd stays in this one.
    while (measure != nullptr && at > CMeasure::kPositionEnd) {
        at -= CMeasure::kPositionEnd;
        measure = measure->GetNextMeasure();
    }
    if (measure == nullptr || at < 0) return nullptr;
    position = int32_t(at);
    return measure;
}

CLongChunkData* CLongChunkData::PasteAnchoredCopy(CStaff* target, CUndoTransaction* transaction,
                                                  const CPasteAssociationsMap& map, int32_t shift,
                                                  bool inStaffOrder) {
    if (target == nullptr || transaction == nullptr) return nullptr;
    int32_t startPosition = 0;
    int32_t endPosition = 0;
    // Both places are settled before anything is created, so a paste that finds no room for one
    // end leaves the target unchanged.
    CMeasure* start = FindPastedPlace(map, m_start, shift, startPosition);
    CMeasure* end = FindPastedPlace(map, m_end, shift, endPosition);
    if (start == nullptr || end == nullptr) return nullptr;
    // Within one measure an end that would land before the start is moved to the measure's end.
    if (start == end && endPosition < startPosition) endPosition = CMeasure::kPositionEnd;
    // Across measures the order is checked only on request, and only if both lie on the same
    // staff: a start in measure 5 with an end in measure 3 is refused.
    if (inStaffOrder && start->GetStaff() == end->GetStaff() && start->GetStaff() != nullptr &&
        start->GetStaff()->FindMeasureIndex(end) < start->GetStaff()->FindMeasureIndex(start)) {
        return nullptr;
    }
    const uint32_t id = uint32_t(transaction->NextObjectId());
    if (!SpannerAtoms::CreateLongChunk(transaction, target, GetTag(), id, GetKind())) return nullptr;
    CLongChunkData* copy = target->FindChunkById(id);
    if (copy == nullptr) return nullptr;
    // The anchors need the copy to exist, and the tags come from this spanner's own tag, so
    // AttachAnchor's tag test fits.
    SpannerAtoms::CreateAnchor(transaction, copy, start, StartTagOf(GetTag()), startPosition);
    SpannerAtoms::CreateAnchor(transaction, copy, end, EndTagOf(GetTag()), endPosition);
    copy->CopyPropertiesFrom(transaction, this);
    return copy;
}

// The spanner goes to the start measure's staff, whichever staff the end measure is on. The
// arguments are checked before an id is drawn, so a refused call uses none up. The positions are
// passed on as given, without the order checks of PasteAnchoredCopy.
CLongChunkData* CLongChunkData::CreateWithAnchors(CUndoTransaction* transaction, uint32_t tag, int32_t kind,
                                                      CMeasure* startMeasure, int32_t startPosition,
                                                      CMeasure* endMeasure, int32_t endPosition) {
    CStaff* staff = startMeasure != nullptr ? startMeasure->GetStaff() : nullptr;
    if (transaction == nullptr || staff == nullptr || endMeasure == nullptr) return nullptr;
    const uint32_t id = uint32_t(transaction->NextObjectId());
    if (!SpannerAtoms::CreateLongChunk(transaction, staff, tag, id, kind)) return nullptr;
    CLongChunkData* data = staff->FindChunkById(id);
    SpannerAtoms::CreateAnchor(transaction, data, startMeasure, StartTagOf(tag), startPosition);
    SpannerAtoms::CreateAnchor(transaction, data, endMeasure, EndTagOf(tag), endPosition);
    return data;
}
