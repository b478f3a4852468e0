/*
 * Holds what rhythmic symbols share: the stored record, the voice, and the links to a vertical
 * event, a beam and tuplets. Position, time and measure are asked of the event, so a chunk without
 * one answers zero or null. Undoable edits hand an operation to the transaction or apply it
 * directly, while the plain setters change the fields. A beam or tuplet link exists on both sides,
 * and this side changes its own record before it calls the other. Methods about notes, stems and
 * tremolo give neutral answers here.
 */
#include "score/symbols/notes/DurationChunk.h"

#include <algorithm>
#include <string>

#include "edit/ProgramProperties.h"
#include "platform/core/Assert.h"
#include "edit/PropertiesOwner.h"
#include "score/ops/OpDurationChunk.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"

namespace {

// Index of the reference list whose single entry is the id of the vertical event.
constexpr int kEventRefList = 0;

}  // namespace

CDurationChunk::CDurationChunk(uint32_t tag, uint32_t id) : CChunk(tag, id) {
    InitFermataTempo(GetProgramProperties());
}

// RemoveTuplet erases the entry it is given, so each pass shortens the list and the loop ends.
// Tuplets and beam hold plain pointers to this chunk and must drop them before its memory goes.
CDurationChunk::~CDurationChunk() {
    while (!GetTuplets().empty()) RemoveTuplet(GetTuplets().front());
    // A beam must not keep a member that is gone; its measure may be going too, so the beam is
    // rebuilt later.
    if (m_beam) m_beam->ForgetStem(this);
    // The groups go while the chunk is whole, and see no fermata; a chunk without the rare record
    // has none of them.
    if (!m_rare) return;
    m_fermata = 0;
    RemoveAllMidiGroups();
    m_rare->midiFermata.reset();
    m_rare->midiVelocityMod.reset();
}

// The record is made at the first write. Code that only reads or clears tests m_rare instead, so
// that a plain chunk stays without one.
CDurationChunk::TRareFields& CDurationChunk::Rare() {
    if (!m_rare) m_rare = std::make_unique<TRareFields>();
    return *m_rare;
}

// A mark on the column counts for the chunks in it, with no flag set on the chunks themselves.
bool CDurationChunk::IsMarked() const {
    return CChunk::IsMarked() || (m_verticalEvent && m_verticalEvent->IsMarked());
}

// Takes the fields in the order and widths in which WriteBody puts them; a change to one method
// needs the same change in the other, or every later field is misread.
void CDurationChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    GetRefList(kEventRefList)[0] = reader.ReadU32();
    int32_t voice = static_cast<int8_t>(reader.ReadU8());
    int32_t permanentVoice = static_cast<int8_t>(reader.ReadU8());
    // Kept wide until it is checked: a stored 300 cast to int8_t at once would turn into 44 and
    // could pass for a real code.
    int32_t code = reader.ReadU16();
    int32_t dots = reader.ReadU8();
    m_homeVoice = reader.ReadU8();
    int32_t fermata = static_cast<int8_t>(reader.ReadU8());
    m_fermataTempoPercent = reader.ReadU8();
    SetHiddenFlag(reader.ReadU8() != 0);
    TMeasureExtraRecord sourceRect;
    sourceRect.Read(reader);
    SetSourceRect(sourceRect);

    // Values no rhythmic symbol can hold are clamped and noted as repairs.
    if (!IsVoiceOrNone(voice)) {
        reader.NoteRepair("rhythmic symbol " + std::to_string(GetId()) + " has the impossible voice " +
                          std::to_string(voice));
        // An impossible voice becomes none, not the nearest slot. The code, dots and fermata
        // further down go to the nearest bound instead, so a fermata of 5 becomes 1.
        voice = -1;
    }
    if (!IsVoiceOrNone(permanentVoice)) {
        reader.NoteRepair("rhythmic symbol " + std::to_string(GetId()) + " has the impossible fixed voice " +
                          std::to_string(permanentVoice));
        permanentVoice = -1;
    }
    if (code < kFirstCode || code > kLastCode) {
        reader.NoteRepair("rhythmic symbol " + std::to_string(GetId()) +
                          " has the impossible duration code " + std::to_string(code));
        code = std::clamp(code, kFirstCode, kLastCode);
    }
    // Only the upper bound needs a test, since the count comes from an unsigned byte.
    if (dots > kMaxDots) {
        reader.NoteRepair("rhythmic symbol " + std::to_string(GetId()) + " has " + std::to_string(dots) +
                          " dots");
        dots = kMaxDots;
    }
    if (fermata < -1 || fermata > 1) {
        reader.NoteRepair("rhythmic symbol " + std::to_string(GetId()) + " has the impossible fermata " +
                          std::to_string(fermata));
        fermata = std::clamp(fermata, -1, 1);
    }
    // The narrow fields are filled only after the checks have bounded the values.
    m_voice = static_cast<int8_t>(voice);
    m_permanentVoice = static_cast<int8_t>(permanentVoice);
    m_fermata = static_cast<int8_t>(fermata);
    m_durationCode = static_cast<int8_t>(code);
    m_dots = static_cast<int8_t>(dots);
}

