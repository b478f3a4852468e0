#pragma once

#include <cstdint>

#include "recognition/rle/RleImage.h"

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

// One head's working record while the accidentals in front of a chord's heads are sought: the
// result (a sharp or natural), the flat, the double sharp and the second flat (or the sign just
// left of a flat). The result's flag marks the head for searching; `limit` is where its search ends.
struct TNoteAccidentalSlot {
    bool flag = false;
    TShortRect box;
    int code = 0;
    int score = 0;
};
struct TNoteAccidentalWork {
    TNoteAccidentalSlot slots[4];
    int limit = 0;
};
