/*
 * Keeps a fret number on a tablature string and derives its sounding key from the string's open
 * pitch, which comes from the measure reached through the stem. Changes to string, fret and
 * velocity go through SetParam or its undoable form, and SetParam brings the key, the stem's
 * layout and the MIDI note up to date. The stem owns the note, so inserting, moving and deleting
 * work through stems. A loose note falls back to a default tuning and bottom line. Key changes and
 * vertical drags look for another string and recompute the fret.
 */
#include "score/symbols/notes/TabulatureNoteChunk.h"

#include <algorithm>

#include "score/containers/ChunkHitRect.h"
#include "score/containers/LayoutRecordPool.h"
#include <memory>
#include <string>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/StaffPosition.h"
#include "score/ops/OpNote.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/ChunkCodes.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

// Undo step names.

// A string reaches this many frets from its open pitch when a key is placed on it.
constexpr int32_t kReach = 24;
// Strings of a staff without measure.
constexpr int32_t kDefaultStrings = 6;

// Palette tools and editor context bits.
constexpr uint32_t kContextFrets = 0x400;

}  // namespace

CTabulatureNoteChunk::CTabulatureNoteChunk(uint32_t id) : CNoteBaseChunk(kTag, id) {}

CTabulatureNoteChunk::~CTabulatureNoteChunk() = default;

CTabulatureNoteChunk* CTabulatureNoteChunk::InsertOnStem(CUndoTransaction* transaction,
                                                         CTabulatureStemChunk* stem, int32_t string) {
    if (transaction == nullptr || stem == nullptr) return nullptr;
    // The id is drawn before the note exists, so the note can be found on the stem afterwards
    // whether the operation was recorded or executed directly.
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    if (RecordsUndo(transaction)) {
        transaction->Add(std::make_unique<COpNoteIns>(stem, id));
    } else {
        COpNoteIns::Execute(stem, id);
    }
    CTabulatureNoteChunk* note = stem->FindTabNoteById(id);
    // The string is a separate parameter change after the insertion, so it passes through the same
    // clamping as later edits.
    if (note != nullptr) note->SetParamUndoable(transaction, kParamString, string);
    return note;
}

CTabulatureNoteChunk* CTabulatureNoteChunk::InsertAtLine(CUndoTransaction* transaction,
                                                         CTabulatureStemChunk* stem, int32_t position) {
    const CMeasure* measure = stem != nullptr ? stem->GetMeasure() : nullptr;
    const int32_t bottom = measure != nullptr ? measure->GetParam(CMeasure::kParamBottomLine) : 0x8000;
    // Only the low 16 bits hold the step, and the signed cast keeps positions below the bottom
    // line negative. With the bottom at 0x7FFC, position 0x8002 is 6 steps up and gives string 3;
    // anything below the bottom gives string 0.
    const auto steps = static_cast<int16_t>((position & 0xFFFF) - (bottom & 0xFFFF));
    return InsertOnStem(transaction, stem, std::max(0, steps / 2));
}

CDurationChunk* CTabulatureNoteChunk::GetStem() const { return m_stem; }

void CTabulatureNoteChunk::SetStem(CDurationChunk* stem) {
    // A stem of another kind leaves the note with no stem, because the cast yields null.
    m_stem = dynamic_cast<CTabulatureStemChunk*>(stem);
}

std::unique_ptr<CNoteBaseChunk> CTabulatureNoteChunk::RemoveFromStem() {
    // Must come before RemoveTabNote, while m_stem still leads to the measure whose MIDI sync is
    // needed.
    if (m_stem == nullptr) return nullptr;
    // The note leaves for good: its MIDI note goes with it.
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(m_stem->GetMeasure())) sync->RemoveMidiNote(*this);
    return m_stem->RemoveTabNote(this);
}

bool CTabulatureNoteChunk::MoveToStem(CTabulatureStemChunk* stem) {
    // A note on no stem is owned by whoever made it and joins by AddTabNote.
    if (stem == nullptr || stem == m_stem || m_stem == nullptr) return false;
    // Ownership passes through self, which keeps this note alive between leaving the old stem and
    // joining the new one.
    std::unique_ptr<CTabulatureNoteChunk> self = m_stem->RemoveTabNote(this);
    return self != nullptr && stem->AddTabNote(std::move(self));
}