// The vertical event named in the record takes the chunk into a voice and links it
// (CVerticalEventChunk::ResolveLink); this side makes no link of its own.
void CDurationChunk::ResolveLink(CScoreObject*) {}

std::unique_ptr<CScoreObject> CDurationChunk::DropAfterLoad(TObjectList* removed) { return nullptr; }

void CDurationChunk::ChangeVoice(CUndoTransaction* transaction, int32_t voice) {
    if (voice < 0 || voice >= kVoices) return;
    // This return also ends the walk along ties: a tied chunk that calls back into one already
    // moved finds both voices equal to the target and stops there.
    if (m_voice == voice && m_permanentVoice == voice) return;
    if (m_verticalEvent) {
        CVerticalEventChunk* event = m_verticalEvent;
        RecordOrApply<COpDurationChunkVoice>(transaction, this, voice);
        // A move that did not happen changes nothing else, and the tied chunks stay as they are.
        if (m_voice != voice) return;
        // The new slot is fixed; other chunks whose fixed voice no longer matches their slot let go.
        SetPermanentVoiceUndoable(transaction, voice);
        for (int32_t slot = 0; slot < kVoices; ++slot) {
            CDurationChunk* other = event->GetVoiceSlot(slot);
            // A chunk fixed to voice 2 that now sits in slot 0 loses its fixed voice; one fixed to
            // the slot it sits in keeps it, and one with -1 has nothing to lose.
            if (other && other != this && other->GetPermanentVoice() != -1 &&
                other->GetPermanentVoice() != slot) {
                other->ClearPermanentVoiceUndoable(transaction);
            }
        }
    } else {
        // With no column there are no slots to move between, so both voices are set directly and
        // nothing is recorded for undo.
        m_voice = static_cast<int8_t>(voice);
        SetPermanentVoice(voice);
    }
    // Both ends of a tie stay in one voice.
    for (int32_t direction = 0; direction < 2; ++direction) {
        if (CDurationChunk* tied = GetTiedStem(direction)) tied->ChangeVoice(transaction, voice);
    }
}

int32_t CDurationChunk::GetVoice() const { return m_voice; }

CChunk* CDurationChunk::FindLinkedChunk(uint32_t id) { return nullptr; }

TDeletion CDurationChunk::Delete(CUndoTransaction* transaction, int32_t flag) { return false; }

// Read stores the event's id at index 0 without a size check, so the list must have its one entry
// before Read runs.
void CDurationChunk::PrepareRefLists() {
    CChunk::PrepareRefLists();
    GetRefList(kEventRefList).assign(1, 0);
}

