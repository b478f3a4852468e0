#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

// The marks around a stem chord: fermatas, bowings, accents, tenutos and staccatos, and the dot
// search the augmentation dots share. It reads the page's metrics and run lists only. A finder
// holds no state of its own beyond what it is handed.
class CMarkFinder {
public:
    CMarkFinder(const TPageMetrics& page, CRleImage& rle);

    // Marks around a stem chord. R is the chord's rectangle, t the stave's
    // line-thickness value, w its mean filled-head width, yT and yB its top and bottom line at the
    // chord; `rows` are two scratch buffers of a page row or column each. Each test answers the
    // mark bits it found (stems/MarkBits.h) with their rectangles in `above` and `below`.
    int FindFermatas(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows, TShortRect& above,
                     TShortRect& below);
    // Down-bow into `downBow` (0x2), up-bow into `upBow` (0x1).
    int FindBowings(const TShortRect& r, int t, int w, int yT, int16_t* const* rows, TShortRect& downBow,
                    TShortRect& upBow);
    int FindAccents(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows, TShortRect& above,
                    TShortRect& below);
    int FindStrongAccents(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows,
                          TShortRect& above, TShortRect& below);
    int FindTenutos(const TShortRect& r, int t, int w, int16_t* const* rows, TShortRect& above, TShortRect& below);
    // Below the chord first; above only when no dot is below, so at most one bit.
    int FindStaccatos(const TShortRect& r, int t, int16_t* const* rows, TShortRect& above, TShortRect& below);
    // Every test in turn, the bowings only when asked for and the staccato test only without a
    // fermata; rects[k] receives the rectangle of bit 1 << k.
    int FindChordMarks(const TShortRect& r, int t, int w, int yT, int yB, int16_t* const* rows, bool bowings,
                       TShortRect rects[12]);
    // A dot of sizes m … M in the search rectangle whose right edge stays g left of its right side:
    // the dot's largest right x (its box in `out`), 0 when there is none.
    int FindDot(const TShortRect& search, int16_t* profile, int16_t* pairs, int m, int M, int g, TShortRect& out);
    // An augmentation dot in a search rectangle starting right of its note or rest, as FindDot; a dot
    // behind a stroke of the rectangle that crosses the dot's rows and half its height beyond (the
    // bowl of the next note's flat behind its stem) is none.
    int FindAugmentationDot(const TShortRect& search, int16_t* profile, int16_t* pairs, int m, int M, int g,
                            TShortRect& out);
    // A dot at the left end of the over-wide run a … b - 1 of row y, joined on its right by a stroke:
    // its columns a … cut - 1; false when that end is no dot's.
    bool DotEnd(int y, int a, int b, int M, int& cut) const;
    // A dot at the left end of the over-wide run a … b - 1 of row y whose far side a thin stroke
    // crosses, the run going on past the stroke as a bar: the stroke's columns ss … se - 1; false
    // when that end is no dot's.
    bool DotUnderStroke(int y, int a, int b, int M, int& ss, int& se) const;
    // The one range ss … se - 1 of columns a … b - 1 whose runs through row y are taller than a dot,
    // at most M/3 columns thick; false when there is none or more than one.
    bool CrossingStroke(int a, int b, int y, int M, int& ss, int& se) const;
    // Shape tracers: nonzero when the shape is in the search rectangle. Direction 1 has the point
    // (or crown) at the bottom, 0 at the top; a thickness of -1 means the two arms are one stroke.
    int TraceWedge(const TShortRect& search, int t, int w, int16_t* const* rows, int direction, TShortRect& out,
                   int& leftThickness, int& rightThickness);
    int TraceFermata(const TShortRect& search, int t, int w, int16_t* const* rows, int direction, TShortRect& out,
                     int& leftThickness, int& rightThickness);
    int TraceAccent(const TShortRect& search, int t, int w, int16_t* const* rows, TShortRect& out);
    int TraceDownBow(const TShortRect& search, int t, int w, int16_t* const* rows, TShortRect& out);
    // Direction 1 searches downward from the note, 0 upward.
    int TraceTenuto(const TShortRect& search, int t, int w, int16_t* const* rows, TShortRect& out, int direction);
    // Of the columns first … last, the one whose black run through row y (shorter than limit)
    // reaches furthest below (above) y; mode -1 the first such column, +1 the last, 0 the first
    // strictly largest from the middle outward. -1 when no column is black there.
    int FindColumnReachingDown(int first, int last, int y, int mode, int limit) const;
    int FindColumnReachingUp(int first, int last, int y, int mode, int limit) const;
    // Of the rows first … last, the one whose black run through column x (shorter than limit)
    // reaches furthest left (right) of x; flag 0 the first, 1 the last of the largest. -1 when none.
    int FindRowReachingLeft(int x, int first, int last, int flag, int limit) const;
    int FindRowReachingRight(int x, int first, int last, int flag, int limit) const;

private:
    // The part of `source` inside the page into `destination`: 1, or 0 when it is empty.
    int ClipRect(TShortRect& destination, const TShortRect& source) const;

    const TPageMetrics& m_page;
    CRleImage& m_rle;
};
