#pragma once

#include <vector>

#include "score/tables/GuitarChunkData.h"

// Finds guitar fingerings for chord labels in standard tuning and assembles the built-in chord
// library from them.
namespace chordgen {

// A chord kind: its label texts and its tones in semitones above the root. Every required tone
// must sound; the others may.
struct TChordKind {
    const char* tonality;
    const char* extension;
    const char* augmentation;
    std::vector<int> tones;
    std::vector<int> required;
};

// One fingering: a fret per string (low E first), -1 for a string that does not sound.
struct TVoicing {
    int frets[6];
    int position;  // fret at the top of the diagram, 1 for the open position
    int cost;
};

const std::vector<TChordKind>& ChordKinds();

// Every playable fingering of the kind on the root pitch class (0 = C) with the root in the
// bass, best first.
std::vector<TVoicing> FindVoicings(int rootPitchClass, const TChordKind& kind);

// The diagram of a voicing: 6 strings, 5 rows, markers relative to the position, a barre where one
// finger holds the lowest fret on several strings.
CGuitarChunkData MakeDiagram(const TVoicing& voicing, uint8_t root, const TChordKind& kind, bool primary);

// The built-in library: two positions of every kind on the twelve roots, and the best position of
// every kind again under the other spelling of six roots. Empty when a chord cannot be fingered.
std::vector<CGuitarChunkData> BuildLibrary();

}  // namespace chordgen
