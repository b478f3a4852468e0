#pragma once

#include <cstdint>

class CRleImage;
class CStaveParams;

// 1 when a dark band lies between rows y0 and y1 along the slope over the columns from x0 toward
// x1; y0 becomes the band's start edge, y1 moves with it and farEdge is its other edge.
int FindStrokeBand(const CRleImage& image, int32_t& y0, int32_t& y1, int32_t& farEdge, int32_t x0, int32_t x1,
                   double slope, CStaveParams& params);
// Black pixels per column in a window `height` rows tall from y0 that follows the slope, over
// `count` columns from x0, clipped to the page; the mean rounded, and the total when asked.
void BandColumnProfile(const CRleImage& image, int32_t x0, int32_t y0, int32_t count, int32_t height, double slope,
                       int16_t* buffer, int32_t& min, int32_t& max, int32_t& mean, int64_t* sum = nullptr);
// Columns from beside x0 in the direction (-1, +1) whose run at the band's middle row y (moved by
// the slope) is black and at least 3/4 of the thickness tall. A single failing column between two
// that hold is counted with them; with leadingHole also the column beside x0 when the next holds.
int32_t TraceBandLength(const CRleImage& image, int32_t x0, int32_t y, int32_t thickness, double slope,
                        int32_t direction, CStaveParams& params, bool leadingHole = false);
// The band through row `row` leaves the stem across the beam's slope (an accidental's stroke beside
// the stem): its runs, followed along the slope over up to `span` columns from x0 in the direction,
// hold in at least half of them, and from the first to the last run no taller than `ad` and a quarter
// (two rows at least) both edges move the same way off the slope by half `ad`, two rows at least.
bool LeavesBeamSlope(const CRleImage& image, int32_t x0, int32_t direction, int32_t row, int32_t ad, double slope,
                     int32_t span);
