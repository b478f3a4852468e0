/*
 * Ties two notes together and takes its measures, voice, hidden state and curve from them. On
 * loading, Read takes the note ids, ResolveLink attaches notes whose own references agree, and
 * DropAfterLoad removes a tie that is incomplete or runs in a circle. Other changes go through
 * SetNoteAt and RemoveNote, which keep the pointers here, the notes' tie slots and the playback
 * link in step. The slots are crossed: the tie is slot 1 of its start note and slot 0 of its end
 * note.
 */
#include "score/symbols/spanners/TieChunkData.h"

#include <unordered_set>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/NotePairRecord.h"
#include "score/symbols/spanners/TieChunk.h"

namespace {

// Heights of the tie's ends above or below the note's staff position.
constexpr int32_t kEndOffset = 288;

CMeasure* MeasureOfNote(CNoteChunk* note) {
    CStemChunk* stem = note != nullptr ? note->GetStemChunk() : nullptr;
    return stem != nullptr ? stem->GetMeasure() : nullptr;
}

}  // namespace

CTieChunkData::CTieChunkData(uint32_t id) : CArcChunkData(kTag, id) {}

// Clears the slot in each note so that neither keeps a pointer to the destroyed tie; true names
// the incoming side, false the outgoing one.
CTieChunkData::~CTieChunkData() {
    if (m_endNote != nullptr) m_endNote->SetTie(nullptr, true);
    if (m_startNote != nullptr) m_startNote->SetTie(nullptr, false);
    m_endNote = nullptr;
    m_startNote = nullptr;
}

std::unique_ptr<CLongChunk> CTieChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CTieChunk>(id, this);
}

// Selection is read from the notes, and both must be selected.
bool CTieChunkData::IsSelected() const {
    return m_startNote != nullptr && m_endNote != nullptr && m_startNote->IsSelected() && m_endNote->IsSelected();
}

// The notes become selected only if both are preselected. The result asks the notes again, so it
// is also true for a pair that was selected before.
bool CTieChunkData::CommitPreselection() {
    m_selected = 0;
    if (m_startNote != nullptr && m_endNote != nullptr && m_startNote->IsPreselected() &&
        m_endNote->IsPreselected()) {
        m_startNote->SetSelected(true);
        m_endNote->SetSelected(true);
        m_selected = 1;
    }
    return IsSelected();
}

// Makes room for the start id in place 0 and the end id in place 1; zero means no note yet.
void CTieChunkData::PrepareRead() {
    CArcChunkData::PrepareRead();
    GetRefList(kNoteRefList).assign(2, 0);
}

void CTieChunkData::Read(CEnfReader& reader) {
    CArcChunkData::Read(reader);
    ReadNotePair(*this, reader);
    m_below = reader.ReadU8() != 0 ? 1 : 0;
}

// A reference list too short to have the slot counts as not naming this tie.
bool CTieChunkData::NoteNamesTie(const CNoteChunk* note, int32_t slot) const {
    const TRefIds& spanners = note->GetRefList(CNoteChunk::kSpannerRefList);
    return size_t(slot) < spanners.size() && spanners[slot] == GetId();
}

void CTieChunkData::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    if (object->GetTag() != enf::Tag("note")) {
        CArcChunkData::ResolveLink(object);
        return;
    }
    auto* note = dynamic_cast<CNoteChunk*>(object);
    const TRefIds& notes = GetRefList(kNoteRefList);
    // Equal ids would tie a note to itself, so such a pair is never attached.
    if (note == nullptr || notes.size() < 2 || notes[0] == notes[1]) return;
    // Each side must name the other, and a note slot holds one tie.
    if (notes[0] == note->GetId() && m_startNote == nullptr && NoteNamesTie(note, CNoteChunk::kTieOut) &&
        note->GetTie(1) == nullptr) {
        SetNoteAt(0, note);
    } else if (notes[1] == note->GetId() && m_endNote == nullptr && NoteNamesTie(note, CNoteChunk::kTieIn) &&
               note->GetTie(0) == nullptr) {
        SetNoteAt(1, note);
    }
}

// Returns null if the tie stays. Otherwise the notes are released first, so that they no longer
// point at it, and the removed object goes to the caller.
std::unique_ptr<CScoreObject> CTieChunkData::DropAfterLoad(TObjectList* removed) {
    bool keep = m_startNote != nullptr && m_endNote != nullptr && m_startNote != m_endNote;
    // A chain that leads from the end note back to the start note would never end.
    std::unordered_set<const CNoteBaseChunk*> seen;
    // The set also catches a circle that misses the start note: with A tied to B, B to C and C
    // back to B, the second visit to B ends the walk.
    for (const CNoteBaseChunk* next = m_endNote; keep && next != nullptr; next = next->GetNextTiedNote()) {
        if (next == m_startNote || !seen.insert(next).second) keep = false;
    }
    if (keep) return nullptr;
    if (m_endNote != nullptr) RemoveNote(m_endNote);
    if (m_startNote != nullptr) RemoveNote(m_startNote);
    return Remove();
}

