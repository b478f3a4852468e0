/*
 * Makes, edits, stores and copies channel pressure events by filling value 2 of the record that
 * CMidiChunk keeps. Inserting and pasting both go through InsertInMeasure, and edits through
 * SetEventRecordUndoable, so undo is handled in the base.
 */
#include "score/symbols/events/ChanPressureChunk.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

// The arguments swap places for the base. Both are uint32_t, so passing them in the wrong order
// would still compile. A derived class passes its own tag.
CChanPressureChunk::CChanPressureChunk(uint32_t id, uint32_t tag) : CMidiChunk(tag, id) {}

CChanPressureChunk* CChanPressureChunk::InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure,
                                                        uint32_t id, int32_t time, int32_t voice,
                                                        int32_t pressure) {
    TMidiEventRecord record(kTag);
    record.time = time;
    record.voice = voice;
    record.value2 = pressure;
    return dynamic_cast<CChanPressureChunk*>(Insert(transaction, measure, id, record));
}

bool CChanPressureChunk::SetPressureUndoable(CUndoTransaction* transaction, int32_t pressure) {
    if (pressure == m_record.value2) return true;
    TMidiEventRecord record = m_record;
    record.value2 = pressure;
    return SetEventRecordUndoable(transaction, record);
}

void CChanPressureChunk::ReadFields(CEnfReader& reader) { m_record.value2 = static_cast<int32_t>(reader.ReadU32()); }

void CChanPressureChunk::WriteFields(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.value2), 4);
}

CMidiChunk* CChanPressureChunk::InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                           int32_t time) {
    return InsertInMeasure(transaction, measure, id, time, m_record.voice, m_record.value2);
}