void CDurationChunk::WriteBody(CEnfWriter& writer) {
    CChunk::WriteBody(writer);
    // A chunk without a column writes 0 in place of an event id.
    writer.WriteBigEndian(m_verticalEvent ? m_verticalEvent->GetId() : 0, 4);
    // The cast makes -1 the single byte 0xFF, which Read turns back into -1 through int8_t. The
    // fixed voice and the fermata rely on the same round trip.
    writer.WriteBigEndian(static_cast<uint8_t>(m_voice), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_permanentVoice), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_durationCode), 2);
    writer.WriteBigEndian(static_cast<uint8_t>(m_dots), 1);
    writer.WriteBigEndian(m_homeVoice, 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_fermata), 1);
    writer.WriteBigEndian(m_fermataTempoPercent, 1);
    writer.WriteBigEndian(IsHidden() ? 1 : 0, 1);
    GetSourceRect().Write(writer);
}

// Sets the value alone: neither the measure's times nor a tremolo partner follow, unlike a change
// through SetParam.
void CDurationChunk::InitValue(int32_t code, int32_t dots) {
    m_durationCode = static_cast<int8_t>(std::clamp(code, kFirstCode, kLastCode));
    m_dots = static_cast<int8_t>(std::clamp(dots, 0, kMaxDots));
}

// The home voice keeps the first real voice, counted from one, and 0 means not yet set.
// SetVoice(1) followed by SetVoice(0) leaves it at 2; a voice of -1 adds up to 0 and leaves it
// open.
void CDurationChunk::SetVoice(int32_t voice) {
    m_voice = VoiceOrNone(voice);
    if (m_homeVoice == 0) m_homeVoice = static_cast<uint8_t>(m_voice + 1);
}

int32_t CDurationChunk::GetPermanentVoice() const { return m_permanentVoice; }

// An unchanged voice returns early, so no operation is recorded for it.
void CDurationChunk::SetPermanentVoiceUndoable(CUndoTransaction* transaction, int32_t voice) {
    if (voice == m_permanentVoice) return;
    RecordOrApply<COpDurationChunkPermanentVoice>(transaction, this, voice);
}

void CDurationChunk::SetPermanentVoice(int32_t voice) { m_permanentVoice = VoiceOrNone(voice); }

// 0 is also a possible answer for a chunk that has a column; a caller that must tell the two apart
// has to look at the event.
int32_t CDurationChunk::GetPosition() const { return m_verticalEvent ? m_verticalEvent->GetPosition() : 0; }

int32_t CDurationChunk::GetSourceLeft() const { return GetSourceRect().left; }

int32_t CDurationChunk::GetSourceRight() const { return GetSourceRect().right; }

int32_t CDurationChunk::GetSourceTop() const { return GetSourceRect().top; }

int32_t CDurationChunk::GetSourceBottom() const { return GetSourceRect().bottom; }

void CDurationChunk::SetSourceRect(const TMeasureExtraRecord& rect) {
    m_sourceRect = rect;
}

void CDurationChunk::CollectMidiKeys(std::vector<int32_t>& keys) {}

void CDurationChunk::RefreshMidiGroups() {
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(GetMeasure())) sync->RefreshDurationGroups(*this);
}

bool CDurationChunk::AddNote(std::unique_ptr<CNoteChunk> note) { return false; }

std::unique_ptr<CNoteChunk> CDurationChunk::RemoveNote(CNoteChunk* note) { return nullptr; }

CNoteChunk* CDurationChunk::GetFirstNote() const { return nullptr; }

CNoteChunk* CDurationChunk::GetLastNote() const { return nullptr; }

CNoteChunk* CDurationChunk::GetNextNote(CNoteChunk* note) const { return nullptr; }

void CDurationChunk::DrawLedgerLines(IChunkDrawer& drawer, int32_t staffIndex) const {}

int32_t CDurationChunk::GetX(int32_t staffSpace) const {
    return m_verticalEvent ? m_verticalEvent->GetX() : 0;
}

// The members are put in order before they are shared out among the segments. Without the second
// test, a stem end set by the beam could come back here and reorder the members in the middle of
// the beam's own layout.
void CDurationChunk::RefreshLayout() {
    if (m_beam != nullptr && !m_beam->IsPlacingStemEnds()) {
        m_beam->SortMembers();
        m_beam->DistributeStems();
    }
}

