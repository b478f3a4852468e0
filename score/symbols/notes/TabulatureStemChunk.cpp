/*
 * Keeps a tablature chord's fret notes, its value, its place in the column and its file record
 * consistent with one another. Heads enter and leave through AddTabNote and RemoveTabNote, which
 * set or clear the note's pointer to the stem together with its entry in m_heads and then refresh
 * MIDI groups and column layout. On loading, Read only gathers ids; ResolveLink later adopts the
 * notes those ids name, and AfterLoad recomputes their keys. Edits take a transaction, and
 * merging, copying and deleting work through undoable calls on the heads.
 */
#include "score/symbols/notes/TabulatureStemChunk.h"

#include "platform/core/Assert.h"
#include "score/containers/HitRectPool.h"

#include <algorithm>
#include <memory>
#include <string>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitArea.h"
#include "score/containers/Measure.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Score.h"
#include "score/containers/StaffPosition.h"
#include "score/ops/OpNote.h"
#include "score/ops/RhythmAtoms.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/ChunkCodes.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

// Undo step name.

// Palette tools and editor context bits.
constexpr int32_t kToolLastNoteValue = 16408;
constexpr int32_t kToolLegato = 16436;
// Both ends of the range are inclusive where IsToolEnabled tests it.
constexpr int32_t kToolFirstSpanner = 16498;
constexpr int32_t kToolLastSpanner = 16507;
constexpr uint32_t kContextStems = 0x100;

}  // namespace

CTabulatureStemChunk::CTabulatureStemChunk(uint32_t id, int32_t durationCode, int32_t dots)
    : CDurationChunk(kTag, id) {
    InitValue(durationCode, dots);
}

CTabulatureStemChunk::~CTabulatureStemChunk() = default;

// The result is whatever ends up in the voice, which may be an existing chunk of another kind, so
// a caller has to cast it and cope with null, as CopyToVoice does.
CDurationChunk* CTabulatureStemChunk::InsertInVoice(CUndoTransaction* transaction, CVerticalEventChunk* event,
                                                    int32_t voice, int32_t durationCode) {
    if (event == nullptr) return nullptr;
    if (CDurationChunk* occupant = event->GetVoiceSlot(voice)) {
        if (occupant->GetTag() != enf::Tag("rest")) return occupant;
        occupant->Delete(transaction, HitArea::kSymbol);
    }
    uint32_t id = 0;
    if (transaction != nullptr) {
        id = static_cast<uint32_t>(transaction->NextObjectId());
    } else {
        const CScore* score = event->GetScore();
        CObjectIdCounter* counter = score != nullptr ? score->GetIdCounter() : nullptr;
        if (counter == nullptr) return nullptr;
        id = static_cast<uint32_t>(counter->Next());
    }
    // The new chunk is looked up again by the id chosen above; the result is null if the event has
    // no duration chunk of that id.
    RhythmAtoms::InsertDurationChunk(transaction, event, voice, kTag, durationCode, id);
    return dynamic_cast<CDurationChunk*>(event->FindLinkedChunk(id));
}

// Heads ------------------------------------------------------------------------------------------

bool CTabulatureStemChunk::AddTabNote(std::unique_ptr<CTabulatureNoteChunk> note) {
    if (note == nullptr) return false;
    // A note has one owner: one still on a stem comes here by MoveToStem.
    QV_ASSERT(note->GetTabStem() == nullptr);
    note->SetStem(this);
    // The reference is taken before the move, which empties the parameter. It stays good
    // afterwards because the vector holds pointers, so the note itself does not change its
    // address.
    CTabulatureNoteChunk& added = *note;
    m_heads.push_back(std::move(note));
    RefreshMidiGroups();
    RefreshLayout();
    // The sync is told last, when the note is already in m_heads and the MIDI groups are
    // refreshed; with no active sync this step is skipped.
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(GetMeasure())) sync->BuildMidiNote(added);
    return true;
}

