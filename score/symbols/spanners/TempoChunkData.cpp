/*
 * Stores the base height and the start and end values of a tempo spanner, and keeps the events it
 * covers. RefreshMembers drops the old links, asks each event between the anchors to add the
 * spanner, and then refreshes the staff's playback. AddMember and RemoveMember change only this
 * side of the link, while ClearMembers also tells the events.
 */
#include "score/symbols/spanners/TempoChunkData.h"

#include <algorithm>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/marks/VerticalEventChunk.h"

CTempoChunkData::CTempoChunkData(uint32_t tag, uint32_t id) : CLongChunkData(tag, id) {}

// The events list this spanner, so they must drop it before it is destroyed.
CTempoChunkData::~CTempoChunkData() { ClearMembers(); }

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

void CTempoChunkData::SetStartValue(int32_t value) {
    // The value is stored first so that the refresh works with the new one.
    m_startValue = value;
    RefreshStaffMidi();
}

void CTempoChunkData::SetEndValue(int32_t value) {
    m_endValue = value;
    RefreshStaffMidi();
}

void CTempoChunkData::AddMember(CVerticalEventChunk* event) {
    if (event == nullptr || std::find(m_members.begin(), m_members.end(), event) != m_members.end()) return;
    m_members.push_back(event);
}

void CTempoChunkData::RemoveMember(CVerticalEventChunk* event) { std::erase(m_members, event); }

void CTempoChunkData::ClearMembers() {
    // A copy is walked because an event that drops the spanner may call RemoveMember and change
    // m_members.
    for (CVerticalEventChunk* event : std::vector<CVerticalEventChunk*>(m_members))
        event->RemoveTempoSpanner(this);
    m_members.clear();
}

void CTempoChunkData::RefreshMembers() {
    ClearMembers();
    std::vector<CVerticalEventChunk*> events;
    CollectEventsBetweenAnchors(events);
    for (CVerticalEventChunk* event : events) event->AddTempoSpanner(this);
    RefreshStaffMidi();
}

void CTempoChunkData::ForgetMember(CChunk* member) {
    if (auto* event = dynamic_cast<CVerticalEventChunk*>(member)) RemoveMember(event);
}

// Without the null test, a null event would match a spanner that has no members.
bool CTempoChunkData::StartsAtEvent(const CVerticalEventChunk* event) const {
    return event != nullptr && GetFirstMemberEvent() == event;
}

bool CTempoChunkData::EndsAtEvent(const CVerticalEventChunk* event) const {
    return event != nullptr && GetLastMemberEvent() == event;
}
