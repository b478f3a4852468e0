#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "midi/files/MidiFileReader.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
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

// A track of timed messages (any bytes after the delta time), stably in tick order, ended by an
// end of track at the last tick.
inline std::vector<uint8_t> TimedTrack(std::vector<std::pair<int, std::vector<uint8_t>>> messages) {
    std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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
    for (const auto& [tick, message] : messages) {
        delta(tick);
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
    delta(last);
    bytes.insert(bytes.end(), {0xFF, 0x2F, 0});
    return bytes;
}

// Note-on and note-off messages of (tick, pitch, length) notes on the channel.
inline std::vector<std::pair<int, std::vector<uint8_t>>> NoteMessages(std::initializer_list<std::tuple<int, int, int>> notes,
                                                                      int channel = 0) {
    std::vector<std::pair<int, std::vector<uint8_t>>> messages;
    for (const auto& [tick, pitch, length] : notes) {
        messages.push_back({tick + length, {uint8_t(0x80 | channel), uint8_t(pitch), 0}});
        messages.push_back({tick, {uint8_t(0x90 | channel), uint8_t(pitch), 100}});
    }
    // Offs first at a tick, so that a note ending where the next starts closes before it.
    std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : (a.second[0] & 0xF0) < (b.second[0] & 0xF0);
    });
    return messages;
}

// A meta event's bytes: FF, type, length, data.
inline std::vector<uint8_t> Meta(uint8_t type, std::vector<uint8_t> data) {
    std::vector<uint8_t> bytes = {0xFF, type, uint8_t(data.size())};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

inline std::vector<uint8_t> TextMeta(uint8_t type, const std::string& text) {
    return Meta(type, std::vector<uint8_t>(text.begin(), text.end()));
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
