// Editing a notehead: creation on a stem, moves between stems, undoable setters and deletion.
#include <algorithm>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/KeySpelling.h"
#include "score/symbols/notes/PitchSpelling.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/containers/HitArea.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/ops/RhythmAtoms.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/base/ChunkCodes.h"

#include <unordered_set>

namespace {

// Staff position up to which a default tie bends below its notes.
constexpr int32_t kDefaultCurveLine = 0x8004;

// Palette tools and editor context bits.
constexpr int32_t kToolTie = 16414;
// Both ends are included; these are the tools that AccidentalTool returns.
constexpr int32_t kToolFirstAccidental = 16416;
constexpr int32_t kToolLastAccidental = 16420;
constexpr int32_t kToolGlissando = 16557;
constexpr int32_t kToolArpeggio = 16556;

}  // namespace

// The stem owns the new head and the caller gets a borrowed pointer. The atom is given an id and
// the head is then looked up by it, so a failed insertion shows up as null. The pitch is set for
// this head only, as a fresh head has no ties to follow.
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
    // A head has one owner: it leaves its former chord before the new one takes it. A head on no
    // stem is owned by whoever made it and joins by AddNote.
    if (m_stem == nullptr) return false;
    // Between the two calls self alone keeps the head alive. This method is running on that very
    // head, so letting self go before AddNote takes it would destroy the object in use.
    std::unique_ptr<CNoteChunk> self = m_stem->RemoveNote(this);
    return self != nullptr && stem->AddNote(std::move(self));
}

bool CNoteChunk::MoveToStemUndoable(CUndoTransaction* transaction, CStemChunk* stem) {
    return RhythmAtoms::MoveNoteToStem(transaction, this, stem);
}

// The named undoable setters below all end here, so a single atom, told apart by the parameter
// index, covers each of them.
bool CNoteChunk::SetParamUndoable(CUndoTransaction* transaction, int32_t index, int32_t value) {
    return RhythmAtoms::SetNoteParam(transaction, this, index, value);
}

bool CNoteChunk::SetAccidentalUndoable(CUndoTransaction* transaction, uint8_t code) {
    // Without a transaction there is no step to open, so the parameter is set through the atom
    // alone.
    if (transaction == nullptr) return SetParamUndoable(transaction, kParamAccidental, code);
    transaction->Begin(kStepInsertAccidental);
    SetParamUndoable(transaction, kParamAccidental, code);
    // The result is that of the commit, not of the parameter change before it.
    return transaction->Commit();
}

bool CNoteChunk::SetPitchUndoable(CUndoTransaction* transaction, int32_t word, bool thisHeadOnly) {
    // The flag picks the index and SetParam turns it back into a flag: true becomes kParamPitch
    // and leaves tied heads alone, false becomes kParamPitchFollowTies.
    return SetParamUndoable(transaction, thisHeadOnly ? kParamPitch : kParamPitchFollowTies, word);
}

bool CNoteChunk::SetVelocityUndoable(CUndoTransaction* transaction, int32_t velocity) {
    return SetParamUndoable(transaction, kParamVelocity, velocity);
}

bool CNoteChunk::SetParam4Undoable(CUndoTransaction* transaction, int32_t kind) {
    return SetParamUndoable(transaction, kParamHeadKind, kind);
}

bool CNoteChunk::SetVelocityPercent(CUndoTransaction* transaction, int32_t velocity) {
    return SetVelocityUndoable(transaction, velocity);
}

void CNoteChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    if (record == nullptr || record->kind != kDragVertical) return;
    // Reverses the scaling of CreateLayoutRecords. A y of 0x8004 * 256 + 255 still gives 0x8004,
    // as the division drops the fraction, so the pitch changes once a whole step has been covered.
    // The horizontal part of the drag is ignored.
    SetPitchUndoable(transaction, y / 256, false);
}

