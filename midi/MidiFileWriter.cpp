/*
 * Lays out a Standard MIDI File in the inherited byte buffer, with headers filled in after the
 * data they describe. Build leaves 14 bytes free, then each chunk leaves 8 bytes free and is
 * filled by WriteWalk, which takes events from an iterator, tracks the sounding notes and hands
 * each event to WriteEvent. WriteEvent turns absolute ticks into delta times by means of the
 * chunk's lastTick and adds up the chunk's length. The entries of m_chunks carry those lengths and
 * offsets to WriteTrackHeaders, and their count to WriteHeader, so both must run after the events
 * are written. A false from a step ends the build.
 */
#include "midi/MidiFileWriter.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "midi/Midi.h"
#include "midi/MidiIterator.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiMetaEvents.h"
#include "midi/MidiNote.h"
#include "midi/MidiPart.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrack.h"
#include "score/containers/PlayOrder.h"

namespace {

// Four bytes of tag, four of length and three 16-bit fields: 4 + 4 + 6 = 14.
constexpr int32_t kHeaderSize = 14;

// Stops at the first event of another kind; a track without measures or events answers false.
bool HoldsMoreThanEndOfTrack(const CMidiTrack* track) {
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            if (!measure->GetEvent(e)->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeEndOfTrack)) return true;
        }
    }
    return false;
}

bool IsEndOfTrack(const CMidiTrackEvent* event) {
    return event->IsOfKind(CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeEndOfTrack);
}

// A tied note whose predecessor stands in the same measure or in the column walked just before:
// the chain's note-on written earlier stands for it.
bool ContinuesWrittenNote(const CMidiNote* note, const CMidiSystem* visitedBefore) {
    const CMidiNote* previous = note->GetTiePrevious();
    if (previous == nullptr) return false;
    const CMidiMeasure* measure = previous->GetMeasure();
    if (measure == note->GetMeasure()) return true;
    // After a jump the predecessor's system is not the one just visited, so the tied note counts
    // as a new start and gets its own note-on.
    return visitedBefore != nullptr && measure != nullptr && measure->GetSystem() == visitedBefore;
}

}  // namespace

CMidiFileWriter::CMidiFileWriter(CMidi& midi) : m_midi(midi) {}

// SaveToFile runs only after a successful Build, so a failed build writes no file.
bool CMidiFileWriter::Save(bool articulationFlag, const std::string& path) {
    SetFileName(path);
    return Build(articulationFlag) && SaveToFile(true);
}

// All state of an earlier build is cleared first, so one writer can build repeatedly. The header
// comes last because it stores the number of chunks.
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
        // Can hold only while the list is empty, so at most one track gets in by this test; a
        // later fixed track has to hold more than its end of track.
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
    // With the flag set, the events are sorted for writing and sorted back below. The result is
    // kept in a variable rather than returned at once, so that the second sort also runs when
    // writing fails.
    if (m_flag != 0) m_midi.SortEvents(1);
    const bool written = m_midi.GetSmfFormat() == 0 ? WriteFormat0Track() : WriteFormat1Tracks();
    if (m_flag != 0) m_midi.SortEvents(0);
    // Cuts off bytes left behind the last chunk by events that were taken back. Two chunks with 20
    // and 30 bytes of events give a total of 28 + 38 = 66 and a file of 80 bytes.
    return written && m_total <= GetSize() && Resize(static_cast<int32_t>(m_headerOffset + kHeaderSize + m_total));
}

bool CMidiFileWriter::WriteFormat1Tracks() {
    const std::vector<CMidiTrack*> tracks = GetWrittenTracks();
    for (size_t k = 0; k < tracks.size(); ++k) {
        if (!WriteTrack(k, tracks[k])) return false;
    }
    return WriteTrackHeaders();
}

// Notes where the chunk begins and steps over the 8 bytes of its tag and length, which
// WriteTrackHeaders fills in. The position must already stand behind the previous chunk.
bool CMidiFileWriter::StartChunk(size_t k) {
    if (m_chunks.size() < k + 1) m_chunks.resize(k + 1);
    m_chunks[k] = {};
    m_chunks[k].offset = GetPosition();
    if (!Reserve(1024) || !Reserve(8)) return false;
    SetPosition(GetPosition() + 8);
    return true;
}

bool CMidiFileWriter::WriteTrack(size_t k, CMidiTrack* track) {
    if (!StartChunk(k)) return false;
    std::unique_ptr<CPlayOrderList> order = track->GetPart() != nullptr ? CreateMidiPlayOrder(*track->GetPart()) : nullptr;
    CMidiTrackIterator walk(true, track, std::move(order));
    if (!WriteWalk(k, walk, [&walk] { return &walk; })) return false;
    // The chunk's length counts event bytes only; the 8 bytes of its header are added for the
    // file's total.
    m_total += int64_t{m_chunks[k].length} + 8;
    return true;
}

bool CMidiFileWriter::WriteFormat0Track() {
    if (!StartChunk(0)) return false;
    // One iterator merges all written tracks into chunk 0, so the track behind the current event
    // changes from step to step and is asked for each time.
    CMidiFlatIterator walk(true, GetWrittenTracks(), true);
    if (!WriteWalk(0, walk, [&walk] { return walk.GetCurrent(); })) return false;
    m_total += int64_t{m_chunks[0].length} + 8;
    return WriteTrackHeaders();
}

