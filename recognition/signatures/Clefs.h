#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

// One clef candidate search over a region: mode 1 keeps the best candidate (start of a stave),
// mode 0 holds candidates above the inner-clef score and adds them as clef changes.
struct TClefSearch {
    int mode = 1;
    int stave = 0;
    TShortRect leftStaff{};   // the staff (first to last line) at the region's two ends
    TShortRect rightStaff{};
    TShortRect region{};
    int16_t* profile = nullptr;  // column profile of the search
    int16_t* second = nullptr;   // the shape scores' buffer
    int capacity = 0;            // values of each buffer
    int16_t* symbols = nullptr;  // located symbols (mode 0): rectangles sorted by left, then top
    TShortRect best{};
    double score = -1;
    int clef = 0;
};

// The clef class at a stave's start from the treble, bass and C scores (ties to the treble, then
// the bass clef); `percussion` when all stay at or below their thresholds.
int DecideStartClef(double treble, double bass, double c, int cClass, bool& percussion);
// 4 when the C clef's ink sits within (B - T + 2) / 4 of centred between the staff's top T and
// bottom B, else 5 when it stands high, 3 when low.
int CClefClass(int inkTop, int inkBottom, int staffTop, int staffBottom);
// The start of the block after a bracket or barline and its white gap at a stave's start; -1 none.
int StaveStartBlock(const int16_t* profile, int width, int h);
// A peak of the profile above t at `position`: its range (position = first, end = last), the
// index of its maximum; the maximum, or -1 when the value at the position is not above t.
int FindProfilePeak(const int16_t* profile, int length, int t, int& position, int& end, int& peakIndex);
// A measured ratio for a fuzzy rule: the rule's lower foot minus 1 when the denominator is 0.
double ClefRuleRatio(double numerator, double denominator, double lowFoot);