TDeletion CNoteChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Without a transaction the change is made directly, as by one that does not record.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    if (transaction == nullptr) transaction = &direct;
    // Returns before the deletion step is opened, because SetAccidentalUndoable opens a step of
    // its own.
    if (flag == HitArea::kAccidental) return SetAccidentalUndoable(transaction, kNoAccidental);
    transaction->Begin(kStepDeleteNotehead);
    if (transaction->IsRecording()) {
        // Recorded first so that undo restores them on the re-created head.
        SetParamUndoable(transaction, kParamAccidental, kNoAccidental);
        SetParamUndoable(transaction, kParamVelocity, 0);
        SetParamUndoable(transaction, kParamHeadKind, 0);
        // The pitch is written with the value it already has, to get it recorded without moving
        // the head. The ties still exist at this point, so kParamPitch is used to keep the other
        // heads out of it.
        SetParamUndoable(transaction, kParamPitch, m_pitch);
    }
    // The glissandos and ties go with the head.
    DeleteGlissandoOut(transaction);
    // Spanners are deleted while the head is still on its stem, and each link is read again just
    // before use, as deleting one spanner may change the links.
    if (CGlissChunkData* gliss = GetGlissando(true)) gliss->Delete(transaction, 0);
    if (CTieChunkData* tie = TieOut()) tie->Delete(transaction, 0);
    if (CTieChunkData* tie = TieIn()) tie->Delete(transaction, 0);
    // The head may be gone after this call, so nothing below touches its members.
    TDeletion deleted = RhythmAtoms::DeleteNote(transaction, this);
    // Whether the deletion counts as done is decided by the commit, which closes the step begun
    // above.
    deleted.done = transaction->Commit();
    return deleted;
}

CNoteChunk* CNoteChunk::CopyToStem(CStemChunk* stem, CUndoTransaction* transaction,
                                   CPasteAssociationsMap* pasteMap, uint32_t options) const {
    if (stem == nullptr) return nullptr;
    int32_t pitch = m_pitch;
    const CMeasure* measure = stem->GetMeasure();
    const int32_t selector = StaffPosition::Selector(pitch);
    // A target stem without a measure counts as having no neighbouring staff on either side.
    const bool noAbove = measure == nullptr || measure->GetMeasureAbove(false) == nullptr;
    const bool noBelow = measure == nullptr || measure->GetMeasureBelow(false) == nullptr;
    const bool missingAbove = selector == StaffPosition::kStaffAbove && noAbove;
    const bool missingBelow = selector == StaffPosition::kStaffBelow && noBelow;
    const bool missing = missingAbove || missingBelow;
    // Keeps the line and changes just the staff: a head on the middle line of the staff above
    // lands on the middle line of the target's own staff.
    if (missing) pitch = StaffPosition::LineValue(pitch) | StaffPosition::kOwnStaff;
    // Returns null without a transaction, so a copy cannot be made directly.
    CNoteChunk* copy = InsertOnStem(transaction, stem, pitch);
    if (copy == nullptr) return nullptr;
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->SetVelocityUndoable(transaction, m_velocity);
    copy->SetParam4Undoable(transaction, m_headKind);
    // Goes through the plain parameter setter, which opens no accidental step of its own. A new
    // head has no accidental, so there is nothing to write when the source has none.
    if (m_accidental != kNoAccidental) copy->SetParamUndoable(transaction, kParamAccidental, m_accidental);
    // Options of 1 alone respell the copy. 3 and 5 carry a keep bit and leave it as written, and
    // so does 0, which gives no options at all.
    const bool keep = (options & (kPasteKeepWrittenPitch | kPasteKeepWrittenForOwnKey)) != 0;
    // Has to come last: RespellAs compares sounding keys, and the copy sounds its key only once
    // its place and accidental are set.
    if ((options & kPasteOptionsGiven) != 0 && !keep) copy->RespellAs(*this, transaction);
    return copy;
}