int32_t CDurationChunk::GetParam(int32_t index) const {
    switch (index) {
        case kParamDots:
            return m_dots;
        case kParamHomeVoice:
            return m_homeVoice;
        case kParamDurationCode:
            return m_durationCode;
        case kParamFermata:
            return m_fermata;
        case kParamFermataTempo:
            return m_fermataTempoPercent;
        default:
            return 0;
    }
}

// Dots and duration code alter the chunk's length, so these two also retime the measure. SetDots
// and SetDurationCode called directly do not. An unknown index is ignored here and read as 0 by
// GetParam.
void CDurationChunk::SetParam(int32_t index, int32_t value) {
    switch (index) {
        case kParamDots:
            SetDots(value);
            RetimeMeasure();
            break;
        case kParamHomeVoice:
            SetHomeVoice(value);
            break;
        case kParamDurationCode:
            SetDurationCode(value);
            RetimeMeasure();
            break;
        case kParamFermata:
            SetFermata(value);
            break;
        case kParamFermataTempo:
            SetFermataTempoPercent(value);
            break;
        default:
            break;
    }
}

void CDurationChunk::RetimeMeasure() {
    CMeasure* measure = GetMeasure();
    if (measure == nullptr) return;
    // Comes first, so that the start times are already the new ones when the sync is told.
    measure->ComputeVoiceTimes();
    // The measure's MIDI notes take the new lengths and start times (done, undone or redone).
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(measure)) sync->InvalidateMeasure(*measure, true);
}

void CDurationChunk::CopyToVoice(CVerticalEventChunk* event, int32_t voice, CUndoTransaction* transaction,
                                 CPasteAssociationsMap* pasteMap, uint32_t options) {}

bool CDurationChunk::IsGrace() const { return false; }

int32_t CDurationChunk::ClearPermanentVoiceUndoable(CUndoTransaction* transaction) {
    if (m_permanentVoice == -1) return -1;
    // Saved before the call, because an applied change overwrites the field. The caller gets the
    // voice that was cleared, or -1 when none was fixed, and can use it to restore the old state.
    const int32_t previous = m_permanentVoice;
    SetPermanentVoiceUndoable(transaction, -1);
    return previous;
}

// Without a transaction the flag changes at once and the answer is true. With one, the change
// forms a step of its own and the answer is that of Commit.
bool CDurationChunk::HideUndoable(CUndoTransaction* transaction, bool hidden) {
    if (!transaction) {
        SetHiddenFlag(hidden);
        return true;
    }
    transaction->Begin(kStepChangeVisibility);
    RecordOrApply<COpHideDurationChunk>(transaction, this, hidden);
    return transaction->Commit();
}

void CDurationChunk::RearrangeNotes() {}

bool CDurationChunk::IsTremoloMember() const { return false; }

CDurationChunk* CDurationChunk::GetTremoloPartner() const { return nullptr; }

namespace {

// The anchors of the tuplets that end (or start) at the chunk's event follow it to the position.
void MoveTupletAnchors(CDurationChunk& chunk, CUndoTransaction* transaction, int32_t position, bool force,
                       bool keep, bool ends) {
    CVerticalEventChunk* event = chunk.GetVerticalEvent();
    CMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    if (measure == nullptr) return;
    // A copy, so that the loop does not depend on the chunk's own list staying the same while
    // anchors move.
    const std::vector<CTupletChunkData*> tuplets = chunk.GetTuplets();
    for (CTupletChunkData* tuplet : tuplets) {
        if (ends ? !tuplet->EndsAtEvent(event) : !tuplet->StartsAtEvent(event)) continue;
        CLongChunkEnd* anchor = ends ? tuplet->GetEndAnchor() : tuplet->GetStartAnchor();
        // Without force, an anchor in another measure stays there. With force it is brought into
        // this measure whatever the position and keep say.
        if (anchor == nullptr || (!force && anchor->GetMeasure() != measure)) continue;
        // True when the move would widen the tuplet: an end anchor at 40 goes to 60, and a start
        // anchor at 60 goes to 40. With keep set, this is the only move made inside the measure,
        // so an end anchor at 80 does not come back to 60.
        const bool behind = ends ? anchor->GetPosition() < position : anchor->GetPosition() > position;
        // Without keep, end anchors follow in both directions. A start anchor does so only when
        // the tuplet has more than one member; with a single member it moves only outwards.
        const bool always = ends ? !keep : !keep && tuplet->GetMemberCount() > 1;
        if (anchor->GetMeasure() != measure || behind || always) anchor->ChangeMeasure(transaction, measure, position);
    }
}

}  // namespace

