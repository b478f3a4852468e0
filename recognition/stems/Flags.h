#pragma once

#include <cstdint>

class CRleImage;
class CStaveParams;

// Flags hanging from the free end of a stem (stem = left, top, right, bottom; up: the stem points
// up and its flags hang from its top). The count, 0 … 6; `region` receives the union of the flags
// found when the count is positive, and `farthest` (when given) the row of the peak of the counted
// flag farthest from the stem's tip. The parameter block's transfer row 4 is the profile buffer
// (row 5 the hymnal count's second one).
int CountFreeEndFlags(const CRleImage& image, const int32_t stem[4], bool up, int32_t region[4],
                      const CStaveParams& params, int32_t* farthest = nullptr);
// A flag of a tight stack hidden in the head right of the stem nearest the flags (head = left,
// top, right, bottom; region: the flags counted; farthest: the peak row of the counted flag
// farthest from the tip, clear of the head by over a quarter space): its wedge lies in the head,
// and only its tail leaves the head on the far side, in the outer half of the flags. 1 when that
// tail is there.
int CountFlagInHead(const CRleImage& image, const int32_t stem[4], bool up, const int32_t region[4],
                    int32_t farthest, const int32_t head[4], const CStaveParams& params);
// The last flag of a stack of `count` (at least 2) whose next place lies in the head right of the
// stem nearest the flags (`nearest`), its tail running into the filled head a third beyond
// (`further`, right of the stem too): 1 when a narrow stub of it leaves the further head's far
// side and ends in white (up stems), or when the further head's quarter toward the nearest one
// reaches farther right than the nearest head's quarter on the same side by a quarter space over
// the rows no line crosses, two of them by two pixels or more.
int CountFlagTailInFurtherHead(const CRleImage& image, const int32_t stem[4], bool up, int count, int32_t farthest,
                               const int32_t nearest[4], const int32_t further[4], const CStaveParams& params);
// The same for hymnal fonts: black bands right of the stem, a quarter stave high per flag.
int CountFreeEndFlagsHymnal(const CRleImage& image, const int32_t stem[4], bool up, int32_t region[4],
                            const CStaveParams& params);

// Steps of the flag count, for the tests.
namespace flags {
// v[i] = the black extent right of column x in row first + i (its run's end minus max(its start,
// minX)); 0 for a white pixel. Rows first … last inclusive.
void GetRunExtentProfile(const CRleImage& image, int x, int first, int last, int minX, int16_t* v);
// Extents above `largest` (and jumps of more than 5 with the filter) become gaps, isolated
// values with them; every gap is then bridged by a straight line.
void CleanExtentProfile(int16_t* v, int n, int largest, bool filter);
// The next hump from `start`: its peak, or -1; `end` (the entry count on entry) receives where the
// hump ends.
int FindExtentPeak(const int16_t* v, int start, int& end);
// True when the hump tapers toward the stem's tip rather than ending at once.
bool IsFlagTaper(int peak, int n, const int16_t* v, bool up);
}  // namespace flags
