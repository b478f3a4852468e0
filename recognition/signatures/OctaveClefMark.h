#pragma once

#include <cstdint>
#include <vector>

#include "recognition/rle/RleImage.h"

struct TStaveRecord;

// What the search for a clef's octave figure found.
struct TOctaveClefMark {
    int shift = 0;    // -1: an 8 below the clef (an octave lower), +1: above, 0: none
    TShortRect box{}; // the figure: its two holes grown by a stroke
};

// The small 8 below or above a treble or bass clef at a stave's start (a guitar's treble clef, a
// tenor part's), which moves every note of the stave by an octave. Engravers set it apart from the
// clef or touching its tail, so it is known by its two holes: small white regions closed on every
// side, one over the other, in the clef's columns, together about a space high, the nearer one
// within two and a half spaces of the stave (three and a half above it, past the clef's top loop).
class COctaveClefMark {
public:
    COctaveClefMark(const CRleImage& image, const TStaveRecord& stave);
    // The figure around the clef's box (right and bottom exclusive).
    TOctaveClefMark Find(const TShortRect& clef) const;

    // The clef kind for a treble (1) or bass (2) clef class with the octave shift: 7 and 6 the
    // treble clef an octave lower and higher, 9 and 8 the bass clef's; any other class as it is.
    static int ClefKind(int clefClass, int shift);

private:
    // Closed white regions of the window (right and bottom exclusive), their boxes.
    std::vector<TShortRect> Holes(const TShortRect& window) const;
    bool Black(int x, int y) const;

    const CRleImage& m_image;
    int m_top = 0;     // the stave's top and bottom lines at its start
    int m_bottom = 0;
    int m_space = 0;
};
