#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/events/SoundingKeys.h"

namespace {

// Each step a note-on ('+') or note-off ('-') of a key by a note (0: no identity); the note-offs
// answer whether they end their key.
TEST(SoundingKeys, ANoteOffThatLeavesANoteOfItsKeySoundingIsLeftOut) {
    struct TStep {
        char kind;
        uint32_t key;
        int note;
    };
    struct TCase {
        const char* name;
        std::vector<TStep> steps;
        std::string ends;  // per note-off: 'y' it ends its key, 'n' it is left out
    };
    const std::vector<TCase> cases = {
        {"one note", {{'+', 60, 1}, {'-', 60, 1}}, "y"},
        {"a key struck again ends with its last note", {{'+', 60, 1}, {'+', 60, 2}, {'-', 60, 1}, {'-', 60, 2}}, "ny"},
        {"the later note ends first", {{'+', 60, 1}, {'+', 60, 2}, {'-', 60, 2}, {'-', 60, 1}}, "ny"},
        {"other keys apart", {{'+', 60, 1}, {'+', 61, 2}, {'-', 60, 1}, {'-', 61, 2}}, "yy"},
        {"notes that only touch", {{'+', 60, 1}, {'-', 60, 1}, {'+', 60, 2}, {'-', 60, 2}}, "yy"},
        {"a note-off of a note never struck", {{'-', 60, 1}, {'+', 60, 2}, {'-', 60, 3}, {'-', 60, 2}}, "yny"},
        {"notes without identity", {{'+', 60, 0}, {'+', 60, 0}, {'-', 60, 0}, {'-', 60, 0}, {'-', 60, 0}}, "nyy"},
        {"one note struck twice", {{'+', 60, 1}, {'+', 60, 1}, {'-', 60, 1}, {'-', 60, 1}}, "ny"},
    };
    for (const TCase& c : cases) {
        CSoundingKeys keys;
        std::vector<int> notes(8);
        std::string ends;
        for (const TStep& step : c.steps) {
            const void* note = step.note != 0 ? &notes[size_t(step.note)] : nullptr;
            if (step.kind == '+') keys.Strike(step.key, note);
            else ends += keys.Release(step.key, note) ? 'y' : 'n';
        }
        EXPECT_EQ(ends, c.ends) << c.name;
    }
}

// A message's key is its device, channel and key: not its kind or velocity.
TEST(SoundingKeys, AMessagesKeyIsItsDeviceChannelAndKey) {
    const uint32_t on = 0x01403C93u;   // device 1, note-on channel 4, key 60, velocity 64
    const uint32_t off = 0x01003C83u;  // its note-off, velocity 0
    EXPECT_EQ(CSoundingKeys::KeyOfMessage(on), CSoundingKeys::KeyOfMessage(off));
    EXPECT_NE(CSoundingKeys::KeyOfMessage(on), CSoundingKeys::KeyOfMessage(0x00403C93u));  // another device
    EXPECT_NE(CSoundingKeys::KeyOfMessage(on), CSoundingKeys::KeyOfMessage(0x01403C92u));  // another channel
    EXPECT_NE(CSoundingKeys::KeyOfMessage(on), CSoundingKeys::KeyOfMessage(0x01403D93u));  // another key
    CSoundingKeys keys;
    keys.Strike(CSoundingKeys::KeyOfMessage(on));
    keys.Strike(CSoundingKeys::KeyOfMessage(0x00403C93u));
    EXPECT_TRUE(keys.Release(CSoundingKeys::KeyOfMessage(off)));
    keys.Strike(CSoundingKeys::KeyOfMessage(on));
    keys.Clear();
    keys.Strike(CSoundingKeys::KeyOfMessage(on));
    EXPECT_TRUE(keys.Release(CSoundingKeys::KeyOfMessage(off)));
}

}  // namespace
