#pragma once

#include <cstdint>

// Widths of noteheads in layout units for a staff space, as the music font draws them.
namespace heads {

// A plain head; a stem with heads on its left stands this far from its event's place.
constexpr int32_t Plain(int32_t space) { return space * 9 / 8; }
// Where a grace stem with heads on its left stands from its event's place.
constexpr int32_t GraceStem(int32_t space) { return space * 9 / 16; }
// The small head of a grace note, right-aligned at its stem: wider than the stem's step, so it
// reaches left of its event's place.
constexpr int32_t Small(int32_t space) { return space * 3 / 4; }

// The right edge of an accidental in the given column, in quarters of the head counted from the
// event's place (negative to its left). A grace note's columns count in small heads from the left
// edge of its small head, the first a quarter clear of it.
constexpr int64_t AccidentalEdge(int64_t eventX, int32_t space, int32_t column, bool grace) {
    if (!grace) return eventX + int64_t(Plain(space)) * column / 4;
    return eventX + GraceStem(space) - Small(space) + int64_t(Small(space)) * (column - 1) / 4;
}

}  // namespace heads
