#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/MidiByteBuffer.h"

class CMidi;
class CMidiTrack;
class CMidiTrackEvent;

// One track chunk being written: where its header goes, the tick of its last event, its length.
struct CMidiTrackChunkRecord {
    int32_t offset = 0;
    int32_t lastTick = 0;
    uint32_t length = 0;
};

// Writes a MIDI document as a Standard MIDI File of the document's format (0: one chunk with every
// track merged by time; otherwise 1: one chunk per track), the document's division unchanged, no
// running status, no RIFF wrapper. A chunk's end of track is its last event (at the later of its
// own tick and the chunk's last one); format 0 writes the last one met. With the articulation flag, generated events are left out and
// notes are written at their original ticks and velocities.
//
// Tracks are walked measure by measure in system order; the play order of a score-linked part
// (repeats and jumps) is not followed here.
class CMidiFileWriter : public CMidiByteBuffer {
public:
    explicit CMidiFileWriter(CMidi& midi);

    // Builds the file in the buffer and writes it (through a temporary file renamed over the path).
    bool Save(bool articulationFlag, const std::string& path);
    // Builds the whole file in the buffer.
    bool Build(bool articulationFlag);

private:
    // The written tracks in file order: the first part's fixed track, every other track that is
    // not fixed, and the fixed track of a further part that holds more than its end of track.
    std::vector<CMidiTrack*> GetWrittenTracks() const;
    bool BuildTracks();
    bool WriteFormat1Tracks();
    bool WriteFormat0Track();
    bool WriteTrack(size_t k, CMidiTrack* track);
    bool WriteEvent(size_t k, const CMidiTrackEvent* event, int32_t time);
    // Whether the walk leaves the event out: not editable in the mode, or a tied note after the
    // chain's first.
    bool Skips(const CMidiTrackEvent* event) const;
    int32_t TimeOf(const CMidiTrackEvent* event) const;
    bool WriteHeader();
    bool WriteTrackHeaders();

    CMidi& m_midi;
    int32_t m_flag = 0;
    int32_t m_headerOffset = 0;
    int64_t m_total = 0;
    std::vector<CMidiTrackChunkRecord> m_chunks;
};