void CNoteChunk::RespellAs(const CNoteChunk& source, CUndoTransaction* transaction) {
    // A head that sounds the source's key already keeps its place and accidental.
    if (GetMidiKey(true) == source.GetMidiKey(true)) return;
    int32_t step = 0;
    int32_t alteration = 0;
    // Drum keys and fret notes have no step: such heads keep their places.
    if (!source.GetSoundingStep(step, alteration)) return;
    const CStemChunk* from = source.GetStemChunk();
    const CStemChunk* to = GetStemChunk();
    // The written step excludes the octave shift, so the difference between the stems is made up
    // in steps. Step 35 on a stem shifted by 1 sounds 72; on an unshifted stem it must be written
    // as 35 + 7 = 42, which also gives 72.
    step += 7 * ((from != nullptr ? from->GetOctaveShift() : 0) - (to != nullptr ? to->GetOctaveShift() : 0));
    // Indexed by alteration plus 2, so -2 takes entry 0 and 1 takes entry 3. An alteration of 0
    // asks for no accidental here; AccidentalAfter turns that into a natural where something has
    // to be cancelled.
    static constexpr uint8_t kCodes[5] = {kDoubleFlat, kFlat, kNoAccidental, kSharp, kDoubleSharp};
    KeySpelling::TKeySpelling spelling;
    // Fails on percussion and tablature clefs and for a step off the staff range; the head then
    // keeps its place and accidental.
    if (!KeySpelling::SpellStep(*this, step, kCodes[std::clamp(alteration, -2, 2) + 2], spelling)) return;
    const CVerticalEventChunk* event = to != nullptr ? to->GetVerticalEvent() : nullptr;
    const int32_t selector = StaffPosition::Selector(spelling.word);
    // Taken before the event, so that this head's present accidental does not count as already in
    // force when the new one is chosen.
    const int32_t before = event != nullptr ? event->GetAlterationBefore(selector, spelling.step) : 0;
    KeySpelling::Write(*this, transaction, spelling, before, false);
    // Follows Write so that the key is refreshed from the final place and accidental.
    RefreshMidiKey();
}

CTabulatureNoteChunk* CNoteChunk::CopyAcross(CTabulatureStemChunk* stem, CUndoTransaction* transaction,
                                             CPasteAssociationsMap* pasteMap) const {
    // Fret 0 is a starting value; SetMidiKeyUndoable below gives the note its key.
    CTabulatureNoteChunk* copy = CTabulatureNoteChunk::InsertOnStem(transaction, stem, 0);
    if (copy == nullptr) return nullptr;
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    // Velocity is the one field carried over as it is. Place and accidental reach the new note
    // merged into the key, and the head kind is not passed on.
    copy->SetParamUndoable(transaction, CTabulatureNoteChunk::kParamVelocity, m_velocity);
    // False takes the key from the first head of a tie chain. A sharp written on that head alone
    // is thus heard in the copies of the later heads too.
    copy->SetMidiKeyUndoable(GetMidiKey(false), transaction);
    return copy;
}

