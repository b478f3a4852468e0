#include "score/symbols/spanners/TempoChunkData.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/VerticalEventChunk.h"

CTempoChunkData::CTempoChunkData(uint32_t tag, uint32_t id) : CLongChunkData(tag, id) {}

CTempoChunkData::~CTempoChunkData() = default;

void CTempoChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    m_baseHeight = static_cast<int32_t>(reader.ReadU32());
}

void CTempoChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_baseHeight), 4);
}

void CTempoChunkData::MarkMembers(bool flag) {
    for (CVerticalEventChunk* event : GetMemberEvents()) {
        if (flag) {
            event->SetMarked();
        } else {
            event->ClearMarked();
        }
    }
}

int32_t CTempoChunkData::GetMemberCount() const { return int32_t(GetMemberEvents().size()); }

void CTempoChunkData::SetStartValue(int32_t value) {
    m_startValue = value;
    RefreshStaffMidi();
}

void CTempoChunkData::SetEndValue(int32_t value) {
    m_endValue = value;
    RefreshStaffMidi();
}

std::vector<CVerticalEventChunk*> CTempoChunkData::GetMemberEvents() const {
    std::vector<CVerticalEventChunk*> events;
    CollectEventsBetweenAnchors(events);
    return events;
}
