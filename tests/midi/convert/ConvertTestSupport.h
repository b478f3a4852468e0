#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "midi/MidiFileReader.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiNote.h"
#include "midi/MidiPart.h"
#include "midi/MidiTrack.h"
#include "tests/midi/MidiTestSupport.h"

namespace qvtest {

// A hand-written Standard MIDI File: one header, then the track chunks of the given event bytes.
inline std::vector<uint8_t> SmfBytes(int format, int division, std::initializer_list<std::vector<uint8_t>> tracks) {
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks.size()),
                                  uint8_t(division >> 8), uint8_t(division)};
    for (const std::vector<uint8_t>& events : tracks) {
        const auto n = static_cast<uint32_t>(events.size());
        bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        bytes.insert(bytes.end(), events.begin(), events.end());
    }
    return bytes;
}

// The events of a track given as (tick, pitch, length) notes on one channel, in tick order of
// their note-ons and offs, ended by an end of track.
inline std::vector<uint8_t> NoteTrack(std::initializer_list<std::tuple<int, int, int>> notes, int channel = 0) {
    std::vector<std::tuple<int, int, int>> messages;  // tick, 0 off / 1 on, pitch
    for (const auto& [tick, pitch, length] : notes) {
        messages.emplace_back(tick, 1, pitch);
        messages.emplace_back(tick + length, 0, pitch);
    }
    std::sort(messages.begin(), messages.end());
    std::vector<uint8_t> bytes;
    int last = 0;
    auto delta = [&](int tick) {
        uint32_t value = uint32_t(tick - last);
        last = tick;
        uint8_t groups[5];
        int count = 0;
        do {
            groups[count++] = uint8_t(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count-- > 0) bytes.push_back(uint8_t(groups[count] | (count > 0 ? 0x80 : 0)));
    };
    for (const auto& [tick, on, pitch] : messages) {
        delta(tick);
        bytes.insert(bytes.end(), {uint8_t((on ? 0x90 : 0x80) | channel), uint8_t(pitch), uint8_t(on ? 100 : 0)});
    }
    delta(last);
    bytes.insert(bytes.end(), {0xFF, 0x2F, 0});
    return bytes;
}

// A document read from the bytes.
struct TReadMidi {
    TFakeDocument doc;
    bool ok = false;
    explicit TReadMidi(const std::vector<uint8_t>& bytes) {
        CMidiFileReader reader(static_cast<int32_t>(bytes.size()), bytes.data());
        ok = reader.ReadBuffer(doc.root);
    }
    CMidiTrack* Track(int index) const { return doc.root.GetPart(0)->GetTrack(index); }
};

// (absolute tick, tied duration, pitch) of every note head of the track.
inline std::vector<std::tuple<int32_t, int32_t, int32_t>> HeadNotes(CMidiTrack* track) {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> notes;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
            if (note == nullptr || note->GetStatus() != 0x90 || note->GetTiePrevious() != nullptr) continue;
            notes.emplace_back(note->GetAbsoluteTime(), note->GetTiedDuration(0), note->GetPitch());
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

}  // namespace qvtest
