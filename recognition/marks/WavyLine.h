#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

// True when the rectangle (left, top, right, bottom) holds a tall wavy vertical line, an
// arpeggio's: a continuous stroke whose left and right edges both swing with like, regular periods
// no longer than 1.5 p. The rectangle then becomes the line's core widened by half its width on
// each side, from its first to its last row. `buffer` holds `length` values (two edge profiles of
// the line).
bool IsWavyVerticalLine(const CRleImage& image, int32_t rect[4], int16_t* buffer, int length, int p);