std::unique_ptr<CTabulatureNoteChunk> CTabulatureStemChunk::RemoveTabNote(CTabulatureNoteChunk* note) {
    const auto found =
        std::find_if(m_heads.begin(), m_heads.end(), [note](const auto& head) { return head.get() == note; });
    if (found == m_heads.end()) return nullptr;
    std::unique_ptr<CTabulatureNoteChunk> taken = std::move(*found);
    m_heads.erase(found);
    QV_ASSERT(taken->GetTabStem() == this);
    // The back pointer is cleared before the refreshes, so the layout pass sees neither the head
    // in the list nor a note that still names this stem. AddTabNote asserts that pointer to be
    // null, so a removed note can be added elsewhere.
    taken->SetStem(nullptr);
    RefreshMidiGroups();
    RefreshLayout();
    return taken;
}

CTabulatureNoteChunk* CTabulatureStemChunk::NewTabNote(uint32_t id) {
    auto owned = std::make_unique<CTabulatureNoteChunk>(id);
    // The plain pointer is fetched first because AddTabNote takes over the owner. The key is
    // computed only once the note sits on the stem.
    CTabulatureNoteChunk* note = owned.get();
    if (!AddTabNote(std::move(owned))) return nullptr;
    note->RefreshMidiKey();
    return note;
}

CTabulatureNoteChunk* CTabulatureStemChunk::FindTabNoteById(uint32_t id) const {
    for (const auto& head : m_heads) {
        if (head->GetId() == id) return head.get();
    }
    return nullptr;
}

CChunk* CTabulatureStemChunk::FindLinkedChunk(uint32_t id) { return FindTabNoteById(id); }

bool CTabulatureStemChunk::HasNoteOnString(int32_t string) const {
    return FindNoteOnString(string) != nullptr;
}

// If two heads share a string, the one inserted first is returned.
CTabulatureNoteChunk* CTabulatureStemChunk::FindNoteOnString(int32_t string) const {
    for (const auto& head : m_heads) {
        if (head->GetString() == string) return head.get();
    }
    return nullptr;
}

int32_t CTabulatureStemChunk::GetLowestFret() const {
    int32_t lowest = CMeasure::kNotFound;
    for (const auto& head : m_heads) {
        // Open strings are passed over: frets 0, 5 and 3 give 3, while a chord of open strings
        // only gives kNotFound.
        if (head->GetFret() > 0) lowest = std::min(lowest, head->GetFret());
    }
    return lowest;
}

void CTabulatureStemChunk::CollectTabNotes(std::vector<CTabulatureNoteChunk*>& notes) {
    for (const auto& head : m_heads) notes.push_back(head.get());
}

void CTabulatureStemChunk::MergeTabStem(CUndoTransaction* transaction, CTabulatureStemChunk* other) {
    if (other == nullptr || other == this) return;
    // The loop walks a separate list because moving a note takes it out of the other stem's
    // m_heads, which would upset a walk over that vector.
    std::vector<CTabulatureNoteChunk*> notes;
    other->CollectTabNotes(notes);
    for (CTabulatureNoteChunk* note : notes) {
        // The string is tested anew for each note, so heads that arrived earlier in this loop
        // count too. A note whose string is taken stays on the other stem.
        if (!HasNoteOnString(note->GetString())) note->MoveToStemUndoable(transaction, this);
    }
    // A greater code is a shorter value: with 4 here and 5 on the other stem this one becomes 5,
    // while 5 here and 4 there changes nothing. Dots are not taken over.
    if (other->GetDurationCode() > m_durationCode)
        SetDurationCodeUndoable(transaction, other->GetDurationCode());
    if (!IsBeamed() && other->GetBeam() != nullptr) other->GetBeam()->AssociateChunk(transaction, this);
}

void CTabulatureStemChunk::CopyToVoice(CVerticalEventChunk* event, int32_t voice,
                                       CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                                       uint32_t options) {
    if (event == nullptr || transaction == nullptr) return;
    const CMeasure* measure = event->GetMeasure();
    std::vector<CTabulatureNoteChunk*> notes;
    CollectTabNotes(notes);
    if (measure != nullptr && measure->IsTablatureMeasure()) {
        auto* copy =
            dynamic_cast<CTabulatureStemChunk*>(InsertInVoice(transaction, event, voice, m_durationCode));
        // InsertInVoice hands back an occupant that is not a rest. Another tablature stem then
        // receives the copies, a chunk of a different kind fails the cast, and this stem itself is
        // refused so that it does not copy its heads onto itself.
        if (copy == nullptr || copy == this) return;
        if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
        copy->SetHomeVoiceUndoable(transaction, m_homeVoice);
        copy->SetDotsUndoable(transaction, m_dots, false);
        for (CTabulatureNoteChunk* note : notes) note->CopyToStem(copy, transaction, pasteMap);
        return;
    }
    // Reached for standard notation and also when the event has no measure. The home voice is not
    // carried over on this path.
    auto* copy =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(transaction, event, voice, m_durationCode));
    if (copy == nullptr) return;
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->SetDotsUndoable(transaction, m_dots, false);
    for (CTabulatureNoteChunk* note : notes) note->CopyAcross(copy, transaction, pasteMap);
}

