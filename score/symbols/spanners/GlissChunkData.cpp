/*
 * Keeps a glissando tied to its two notes, which take the place of anchors. Each link has two
 * ends, the note pointer here and the spanner link in the note, and SetNote and RemoveMember
 * update both. On loading, PrepareRead makes room for two ids, Read fills them, and ResolveLink
 * later turns them into pointers once the notes are at hand. Measures, selection and segment
 * layout are all derived from the notes, so they give nothing or stop early while one is missing.
 */
#include "score/symbols/spanners/GlissChunkData.h"

#include <memory>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/spanners/GlissChunk.h"
#include "score/symbols/spanners/NotePairRecord.h"

namespace {

// Returns null for a missing note and for a note without a stem, so callers need not test either.
CMeasure* MeasureOfNote(CNoteChunk* note) {
    CStemChunk* stem = note != nullptr ? note->GetStemChunk() : nullptr;
    return stem != nullptr ? stem->GetMeasure() : nullptr;
}

}  // namespace

CGlissChunkData::CGlissChunkData(uint32_t id) : CLongChunkData(kTag, id) {}

CGlissChunkData::~CGlissChunkData() {
    // Takes the back links out of the notes, which would otherwise keep pointing at a destroyed
    // glissando.
    RemoveMember(m_endNote);
    RemoveMember(m_startNote);
}

std::unique_ptr<CLongChunk> CGlissChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CGlissChunk>(id, this);
}

// Selection is read from the notes, not from m_selected: the glissando counts as selected only
// when both ends are.
bool CGlissChunkData::IsSelected() const {
    return m_startNote != nullptr && m_endNote != nullptr && m_startNote->IsSelected() && m_endNote->IsSelected();
}

bool CGlissChunkData::CommitPreselection() {
    // One preselected note is enough to set m_selected, but the result needs both. If only the
    // start note is preselected and the end note is not selected, m_selected is 1 and the method
    // returns false.
    m_selected = 0;
    for (CNoteChunk* note : {m_startNote, m_endNote}) {
        if (note != nullptr && note->IsPreselected()) {
            note->SetSelected(true);
            m_selected = 1;
        }
    }
    return IsSelected();
}

void CGlissChunkData::PrepareRead() {
    CLongChunkData::PrepareRead();
    // Two zero ids, start then end, so the list has its full size before the ids are read.
    GetRefList(kNoteRefList).assign(2, 0);
}

void CGlissChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    ReadNotePair(*this, reader);
}

bool CGlissChunkData::NoteNamesGlissando(const CNoteChunk* note, int32_t slot) const {
    // The note's own list may be shorter than the slot number, in which case it names nothing.
    const TRefIds& spanners = note->GetRefList(CNoteChunk::kSpannerRefList);
    return size_t(slot) < spanners.size() && spanners[slot] == GetId();
}

void CGlissChunkData::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    if (object->GetTag() != enf::Tag("note")) {
        // Objects other than notes are left to the base class.
        CLongChunkData::ResolveLink(object);
        return;
    }
    auto* note = dynamic_cast<CNoteChunk*>(object);
    const TRefIds& notes = GetRefList(kNoteRefList);
    // A glissando from a note to itself is refused.
    if (note == nullptr || notes.size() < 2 || notes[0] == notes[1]) return;
    // Each side must name the other, and a note slot holds one glissando.
    if (notes[0] == note->GetId() && m_startNote == nullptr &&
        NoteNamesGlissando(note, CNoteChunk::kGlissandoOut) &&
        note->GetSpannerLink(CNoteChunk::kGlissandoOut) == nullptr) {
        // The start side is tried first; the null tests on both sides keep a repeated call from
        // replacing a note that is already linked.
        SetNote(true, note);
    } else if (notes[1] == note->GetId() && m_endNote == nullptr &&
               NoteNamesGlissando(note, CNoteChunk::kGlissandoIn) &&
               note->GetSpannerLink(CNoteChunk::kGlissandoIn) == nullptr) {
        SetNote(false, note);
    }
}

void CGlissChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    // A missing note is written as id 0, so that the pair takes eight bytes either way.
    writer.WriteBigEndian(m_startNote != nullptr ? m_startNote->GetId() : 0, 4);
    writer.WriteBigEndian(m_endNote != nullptr ? m_endNote->GetId() : 0, 4);
}

CMeasure* CGlissChunkData::GetStartMeasure() const { return MeasureOfNote(m_startNote); }

CMeasure* CGlissChunkData::GetEndMeasure() const { return MeasureOfNote(m_endNote); }

