#include "midi/playback/LiveSynthOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Sets an environment variable for the scope.
struct TEnv {
    TEnv(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
    ~TEnv() { unsetenv(name); }
    const char* name;
};

// FluidSynth's file driver stands in for a sound card: a note played through it is written out
// at real-time pace, and closing stops the driver without hanging.
TEST(LiveSynthOutput, PlaysThroughFluidSynthsOwnDriver) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qv_live_output.raw";
    std::filesystem::remove(file);
    const std::string setting = "file:" + file.string();
    TEnv env("QV_AUDIO_DRIVER", setting.c_str());
    CLiveSynthOutput output;
    if (CFluidSynthesizer::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_TRUE(output.Open());
    EXPECT_EQ(output.GetDriverName(), setting);
    output.Send(0x00403C90);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(output.ActiveVoices(), 0);
    output.Send(0x00003C80);
    output.Close();
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove(file);
}

TEST(LiveSynthOutput, WithoutADriverMessagesStillReachTheSynthesizer) {
    TEnv env("QV_AUDIO_DRIVER", "none");
    CLiveSynthOutput output;
    if (CFluidSynthesizer::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_TRUE(output.Open());
    EXPECT_EQ(output.GetDriverName(), "none");
    output.Send(0x00403C90);
    EXPECT_EQ(output.GetMessagesSent(), 1u);
}

// Channels spread over two outputs stay apart: the second output's channel 1 silencing its notes
// leaves the first output's note sounding.
TEST(LiveSynthOutput, EachOutputPortPlaysOnChannelsOfItsOwn) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qv_live_ports.raw";
    std::filesystem::remove(file);
    const std::string setting = "file:" + file.string();
    TEnv env("QV_AUDIO_DRIVER", setting.c_str());
    CLiveSynthOutput output;
    if (CFluidSynthesizer::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_TRUE(output.Open());
    // Waits (at most 5 s) until the driver has rendered a tenth of a second more.
    const auto rendered = [&file] {
        std::error_code error;
        const uintmax_t from = std::filesystem::file_size(file, error);
        for (int i = 0; i < 500 && std::filesystem::file_size(file, error) <= from + 44'100 * 4 / 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    output.Send(0x01403C90);  // port 1: note-on, channel 1
    output.Send(0x020078B0);  // port 2: all sound off, channel 1
    rendered();
    EXPECT_GT(output.ActiveVoices(), 0);
    output.Send(0x010078B0);
    rendered();
    EXPECT_EQ(output.ActiveVoices(), 0);
    output.Close();
    std::filesystem::remove(file);
}

// A port chosen outside the program takes its own messages, without the port byte; the other
// ports, and every port again once the routing is dropped, play on the synthesizer.
TEST(LiveSynthOutput, APortRoutedOutsideSendsItsMessagesThereAndNotToTheSynthesizer) {
    TEnv env("QV_AUDIO_DRIVER", "none");
    CLiveSynthOutput output;
    if (CFluidSynthesizer::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_TRUE(output.Open());
    std::vector<std::pair<uint32_t, int>> outside;
    output.RouteExternalPorts({-1, -1, 1, 0}, [&outside](uint32_t message, int destination) {
        outside.emplace_back(message, destination);
    });
    output.Send(0x03403C90);  // port 3: its destination 0
    output.Send(0x02403E90);  // port 2: its destination 1
    output.Send(0x01404090);  // port 1: the synthesizer
    output.Send(0x07404190);  // port 7, past the routing: the synthesizer
    EXPECT_EQ(outside, (std::vector<std::pair<uint32_t, int>>{{0x403C90, 0}, {0x403E90, 1}}));
    EXPECT_EQ(output.ActiveVoices(), 2);
    output.RouteExternalPorts({}, nullptr);
    output.Send(0x03404390);
    EXPECT_EQ(outside.size(), 2u);
    EXPECT_EQ(output.ActiveVoices(), 3);
}

TEST(LiveSynthOutput, AMissingSoundFontOpensNothing) {
    CLiveSynthOutput output;
    EXPECT_FALSE(output.Open("/nonexistent/font.sf2"));
    EXPECT_FALSE(output.IsOpen());
    output.Send(0x00403C90);
}

}  // namespace
