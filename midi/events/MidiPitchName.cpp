#include "midi/events/MidiPitchName.h"

std::string FormatMidiPitchName(int pitch) {
    static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Pitches below 0 count from the octave below, so the name stays one of the twelve.
    const int step = ((pitch % 12) + 12) % 12;
    const int octave = (pitch - step) / 12;
    return std::string(kNames[step]) + "-" + std::to_string(octave);
}
