// The performance reader of Standard MIDI Files over any bytes: no crash, leak or hang; an
// accepted file gives messages in time order, each a channel message.
#include <cstdint>
#include <vector>

#include "midi/synth/MidiTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::vector<TTimedMessage> timeline;
    if (!ReadMidiTimeline(data, size, timeline)) {
        if (!timeline.empty()) __builtin_trap();
        return 0;
    }
    for (size_t i = 0; i < timeline.size(); ++i) {
        if (timeline[i].micros < 0 || (i > 0 && timeline[i].micros < timeline[i - 1].micros)) __builtin_trap();
        if ((timeline[i].message & 0x80) == 0 || (timeline[i].message & 0xF0) == 0xF0) __builtin_trap();
    }
    return 0;
}