namespace KeySpelling {

// Chooses step and accidental for a sounding key and leaves the place to SpellStep. The staff
// comes from the head's present pitch, so a head displaced to a neighbouring staff is spelled
// under that staff's clef and stays there.
bool Spell(const CNoteChunk& head, int32_t key, TKeySpelling& spelling) {
    const CStemChunk* stem = head.GetStemChunk();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    const CMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    const int32_t selector = StaffPosition::Selector(head.GetPitch());
    const CClefChunk* clef = measure != nullptr ? event->GetClefForStaff(selector) : nullptr;
    const int32_t kind = clef != nullptr ? clef->GetKind() : CClefChunk::kTreble;
    if (kind == CClefChunk::kPercussion || kind == CClefChunk::kTablature) return false;
    const CKeySignatureChunk* signature = measure != nullptr ? measure->GetKeySignature() : nullptr;
    const int32_t shift = stem != nullptr ? stem->GetOctaveShift() : 0;
    // Takes off the octave shift that GetMidiKey adds: key 72 on a stem shifted by 1 is spelled as
    // 60. Without a signature the key is spelled with kind 0 and no signs.
    const PitchSpelling::TSpelling spelled =
        PitchSpelling::Spell(key - 12 * shift, signature != nullptr ? signature->GetKind() : 0,
                             signature != nullptr ? signature->GetCount() : 0);
    // Octave 5 and step 0 make 35, the middle C that the step numbering is built on.
    return SpellStep(head, spelled.octave * 7 + spelled.step, spelled.accidental, spelling);
}

// The counterpart of ComputeStep: it goes from step to staff line under the clef that applies to
// the head's staff. The spelling is filled in only on success, so on false the caller's struct is
// unchanged.
bool SpellStep(const CNoteChunk& head, int32_t step, uint8_t accidental, TKeySpelling& spelling) {
    const CStemChunk* stem = head.GetStemChunk();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    const int32_t selector = StaffPosition::Selector(head.GetPitch());
    const CClefChunk* clef =
        event != nullptr && event->GetMeasure() != nullptr ? event->GetClefForStaff(selector) : nullptr;
    const int32_t kind = clef != nullptr ? clef->GetKind() : CClefChunk::kTreble;
    if (kind == CClefChunk::kPercussion || kind == CClefChunk::kTablature) return false;
    // Step 35 lands on the clef's middle C position and step 37 two positions higher.
    const int64_t line = int64_t(CClefChunk::MiddleCPosition(kind)) + step - 35;
    // The line has to fit in 16 bits, because the staff selector is combined with it below and a
    // larger value would run into the selector's bits.
    if (line < 0 || line > 0xFFFF) return false;
    spelling.word = static_cast<int32_t>(line) | selector;
    spelling.step = step;
    spelling.accidental = accidental;
    return true;
}

// Decides which accidental must be written so that the spelled one is heard, given the alteration
// already in force before the event. With shown set, something is written in every case; otherwise
// a sign that the state already supplies is left out.
uint8_t AccidentalAfter(const TKeySpelling& spelling, int32_t before, bool shown) {
    uint8_t accidental = spelling.accidental;
    // The sign to use when one has to be written: the spelled accidental, or a natural where the
    // spelling has none.
    const uint8_t orNatural = accidental != CNoteChunk::kNoAccidental ? accidental : uint8_t(CNoteChunk::kNatural);
    if (shown) {
        accidental = orNatural;
    } else if (before == 1) {
        // With a sharp in force, a sharp needs no sign, an unaltered note gets a natural (8) and a
        // flat is written as a flat.
        accidental = accidental == CNoteChunk::kSharp ? uint8_t(CNoteChunk::kNoAccidental) : orNatural;
    } else if (before == -1 && accidental == CNoteChunk::kFlat) {
        // The same saving for a flat under a flat. Other spellings under a flat go on to the next
        // branch, where an unaltered note gets its natural.
        accidental = CNoteChunk::kNoAccidental;
    } else if (before != 0) {
        // Reached with a flat or a double alteration in force. After a double sharp the sign is
        // written even when the spelling is a double sharp again.
        accidental = orNatural;
    }
    return accidental;
}

bool Write(CNoteChunk& head, CUndoTransaction* transaction, const TKeySpelling& spelling, int32_t before, bool shown) {
    // The place goes to the whole tie chain, but the accidental below is set on this head alone.
    // Tied heads that need a sign of their own must be spelled separately, as SetMidiKeyUndoable
    // does.
    head.SetPitchUndoable(transaction, spelling.word, false);
    return head.SetAccidentalUndoable(transaction, AccidentalAfter(spelling, before, shown));
}

}  // namespace KeySpelling

bool CNoteChunk::SpellMidiKeyUndoable(CUndoTransaction* transaction, int32_t key) {
    const CVerticalEventChunk* event = m_stem != nullptr ? m_stem->GetVerticalEvent() : nullptr;
    const CMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
    const CClefChunk* clef = FindClef(m_pitch);
    const int32_t kind = clef != nullptr ? clef->GetKind() : CClefChunk::kTreble;
    const int32_t selector = StaffPosition::Selector(m_pitch);
    // Drum heads take their place from the kit, and their accidental is left alone.
    if (kind == CClefChunk::kPercussion) {
        const CStaff* staff = measure != nullptr ? measure->GetStaff() : nullptr;
        if (staff == nullptr) return false;
        const int32_t word = staff->GetDrumKits().FindPosition(measure->GetVisibleLineCount(), key);
        // The kit has no place for this key: the head stays as it is and the caller gets false.
        if (word == -1) return false;
        // Only the line comes from the kit's word; the head keeps its own staff selector.
        return SetPitchUndoable(transaction, StaffPosition::LineValue(word) | selector, false);
    }
    KeySpelling::TKeySpelling spelling;
    if (!KeySpelling::Spell(*this, key, spelling)) return false;
    // Read at the newly spelled step, not at the one the head stands on now, since that is where
    // the accidental will be written.
    const int32_t before = event != nullptr ? event->GetAlterationBefore(selector, spelling.step) : 0;
    return KeySpelling::Write(*this, transaction, spelling, before, false);
}

