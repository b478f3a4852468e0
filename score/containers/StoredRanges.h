#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/core/EnfReader.h"

// The ranges the score file's readers (and the converter of old files) hold lengths and places
// to. Layout coordinates are sums of a few of them; kept within kCoordinateLimit, any two add
// without overflowing 32 bits.
namespace qvrange {

inline constexpr int32_t kCoordinateLimit = 1 << 30;
// A width, padding, indent or margin in 1/9144 inch: about 114 inches.
inline constexpr int32_t kMaxLength = 1 << 20;
// A place in a measure (0 to 32768 across it): 32 measures beyond either end.
inline constexpr int32_t kMaxPosition = 1 << 20;
// Staff lines of a measure.
inline constexpr int32_t kMaxLineCount = 32;

inline int32_t ClampCoordinate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

// The value clamped into [low, high]; when it lay outside, a repair is noted, worded by what()
// followed by " has the impossible value <value>".
template <typename TWhat>
int32_t Checked(CEnfReader& reader, int64_t value, int32_t low, int32_t high, TWhat&& what) {
    if (value >= low && value <= high) return static_cast<int32_t>(value);
    reader.NoteRepair(std::string(what()) + " has the impossible value " + std::to_string(value));
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

}  // namespace qvrange
