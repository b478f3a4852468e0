#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "midi/files/MidiByteBuffer.h"

class CMidi;
class CMidiControlEvent;
class CMidiInstrument;
class CMidiInstrumentNameText;
class CMidiMeasure;
class CMidiNote;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

// A note waiting for its note-off, with its place in the read's order of opened notes.
struct CMidiOpenNote {
    CMidiNote* note = nullptr;
    int64_t order = 0;
};

// What the reader keeps of one MIDI channel across all tracks: its instrument, the notes waiting
// for their note-off per pitch (in the order they were opened; closed ones leave lazily), and the
// last coarse controller 0-31 by number.
struct CMidiChannelReadState {
    CMidiInstrument* instrument = nullptr;
    std::vector<CMidiOpenNote> openNotes[128];
    CMidiControlEvent* coarse[32] = {};
};

// Where the reader stands in one track chunk.
struct CMidiTrackReadState {
    CMidiTrack* track = nullptr;
    CMidiSystem* system = nullptr;
    uint8_t runningStatus = 0;
    uint8_t channel = 255;
    bool ended = false;
    int32_t cursor = 0;
    // Just after the chunk, never beyond the file.
    int32_t end = 0;
    // Absolute tick of the next event; negative once the deltas passed 2^31 - 1.
    int32_t time = 0;
    // The channel prefix read just before, while nothing else came after it.
    CMidiTrackEvent* prefix = nullptr;
    // The instrument names read before any channel of the track was known, with their places in
    // the read's order of names, while their tick lasts.
    std::vector<std::pair<CMidiInstrumentNameText*, int64_t>> unboundNames;
};

// Reads a Standard MIDI File (format 0, 1 or 2, bare or in a RIFF "RMID" form) into an empty MIDI
// document: file ticks become model ticks, the events of all tracks are read merged by time so that
// time signatures place the systems in order. Chunks of other kinds than "MTrk" between the track
// chunks are skipped; a note-off closes a note of its own track before one of another. On failure the document holds no parts (but for
// failures before the header) and GetError holds the message, or is empty.
class CMidiFileReader : public CMidiByteBuffer {
public:
    // A document never gets more systems than this from a file.
    static constexpr int kMaxSystems = 65536;
    // The model objects (events, measures, tied notes) a read may make: a fixed allowance and a
    // number per byte of the file, so that a small file never makes a large model.
    static constexpr int64_t kObjectAllowance = 4096;
    static constexpr int64_t kObjectsPerByte = 8;

    explicit CMidiFileReader(std::string path = {});
    // Over bytes in memory.
    CMidiFileReader(int32_t count, const uint8_t* bytes);

    // Loads the file named by the path, then reads it.
    bool ReadFile(CMidi& midi);
    // Reads the bytes the buffer holds.
    bool ReadBuffer(CMidi& midi);
    // The open-note entries the last read looked at to match note-offs (taken or passed over).
    int64_t GetNoteMatchSteps() const { return m_noteMatchSteps; }

private:
    bool ReadHeader();
    bool PrepareTracks(int format, int count);
    bool ScanTracks();
    // Past any chunks of other kinds to the next track chunk's data; false when none follows.
    bool SkipToTrackChunk(uint32_t& length);
    bool ReadTracks();
    bool ReadEvent(CMidiTrackReadState& state);
    bool ReadChannelEvent(CMidiTrackReadState& state, uint8_t status);
    bool ReadSysExEvent(CMidiTrackReadState& state, uint8_t status);
    bool ReadMetaEvent(CMidiTrackReadState& state, uint8_t type, CMidiTrackEvent* prefix);
    void BindUnboundName(CMidiTrackReadState& state);
    // Out of the open notes of the channel and pitch: the last its own track opened, else the
    // last of any track; null when none is open.
    CMidiNote* TakeOpenNote(const CMidiTrackReadState& state, int channel, int pitch);
    // Moves the cursor to the end of an event's data; false (312) when the data run past the chunk.
    bool SkipTo(int64_t dataEnd);
    void OpenNote(const CMidiTrackReadState& state, int channel, CMidiNote* note);
    // Closes every note its own track still holds open, by channel, pitch and opening order.
    void CloseOpenNotesOfTrack(CMidiTrackReadState& state);
    // Into the track's measure at the state's time (a time signature past the middle of its system
    // at the next system's start); false (the event gone) when no system can hold it.
    bool PlaceEvent(CMidiTrackReadState& state, std::unique_ptr<CMidiTrackEvent> event, CMidiTrack* track);
    // The track's measure of the system holding the time, systems appended as needed; with `atEnd`
    // a time on a system's end belongs to that system (an end, not a start).
    CMidiMeasure* GetMeasureForTime(CMidiTrackReadState& state, int32_t time, CMidiTrack* track, bool atEnd = false);
    bool PlaceNoteEnd(CMidiTrackReadState& state, CMidiNote* note, int32_t end);
    CMidiInstrument* GetChannelInstrument(int channel);
    // The instrument takes the text of the name read last of those bound to it, whatever order
    // they were bound in.
    void NameInstrument(CMidiInstrument* instrument, const CMidiInstrumentNameText& name, int64_t order);
    // The track dropped after its ticks overflowed or the systems ran out.
    void DropTrack(CMidiTrackReadState& state);

    CMidi* m_midi = nullptr;
    CMidiChannelReadState m_channels[16];
    std::vector<CMidiTrack*> m_tracks;
    std::vector<CMidiTrackReadState> m_states;
    // The open notes of each track by channel * 128 + pitch, and which opened notes are closed
    // (by their order), so that a note-off finds its note in constant time.
    std::unordered_map<const CMidiTrack*, std::map<int, std::vector<CMidiOpenNote>>> m_trackOpenNotes;
    std::vector<bool> m_noteClosed;
    int64_t m_noteMatchSteps = 0;
    // Instrument names read so far, and the place of the name each instrument took its text from.
    int64_t m_namesRead = 0;
    std::unordered_map<const CMidiInstrument*, int64_t> m_nameOrder;
    // Objects the read may still make.
    int64_t m_budget = 0;
};