// A tie with a note missing counts as hidden, as does one with either note hidden.
bool CTieChunkData::IsHidden() const {
    return m_startNote == nullptr || m_endNote == nullptr || m_startNote->IsHidden() || m_endNote->IsHidden();
}

CMeasure* CTieChunkData::GetStartMeasure() const { return MeasureOfNote(m_startNote); }

CMeasure* CTieChunkData::GetEndMeasure() const { return MeasureOfNote(m_endNote); }

void CTieChunkData::RebuildSegments() {
    RebuildSegmentList();
    LayoutSegments();
}

// Longer ties bend more, in fixed steps. With a unit of 100, lengths of 90, 300, 600, 900 and 1700
// give 48, 128, 256, 512 and 768, and exactly 800 still gives 256. The test for 16 units must come
// before the one for 8, which would catch those lengths too.
int32_t CTieChunkData::TieBend(int64_t length, int64_t unit) {
    if (length < unit) return 48;
    if (length < 4 * unit) return 128;
    if (length > 16 * unit) return 768;
    if (length > 8 * unit) return 512;
    return 256;
}

void CTieChunkData::LayoutSegments() {
    // With a note or stem missing, the previous layout is left as it is.
    if (m_segments.empty() || m_startNote == nullptr || m_endNote == nullptr) return;
    const CStemChunk* startStem = m_startNote->GetStemChunk();
    const CStemChunk* endStem = m_endNote->GetStemChunk();
    if (startStem == nullptr || endStem == nullptr) return;
    LayoutSegmentsBetween(startStem->GetX(-1), endStem->GetX(-1));
    m_points[3].x = m_totalLength;

    // The two choices mirror each other: a side other than 0 gives 0.2 at the start but 1.2 at the
    // end. ComputeLineArc multiplies them by the staff space.
    m_startFraction = m_startNote->GetSide() != 0 ? 0.2 : 1.2;
    m_endFraction = m_endNote->GetSide() != 0 ? 1.2 : 0.2;
    const CMeasure* startMeasure = GetStartMeasure();
    const CMeasure* endMeasure = GetEndMeasure();
    // The unit is the average of both start margins, so 300 and 500 give 400.
    const int64_t unit = (int64_t(startMeasure->GetParam(CMeasure::kParamStartMargin)) +
                          endMeasure->GetParam(CMeasure::kParamStartMargin)) / 2;
    const int32_t bend = TieBend(m_totalLength, unit) * (m_below ? -1 : 1);
    // Both inner points are equal because each is an offset from its own end and not a position.
    m_points[1] = {m_totalLength / 3, bend};
    m_points[2] = {m_totalLength / 3, bend};
    const int32_t offset = m_below ? -kEndOffset : kEndOffset;
    // Shifting by 8 turns the pitch word into height units, and the shift is unsigned because the
    // word can have high bits set. A pitch word of 10 gives 2560, then 2848 above or 2272 below.
    m_points[0].y = int32_t(uint32_t(m_startNote->GetPitch()) << 8) + offset;
    m_points[3].y = int32_t(uint32_t(m_endNote->GetPitch()) << 8) + offset;
}

void CTieChunkData::PrefetchLayoutInputs(int stage) const {
    // The notes, then their stems and the segments, then the stems' events.
    if (stage == 0) {
        PrefetchObject(m_startNote, sizeof(CNoteChunk));
        PrefetchObject(m_endNote, sizeof(CNoteChunk));
        PrefetchObject(m_segments.data(), m_segments.size() * sizeof(CLongChunk*));
        return;
    }
    // Stages must run in the order 0, 1, 2, as each follows pointers held in objects requested by
    // the one before.
    for (const CNoteChunk* note : {m_startNote, m_endNote}) {
        const CStemChunk* stem = note != nullptr ? note->GetStemChunk() : nullptr;
        if (stem == nullptr) continue;
        if (stage == 1) {
            PrefetchObject(stem, sizeof(CStemChunk));
        } else if (stage == 2) {
            PrefetchObject(stem->GetVerticalEvent(), sizeof(CVerticalEventChunk));
        }
    }
    if (stage == 1) CLongChunkData::PrefetchLayoutInputs(stage);
}

bool CTieChunkData::IsComplete() const { return m_startNote != nullptr && m_endNote != nullptr; }

// Records the side flag, hidden state and points first, then detaches the notes through the
// transaction, and removes the data last. The flag is passed with its present value, so it does
// not change.
TDeletion CTieChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, kStepDeleteTie);
    if (SpannerAtoms::Records(transaction)) {
        ChangeProperty(transaction, kPropertyBelow, m_below);
        SetHidden(transaction, false);
    }
    RecordPoints(transaction);
    for (CNoteChunk* note : {m_endNote, m_startNote}) {
        if (note != nullptr) SpannerAtoms::Associate(transaction, this, note, false);
    }
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

void CTieChunkData::WriteBody(CEnfWriter& writer) {
    CArcChunkData::WriteBody(writer);
    // A missing note is written as id 0, which keeps the record the same length.
    writer.WriteBigEndian(m_startNote != nullptr ? m_startNote->GetId() : 0, 4);
    writer.WriteBigEndian(m_endNote != nullptr ? m_endNote->GetId() : 0, 4);
    writer.WriteBigEndian(m_below, 1);
}

