// The Standard MIDI File reader over any bytes: no crash, leak or hang; a refused file leaves no
// part; an accepted one (that met none of the reader's limits) saved as format 1, read back and
// saved again gives the first save's bytes;
// memory stays within a bound of the input's size, and the read within a bound of processor time.
#include <cstdint>
#include <cstring>
#include <ctime>

#include "fuzz/support/AllocationMeter.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/StandaloneMidiDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const qvfuzz::TAllocationMeter meter;
    CStandaloneMidiDocument first;
    CMidiFileReader reader(static_cast<int32_t>(size), data);
    const std::clock_t started = std::clock();
    const bool read = reader.ReadBuffer(first.root);
    // Two seconds and 200 microseconds a byte, far above what a read of events spread over the
    // measures takes in the sanitizer build: work that grows with the product of two counts of
    // the file, such as notes times systems, exceeds it.
    const double seconds = double(std::clock() - started) / CLOCKS_PER_SEC;
    if (seconds > 2.0 + 200e-6 * double(size)) __builtin_trap();
    if (!read) {
        if (first.root.GetPartCount() != 0) __builtin_trap();
        return 0;
    }
    first.root.SetSmfFormat(1);
    CMidiFileWriter firstSave(first.root);
    if (!firstSave.Build(false)) __builtin_trap();
    CStandaloneMidiDocument second;
    CMidiFileReader again(firstSave.GetSize(), firstSave.GetData());
    if (!again.ReadBuffer(second.root)) __builtin_trap();
    second.root.SetSmfFormat(1);
    CMidiFileWriter secondSave(second.root);
    if (!secondSave.Build(false)) __builtin_trap();
    // The model and both saves stay within a bound of the input's size.
    if (meter.Peak() > 4096 * size + (16 << 20)) __builtin_trap();
    // A read that dropped a track or cut a note (316, the model's limits for the file's size) is
    // not compared: its save holds what the limits allowed, which may read differently.
    if (!reader.GetError().empty() || !again.GetError().empty()) return 0;
    if (secondSave.GetSize() != firstSave.GetSize() ||
        std::memcmp(secondSave.GetData(), firstSave.GetData(), static_cast<size_t>(firstSave.GetSize())) != 0) {
        __builtin_trap();
    }
    return 0;
}