void CDurationChunk::MoveSpannerEnds(CUndoTransaction* transaction, int32_t position, bool force, bool keep) {
    MoveTupletAnchors(*this, transaction, position, force, keep, true);
}

void CDurationChunk::MoveSpannerStarts(CUndoTransaction* transaction, int32_t position, bool force, bool keep) {
    MoveTupletAnchors(*this, transaction, position, force, keep, false);
}

void CDurationChunk::RefreshMidiKeys() {}

void CDurationChunk::CollectNotes(std::vector<CNoteChunk*>& notes) {}

int32_t CDurationChunk::GetStemEndY() const { return 0; }

bool CDurationChunk::GetStemDirection() const { return false; }

int32_t CDurationChunk::GetSignedStemLength() const { return 0; }

void CDurationChunk::FlipStemUndoable(CUndoTransaction* transaction, bool force) {}

int32_t CDurationChunk::GetTopNoteLine() const { return 0; }

int32_t CDurationChunk::GetBottomNoteLine() const { return 0; }

void CDurationChunk::SetStemEndY(int32_t y) {}

// Returns false when nothing changes. The pointer is switched before either beam is called, since
// both calls deal with the stem's beam too, and a call back with the beam already set ends at the
// first test. The old beam lets go before the new one takes the chunk, so that it is not a member
// of both.
bool CDurationChunk::SetBeam(CBeamChunkData* beam) {
    if (beam == m_beam) return false;
    CBeamChunkData* old = m_beam;
    m_beam = beam;
    if (old) old->DetachStem(this);
    if (beam) beam->AddStem(this);
    return true;
}

bool CDurationChunk::IsBeamed() const { return m_beam != nullptr; }

const CBeamChunkData* CDurationChunk::GetBeam() const { return m_beam; }

bool CDurationChunk::IsFirstInBeam() const { return m_beam && m_beam->IsFirstStem(this); }

int32_t CDurationChunk::GetTime() const { return m_verticalEvent ? m_verticalEvent->GetTime() : 0; }

// The column's time less its grace shift: a time of 480 with a shift of 60 gives 420.
int32_t CDurationChunk::GetSoundingTime() const {
    return m_verticalEvent ? m_verticalEvent->GetTime() - m_verticalEvent->GetGraceShift() : 0;
}

CMeasure* CDurationChunk::GetMeasure() { return m_verticalEvent ? m_verticalEvent->GetMeasure() : nullptr; }

const CMeasure* CDurationChunk::GetMeasure() const {
    return m_verticalEvent ? m_verticalEvent->GetMeasure() : nullptr;
}

namespace {

// The voice slot of the column that holds the chunk; -1 when none does.
int32_t SlotIn(const CVerticalEventChunk* event, const CDurationChunk* chunk) {
    for (int32_t i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        if (event->GetVoiceSlot(i) == chunk) return i;
    }
    return -1;
}

}  // namespace

// True means that the chunk hangs on the given event afterwards. It only moves a chunk from one
// column to another: the owning pointer comes from the former column, so without one there is
// nothing to hand over and the answer is false.
bool CDurationChunk::AttachVerticalEvent(CVerticalEventChunk* event) {
    if (event == m_verticalEvent) return true;
    if (!event || !m_verticalEvent) return false;
    // A chunk has one owner: it leaves the column it hangs on before another takes it.
    CVerticalEventChunk* former = m_verticalEvent;
    // Looked up before the detach, after which the former column no longer holds the chunk and the
    // slot could not be found.
    int32_t formerSlot = SlotIn(former, this);
    int32_t slot = m_voice >= 0 && m_voice < kVoices ? m_voice : -1;
    // AttachVoice hands the chunk back when it refuses it, so null means that the new column has
    // taken it.
    std::unique_ptr<CDurationChunk> self = event->AttachVoice(former->DetachVoice(this), slot);
    if (self == nullptr) return true;
    // Refused: back into its former slot.
    self = former->AttachVoice(std::move(self), formerSlot);
    // A chunk still held by self here would be destroyed at the return, so the former column has
    // to take it back.
    QV_ASSERT(self == nullptr);
    return false;
}