int32_t CTieChunkData::GetOptionalParam(int32_t flag) const {
    return flag == kPropertyBelow ? m_below : CArcChunkData::GetOptionalParam(flag);
}

int32_t CTieChunkData::SetOptionalParam(int32_t flag, int32_t value) {
    if (flag != kPropertyBelow) return CArcChunkData::SetOptionalParam(flag, value);
    m_below = value != 0 ? 1 : 0;
    return 0;
}

// The voice follows the start note; -1 is the answer without one.
int32_t CTieChunkData::GetVoice() const { return m_startNote != nullptr ? m_startNote->GetVoice() : -1; }

TDeletion CTieChunkData::MoveToAnchorStaff(CUndoTransaction* transaction) {
    if (m_startNote == nullptr || m_endNote == nullptr) return {};
    CStaff* startStaff = m_startNote->GetStaff();
    return FollowMembersToStaff(transaction, startStaff, startStaff == m_endNote->GetStaff());
}

// Fills the start first and then the end, so a further note replaces the end note.
void CTieChunkData::AddNote(CNoteChunk* note) { SetNoteAt(m_startNote != nullptr ? 1 : 0, note); }

void CTieChunkData::SetNoteAt(int32_t index, CNoteChunk* note) {
    if (note == nullptr || (index != 0 && index != 1)) return;
    // A note slot holds one tie: the note leaves the tie it had there.
    CTieChunkData* former = note->GetTie(index == 0 ? 1 : 0);
    if (former != nullptr && former != this) former->RemoveNote(note);
    CNoteChunk*& slot = index == 0 ? m_startNote : m_endNote;
    // The note that held this place is released before the pointer is overwritten, because
    // RemoveNote finds its side by comparing with that pointer.
    if (slot != nullptr && slot != note) RemoveNote(slot);
    slot = note;
    note->SetTie(this, index == 1);
    // Playback notes are linked only when both ends are known, whichever was set last.
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(GetStaff()); sync && m_startNote && m_endNote)
        sync->LinkTiedMidiNotes(*m_startNote, *m_endNote);
}

void CTieChunkData::RemoveNote(CNoteChunk* note) {
    if (note == nullptr) return;
    // This must come before the pointers are cleared, while the end note is still known.
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(GetStaff()); sync && m_endNote) sync->ClearMidiTiePrevious(*m_endNote);
    if (m_startNote == note) {
        m_startNote = nullptr;
        // The note's slot is cleared only if it still names this tie, so a newer tie in that slot
        // is kept.
        if (note->GetTie(1) == this) note->SetTie(nullptr, false);
    }
    if (m_endNote == note) {
        m_endNote = nullptr;
        if (note->GetTie(0) == this) note->SetTie(nullptr, true);
    }
}

void CTieChunkData::SetNoteRefId(bool start, uint32_t id) {
    // PrepareRead sets both ids to zero, so it runs only when the pair does not exist yet.
    if (GetRefListCount() < size_t(kRefLists) || GetRefList(kNoteRefList).size() < 2) PrepareRead();
    GetRefList(kNoteRefList)[start ? 0 : 1] = id;
}

bool CTieChunkData::IsSamePitch() const {
    return m_startNote != nullptr && m_endNote != nullptr && m_startNote->GetPitch() == m_endNote->GetPitch();
}

// Direction -1 searches the earlier ties, 1 the later ones and 0 both; this tie's own notes match
// in any case. For ties A-B, B-C and C-D, asking B-C with -1 finds A but not D. The set of visited
// ties ends the walk if the chain is a circle.
bool CTieChunkData::IsInChain(const CNoteChunk* note, int32_t direction) const {
    if (note == nullptr) return false;
    if (note == m_startNote || note == m_endNote) return true;
    std::unordered_set<const CTieChunkData*> seen{this};
    if (direction == -1 || direction == 0) {
        for (const CTieChunkData* tie = m_startNote ? m_startNote->GetTie(0) : nullptr; tie && seen.insert(tie).second;
             tie = tie->m_startNote ? tie->m_startNote->GetTie(0) : nullptr) {
            if (note == tie->m_startNote || note == tie->m_endNote) return true;
        }
    }
    if (direction == 1 || direction == 0) {
        for (const CTieChunkData* tie = m_endNote ? m_endNote->GetTie(1) : nullptr; tie && seen.insert(tie).second;
             tie = tie->m_endNote ? tie->m_endNote->GetTie(1) : nullptr) {
            if (note == tie->m_startNote || note == tie->m_endNote) return true;
        }
    }
    return false;
}

// The copy is made from the two notes and not from anchors, and a tablature staff receives none.
void CTieChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                              int32_t startColumn, int32_t positionShift) {
    if (target == nullptr || target->IsTablatureStaff()) return;
    PasteNotePair(kTag, m_startNote, m_endNote, target, transaction, map);
}
