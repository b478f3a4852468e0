/*
 * Holds one controller change in a measure and shows it in two ways: as a record that CMidiChunk
 * stores, edits and pastes, and as a one-event IControlChange source. Both views read the same
 * m_record, so a value set through either is seen by the other.
 */
#include "score/symbols/events/ControlEvChunk.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

CControlEvChunk::CControlEvChunk(uint32_t id) : CMidiChunk(kTag, id) {}

CControlEvChunk* CControlEvChunk::InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                                  int32_t time, int32_t voice, int32_t controller, int32_t value) {
    TMidiEventRecord record(kTag);
    record.time = time;
    record.voice = voice;
    record.value1 = controller;
    record.value2 = value;
    // Null when Insert fails or the measure holds another class under the id.
    return dynamic_cast<CControlEvChunk*>(Insert(transaction, measure, id, record));
}

// The chunk produces exactly one event, which is why the getters below ignore their event index.
int32_t CControlEvChunk::GetChangeKind() { return 1; }

int32_t CControlEvChunk::GetChannel(int32_t event) { return m_record.voice; }

int32_t CControlEvChunk::GetController(int32_t event) { return m_record.value1; }

int32_t CControlEvChunk::GetValue(int32_t event) { return m_record.value2; }

bool CControlEvChunk::SetValueUndoable(CUndoTransaction* transaction, int32_t value) {
    if (value == m_record.value2) return true;
    TMidiEventRecord record = m_record;
    record.value2 = value;
    return SetEventRecordUndoable(transaction, record);
}

int32_t CControlEvChunk::GetTime(int32_t event) { return m_record.time; }

// False when the chunk is in no measure; an unchanged time succeeds without recording anything.
bool CControlEvChunk::SetMidiTrackUndoable(CUndoTransaction* transaction, CMidiSystem* system, int32_t value,
                                           int32_t time) {
    return MoveToMidiTime(transaction, system, time);
}

void CControlEvChunk::ReadFields(CEnfReader& reader) {
    m_record.value1 = static_cast<int32_t>(reader.ReadU32());
    m_record.value2 = static_cast<int32_t>(reader.ReadU32());
}

// Controller first, then value, four bytes each, in the order ReadFields takes them.
void CControlEvChunk::WriteFields(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.value1), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.value2), 4);
}

CMidiChunk* CControlEvChunk::InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                        int32_t time) {
    return InsertInMeasure(transaction, measure, id, time, m_record.voice, m_record.value1, m_record.value2);
}