// Writes the events of a walk into chunk k and keeps note-ons and note-offs paired across ties and
// jumps. The callback answers the single-track iterator at the current step: the walk itself for
// format 1, the merged walk's current one for format 0.
bool CMidiFileWriter::WriteWalk(size_t k, IMidiIterator& walk, const std::function<const CMidiTrackIterator*()>& current) {
    // Per part, the heads of the tie chains whose note-on is written and note-off is not.
    std::vector<std::pair<const CMidiPart*, std::vector<CMidiNote*>>> pendingByPart;
    // The reference holds only until another part is added, since emplace_back may move the lists;
    // the loop therefore asks for it anew at each step.
    auto pendingOf = [&pendingByPart](const CMidiPart* part) -> std::vector<CMidiNote*>& {
        for (auto& [owner, heads] : pendingByPart) {
            if (owner == part) return heads;
        }
        return pendingByPart.emplace_back(part, std::vector<CMidiNote*>{}).second;
    };
    auto closePending = [&](std::vector<CMidiNote*>& heads, int32_t time) {
        for (CMidiNote* head : heads) {
            if (!WriteEvent(k, head->GetLastEndEvent(), time)) return false;
        }
        heads.clear();
        return true;
    };
    // The end of track goes last, whatever stands after it.
    const CMidiTrackEvent* endOfTrack = nullptr;
    int32_t endTime = 0;
    walk.Seek(m_flag, -1);
    while (walk.Advance()) {
        const CMidiTrackIterator* step = current();
        if (step == nullptr) break;
        const CMidiEventPos& pos = step->GetPosition();
        const int32_t time = walk.GetTime(m_flag);
        std::vector<CMidiNote*>& pending = pendingOf(pos.GetPart());
        CMidiTrackEvent* event = pos.GetEvent();
        if (event == nullptr) {
            // A jump: what sounds ends here.
            if (!closePending(pending, time)) return false;
            continue;
        }
        // Comes before the bookkeeping below, so a note that is left out never waits for a
        // note-off.
        if (!event->CanEdit(m_flag != 0)) continue;
        if (auto* note = dynamic_cast<CMidiNote*>(event)) {
            if (ContinuesWrittenNote(note, step->GetVisitedBefore())) continue;
            // The chain is entered under its first note, even when the walk came into it at a
            // later one, so the end of any member finds the same entry.
            pending.push_back(note->GetFirstTiedNote());
        } else if (const auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event)) {
            if (auto* partner = dynamic_cast<CMidiNote*>(end->GetPartner())) {
                const CMidiNote* head = partner->GetFirstTiedNote();
                pending.erase(std::remove(pending.begin(), pending.end(), head), pending.end());
            }
        } else if (IsEndOfTrack(event)) {
            // Held back until the walk is over; in a merged walk a later track's end of track
            // replaces an earlier one.
            endOfTrack = event;
            endTime = time;
            continue;
        }
        if (!WriteEvent(k, event, time)) return false;
    }
    // A play order that stops inside a tie chain leaves no note sounding.
    for (auto& [part, heads] : pendingByPart) {
        if (!closePending(heads, m_chunks[k].lastTick)) return false;
    }
    // With the last event at tick 1000, an end of track at 960 is moved to 1000 and gets delta 0,
    // while one at 1920 keeps its tick and gets 920. Without an end of track nothing is added.
    return endOfTrack == nullptr || WriteEvent(k, endOfTrack, std::max(endTime, m_chunks[k].lastTick));
}

// Writes one event with its delta time. An event that is left out or has no bytes counts as
// success and leaves lastTick alone, so its wait passes to the next event: after 480, a silent
// event at 600 and a written one at 720 give a delta of 240. A null event or an unknown chunk
// fails.
bool CMidiFileWriter::WriteEvent(size_t k, const CMidiTrackEvent* event, int32_t time) {
    if (k >= m_chunks.size() || event == nullptr) return false;
    if (!event->CanEdit(m_flag != 0)) return true;
    const int32_t start = GetPosition();
    // A delta time holds at most four bytes: a longer wait is written in steps of the largest
    // one, each closed by an empty text event.
    static constexpr uint8_t kEmptyText[] = {0xFF, CMidiMetaEvent::kTypeText, 0};
    int32_t delta = std::max(0, time - m_chunks[k].lastTick);
    // The comparison is strict: a wait of exactly kMaxVarLen needs no filler, and one of
    // kMaxVarLen + 5 gets one filler followed by a delta of 5.
    for (; delta > kMaxVarLen; delta -= kMaxVarLen) {
        if (!PutVarLen(kMaxVarLen) || !PutBytes(sizeof(kEmptyText), kEmptyText)) return false;
    }
    if (!PutVarLen(delta)) return false;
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
    // The count and the division have 16 bits each; a read file's division is kept as it stood.
    const int32_t division = m_midi.GetTicksPerQuarter();
    if (m_chunks.size() > 0xFFFF || division < 1 || division > 0xFFFF) return false;
    SetPosition(m_headerOffset);
    static const char tag[] = "MThd";
    // The 6 is the length of the three 16-bit fields that follow: format, chunk count and
    // division.
    return PutBytes(4, reinterpret_cast<const uint8_t*>(tag)) && Put32(6) &&
           Put16(static_cast<uint32_t>(m_midi.GetSmfFormat() == 0 ? 0 : 1)) &&
           Put16(static_cast<uint32_t>(m_chunks.size())) && Put16(static_cast<uint32_t>(division));
}

// Moves the position back to each chunk's start, so it may run only when all events are written
// and the lengths are final.
bool CMidiFileWriter::WriteTrackHeaders() {
    static const char tag[] = "MTrk";
    for (const CMidiTrackChunkRecord& chunk : m_chunks) {
        SetPosition(chunk.offset);
        if (!PutBytes(4, reinterpret_cast<const uint8_t*>(tag)) || !Put32(chunk.length)) return false;
    }
    return true;
}
