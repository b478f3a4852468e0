#pragma once

#include <cstdint>

// A profile buffer of the sign tests: the caller's values and how many of them may be written.
// A profile of a rectangle wider (or, for a row profile, higher) than the capacity is refused.
struct TProfileSpan {
    int16_t* values = nullptr;
    int capacity = 0;
};

// A point of the page for the run queries along a line.
struct TShortPoint {
    int16_t x = 0;
    int16_t y = 0;
};
