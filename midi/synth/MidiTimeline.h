#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMidi;
class IProgressJob;

// A short MIDI message at its time in microseconds from the start of the performance.
struct TTimedMessage {
    int64_t micros = 0;
    uint32_t message = 0;

    bool operator==(const TTimedMessage&) const = default;
};

// The channel messages of a Standard MIDI File in time order (tracks merged, ties kept in track
// order), timed by its tempo changes; false for bytes that are not such a file. System exclusive
// and meta events other than tempo are left out.
bool ReadMidiTimeline(const uint8_t* data, size_t size, std::vector<TTimedMessage>& out);

// The performance of a MIDI model as its Standard MIDI File plays it (play order, ties, tempo); a
// key struck again while it sounds ends with the last of its notes. Muted instruments, and the
// others while one is played solo, strike no note.
bool BuildMidiTimeline(CMidi& midi, std::vector<TTimedMessage>& out);

// Renders the messages through the General MIDI synthesizer with the SoundFont into a 44,100 Hz
// stereo 16-bit WAVE file, followed by `tailMs` of the sound dying away. False when the SoundFont
// cannot be loaded, the file not written or the job cancelled; a file of that name is then left as
// it was. The job, when given, takes a range of 100 steps, one a hundredth of the performance.
bool RenderTimelineToWave(const std::vector<TTimedMessage>& timeline, const std::string& soundFont,
                          const std::string& path, uint32_t tailMs = 1000, IProgressJob* job = nullptr);