// Ownership passes to the caller, and dropping the result destroys the chunk. Null comes back when
// there was no column; the voice is reset in that case too.
std::unique_ptr<CDurationChunk> CDurationChunk::DetachFromVerticalEvent() {
    std::unique_ptr<CDurationChunk> self = m_verticalEvent ? m_verticalEvent->DetachVoice(this) : nullptr;
    m_voice = -1;
    return self;
}

CTupletChunkData* CDurationChunk::GetTuplet(int32_t n) const {
    const std::vector<CTupletChunkData*>& tuplets = GetTuplets();
    return n >= 0 && n < static_cast<int32_t>(tuplets.size()) ? tuplets[n] : nullptr;
}

void CDurationChunk::AddTuplet(CTupletChunkData* tuplet) {
    // Null and a tuplet already on the list are ignored, so a chunk joins a tuplet once.
    if (!tuplet || std::find(GetTuplets().begin(), GetTuplets().end(), tuplet) != GetTuplets().end()) return;
    // Listed before the tuplet is told: if AddMember calls back here, the test above finds the
    // entry and stops the recursion.
    Rare().tuplets.push_back(tuplet);
    tuplet->AddMember(this);
}

void CDurationChunk::RemoveTuplet(CTupletChunkData* tuplet) {
    if (!m_rare) return;
    std::vector<CTupletChunkData*>& tuplets = m_rare->tuplets;
    const auto it = std::find(tuplets.begin(), tuplets.end(), tuplet);
    if (it == tuplets.end()) return;
    // Erased before the tuplet is told, for the same reason: a call back no longer finds the entry
    // and returns.
    tuplets.erase(it);
    tuplet->RemoveMember(this);
}

void CDurationChunk::SetMidiFermata(std::unique_ptr<CMidiSyncObject> group) {
    // Null clears the group. A chunk without the rare record has none to clear, and the test keeps
    // such a call from creating the record for nothing.
    if (m_rare || group) Rare().midiFermata = std::move(group);
}

void CDurationChunk::SetMidiVelocityMod(std::unique_ptr<CMidiSyncObject> group) {
    if (m_rare || group) Rare().midiVelocityMod = std::move(group);
}

void CDurationChunk::AddMidiGroup(std::unique_ptr<CMidiSyncObject> group) {
    if (group != nullptr) Rare().midiGroups.push_back(std::move(group));
}

// Chunks without the rare record share one static empty list, so the returned reference is valid
// for them too.
const std::vector<std::unique_ptr<CMidiSyncObject>>& CDurationChunk::GetMidiGroups() const {
    static const std::vector<std::unique_ptr<CMidiSyncObject>> kNone;
    return m_rare ? m_rare->midiGroups : kNone;
}

void CDurationChunk::RemoveAllMidiGroups() {
    if (!m_rare) return;
    // Each group is destroyed out of the list, which it may read while it goes.
    while (!m_rare->midiGroups.empty()) {
        std::unique_ptr<CMidiSyncObject> group = std::move(m_rare->midiGroups.back());
        m_rare->midiGroups.pop_back();
        group.reset();
    }
}

void CDurationChunk::UpdateMidiVelocityMod() { RefreshMidiGroups(); }

void CDurationChunk::SetDotsUndoable(CUndoTransaction* transaction, int32_t count, bool relative) {
    // A relative count is added first and clamped afterwards: one dot with -3 gives -2 and so 0.
    // The operation thus records the count that will really apply.
    if (relative) count += m_dots;
    count = std::clamp(count, 0, kMaxDots);
    // Forms an undo step of its own, unlike the setters that go through SetParamUndoable, which
    // open none and leave that to the caller.
    if (transaction) transaction->Begin(kStepChangeDots);
    RecordOrApply<COpStemParamChg>(transaction, this, kParamDots, count);
    if (transaction) transaction->Commit();
}

