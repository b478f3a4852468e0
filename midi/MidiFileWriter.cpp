#include "midi/MidiFileWriter.h"

#include <algorithm>
#include <queue>
#include <tuple>

#include "midi/Midi.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiMetaEvents.h"
#include "midi/MidiNote.h"
#include "midi/MidiPart.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrack.h"

namespace {

constexpr int32_t kHeaderSize = 14;

// The events of a track in the order the writer walks them.
std::vector<const CMidiTrackEvent*> EventsOf(const CMidiTrack* track) {
    std::vector<const CMidiTrackEvent*> events;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int e = 0; e < measure->GetEventCount(); ++e) events.push_back(measure->GetEvent(e));
    }
    return events;
}

bool HoldsMoreThanEndOfTrack(const CMidiTrack* track) {
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            if (!measure->GetEvent(e)->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeEndOfTrack)) return true;
        }
    }
    return false;
}

}  // namespace

CMidiFileWriter::CMidiFileWriter(CMidi& midi) : m_midi(midi) {}

bool CMidiFileWriter::Save(bool articulationFlag, const std::string& path) {
    SetFileName(path);
    return Build(articulationFlag) && SaveToFile(true);
}

bool CMidiFileWriter::Build(bool articulationFlag) {
    m_flag = articulationFlag ? 1 : 0;
    m_headerOffset = 0;
    m_total = 0;
    m_chunks.clear();
    Resize(0);
    return BuildTracks() && WriteHeader();
}

std::vector<CMidiTrack*> CMidiFileWriter::GetWrittenTracks() const {
    std::vector<CMidiTrack*> tracks;
    for (CMidiTrack* track = m_midi.GetFirstTrack(); track != nullptr; track = m_midi.GetNextTrack(track)) {
        const bool firstOfAll = tracks.empty() && track->GetPart() == m_midi.GetPart(0);
        if (firstOfAll || !track->IsFixed() || HoldsMoreThanEndOfTrack(track)) tracks.push_back(track);
    }
    return tracks;
}

bool CMidiFileWriter::BuildTracks() {
    SetPosition(0);
    if (!Reserve(std::max(m_headerOffset + kHeaderSize, 1024))) return false;
    if (!Resize(m_headerOffset + kHeaderSize)) return false;
    SetPosition(m_headerOffset + kHeaderSize);
    if (m_flag != 0) m_midi.SortEvents(1);
    const bool written = m_midi.GetSmfFormat() == 0 ? WriteFormat0Track() : WriteFormat1Tracks();
    if (m_flag != 0) m_midi.SortEvents(0);
    return written && m_total <= GetSize() && Resize(static_cast<int32_t>(m_headerOffset + kHeaderSize + m_total));
}

bool CMidiFileWriter::WriteFormat1Tracks() {
    const std::vector<CMidiTrack*> tracks = GetWrittenTracks();
    for (size_t k = 0; k < tracks.size(); ++k) {
        if (!WriteTrack(k, tracks[k])) return false;
    }
    return WriteTrackHeaders();
}

bool CMidiFileWriter::WriteTrack(size_t k, CMidiTrack* track) {
    if (m_chunks.size() < k + 1) m_chunks.resize(k + 1);
    m_chunks[k].offset = GetPosition();
    if (!Reserve(1024) || !Reserve(8)) return false;
    SetPosition(GetPosition() + 8);
    // The end of track goes last, whatever stands after it in the measures.
    const CMidiTrackEvent* endOfTrack = nullptr;
    for (const CMidiTrackEvent* event : EventsOf(track)) {
        if (Skips(event)) continue;
        if (event->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeEndOfTrack)) {
            endOfTrack = event;
            continue;
        }
        if (!WriteEvent(k, event, TimeOf(event))) return false;
    }
    if (endOfTrack != nullptr &&
        !WriteEvent(k, endOfTrack, std::max(TimeOf(endOfTrack), m_chunks[k].lastTick))) {
        return false;
    }
    m_total += int64_t{m_chunks[k].length} + 8;
    return true;
}

