/*
 * Stores a pitch bend in value 1 of the common record and passes it through inserting, pasting and
 * file access. There is no setter here: SetValue1Undoable of the base changes the bend.
 */
#include "score/symbols/events/PitchBendChunk.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

CPitchBendChunk::CPitchBendChunk(uint32_t id) : CMidiChunk(kTag, id) {}

CPitchBendChunk* CPitchBendChunk::InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                                  int32_t time, int32_t voice, int32_t bend) {
    TMidiEventRecord record(kTag);
    record.time = time;
    record.voice = voice;
    record.value1 = bend;
    return dynamic_cast<CPitchBendChunk*>(Insert(transaction, measure, id, record));
}

// The cast brings the sign back: a bend of -1 is written as 0xFFFFFFFF and read as -1 again.
void CPitchBendChunk::ReadFields(CEnfReader& reader) { m_record.value1 = static_cast<int32_t>(reader.ReadU32()); }

void CPitchBendChunk::WriteFields(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.value1), 4);
}

CMidiChunk* CPitchBendChunk::InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                        int32_t time) {
    return InsertInMeasure(transaction, measure, id, time, m_record.voice, m_record.value1);
}
