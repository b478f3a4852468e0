/*
 * Tests the parts of the plug-in host that need no plug-in: splitting the stored list into paths,
 * the channel buffers handed to an effect, and the answers to capability questions. Each test runs
 * a table of cases, and the buffer test also covers counts that must be refused, since an effect
 * reports its own channel counts.
 */
#include "midi/synth/VstHost.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Only text followed by a newline is an entry: a path without one is no plug-in.
TEST(VstHost, ThePluginListTakesTheEntriesEndedByANewline) {
    struct TCase {
        std::string setting;
        Strings entries;
    };
    // An empty line is kept as an empty entry, as the last case shows; the parser does not skip
    // it.
    const TCase cases[] = {
        {"", {}},
        {"C:\\vst\\a.dll", {}},
        {"C:\\vst\\a.dll\n", {"C:\\vst\\a.dll"}},
        {"a.dll\nb.dll\nc.dll", {"a.dll", "b.dll"}},
        {"\nb.dll\n", {"", "b.dll"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(ParsePluginList(c.setting), c.entries) << c.setting;
}

// Outputs: one zeroed buffer per effect output, at least two entries, the spare ones on the first
// buffer; inputs: null until set, and only below their count.
TEST(VstHost, BuffersHoldAnOutputPerEffectOutputAndAtLeastTwoEntries) {
    struct TCase {
        int inputs, outputs;
        int entries;
    };
    // A single output still gets two entries, both on the same buffer, while an effect without
    // outputs gets none at all.
    const TCase cases[] = {{0, 0, 0}, {0, 1, 2}, {2, 2, 2}, {1, 3, 3}};
    for (const TCase& c : cases) {
        CVstBuffers buffers;
        ASSERT_TRUE(buffers.Allocate(c.inputs, c.outputs));
        EXPECT_EQ(buffers.GetInputCount(), c.inputs);
        EXPECT_EQ(buffers.GetOutputEntryCount(), c.entries);
        // The first index past the entries gives null, not the shared buffer.
        EXPECT_EQ(buffers.GetOutput(c.entries), nullptr);
        for (int i = 0; i < c.entries; ++i) {
            float* output = buffers.GetOutput(i);
            ASSERT_NE(output, nullptr);
            if (i >= c.outputs) EXPECT_EQ(output, buffers.GetOutput(0)) << i;
            // Real outputs must not share the first buffer, or one channel would overwrite
            // another.
            if (i > 0 && i < c.outputs) EXPECT_NE(output, buffers.GetOutput(0)) << i;
            EXPECT_EQ(output[0], 0.0f);
            EXPECT_EQ(output[CVstBuffers::kOutputFrames - 1], 0.0f);
        }
        float input[4] = {};
        for (int i = 0; i < c.inputs; ++i) EXPECT_EQ(buffers.GetInput(i), nullptr);
        // Valid input indices end at count - 1, so the count itself is refused, also when there
        // are no inputs.
        EXPECT_EQ(buffers.SetInput(c.inputs, input), false);
        if (c.inputs > 0) {
            EXPECT_TRUE(buffers.SetInput(c.inputs - 1, input));
            EXPECT_EQ(buffers.GetInput(c.inputs - 1), input);
        }
    }
    // Counts a plug-in made up allocate nothing.
    for (const auto& [inputs, outputs] : {std::pair{-1, 2}, std::pair{2, 1'000'000}, std::pair{65, 2}}) {
        // A refused Allocate leaves both counts at zero; one bad count is enough, even if the
        // other is fine.
        CVstBuffers buffers;
        EXPECT_FALSE(buffers.Allocate(inputs, outputs)) << inputs << " " << outputs;
        EXPECT_EQ(buffers.GetOutputEntryCount(), 0);
        EXPECT_EQ(buffers.GetInputCount(), 0);
    }
    // The limit itself is still accepted, for inputs and outputs at once.
    CVstBuffers most;
    EXPECT_TRUE(most.Allocate(CVstBuffers::kMaxChannels, CVstBuffers::kMaxChannels));
}

TEST(VstHost, CanDoAnswersTheKnownTextsExactly) {
    struct TCase {
        const char* text;
        int host, player;
    };
    const TCase cases[] = {
        {"sendVstTimeInfo", 1, 1}, {"sizeWindow", 1, 1},        {"sendVstEvents", 0, 1},
        {"sendVstMidiEvent", 0, 1}, {"openFileSelector", 0, 1}, {"closeFileSelector", 0, 1},
        {"receiveVstEvents", 0, 0}, {"SizeWindow", 0, 0},       {"", 0, 0},
    };
    // The flag selects the player's answers, which add event sending and the file selectors to the
    // host's. Matching is case-sensitive: "SizeWindow" gets 0.
    for (const TCase& c : cases) {
        EXPECT_EQ(VstHostCanDo(c.text, false), c.host) << c.text;
        EXPECT_EQ(VstHostCanDo(c.text, true), c.player) << c.text;
    }
}

}  // namespace