void CTabulatureStemChunk::RefreshMidiKeys() {
    for (const auto& head : m_heads) head->RefreshMidiKey();
}

void CTabulatureStemChunk::CollectMidiKeys(std::vector<int32_t>& keys) {
    for (const auto& head : m_heads) keys.push_back(head->GetCachedMidiKey());
}

// Geometry ---------------------------------------------------------------------------------------

// Hit areas are built with the layout pass.
void CTabulatureStemChunk::ComputeGeometry(THitRectContext& context) {
    const int32_t space = context.staffSpace;
    // The base class GetX is called by name, since the override below would shift voice 0 by half
    // a staff space and move the boxes off the heads.
    const int32_t x = CDurationChunk::GetX(space) + context.xOrigin;
    const int32_t half = space * 9 / 16;
    // The rhythm's box. Heights grow upwards with 256 units to a staff position, so voice 0 gets
    // the area from one to five positions above the top line and the other voice the mirror image
    // below the bottom line.
    if (m_voice == 0) {
        context.Add(this, x - half, GetTopY(false) + 256, x + half, GetTopY(false) + 1280, x);
    } else {
        context.Add(this, x - half, GetBottomY(false) - 1280, x + half, GetBottomY(false) - 256, x);
    }
    // Each division truncates, so the order matters for small sizes: a space of 16 gives 18, then
    // 54 / 4 = 13.
    const int32_t noteHalf = space * 9 / 8 * 3 / 4;
    for (const auto& note : m_heads) {
        // A fret note's box reaches one staff position up and down, together the distance between
        // two neighbouring lines.
        const int32_t fine = note->GetStaffPosition() * 256;
        context.Add(note.get(), x - noteHalf, fine - 256, x + noteHalf, fine + 256, x);
    }
}

int32_t CTabulatureStemChunk::GetX(int32_t staffSpace) const {
    const int32_t x = CDurationChunk::GetX(staffSpace);
    // Voice 1 keeps the plain position; otherwise the stem moves right by half a staff space, 8
    // for a space of 16. A negative space stands for the default size, which has to be filled in
    // before it is halved.
    if (m_voice == 1) return x;
    if (staffSpace < 0) staffSpace = CStemChunk::kDefaultStaffSpace;
    return x + staffSpace / 2;
}

void CTabulatureStemChunk::RefreshLayout() {
    // A stem that is in no column yet has nothing to lay out, so heads can be added to it
    // beforehand.
    if (m_verticalEvent != nullptr) m_verticalEvent->UpdateAfterChange();
}

int32_t CTabulatureStemChunk::GetBottomLine() const {
    const CMeasure* measure = GetMeasure();
    const int32_t bottom = measure != nullptr ? measure->GetParam(CMeasure::kParamBottomLine) : 0x8000;
    // Only the low 16 bits of the measure's value are kept, and the own-staff mark is put in above
    // them; 0x8000 serves as the bottom line when there is no measure.
    return StaffPosition::kOwnStaff | (bottom & 0xFFFF);
}

int32_t CTabulatureStemChunk::GetTopLine() const {
    const CMeasure* measure = GetMeasure();
    const int32_t lines = measure != nullptr ? measure->GetLineCount() : 6;
    // Lines lie two staff positions apart, so six lines put the top 10 above the bottom. The max
    // keeps a count of 0 from placing the top below the bottom.
    return GetBottomLine() + 2 * std::max(lines - 1, 0);
}

int32_t CTabulatureStemChunk::GetTopY(bool own) const { return GetTopLine() * 256; }

int32_t CTabulatureStemChunk::GetBottomY(bool own) const { return GetBottomLine() * 256; }