// Collects the chain first and changes it afterwards, so that the walk does not depend on heads
// being rewritten meanwhile.
void CNoteChunk::SetMidiKeyUndoable(int32_t key, CUndoTransaction* transaction) {
    // The head and every head tied to it, each once.
    std::vector<CNoteChunk*> chain{this};
    for (CNoteBaseChunk* next = GetNextTiedNote(); next != nullptr; next = next->GetNextTiedNote()) {
        auto* head = dynamic_cast<CNoteChunk*>(next);
        // Stops at a head of another type, such as a tablature note, and at one already collected,
        // so a chain that loops still ends.
        if (head == nullptr || std::find(chain.begin(), chain.end(), head) != chain.end()) break;
        chain.push_back(head);
    }
    for (CNoteBaseChunk* prev = GetPrevTiedNote(); prev != nullptr; prev = prev->GetPrevTiedNote()) {
        auto* head = dynamic_cast<CNoteChunk*>(prev);
        if (head == nullptr || std::find(chain.begin(), chain.end(), head) != chain.end()) break;
        chain.push_back(head);
    }
    for (CNoteChunk* head : chain) {
        // The key is asked for anew at each turn, because spelling one head moves the tied ones as
        // well. Take two heads tied over a barline and spelled as F sharp: writing the first puts
        // both on F with a sharp on the first, and the second, if it still sounds F by itself,
        // then gets its own sharp.
        if (head->GetMidiKey(true) != key) head->SpellMidiKeyUndoable(transaction, key);
    }
    RefreshMidiKey();
}

bool CNoteChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    // The lowest bit of force overrides the context and the state of the head.
    if ((force & 1) != 0) return true;
    const bool accidentalTool = tool >= kToolFirstAccidental && tool <= kToolLastAccidental;
    // When inserting, the question is whether the tool could be applied now, so ties and
    // glissandos look for a target. This branch wins if the query flag is set as well.
    if (contextFlags & kContextInsert) {
        if (accidentalTool) return true;
        if (tool == kToolTie) return CanTie();
        if (tool == kToolGlissando) return CanGlissando();
        // A chord takes one arpeggio.
        if (tool == kToolArpeggio) {
            const CDurationChunk* stem = GetStem();
            const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
            // Without a vertical event there is nowhere to put an arpeggio, so the tool is off.
            return event != nullptr && event->GetArpeggio() == nullptr;
        }
    } else if (contextFlags & kContextQuery) {
        if (tool == kToolCluster || accidentalTool) return true;
        // In a query the question is whether the head has the spanner already, so the outgoing
        // link alone decides.
        if (tool == kToolTie) return GetSpannerLink(kTieOut) != nullptr;
        if (tool == kToolGlissando) return GetSpannerLink(kGlissandoOut) != nullptr;
    }
    // Reached by tools that neither branch settled. In the heads context these are enabled;
    // otherwise only tool 0 is, and only when inserting in an empty context.
    if (contextFlags & kContextHeads) return true;
    return (contextFlags & kContextInsert) && (contextFlags & kContextEmpty) && tool == 0;
}

CTieChunkData* CNoteChunk::TieTo(CUndoTransaction* transaction, CNoteBaseChunk* head, bool hidden, int32_t curve) {
    // The tag test keeps out heads of other kinds, such as tablature notes, and makes the cast
    // below valid.
    if (head == nullptr || head->GetTag() != enf::Tag("note") || head == this) return nullptr;
    auto* other = static_cast<CNoteChunk*>(head);
    // A head has room for one tie in and one tie out, so either end being taken refuses the new
    // one.
    if (GetNextTiedNote() != nullptr || other->GetPrevTiedNote() != nullptr) return nullptr;
    // The other head must not lie before this one in its chain: the tie would close a loop.
    std::unordered_set<const CNoteBaseChunk*> seen;
    // With A tied to B and B to C, a tie from C to A is refused: walking back from C meets B and
    // then A. The set ends the walk if the chain should already contain a loop.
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
    if (SpannerAtoms::CreateLongChunk(transaction, staff, CTieChunkData::kTag, id, 0)) {
        tie = static_cast<CTieChunkData*>(staff->FindChunkById(id));
        SpannerAtoms::Associate(transaction, tie, this, true);
        SpannerAtoms::Associate(transaction, tie, other, true);
        SpannerAtoms::RecordOrSet<COpHideLongChunk>(transaction, tie, uint8_t(hidden ? 1 : 0));
        tie->ChangeProperty(transaction, CTieChunkData::kPropertyBelow, curve);
    }
    // Also reached when the tie could not be created, so the step begun above is closed either
    // way.
    transaction->Commit();
    // Only the new tie is laid out, not every spanner of the staff: tying thousands of heads in
    // turn stays linear.
    staff->RebuildLongChunk(tie);
    return tie;
}