bool CGlissChunkData::IsComplete() const { return m_startNote != nullptr && m_endNote != nullptr; }

void CGlissChunkData::RebuildSegments() {
    // Without both notes every segment goes.
    RebuildSegmentList();
    // The order matters: the segment list must be up to date before positions are given to its
    // entries.
    if (IsComplete()) LayoutSegments();
}

void CGlissChunkData::LayoutSegments() {
    if (m_segments.empty() || !IsComplete()) return;
    const CStemChunk* startStem = m_startNote->GetStemChunk();
    const CStemChunk* endStem = m_endNote->GetStemChunk();
    if (startStem == nullptr || endStem == nullptr) return;
    // The line is placed by the x of the two stems, so a note without a stem leaves the former
    // layout standing.
    LayoutSegmentsBetween(startStem->GetX(-1), endStem->GetX(-1));
    // The start inset is added to the start x and the end inset is taken off the end x when
    // drawing. With both heads on side 0, the line begins 1.3 spaces after the start note's x and
    // stops 0.3 before the end note's.
    m_startInset = m_startNote->GetSide() != 0 ? 0.3 : 1.3;
    m_endInset = m_endNote->GetSide() != 0 ? 1.3 : 0.3;
}

void CGlissChunkData::SetNote(bool start, CNoteChunk* note) {
    // The slot is overwritten without releasing a note already in it, so callers must make sure it
    // is empty. The note must not be null.
    CNoteChunk*& slot = start ? m_startNote : m_endNote;
    const int32_t link = start ? CNoteChunk::kGlissandoOut : CNoteChunk::kGlissandoIn;
    slot = note;
    note->SetSpannerLink(link, this);
}

bool CGlissChunkData::AddMember(CNoteChunk* note) {
    // A glissando from a note to itself is refused.
    if (note == nullptr || note == m_startNote || note == m_endNote) return false;
    // The start slot is filled first. Once both are taken, a further note replaces the end note
    // and the start note stays.
    const bool start = m_startNote == nullptr;
    const int32_t link = start ? CNoteChunk::kGlissandoOut : CNoteChunk::kGlissandoIn;
    // A note slot holds one glissando: the note leaves the one it had there.
    auto* former = static_cast<CGlissChunkData*>(note->GetSpannerLink(link));
    // Goes through the other glissando's RemoveMember, so that it drops its pointer as well; it is
    // then left incomplete.
    if (former != nullptr && former != this) former->RemoveMember(note);
    if (!start && m_endNote != nullptr) RemoveMember(m_endNote);
    SetNote(start, note);
    return true;
}

void CGlissChunkData::RemoveMember(CNoteChunk* note) {
    if (note == nullptr) return;
    if (note == m_startNote) {
        m_startNote = nullptr;
        // The link is cleared only if it still leads here, so a note that has since joined another
        // glissando keeps that one. A note that is neither end changes nothing.
        if (note->GetSpannerLink(CNoteChunk::kGlissandoOut) == this) {
            note->SetSpannerLink(CNoteChunk::kGlissandoOut, nullptr);
        }
    } else if (note == m_endNote) {
        m_endNote = nullptr;
        if (note->GetSpannerLink(CNoteChunk::kGlissandoIn) == this) {
            note->SetSpannerLink(CNoteChunk::kGlissandoIn, nullptr);
        }
    }
}

TDeletion CGlissChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, kStepDeleteGlissando);
    // Recorded first, so that undo gives the re-created glissando its visibility back.
    if (SpannerAtoms::Records(transaction)) SetHidden(transaction, false);
    // The list holds copies of both pointers, so the loop is not disturbed if a member is set to
    // null on the way. The end note is released before the start note, the reverse of the order in
    // which AddMember fills the slots.
    for (CNoteChunk* note : {m_endNote, m_startNote}) {
        if (note != nullptr) SpannerAtoms::Associate(transaction, this, note, false);
    }
    // The notes are released before this call, while the glissando is still in place.
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

TDeletion CGlissChunkData::MoveToAnchorStaff(CUndoTransaction* transaction) {
    if (m_startNote == nullptr || m_endNote == nullptr) return {};
    CStaff* startStaff = m_startNote->GetStaff();
    // The start note's staff is the one to follow; the last argument tells whether the end note
    // lies on that same staff. With a note missing, an empty result is returned above.
    return FollowMembersToStaff(transaction, startStaff, startStaff == m_endNote->GetStaff());
}

void CGlissChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                                int32_t startColumn, int32_t positionShift) {
    PasteNotePair(kTag, m_startNote, m_endNote, target, transaction, map);
}