// Selection --------------------------------------------------------------------------------------

void CTabulatureStemChunk::SetPreselected() {
    CDurationChunk::SetPreselected();
    for (const auto& head : m_heads) head->SetPreselected();
}

void CTabulatureStemChunk::ClearPreselected() {
    CDurationChunk::ClearPreselected();
    for (const auto& head : m_heads) head->ClearPreselected();
}

void CTabulatureStemChunk::SetSelected(bool value) {
    CDurationChunk::SetSelected(value);
    for (const auto& head : m_heads) head->SetSelected(value);
}

void CTabulatureStemChunk::ClearMark() {
    ClearMarked();
    for (const auto& head : m_heads) head->ClearMarked();
}

// File form --------------------------------------------------------------------------------------

void CTabulatureStemChunk::PrepareRefLists() {
    CDurationChunk::PrepareRefLists();
    // Both lists start empty, so the ids Read stores are the only ones offered for linking.
    GetRefList(kBeamRefList).clear();
    GetRefList(kHeadRefList).clear();
}

void CTabulatureStemChunk::Read(CEnfReader& reader) {
    CDurationChunk::Read(reader);
    const std::string self = "tablature stem " + std::to_string(GetId());
    // The heads come first in the record although their list has the higher index. WriteBody uses
    // the same order, and the two must change together.
    reader.ReadIdList(GetRefList(kHeadRefList));
    if (reader.HasFailed()) reader.MarkFailed(self + " lists more heads than its data holds");
    if (reader.GetVersion() >= kVersionBeam) {
        const int beams = reader.ReadIdList(GetRefList(kBeamRefList));
        if (reader.HasFailed()) reader.MarkFailed(self + " lists more beams than its data holds");
        // More than one beam is an error because a stem has room for a single beam pointer.
        if (beams > 1) reader.MarkFailed(self + " lists " + std::to_string(beams) + " beams");
    }
}

void CTabulatureStemChunk::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    if (object->GetTag() == CTabulatureNoteChunk::kTag) {
        auto* note = dynamic_cast<CTabulatureNoteChunk*>(object);
        // Both records must agree: the note's own record names this stem (the offer says this one
        // names the note).
        if (note == nullptr || note->GetMeasureRefId() != GetId()) return;
        // Ownership must be obtained before the note is linked; if the claim yields nothing, the
        // stem stays as it was. The note is then added directly rather than by AddTabNote, so no
        // layout or MIDI refresh runs for each head during loading.
        std::unique_ptr<CTabulatureNoteChunk> owned = ClaimLoaded(note);
        if (!owned) return;
        note->SetStem(this);
        m_heads.push_back(std::move(owned));
        return;
    }
    // The beam takes the stem when both records agree (its ResolveLink).
    if (object->GetTag() == enf::Tag("bea-")) return;
    CDurationChunk::ResolveLink(object);
}

void CTabulatureStemChunk::AfterLoad() {
    // Files before the MIDI key was stored, and edited tunings, recompute the keys.
    RefreshMidiKeys();
}

// The heads are listed before the stem that owns them.
void CTabulatureStemChunk::CollectInto(TObjectList& list) {
    for (const auto& head : m_heads) head->CollectInto(list);
    CDurationChunk::CollectInto(list);
}

void CTabulatureStemChunk::WriteBody(CEnfWriter& writer) {
    CDurationChunk::WriteBody(writer);
    std::vector<uint32_t> heads;
    for (const auto& head : m_heads) heads.push_back(head->GetId());
    writer.WriteIdList(heads);
    std::vector<uint32_t> beams;
    // An unbeamed stem still writes an empty list, since Read expects the beam list in every
    // record from kVersionBeam on.
    if (m_beam != nullptr) beams.push_back(m_beam->GetId());
    writer.WriteIdList(beams);
}

void CTabulatureStemChunk::WriteChildren(CEnfWriter& writer, bool selectedOnly) {
    for (const auto& head : m_heads) head->WriteRecord(writer, selectedOnly);
}

// Editing ----------------------------------------------------------------------------------------