bool CTabulatureNoteChunk::MoveToStemUndoable(CUndoTransaction* transaction, CTabulatureStemChunk* stem) {
    if (RecordsUndo(transaction)) return transaction->Add(std::make_unique<COpNoteHeadChgStem>(this, stem));
    return COpNoteHeadChgStem::Execute(this, stem);
}

const CMeasure* CTabulatureNoteChunk::GetMeasure() const {
    return m_stem != nullptr ? m_stem->GetMeasure() : nullptr;
}

int32_t CTabulatureNoteChunk::GetStringCount() const {
    const CMeasure* measure = GetMeasure();
    return measure != nullptr ? measure->GetLineCount() : kDefaultStrings;
}

int32_t CTabulatureNoteChunk::GetOpenPitch(int32_t string) const {
    const CMeasure* measure = GetMeasure();
    // The default tuning is asked for the same number of strings that GetStringCount reports
    // without a measure.
    return measure != nullptr ? measure->GetTabStringPitch(string, 0)
                              : CClefChunk::DefaultStringPitch(string, kDefaultStrings);
}

int32_t CTabulatureNoteChunk::GetStaffPosition() const {
    const CMeasure* measure = GetMeasure();
    const int32_t bottom = measure != nullptr ? measure->GetParam(CMeasure::kParamBottomLine) : 0x8000;
    // Strings lie two steps apart, the reverse of the halving in InsertAtLine: with the bottom at
    // 0x8000, string 3 sits at 0x8006.
    return StaffPosition::kOwnStaff | ((bottom + 2 * m_string) & 0xFFFF);
}

int32_t CTabulatureNoteChunk::GetParam(int32_t index) const {
    switch (index) {
        case kParamVelocity:
            return m_velocity;
        case kParamFret:
            return m_fret;
        case kParamString:
            return m_string;
        default:
            return 0;
    }
}

void CTabulatureNoteChunk::SetParam(int32_t index, int32_t value) {
    switch (index) {
        case kParamVelocity:
            m_velocity = ToByte(value);
            break;
        case kParamFret:
            // Keeps the fret within two digits: 120 becomes 99 and a negative value becomes 0.
            m_fret = std::clamp(value, 0, kMaxFret);
            break;
        case kParamString:
            // The limit is the one byte the record has for the string, not the number of strings
            // on the staff.
            m_string = std::clamp(value, 0, 0xFF);
            break;
        default:
            // An unknown index changes nothing, so the refreshes below are skipped as well.
            return;
    }
    // The key follows from string and fret, so it is renewed before the stem and the MIDI sync
    // look at the note.
    RefreshMidiKey();
    if (m_stem != nullptr) m_stem->RefreshLayout();
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(m_stem != nullptr ? m_stem->GetMeasure() : nullptr))
        sync->BuildMidiNote(*this);
}

bool CTabulatureNoteChunk::SetParamUndoable(CUndoTransaction* transaction, int32_t index, int32_t value) {
    if (RecordsUndo(transaction)) return transaction->Add(std::make_unique<COpNoteParam>(this, index, value));
    return COpNoteParam::Execute(this, index, value);
}

int32_t CTabulatureNoteChunk::GetMidiKey(bool own) const {
    const int32_t open = GetOpenPitch(m_string);
    // An open pitch of 0 or less gives key 0 whatever the fret. Otherwise open pitch 64 with fret
    // 5 gives 69, and 120 with fret 12 is held at 127.
    return open > 0 ? std::clamp(open + m_fret, 0, 127) : 0;
}

