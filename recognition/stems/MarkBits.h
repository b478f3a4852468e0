#pragma once

#include <cstdint>

// The marks word of a stem chord: bit 1 << k has the chord's mark rectangle k.
enum EMarkBit : int32_t {
    kMarkUpBow = 0x1,
    kMarkDownBow = 0x2,
    kMarkFermataAbove = 0x4,
    kMarkFermataBelow = 0x8,
    kMarkAccentAbove = 0x10,
    kMarkAccentBelow = 0x20,
    kMarkStrongAccentAbove = 0x40,
    kMarkStrongAccentBelow = 0x80,
    kMarkTenutoAbove = 0x100,
    kMarkTenutoBelow = 0x200,
    kMarkStaccatoAbove = 0x400,
    kMarkStaccatoBelow = 0x800,
    kMarkInvertedMordentAbove = 0x1000,
    kMarkInvertedMordentBelow = 0x2000,
    kMarkMordentAbove = 0x4000,
    kMarkMordentBelow = 0x8000,
};
