#pragma once

// The hole of one half of a time signature digit (a loop of 3, 5, 6, 8 or 9), followed from its top
// down to its bottom.
enum class EDigitLoop {
    kNone,          // no hole, or one that does not widen down to its middle and narrow below it
    kOpenLeft,      // the hole runs out of the box's left side
    kOpenRight,     // the hole runs out of the box's right side
    kClosed,        // closed, its strokes alike (or too few rows to compare them)
    kLeftThicker,   // closed, its left stroke the thicker
    kRightThicker,  // closed, its right stroke the thicker
};