CTieChunkData* CNoteChunk::TieToDefaultCurve(CUndoTransaction* transaction, CNoteBaseChunk* head, bool hidden) {
    // Position 0x8004 is the middle line of a five-line staff. A head there or lower gets curve 1,
    // below the notes; from 0x8005 up it gets 0. The staff selector is left out of the comparison.
    return TieTo(transaction, head, hidden, StaffPosition::LineValue(m_pitch) <= kDefaultCurveLine ? 1 : 0);
}

namespace {

// The next (previous) chunk of the voice after (before) the chunk on its staff, looking no more
// than a few measures on.
CDurationChunk* NextInVoiceOnStaff(const CDurationChunk* chunk, int32_t voice, bool forward) {
    const CMeasure* measure = chunk->GetMeasure();
    CDurationChunk* found = nullptr;
    if (measure != nullptr)
        found = forward ? measure->GetNextInVoice(chunk, voice) : measure->GetPreviousInVoice(chunk, voice);
    // Moves on only while the voice has given nothing: the chunk's own measure first, then up to
    // three more, fewer where the measures run out.
    for (int step = 0; found == nullptr && measure != nullptr && step < 3; ++step) {
        measure = forward ? measure->GetNextMeasure() : measure->GetPreviousMeasure();
        if (measure == nullptr) break;
        found = forward ? measure->GetNextInVoice(nullptr, voice)
                        : measure->GetPreviousInVoice(nullptr, voice);
    }
    return found;
}

}  // namespace

// Asks each voice for its next chunk and keeps the nearest head of the same pitch word. A voice is
// not searched past that chunk: if it is no stem or lacks the pitch, the voice drops out.
CNoteChunk* CNoteChunk::FindTieTarget(bool acceptTied) const {
    const CVerticalEventChunk* event = m_stem != nullptr ? m_stem->GetVerticalEvent() : nullptr;
    if (event == nullptr || event->GetNextVe(false, false) == nullptr) return nullptr;
    CNoteChunk* best = nullptr;
    int64_t bestKey = 0;
    const int32_t own = m_stem->GetVoice();
    // The stem's own voice comes up a second time among 0 to 3, which changes nothing because a
    // later candidate must be strictly nearer.
    for (int32_t voice : {own, 0, 1, 2, 3}) {
        auto* stem = dynamic_cast<CStemChunk*>(NextInVoiceOnStaff(m_stem, voice, true));
        CNoteChunk* head = stem != nullptr ? stem->FindNoteByPitch(m_pitch) : nullptr;
        if (head == nullptr) continue;
        const int64_t key = stem->GetVerticalEvent()->GetPlaceKey();
        // On equal places the earlier candidate stays, which gives the own voice preference.
        if (best == nullptr || key < bestKey) {
            best = head;
            bestKey = key;
        }
    }
    // If the nearest head is tied already, the search ends without trying one farther away.
    if (best == nullptr || (!acceptTied && best->GetTie(0) != nullptr)) return nullptr;
    // Place keys grow by 2^32 with each measure column. Keys of 3 * 2^32 and 5 * 2^32 differ by
    // exactly the limit and pass; a difference larger by one fails.
    if (bestKey - event->GetPlaceKey() > 2 * (int64_t(1) << 32)) return nullptr;
    return best;
}

CNoteChunk* CNoteChunk::FindTieSource() const {
    const CVerticalEventChunk* event = m_stem != nullptr ? m_stem->GetVerticalEvent() : nullptr;
    const CVerticalEventChunk* before = event != nullptr ? event->GetPrevVe(false, false) : nullptr;
    if (before == nullptr) return nullptr;
    for (int32_t voice = 0; voice < CVerticalEventChunk::kVoices; ++voice) {
        auto* stem = dynamic_cast<CStemChunk*>(NextInVoiceOnStaff(m_stem, voice, false));
        // The voice search can reach back several measures, so a stem counts only if it stands at
        // the event just before this one.
        if (stem == nullptr || stem->GetVerticalEvent() != before) continue;
        CNoteChunk* head = stem->FindNoteByPitch(m_pitch);
        if (head == nullptr) continue;
        // The first voice with the pitch decides: if its head has a tie out, the result is null
        // and later voices are not tried.
        return head->GetTie(1) != nullptr ? nullptr : head;
    }
    return nullptr;
}

