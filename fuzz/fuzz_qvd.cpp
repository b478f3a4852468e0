// Drum style files.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzTablesSupport.h"
#include "score/tables/DrumStyle.h"

// Bytes the reader refuses end the run quietly; an accepted style must play through and keep its
// events when written and read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    CDrumStyle style;
    if (!style.ReadFileBytes(bytes, true)) return 0;
    if (style.GetMeasures() < 1 || style.GetBeats() < 1) __builtin_trap();
    // The playback cursor visits every measure of the pattern.
    for (int32_t measure = -3; measure < 3; ++measure) {
        // Starts run from -3 to 2, so the cursor must also take measures below zero.
        style.StartMeasure(measure);
        while (const TDrumEvent* event = style.NextEvent()) {
            if (event->GetDurationTicks(1920, 4) < 1) __builtin_trap();
        }
    }
    CDrumStyle again;
    // Events are compared, not bytes, so the written file may differ from the input.
    if (!again.ReadFileBytes(style.ToFileBytes(), true) || again.GetEvents() != style.GetEvents())
        __builtin_trap();
    return 0;
}
