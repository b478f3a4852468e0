#pragma once

#include <cstdint>

class CDrumStyle;
class CMidi;
class CMidiTrack;

// Captures a drum style from the percussion notes of a range of measures of a MIDI document.
namespace qvdrums {

// The measures a capture can take: those of the track's part, or of the whole document for no
// track.
int32_t CountCaptureMeasures(const CMidi& midi, const CMidiTrack* track);

// Holds the beginning (1-based) and the length to the measures there are: the beginning at most the
// count (at least 1), a length of at least 1 that ends at the last measure at the latest.
void ClampCaptureRange(int32_t measureCount, int32_t& beginning, int32_t& length);

// Adds to the style the notes of percussion instruments that start in the measures from beginning
// (1-based) on, length of them, of the track or of every track (null), and sets the style's beats
// and at least length measures. Measures count from the reference part's system where the range
// begins: the track's part, or the first part; a note of another part is placed in the reference
// part's system at its time. A note that continues a tie is not taken. Answers the notes taken.
int32_t CaptureDrumPattern(CMidi& midi, CMidiTrack* track, int32_t beginning, int32_t length, CDrumStyle& style);

}  // namespace qvdrums
