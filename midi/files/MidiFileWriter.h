#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/files/MidiByteBuffer.h"

class CMidi;
class CMidiTrack;
class CMidiTrackEvent;

// Writes a MIDI document as a Standard MIDI File of the document's format (0: one chunk with every
// track merged by time; 2: one chunk per track, every part's fixed track among them; otherwise 1:
// one chunk per track), the document's division unchanged, no
// running status, no RIFF wrapper. A chunk's end of track is its last event (at the later of its
// own tick and the chunk's last one); format 0 writes the last one met. With the articulation flag, generated events are left out and
// notes are written at their original ticks and velocities. A wait longer than the largest delta
// time (kMaxVarLen) goes in steps of it, each closed by an empty text event.
//
// Tracks are walked by the event iterators, a score-linked part in its play order: a tie chain
// written once sounds as one note, a jump ends the notes still sounding and a tied note reached
// by a jump starts anew.
//
// Chunks that play together sound a score's notes of one key and channel as one key: a note-off
// that would end another such note still sounding (also one of a later chunk on the tick an
// earlier chunk strikes its key, which a player merging the chunks in order meets after that
// note-on) is written with the note-off of the last of them, but never past its own chunk's next
// note-on of the key, and in one chunk a note-off goes before another note's note-on of its key
// at its tick. Notes read from a file keep their
// note-offs where they stood. The events of each chunk are gathered first and placed, then its
// bytes written once.
class CMidiFileWriter : public CMidiByteBuffer {
public:
    explicit CMidiFileWriter(CMidi& midi);

    // Builds the file in the buffer and writes it (through a temporary file renamed over the path).
    bool Save(bool articulationFlag, const std::string& path);
    // Builds the whole file in the buffer; false when it does not fit the format (more chunks than
    // the header's 16-bit count, or a division outside 1..0xFFFF, the header's 16 bits) or the
    // buffer.
    bool Build(bool articulationFlag);
    // Places of sounding notes visited to find the ones each note-off ends, and of waiting
    // note-offs met again where their key ends, over every build:
    // within a small multiple of the notes written.
    int64_t GetSoundingNoteSteps() const { return m_soundingNoteSteps; }

private:
    struct TChunkWalk;

    // The written tracks in file order: the first part's fixed track, every other track that is
    // not fixed, and the fixed track of a further part that holds more than its end of track.
    std::vector<CMidiTrack*> GetWrittenTracks() const;
    bool BuildTracks();
    bool WriteFormat1Tracks();
    bool WriteFormat0Track();
    // The walk's current step into its chunk, then one step on.
    bool WriteStep(TChunkWalk& walk);
    // The notes still sounding and the end of track.
    bool FinishWalk(TChunkWalk& walk);
    bool WriteEvent(TChunkWalk& walk, const CMidiTrackEvent* event, int32_t time);
    // Chunks that play together, in the order a player merging them meets their events: a score
    // note's note-off that would end another note of its key still sounding on the same channel
    // is moved to where the last of them ends, or to its chunk's next note-on of the key if that
    // comes first.
    void HoldSharedKeys(const std::vector<TChunkWalk*>& walks);
    // The chunk's bytes from its events, in the order of their ticks.
    bool WriteChunk(TChunkWalk& walk);
    // The header's place and every chunk after it, tag and length first.
    bool AppendChunks(const std::vector<std::unique_ptr<TChunkWalk>>& walks);
    bool WriteHeader();

    CMidi& m_midi;
    int32_t m_flag = 0;
    size_t m_chunkCount = 0;
    int64_t m_soundingNoteSteps = 0;
};
