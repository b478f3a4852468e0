#pragma once

#include <cstdint>

// Two-step decimal rounding used wherever a glyph measurement becomes an integer: a non-negative
// value rounds up when its tenths digit is 6 or more, or 5 followed by a hundredths digit of 6 or
// more (2.55 -> 2, 2.56 -> 3); negative values truncate towards zero. Non-finite values give 0 and
// results are clamped to the 32-bit range.
int32_t RoundDecimal(double value);
