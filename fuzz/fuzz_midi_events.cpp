// The data bytes of MIDI file events: a run of events as a track holds them after their delta
// times (status byte, meta type or length, data), each read by its class and written back.
#include <cstdint>
#include <memory>

#include "fuzz/support/AllocationMeter.h"
#include "midi/files/MidiByteBuffer.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/events/MidiSysExEvents.h"

namespace {

// Reads one event at the cursor; null when the bytes do not make one.
std::unique_ptr<CMidiTrackEvent> ReadEvent(CMidiByteBuffer& reader) {
    uint8_t status = 0;
    if (!reader.GetBytes(1, &status)) return nullptr;
    if (status == 0xFF) {
        uint8_t type = 0;
        int32_t length = 0;
        if (!reader.GetBytes(1, &type) || !reader.GetVarLen(length)) return nullptr;
        std::unique_ptr<CMidiMetaEvent> meta = CreateMidiMetaEvent(0, type & 0x7F);
        if (!meta->ReadData(length, reader)) return nullptr;
        return meta;
    }
    if (status == 0xF0 || status == 0xF7) {
        int32_t length = 0;
        if (!reader.GetVarLen(length)) return nullptr;
        std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(0, status, 0);
        auto* system = dynamic_cast<CMidiSysExEvent*>(event.get());
        if (system == nullptr || !system->ReadData(length, reader)) return nullptr;
        return event;
    }
    std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(0, status & 0xF0, 0);
    auto* channel = dynamic_cast<CMidiEvent*>(event.get());
    if (channel == nullptr || !channel->ReadFromFile(reader)) return nullptr;
    return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const qvfuzz::TAllocationMeter meter;
    CMidiByteBuffer reader(static_cast<int32_t>(size), data);
    CMidiByteBuffer writer;
    while (reader.GetRemaining() > 0) {
        const int32_t before = reader.GetPosition();
        const std::unique_ptr<CMidiTrackEvent> event = ReadEvent(reader);
        if (event == nullptr) break;
        // Every read moves on, and never past the end.
        if (reader.GetPosition() <= before || reader.GetPosition() > reader.GetSize()) __builtin_trap();
        event->WriteToFile(writer, 0);
    }
    // No read sizes anything beyond the bytes it was given (plus the buffers' doubling).
    if (meter.Peak() > 16 * size + 4096) __builtin_trap();
    return 0;
}
