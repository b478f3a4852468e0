#pragma once

#include <cstdint>

// Staff position words: the vertical place of a notehead or rest. The low 16 bits count staff
// steps upward (the bottom line of a five-line staff is 0x8000); the selector bits name the staff.
namespace StaffPosition {

inline constexpr int32_t kOwnStaff = 0x80000;
inline constexpr int32_t kStaffBelow = 0x10000;
inline constexpr int32_t kStaffAbove = 0x200000;
inline constexpr int32_t kSelectorMask = 0x2F0000;
inline constexpr int32_t kLineMask = static_cast<int32_t>(0xFFD0FFFFu);

// The default place of a rest: own staff, middle line of a five-line staff.
inline constexpr int32_t kMiddleLine = 0x88004;

inline constexpr int32_t Selector(int32_t word) { return word & kSelectorMask; }
inline constexpr int32_t LineValue(int32_t word) { return word & kLineMask; }

// Index into the per-staff arrays of a stem: 0 the staff above, 1 the own staff, 2 the staff below.
inline constexpr int StaffSlot(int32_t word) {
    const int32_t selector = Selector(word);
    if (selector == kStaffAbove) return 0;
    if (selector == kStaffBelow) return 2;
    return 1;
}

}  // namespace StaffPosition