TDeletion CTabulatureStemChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // The stem's own record hit: a column holding only this stem's one head goes as a whole.
    CVerticalEventChunk* event = m_verticalEvent;
    // Heads are counted over all voices, but only those on tablature stems. One head here and one
    // on a stem in another voice make 2, so the column stays and just this stem is deleted below.
    if (event != nullptr && flag == HitArea::kSymbol && m_heads.size() == 1) {
        int32_t heads = 0;
        for (int32_t slot = 0; slot < kVoices; ++slot) {
            if (auto* stem = dynamic_cast<CTabulatureStemChunk*>(event->GetVoiceSlot(slot)))
                heads += stem->GetTabNoteCount();
        }
        if (heads == 1) return event->Delete(transaction, 0);
    }
    // Without a transaction the change is made directly, as by one that does not record.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    CUndoTransaction* t = transaction != nullptr ? transaction : &direct;
    t->Begin(kStepDeleteNote);
    if (m_beam != nullptr) m_beam->DetachStem(this);
    // Undo works backwards through the step, so what is recorded first is restored last, when the
    // stem exists again. A stem with one dot is set to 0 here and gets its 1 back at that point.
    if (RecordsUndo(t)) {
        // Recorded first so that undo restores them on the re-created stem.
        SetDotsUndoable(t, 0, false);
        SetHomeVoiceUndoable(t, 0);
        HideUndoable(t, false);
    }
    // Last head first: undo adds them back one after the other in their order.
    while (!m_heads.empty()) {
        CTabulatureNoteChunk* head = m_heads.back().get();
        if (RecordsUndo(t)) {
            // These calls write the values the head already has. They are there for the undo side,
            // which puts string, fret and velocity back on the head once its deletion has been
            // undone.
            head->SetParamUndoable(t, CTabulatureNoteChunk::kParamString, head->GetString());
            head->SetParamUndoable(t, CTabulatureNoteChunk::kParamFret, head->GetFret());
            head->SetParamUndoable(t, CTabulatureNoteChunk::kParamVelocity, head->GetStoredVelocity());
        }
        if (RecordsUndo(t)) {
            t->Add(std::make_unique<COpNoteDel>(head));
        } else {
            COpNoteDel::Execute(head);
        }
        // Ends the loop if the deletion left the head in place, which would otherwise repeat
        // forever. The pointer is only compared here, as the head may already be gone.
        if (!m_heads.empty() && m_heads.back().get() == head) break;
    }
    // The stem goes after its heads, and the result is held in a local: from here on no member may
    // be touched, because the stem may no longer exist.
    TDeletion deleted = RhythmAtoms::DeleteDurationChunk(t, this).Happened();
    t->Commit();
    return deleted;
}

// The painter draws the heads and, with the "Print note values" preference, the rhythm.
void CTabulatureStemChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                                int32_t extra) const {
    drawer.DrawTabStem(*this, rect, flags, extra != 0);
}

int32_t CTabulatureStemChunk::GetCheckedTool() {
    // Code 1 maps to kToolFirstNoteValue and code 3 to two above it. Code 4 has a tool id of its
    // own, which also serves for codes out of range.
    if (m_durationCode >= kFirstCode && m_durationCode <= kLastCode && m_durationCode != 4)
        return kToolFirstNoteValue + m_durationCode - 1;
    return kToolQuarterNote;
}

bool CTabulatureStemChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if ((force & 1) != 0) return true;
    const bool values = tool >= kToolFirstNoteValue && tool <= kToolLastNoteValue;
    const bool dotTool = tool == kToolDot || tool == kToolDoubleDot;
    // The insert bit is tested before the query bit, so a context with both follows the insert
    // rules.
    if ((contextFlags & kContextInsert) != 0) {
        if (values) return true;
        const bool more = tool == kToolCluster || dotTool || tool == kToolLegato ||
                          (tool >= kToolFirstSpanner && tool <= kToolLastSpanner) || tool == kToolSeptuplet;
        // The dot limit holds for all of these tools, not just the dots: a stem already at
        // kMaxDots also refuses legato, spanners and tuplets.
        return more && m_dots < kMaxDots;
    }
    // A query accepts the dot tools only on a stem that has dots. Any context with neither bit is
    // decided by kContextStems alone, whatever the tool.
    if ((contextFlags & kContextQuery) != 0) return tool == 0 || values || (dotTool && m_dots > 0);
    return (contextFlags & kContextStems) != 0;
}
