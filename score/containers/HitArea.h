#pragma once

#include <cstdint>

// Area kinds of the hit rectangles of rhythmic symbols; Delete and the checked-tool queries are
// told which area was hit.
namespace HitArea {

inline constexpr int32_t kSymbol = 0;
inline constexpr int32_t kAccidental = 0x100;
inline constexpr int32_t kMarksAbove = 0x200;
inline constexpr int32_t kMarksBelow = 0x400;

inline constexpr bool IsMarksArea(int32_t kind) { return kind == kMarksAbove || kind == kMarksBelow; }

}  // namespace HitArea
