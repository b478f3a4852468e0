/*
 * Creates and edits meta events, whose payload is a byte vector in the record. Texts are turned
 * into bytes first and then take the same path as other data. Insertion either goes through the
 * recorded route of CMidiChunk or builds the chunk directly in the measure.
 */
#include "score/symbols/events/MetaEvChunk.h"

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/ops/OpMeasureChunk.h"

CMetaEvChunk::CMetaEvChunk(uint32_t id, int32_t metaType) : CMidiChunk(kTag, id) { m_record.kind = metaType; }

CMetaEvChunk* CMetaEvChunk::InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                            int32_t metaType, int32_t time, const std::vector<uint8_t>& data) {
    TMidiEventRecord record(kTag);
    record.kind = metaType;
    record.time = time;
    record.data = data;
    if (transaction != nullptr && transaction->IsRecording()) {
        return dynamic_cast<CMetaEvChunk*>(Insert(transaction, measure, id, record));
    }
    // Checked before the insert, so that data over the limit leaves no empty chunk behind in the
    // measure.
    if (measure == nullptr || !FitsRecord(data)) return nullptr;
    if (!COpMeasureChunkIns::Execute(measure, kTag, 0, id, metaType)) return nullptr;
    auto* chunk = dynamic_cast<CMetaEvChunk*>(measure->FindChunkById(id));
    // The insert was given only tag, id and meta type; time and data arrive with the record.
    if (chunk != nullptr) chunk->SetEventRecord(record);
    return chunk;
}

CMetaEvChunk* CMetaEvChunk::InsertTextInMeasure(CUndoTransaction* transaction, CMeasure* measure, uint32_t id,
                                                int32_t metaType, int32_t time, const std::string& text) {
    return InsertInMeasure(transaction, measure, id, metaType, time, TextToData(text));
}

bool CMetaEvChunk::SetDataUndoable(CUndoTransaction* transaction, const std::vector<uint8_t>& data) {
    TMidiEventRecord record = m_record;
    record.data = data;
    return SetEventRecordUndoable(transaction, record);
}

bool CMetaEvChunk::SetTextUndoable(CUndoTransaction* transaction, const std::string& text) {
    return SetDataUndoable(transaction, TextToData(text));
}

void CMetaEvChunk::SetText(const std::string& text) {
    // Copying the record keeps kind, time and voice. A text over the size limit leaves the old one
    // in place, as SetEventRecord then stores nothing.
    TMidiEventRecord record = m_record;
    record.data = TextToData(text);
    SetEventRecord(record);
}

std::string CMetaEvChunk::GetText() const { return DataToText(m_record.data); }

// Iterators do not convert to uint8_t, so the braces pick the range constructor, not a two-element
// list.
std::vector<uint8_t> CMetaEvChunk::TextToData(const std::string& text) { return {text.begin(), text.end()}; }

std::string CMetaEvChunk::DataToText(const std::vector<uint8_t>& data) { return {data.begin(), data.end()}; }

// Must stay the counterpart of the block written by WriteFields.
void CMetaEvChunk::ReadFields(CEnfReader& reader) { m_record.data = reader.ReadByteVector(); }

void CMetaEvChunk::WriteFields(CEnfWriter& writer) { writer.WriteBlock(m_record.data.data(), m_record.data.size()); }

CMidiChunk* CMetaEvChunk::InsertCopy(CUndoTransaction* transaction, CMeasure* measure, uint32_t id, int32_t time) {
    return InsertInMeasure(transaction, measure, id, m_record.kind, time, m_record.data);
}
