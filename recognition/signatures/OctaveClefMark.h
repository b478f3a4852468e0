#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

struct TStaveRecord;

// What the search for a clef's octave figure found.
struct TOctaveClefMark {
    int shift = 0;    // -1: an 8 below the clef (an octave lower), +1: above, 0: none
    TShortRect box{}; // the figure's ink
};

// The small 8 below or above a treble or bass clef at a stave's start (a guitar's treble clef, a
// tenor part's), which moves every note of the stave by an octave: a figure apart from the clef,
// under or over its columns, about a space high, narrower than a space, whose
// middle column crosses ink three times around two holes. The figure lies past the clef's ink,
// after a white gap of at most half a space.
class COctaveClefMark {
public:
    COctaveClefMark(const CRleImage& image, const TStaveRecord& stave);
    // The figure around the clef's box (right and bottom exclusive).
    TOctaveClefMark Find(const TShortRect& clef) const;

    // The clef kind for a treble (1) or bass (2) clef class with the octave shift: 7 and 6 the
    // treble clef an octave lower and higher, 9 and 8 the bass clef's; any other class as it is.
    static int ClefKind(int clefClass, int shift);

private:
    bool FigureAt(const TShortRect& columns, int from, int step, int limit, TShortRect& box) const;
    bool IsEight(const TShortRect& box) const;
    bool Black(int x, int y) const;

    const CRleImage& m_image;
    int m_top = 0;     // the stave's top and bottom lines at the clef
    int m_bottom = 0;
    int m_space = 0;
};
