#include "score/containers/VoiceOrder.h"

// The cost search over the slot permutations is not built yet: every event keeps its slots.
bool TVoiceOrder::Compute(const CVerticalEventChunk& event, std::array<int32_t, 4>& order) {
    order = {0, 1, 2, 3};
    return true;
}