// Keeps the current string if it can reach the key, otherwise walks towards lower strings for a
// key that is too low and towards higher ones for a key that is too high. The walk expects open
// pitches to rise with the string number.
void CTabulatureNoteChunk::SetMidiKeyUndoable(int32_t key, CUndoTransaction* transaction) {
    const int32_t strings = GetStringCount();
    int32_t string = -1;
    const int32_t onCurrent = key - GetOpenPitch(m_string);
    if (onCurrent >= 0 && onCurrent <= kReach) {
        string = m_string;
    } else if (onCurrent < 0) {
        // With open pitches 45 and 50 on strings 1 and 2, key 47 is 3 below string 2, so string 1
        // takes it at fret 2.
        for (int32_t s = m_string - 1; s >= 0; --s) {
            const int32_t fret = key - GetOpenPitch(s);
            // Still lower strings would need an even higher fret, so the search ends here.
            if (fret > kReach) break;
            if (fret >= 0) {
                string = s;
                break;
            }
        }
    } else {
        // From an open pitch of 45, key 70 would need fret 25, one too many; the next string at 50
        // takes it at fret 20.
        for (int32_t s = m_string + 1; s < strings; ++s) {
            const int32_t fret = key - GetOpenPitch(s);
            // The strings above are higher still, so none of them could sound the key.
            if (fret < 0) break;
            if (fret <= kReach) {
                string = s;
                break;
            }
        }
    }
    // String and fret are two separate parameter changes. When no string was found both keep their
    // values.
    if (string >= 0) {
        SetParamUndoable(transaction, kParamString, string);
        SetParamUndoable(transaction, kParamFret, key - GetOpenPitch(string));
    }
    // Found or not, the column fingers its chord again.
    if (CVerticalEventChunk* event = m_stem != nullptr ? m_stem->GetVerticalEvent() : nullptr)
        event->ReassignTabStrings(transaction);
}

CTabulatureNoteChunk* CTabulatureNoteChunk::CopyToStem(CTabulatureStemChunk* stem,
                                                       CUndoTransaction* transaction,
                                                       CPasteAssociationsMap* pasteMap) const {
    // The insertion already sets the string; fret and velocity follow as their own changes.
    CTabulatureNoteChunk* copy = InsertOnStem(transaction, stem, m_string);
    if (copy == nullptr) return nullptr;
    // Maps this note's id to the copy, so that a paste can find the counterpart of the original.
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->SetParamUndoable(transaction, kParamFret, m_fret);
    copy->SetParamUndoable(transaction, kParamVelocity, m_velocity);
    return copy;
}

CNoteChunk* CTabulatureNoteChunk::CopyAcross(CStemChunk* stem, CUndoTransaction* transaction,
                                             CPasteAssociationsMap* pasteMap) const {
    // Placed on the bottom line first, then spelled for its new staff.
    CNoteChunk* copy = CNoteChunk::InsertOnStem(transaction, stem, StaffPosition::kOwnStaff | 0x8000);
    if (copy == nullptr) return nullptr;
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->SetVelocityUndoable(transaction, m_velocity);
    // Passes on the sounding key, not string and fret, since those mean nothing on the other stem.
    copy->SetMidiKeyUndoable(GetMidiKey(true), transaction);
    return copy;
}

bool CTabulatureNoteChunk::TypeFretDigit(CUndoTransaction* transaction, int32_t digit) {
    if (transaction == nullptr || digit < 0 || digit > 9) return false;
    transaction->Begin(0);
    // Every state but kReplaceFret appends, and the modulo keeps the last two digits: fret 12 and
    // digit 3 give 23. The editing state is not advanced here; that is left to SetEditing.
    const int32_t fret = m_editing == kReplaceFret ? digit : (m_fret * 10 + digit) % 100;
    SetParamUndoable(transaction, kParamFret, fret);
    return transaction->Commit();
}

bool CTabulatureNoteChunk::EraseFretDigit(CUndoTransaction* transaction) {
    if (transaction == nullptr) return false;
    transaction->Begin(0);
    // Dropping the last digit turns 23 into 2, and a single digit into 0.
    SetParamUndoable(transaction, kParamFret, m_fret / 10);
    return transaction->Commit();
}

// File form --------------------------------------------------------------------------------------

void CTabulatureNoteChunk::PrepareRefLists() {
    CNoteBaseChunk::PrepareRefLists();
    // Read stores the stem id at index 0, so the list needs its one entry before that; 0 stands
    // for no stem, as in WriteBody.
    GetRefList(kStemRefList).assign(1, 0);
}

