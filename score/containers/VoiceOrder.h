#pragma once

#include <array>
#include <cstdint>

class CVerticalEventChunk;

// The order of the four voice slots of a vertical event that continues its neighbour's voices.
struct TVoiceOrder {
    // Fills the order (voice n takes the chunk of slot order[n]); false when none was found.
    static bool Compute(const CVerticalEventChunk& event, std::array<int32_t, 4>& order);
};
