/*
 * Extends the channel pressure chunk with a key, kept in value 1, while the pressure stays in
 * value 2 so that the inherited GetPressure and SetPressureUndoable work unchanged.
 */
#include "score/symbols/events/KeyPressureChunk.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

CKeyPressureChunk::CKeyPressureChunk(uint32_t id) : CChanPressureChunk(id, kTag) {}

CKeyPressureChunk* CKeyPressureChunk::InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure,
                                                      uint32_t id, int32_t time, int32_t voice, int32_t pressure,
                                                      int32_t key) {
    TMidiEventRecord record(kTag);
    record.time = time;
    record.voice = voice;
    record.value1 = key;
    record.value2 = pressure;
    return dynamic_cast<CKeyPressureChunk*>(Insert(transaction, measure, id, record));
}

// Pressure comes before key in the stream, the reverse of their numbering in the record;
// WriteFields must keep the same order.
void CKeyPressureChunk::ReadFields(CEnfReader& reader) {
    m_record.value2 = static_cast<int32_t>(reader.ReadU32());
    m_record.value1 = static_cast<int32_t>(reader.ReadU32());
}

void CKeyPressureChunk::WriteFields(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.value2), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.value1), 4);
}

CMidiChunk* CKeyPressureChunk::InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                          int32_t time) {
    // InsertInMeasure takes pressure before key, hence value 2 before value 1.
    return InsertInMeasure(transaction, measure, id, time, m_record.voice, m_record.value2, m_record.value1);
}
