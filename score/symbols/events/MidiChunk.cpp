/*
 * Implements what the MIDI events of a measure share: holding one record, changing it with or
 * without undo, deleting, reading, writing and pasting. Undoable setters edit a copy of the record
 * and pass it to SetEventRecordUndoable; SetEventRecord stores a record and refreshes the MIDI
 * partner. Derived classes add their own fields through ReadFields and WriteFields, and PasteCopy
 * reaches their typed insert through InsertCopy, which leads back to Insert here.
 */
#include "score/symbols/events/MidiChunk.h"

#include <memory>
#include <string>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/StepNames.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/ops/OpMidiChunk.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

constexpr int32_t kTrackNameMeta = 3;

}  // namespace

CMidiChunk::CMidiChunk(uint32_t tag, uint32_t id) : CMeasureChunk(tag, id), m_record(tag) {}

TMidiEventRecord CMidiChunk::GetEventRecord() const { return m_record; }

bool CMidiChunk::SetEventRecord(const TMidiEventRecord& record) {
    // The limit works out as 65535 - 29 = 65506: that many data bytes are stored, 65507 are
    // refused with the old record intact.
    if (!FitsRecord(record.data)) return false;
    m_record = record;
    // The caller's tag is overwritten, so a record taken from another kind of chunk cannot change
    // what this chunk is.
    m_record.tag = GetTag();
    RefreshMidiPartner();
    return true;
}

bool CMidiChunk::SetEventRecordUndoable(CUndoTransaction* transaction, const TMidiEventRecord& record) {
    // Refused before an atom is made, so no change is recorded that SetEventRecord would reject.
    if (!FitsRecord(record.data)) return false;
    return RecordOrApply<COpMidiChunkChg>(transaction, this, record);
}

bool CMidiChunk::SetValue1Undoable(CUndoTransaction* transaction, int32_t value) {
    if (value == m_record.value1) return true;
    TMidiEventRecord record = m_record;
    record.value1 = value;
    return SetEventRecordUndoable(transaction, record);
}

bool CMidiChunk::MoveToMidiTime(CUndoTransaction* transaction, CMidiSystem* system, int32_t time) {
    if (m_measure == nullptr) return false;
    // Moving into the column of another MIDI system needs the MIDI model's measure links.
    if (time == m_record.time) return true;
    TMidiEventRecord record = m_record;
    record.time = time;
    return SetEventRecordUndoable(transaction, record);
}

void CMidiChunk::SetTime(int32_t time) {
    m_record.time = time;
    // Outside a measure there is nothing to convert the time against, so the position falls back
    // to 0.
    SetPosition(m_measure != nullptr ? m_measure->DurationToFraction(time) : 0);
    RefreshMidiPartner();
}

int32_t CMidiChunk::GetAuxValue() const { return m_record.kind; }

int32_t CMidiChunk::GetVoice() const { return m_record.voice; }

void CMidiChunk::ChangeVoice(CUndoTransaction* transaction, int32_t voice) {
    if (voice == m_record.voice) return;
    TMidiEventRecord record = m_record;
    record.voice = voice;
    SetEventRecordUndoable(transaction, record);
}

TDeletion CMidiChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return CMeasureChunk::Delete(nullptr, flag);
    // The record change and the deletion share one step, so they are undone together.
    transaction->Begin(kStepDeleteMidiEvent);
    // Recorded first: undoing the deletion gives the re-created chunk its record back.
    SetEventRecordUndoable(transaction, m_record);
    TDeletion result = CMeasureChunk::Delete(transaction, flag);
    transaction->Commit();
    return result;
}

void CMidiChunk::Read(CEnfReader& reader) {
    CMeasureChunk::Read(reader);
    m_record.kind = static_cast<int32_t>(reader.ReadU32());
    m_record.time = static_cast<int32_t>(reader.ReadU32());
    // The byte is signed: 0xFF reads as -1, the track's instrument. A 4 marks the reader failed
    // and is replaced by -1, and reading goes on with the class's own fields.
    int32_t voice = static_cast<int8_t>(reader.ReadU8());
    if (voice < -1 || voice > 3) {
        reader.MarkFailed("MIDI event " + std::to_string(GetId()) + " has the impossible voice " +
                          std::to_string(voice));
        voice = -1;
    }
    m_record.voice = voice;
    ReadFields(reader);
}

void CMidiChunk::WriteBody(CEnfWriter& writer) {
    // Read takes these fields in the same order and widths; changing one side alone would shift
    // everything after it.
    CMeasureChunk::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.kind), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.time), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.voice), 1);
    WriteFields(writer);
}

int32_t CMidiChunk::GetCheckedTool() { return 0; }

void CMidiChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawMidiEvent(*this, rect, flags);
}

void CMidiChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                               std::vector<int32_t>& rects, uint32_t flags) {}

void CMidiChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                           uint32_t filter, int32_t offset) {
    if (target == nullptr || transaction == nullptr) return;
    // The track name belongs to the staff, not to the pasted music.
    if (GetTag() == enf::Tag("meta") && m_record.kind == kTrackNameMeta) return;
    // Widened to 64 bits so the sum cannot overflow. The loop carries a position past the measure
    // end into later measures: kMeasureEnd + 5 becomes 5 in the next one, while exactly
    // kMeasureEnd stays. A copy that would fall after the last measure is dropped.
    int64_t n = int64_t(offset) + m_position;
    while (n > kMeasureEnd) {
        n -= kMeasureEnd;
        target = target->GetNextMeasure();
        if (target == nullptr) return;
    }
    // The target measure converts the position, so the time fits its length and not that of the
    // source measure.
    const int32_t time = target->FractionToDuration(static_cast<int32_t>(n));
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    CMidiChunk* copy = InsertCopy(transaction, target, id, time);
    if (copy != nullptr && pasteMap != nullptr) pasteMap->Record(GetId(), copy);
}

CMidiChunk* CMidiChunk::Insert(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                               const TMidiEventRecord& record) {
    if (transaction == nullptr || measure == nullptr || !transaction->IsOpen()) return nullptr;
    if (!FitsRecord(record.data)) return nullptr;
    // The insert atom carries only tag, id and kind; the full record follows through
    // SetEventRecordUndoable once the chunk is found.
    if (!transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, record.tag, 0, id, record.kind))) {
        return nullptr;
    }
    auto* chunk = dynamic_cast<CMidiChunk*>(measure->FindChunkById(id));
    if (chunk != nullptr) chunk->SetEventRecordUndoable(transaction, record);
    return chunk;
}