// The cheap test of the outgoing link comes first and saves the search through the voices.
bool CNoteChunk::CanTie() const { return TieOut() == nullptr && FindTieTarget() != nullptr; }

CTieChunkData* CNoteChunk::TieToNext(CUndoTransaction* transaction, bool hidden) {
    CNoteChunk* target = FindTieTarget();
    return target != nullptr ? TieToDefaultCurve(transaction, target, hidden) : nullptr;
}

bool CNoteChunk::IsInRange() const {
    const CDurationChunk* stem = GetStem();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    const CArpeggioChunk* arpeggio = event != nullptr ? event->GetArpeggio() : nullptr;
    if (arpeggio == nullptr) return false;
    const int32_t word = GetPitch();
    const bool openAbove = arpeggio->GetPartnerAbove() != nullptr;
    const bool openBelow = arpeggio->GetPartnerBelow() != nullptr;
    // Whole pitch words are compared, staff selector included. With a range of 10 to 20, a word of
    // 25 is outside, but inside as soon as a partner arpeggio stands above.
    return (word >= arpeggio->GetBottom() || openBelow) && (word <= arpeggio->GetTop() || openAbove);
}

bool CNoteChunk::DeleteTieOut(CUndoTransaction* transaction) {
    CTieChunkData* tie = TieOut();
    return tie != nullptr && tie->Delete(transaction, 0);
}

CNoteChunk* CNoteChunk::FindGlissandoTarget() const {
    if (m_stem == nullptr) return nullptr;
    auto* next = dynamic_cast<CStemChunk*>(NextInVoiceOnStaff(m_stem, m_stem->GetVoice(), true));
    // Heads are paired by their index in the chord, so the second head leads to the second head of
    // the next chord whatever their pitches. Comparing tags also rejects a chunk that passes the
    // cast but is of another kind than this stem.
    return next != nullptr && next->GetTag() == m_stem->GetTag() ? next->GetNoteAt(m_stem->GetNoteIndex(this))
                                                                   : nullptr;
}

bool CNoteChunk::CanGlissando() const { return GetGlissando(false) == nullptr && FindGlissandoTarget() != nullptr; }

CGlissChunkData* CNoteChunk::AddGlissando(CUndoTransaction* transaction) {
    CNoteChunk* target = FindGlissandoTarget();
    CStaff* staff = GetStaff();
    // Everything that can refuse is checked before Begin, so a refusal leaves no empty step
    // behind. Unlike TieTo, this does not work without a transaction.
    if (transaction == nullptr || target == nullptr || staff == nullptr || GetGlissando(false) != nullptr) {
        return nullptr;
    }
    transaction->Begin(kStepInsertGlissando);
    const auto id = uint32_t(transaction->NextObjectId());
    auto* gliss = SpannerAtoms::CreateLongChunk(transaction, staff, CGlissChunkData::kTag, id, 0)
                      ? dynamic_cast<CGlissChunkData*>(staff->FindChunkById(id))
                      : nullptr;
    if (gliss != nullptr) {
        SpannerAtoms::Associate(transaction, gliss, this, true);
        SpannerAtoms::Associate(transaction, gliss, target, true);
    }
    transaction->Commit();
    // Rebuilds all the spanners of the staff, whereas TieTo rebuilds just its new tie; adding many
    // glissandos in turn costs accordingly more.
    staff->RebuildLongChunks();
    return gliss;
}

bool CNoteChunk::DeleteGlissandoOut(CUndoTransaction* transaction) {
    CGlissChunkData* gliss = GetGlissando(false);
    return gliss != nullptr && gliss->Delete(transaction, 0);
}

void CNoteChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    // The accidental's area gets no drag record, so the head cannot be dragged by its accidental.
    if (pool == nullptr || rect == nullptr || rect->flags == HitArea::kAccidental) return;
    const int32_t index = pool->Allocate();
    TLayoutRecord* record = pool->Get(index);
    // The handle sits in the middle of the rectangle: edges 10 and 20 give x 15. Its y is the
    // pitch in 1/256 steps, the scale MoveBy divides by, and kDragVertical is the kind MoveBy
    // accepts.
    record->Fill(rect->left + (rect->right - rect->left) / 2, m_pitch * 256, 0, this, kDragVertical);
    record->flags = 1;
    // The list holds pool indexes, not record pointers.
    records.push_back(index);
}
