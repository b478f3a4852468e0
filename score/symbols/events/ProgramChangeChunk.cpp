/*
 * Keeps a program number in value 1 of the common record, reduced to one byte when it is inserted
 * or set. The base does the storing and undo, and a pasted copy goes through InsertInMeasure
 * again.
 */
#include "score/symbols/events/ProgramChangeChunk.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

CProgramChangeChunk::CProgramChangeChunk(uint32_t id) : CMidiChunk(kTag, id) {}

CProgramChangeChunk* CProgramChangeChunk::InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure,
                                                          uint32_t id, int32_t time, int32_t voice,
                                                          int32_t program) {
    TMidiEventRecord record(kTag);
    record.time = time;
    record.voice = voice;
    // Programs wrap to one byte: 256 is stored as 0 and -1 as 255.
    record.value1 = program & 0xFF;
    return dynamic_cast<CProgramChangeChunk*>(Insert(transaction, measure, id, record));
}

bool CProgramChangeChunk::SetProgramUndoable(CUndoTransaction* transaction, int32_t program) {
    // Compared after masking, so asking for 256 while the program is 0 succeeds without recording.
    if ((program & 0xFF) == GetProgram()) return true;
    TMidiEventRecord record = m_record;
    record.value1 = program & 0xFF;
    return SetEventRecordUndoable(transaction, record);
}

void CProgramChangeChunk::ReadFields(CEnfReader& reader) { m_record.value1 = reader.ReadU8(); }

// One byte is enough because GetProgram looks at the low byte only.
void CProgramChangeChunk::WriteFields(CEnfWriter& writer) {
    writer.WriteBigEndian(static_cast<uint32_t>(m_record.value1), 1);
}

CMidiChunk* CProgramChangeChunk::InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                            int32_t time) {
    return InsertInMeasure(transaction, measure, id, time, m_record.voice, m_record.value1);
}