bool CMidiFileWriter::WriteFormat0Track() {
    const std::vector<CMidiTrack*> tracks = GetWrittenTracks();
    std::vector<std::vector<const CMidiTrackEvent*>> streams;
    for (CMidiTrack* track : tracks) streams.push_back(EventsOf(track));
    m_chunks.assign(1, {});
    m_chunks[0].offset = GetPosition();
    if (!Reserve(1024) || !Reserve(8)) return false;
    SetPosition(GetPosition() + 8);
    // Merged by time, the earlier track first at equal times.
    using TEntry = std::tuple<int32_t, size_t, size_t>;  // time, stream, index
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> next;
    for (size_t s = 0; s < streams.size(); ++s) {
        if (!streams[s].empty()) next.emplace(TimeOf(streams[s][0]), s, 0);
    }
    const CMidiTrackEvent* endOfTrack = nullptr;
    int32_t endTime = 0;
    while (!next.empty()) {
        const auto [time, s, i] = next.top();
        next.pop();
        if (i + 1 < streams[s].size()) next.emplace(TimeOf(streams[s][i + 1]), s, i + 1);
        const CMidiTrackEvent* event = streams[s][i];
        if (Skips(event)) continue;
        if (event->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeEndOfTrack)) {
            endOfTrack = event;
            endTime = time;
            continue;
        }
        if (!WriteEvent(0, event, time)) return false;
    }
    if (endOfTrack != nullptr && !WriteEvent(0, endOfTrack, std::max(endTime, m_chunks[0].lastTick))) return false;
    m_total += int64_t{m_chunks[0].length} + 8;
    return WriteTrackHeaders();
}

bool CMidiFileWriter::Skips(const CMidiTrackEvent* event) const {
    if (!event->CanEdit(m_flag != 0)) return true;
    const auto* note = dynamic_cast<const CMidiNote*>(event);
    if (note == nullptr || note->GetTiePrevious() == nullptr) return false;
    // A tied note in the same measure or in the system just before is part of the note written.
    const CMidiMeasure* previous = note->GetTiePrevious()->GetMeasure();
    const CMidiMeasure* measure = note->GetMeasure();
    if (previous == measure) return true;
    const CMidiSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    const CMidiSystem* before = previous != nullptr ? previous->GetSystem() : nullptr;
    return system != nullptr && before != nullptr && before->GetPart() == system->GetPart() &&
           before->GetIndex() + 1 == system->GetIndex();
}

int32_t CMidiFileWriter::TimeOf(const CMidiTrackEvent* event) const {
    return m_flag != 0 ? event->GetOriginalAbsoluteTime() : event->GetAbsoluteTime();
}

bool CMidiFileWriter::WriteEvent(size_t k, const CMidiTrackEvent* event, int32_t time) {
    if (k >= m_chunks.size() || event == nullptr) return false;
    if (!event->CanEdit(m_flag != 0)) return true;
    const int32_t start = GetPosition();
    if (!PutVarLen(std::max(0, time - m_chunks[k].lastTick))) return false;
    if (!event->WriteToFile(*this, m_flag)) {
        // Events without bytes of their own write nothing.
        SetPosition(start);
        return true;
    }
    m_chunks[k].lastTick = time;
    m_chunks[k].length += static_cast<uint32_t>(GetPosition() - start);
    return true;
}

bool CMidiFileWriter::WriteHeader() {
    SetPosition(m_headerOffset);
    static const char tag[] = "MThd";
    return PutBytes(4, reinterpret_cast<const uint8_t*>(tag)) && Put32(6) &&
           Put16(static_cast<uint32_t>(m_midi.GetSmfFormat() == 0 ? 0 : 1)) &&
           Put16(static_cast<uint32_t>(m_chunks.size())) && Put16(static_cast<uint32_t>(m_midi.GetTicksPerQuarter()));
}

bool CMidiFileWriter::WriteTrackHeaders() {
    static const char tag[] = "MTrk";
    for (const CMidiTrackChunkRecord& chunk : m_chunks) {
        SetPosition(chunk.offset);
        if (!PutBytes(4, reinterpret_cast<const uint8_t*>(tag)) || !Put32(chunk.length)) return false;
    }
    return true;
}