void CDurationChunk::SetHomeVoiceUndoable(CUndoTransaction* transaction, int32_t value) {
    SetParamUndoable(transaction, kParamHomeVoice, value);
}

void CDurationChunk::SetDurationCodeUndoable(CUndoTransaction* transaction, int32_t code) {
    SetParamUndoable(transaction, kParamDurationCode, code);
}

void CDurationChunk::SetFermataUndoable(CUndoTransaction* transaction, int32_t value) {
    SetParamUndoable(transaction, kParamFermata, value);
}

// The value goes into the operation as given; the range limits lie in the setters that SetParam
// calls.
void CDurationChunk::SetParamUndoable(CUndoTransaction* transaction, int32_t index, int32_t value) {
    RecordOrApply<COpStemParamChg>(transaction, this, index, value);
}

// Uses the first free slot of the target, whereas AttachVerticalEvent asks for the chunk's own
// voice. A full target leaves the chunk where it is.
void CDurationChunk::ChangeVerticalEventUndoable(CUndoTransaction* transaction, CVerticalEventChunk* event) {
    if (!event || event == m_verticalEvent) return;
    int32_t slot = event->FirstFreeVoice();
    if (slot < 0) return;
    if (transaction && transaction->IsRecording()) {
        // The operation carries the slot chosen above; this method itself moves nothing while the
        // transaction records.
        transaction->Add(std::make_unique<COpDurationChunkChangeVe>(this, event, slot));
        return;
    }
    // The owning pointer has to come from a former column, so a chunk without one cannot be moved
    // directly.
    if (!m_verticalEvent) return;
    CVerticalEventChunk* former = m_verticalEvent;
    int32_t formerSlot = SlotIn(former, this);
    std::unique_ptr<CDurationChunk> self = event->AttachVoice(former->DetachVoice(this), slot);
    // Refused: back into its former slot.
    if (self != nullptr) self = former->AttachVoice(std::move(self), formerSlot);
}

void CDurationChunk::SetDots(int32_t value) {
    const auto dots = static_cast<int8_t>(std::clamp(value, 0, kMaxDots));
    // Set before the walk over the tremolo partners, which ends at the first chunk that already
    // has the value. In a pair, the partner's partner is this chunk again, and the loop stops
    // there instead of circling.
    m_dots = dots;
    for (CDurationChunk* partner = GetTremoloPartner(); partner && partner->m_dots != dots;
         partner = partner->GetTremoloPartner()) {
        partner->m_dots = dots;
    }
}

// Partners take the code by the same walk as in SetDots. Their fields are written directly, so no
// partner starts a walk of its own.
void CDurationChunk::SetDurationCode(int32_t value) {
    const auto code = static_cast<int8_t>(std::clamp(value, kFirstCode, kLastCode));
    m_durationCode = code;
    for (CDurationChunk* partner = GetTremoloPartner(); partner && partner->m_durationCode != code;
         partner = partner->GetTremoloPartner()) {
        partner->m_durationCode = code;
    }
}

void CDurationChunk::SetFermata(int32_t value) { m_fermata = static_cast<int8_t>(std::clamp(value, -1, 1)); }

void CDurationChunk::SetFermataTempoPercent(int32_t percent) {
    m_fermataTempoPercent = static_cast<uint8_t>(std::clamp(percent, 0, 255));
}

// 0 puts the home voice back to not set, and the next SetVoice with a real voice fills it again.
void CDurationChunk::SetHomeVoice(int32_t value) { m_homeVoice = static_cast<uint8_t>(value); }

// Missing settings and values outside 0 to 255 give the default: 300 is replaced by
// kDefaultFermataTempo, while SetFermataTempoPercent would clamp it to 255.
void CDurationChunk::InitFermataTempo(const IPropertiesOwner* programSettings) {
    const int32_t value = programSettings ? programSettings->GetInternalInt(kSettingFermataTempo) : -1;
    m_fermataTempoPercent = value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : kDefaultFermataTempo;
}