// The order and widths must match WriteBody: four bytes of stem id, then one byte each for string,
// fret, velocity and key.
void CTabulatureNoteChunk::Read(CEnfReader& reader) {
    CNoteBaseChunk::Read(reader);
    GetRefList(kStemRefList)[0] = reader.ReadU32();
    m_string = reader.ReadU8();
    int32_t fret = reader.ReadU8();
    // Older records have no such bytes; reading them anyway would run into whatever follows.
    // Velocity and key then keep the values they had.
    if (reader.GetVersion() >= kVersionVelocity) {
        m_velocity = reader.ReadU8();
        m_midiKey = reader.ReadU8();
    }
    // The reading is marked as failed, but the fret is still brought into range so that the object
    // keeps the limit SetParam enforces.
    if (fret > kMaxFret) {
        reader.MarkFailed("tablature note " + std::to_string(GetId()) + " has the impossible fret " +
                          std::to_string(fret));
        fret = kMaxFret;
    }
    m_fret = fret;
}

// The stem takes its heads from its own list; a head that no stem takes stays loose.
void CTabulatureNoteChunk::ResolveLink(CScoreObject* object) {}

void CTabulatureNoteChunk::WriteBody(CEnfWriter& writer) {
    CNoteBaseChunk::WriteBody(writer);
    // Brings the stored key in line with the current string, fret and tuning before it is written.
    RefreshMidiKey();
    writer.WriteBigEndian(m_stem != nullptr ? m_stem->GetId() : 0, 4);
    // The casts to one byte lose nothing here: SetParam limits the string to 255 and the fret to
    // 99.
    writer.WriteBigEndian(static_cast<uint8_t>(m_string), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_fret), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_velocity), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_midiKey), 1);
}

// Editing ----------------------------------------------------------------------------------------

void CTabulatureNoteChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y,
                                  CUndoTransaction* transaction) {
    if (record == nullptr || record->kind != kDragVertical || m_stem == nullptr) return;
    // Layout records hold positions times 256, hence the division. The difference is taken in
    // signed 16 bits and is negative when the drag goes up: from 0x8004 to 0x8006 gives -2, which
    // selects the next higher string.
    const auto d = static_cast<int16_t>((GetStaffPosition() & 0xFFFF) - ((y / 256) & 0xFFFF));
    int32_t target = -1;
    if (d < -1 && m_string + 1 < GetStringCount()) target = m_string + 1;
    if (d >= 2 && m_string > 0) target = m_string - 1;
    // Also reached at the outer strings, where there is no neighbour to move to. However long the
    // drag, one call moves the note by one string.
    if (target < 0) return;
    // The pitch is fixed before anything changes: key 57 at fret 7 over open pitch 50 becomes fret
    // 2 over 55.
    const int32_t key = GetMidiKey(true);
    const int32_t fret = key - GetOpenPitch(target);
    if (fret < 0 || fret > kMaxFret) return;
    CTabulatureNoteChunk* other = m_stem->FindNoteOnString(target);
    if (other != nullptr) {
        // Both new frets are checked before the first change, so a swap that one of the notes
        // cannot make leaves both untouched.
        const int32_t otherFret = other->GetMidiKey(true) - GetOpenPitch(m_string);
        if (otherFret < 0 || otherFret > kMaxFret) return;
        // The other note moves first, while m_string still names the string this note is leaving.
        other->SetParamUndoable(transaction, kParamString, m_string);
        other->SetParamUndoable(transaction, kParamFret, otherFret);
    }
    SetParamUndoable(transaction, kParamString, target);
    SetParamUndoable(transaction, kParamFret, fret);
}

