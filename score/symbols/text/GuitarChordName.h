#pragma once

#include <string>

#include "score/tables/GuitarChunkData.h"

// The name and fingering rules of a chord record as a chord symbol uses them.

// The name: root letter and its sharp or flat, the tonality in the long or short form, the
// extension, the augmentation and "/" with the bass note when there is one.
std::string FormatChordName(const CGuitarChunkData& chord, bool longNames);
// True when both fingerings, each shifted so that its lowest fretted string lies on fret 1, are
// equal string by string and the other's position is not below the chord's.
bool SameChordFingering(const CGuitarChunkData& chord, const CGuitarChunkData& other);
// Everything but the frame byte comes from the other record.
void CopyChordAllButFrame(CGuitarChunkData& chord, const CGuitarChunkData& other);
