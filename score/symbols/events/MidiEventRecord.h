#pragma once

#include <cstdint>
#include <vector>

// The MIDI event one MIDI event chunk of a measure carries. A value: copies copy the data bytes.
struct TMidiEventRecord {
    // Chunk tag: 'chpr', 'kepr', 'ctrl', 'bend', 'pchg', 'meta' or 'sysx'.
    uint32_t tag = 0;
    // From the start of the measure, in duration units (a whole note is 0x2A000).
    int32_t time = 0;
    // 0..3: the voice whose instrument plays the event; -1: the track's instrument.
    int32_t voice = -1;
    // Meta type of 'meta' (3 = track name), status byte 0xF0 or 0xF7 of 'sysx', else 0.
    int32_t kind = 0;
    // Controller, key, bend (signed, 0 = centre) or program.
    int32_t value1 = 0;
    // Controller value or pressure.
    int32_t value2 = 0;
    // Payload of 'meta' and 'sysx'.
    std::vector<uint8_t> data;

    TMidiEventRecord() = default;
    explicit TMidiEventRecord(uint32_t chunkTag) : tag(chunkTag) {}
    bool operator==(const TMidiEventRecord&) const = default;
};
