/*
 * Stores a message in the event record of a measure chunk. Reading and writing pass the bytes as
 * one block, and a copy takes the same insertion path as a new message.
 */
#include "score/symbols/events/SysExEvChunk.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

CSysExEvChunk::CSysExEvChunk(uint32_t id, int32_t statusKind) : CMidiChunk(kTag, id) { m_record.kind = statusKind; }

CSysExEvChunk* CSysExEvChunk::InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                              int32_t statusKind, int32_t time, const std::vector<uint8_t>& data) {
    TMidiEventRecord record(kTag);
    record.kind = statusKind;
    record.time = time;
    record.data = data;
    // Insert returns the base type, and a null result stays null through the cast.
    return dynamic_cast<CSysExEvChunk*>(Insert(transaction, measure, id, record));
}

void CSysExEvChunk::ReadFields(CEnfReader& reader) { m_record.data = reader.ReadByteVector(); }

void CSysExEvChunk::WriteFields(CEnfWriter& writer) { writer.WriteBlock(m_record.data.data(), m_record.data.size()); }

CMidiChunk* CSysExEvChunk::InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                      int32_t time) {
    return InsertInMeasure(transaction, measure, id, m_record.kind, time, m_record.data);
}