void CTabulatureNoteChunk::ChangeVoice(CUndoTransaction* transaction, int32_t voice) {
    if (m_stem == nullptr || transaction == nullptr) return;
    // The second modulo handles negative values: -1 becomes 1, and 3 becomes 1 too.
    voice = ((voice % 2) + 2) % 2;
    CVerticalEventChunk* event = m_stem->GetVerticalEvent();
    if (event == nullptr || voice == m_stem->GetVoice()) return;
    CDurationChunk* slot = event->GetVoiceSlot(voice);
    // Anything but a tablature stem in the target voice blocks the change; the static_cast further
    // down depends on this.
    if (slot != nullptr && slot->GetTag() != CTabulatureStemChunk::kTag) return;
    transaction->Begin(kStepChangeVoice);
    // Kept aside because the move changes the note's stem, while the old one is still needed
    // afterwards.
    CTabulatureStemChunk* stem = m_stem;
    // A single note going to an empty voice takes its whole stem along, so no new stem is needed.
    if (slot == nullptr && stem->GetTabNoteCount() == 1) {
        stem->ChangeVoice(transaction, voice);
        transaction->Commit();
        return;
    }
    auto* target = static_cast<CTabulatureStemChunk*>(slot);
    if (target == nullptr) {
        target = dynamic_cast<CTabulatureStemChunk*>(
            CTabulatureStemChunk::InsertInVoice(transaction, event, voice, stem->GetDurationCode()));
        // The new stem copies duration and dots, so the note keeps its length in the other voice.
        if (target != nullptr) target->SetDotsUndoable(transaction, stem->GetDots(), false);
    }
    if (target != nullptr) MoveToStemUndoable(transaction, target);
    // Happens when the only note of a stem joins a stem that was already in the target voice.
    if (stem->GetTabNoteCount() == 0) stem->Delete(transaction, 0);
    transaction->Commit();
}

TDeletion CTabulatureNoteChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Without a transaction the change is made directly, as by one that does not record.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    // From here on both cases share one path, and the local transaction lasts until the function
    // returns.
    if (transaction == nullptr) transaction = &direct;
    transaction->Begin(kStepDeleteNotehead);
    // Deleting the last note takes its stem too. If that stem is the only voice of the column, the
    // whole column goes; otherwise only this voice does.
    if (m_stem != nullptr && m_stem->GetTabNoteCount() == 1) {
        CTabulatureStemChunk* stem = m_stem;
        CVerticalEventChunk* event = stem->GetVerticalEvent();
        // The column or the stem goes, and this head with it, in the caller's hands.
        TDeletion deleted = event != nullptr && event->CountVoices() == 1
                                ? event->Delete(transaction, 0)
                                : stem->Delete(transaction, CVerticalEventChunk::kDeleteVoiceOnly);
        // From here only locals are used, since the note may already have left its stem and be
        // held by the returned deletion.
        deleted.done = transaction->Commit();
        return deleted;
    }
    if (RecordsUndo(transaction)) {
        // Recorded first so that undo restores them on the re-created note.
        SetParamUndoable(transaction, kParamString, 0);
        SetParamUndoable(transaction, kParamFret, 0);
    }
    TDeletion deleted = RecordOrDelete<COpNoteDel>(transaction, this);
    deleted.done = transaction->Commit();
    return deleted;
}

// The painter draws the fret number on its string.
void CTabulatureNoteChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                                int32_t extra) const {
    drawer.DrawTabNote(*this, rect, flags);
}

int32_t CTabulatureNoteChunk::GetCheckedTool() { return 0; }

bool CTabulatureNoteChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    // The note value tools form one contiguous range that ends with the cluster tool, so two
    // comparisons cover them.
    const bool values = tool >= kToolFirstNoteValue && tool <= kToolCluster;
    // The insert bit is tested first and wins over the query bit. The query case also allows tool
    // 0, and without either bit the fret context alone decides.
    if ((contextFlags & kContextInsert) != 0) return values;
    if ((contextFlags & kContextQuery) != 0) return tool == 0 || values;
    return (contextFlags & kContextFrets) != 0;
}

void CTabulatureNoteChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                               TChunkHitRect* rect) {
    if (pool == nullptr || rect == nullptr) return;
    const int32_t index = pool->Allocate();
    // Places the handle in the middle of the rectangle, for example at 120 between 100 and 140.
    // The factor 256 is the one MoveBy divides out, and kDragVertical is the one kind it accepts.
    pool->Get(index)->Fill(rect->left + (rect->right - rect->left) / 2, GetStaffPosition() * 256, 0, this,
                           kDragVertical);
    // The caller receives the index, while the record itself stays in the pool.
    records.push_back(index);
}
