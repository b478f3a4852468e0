#include "midi/playback/LiveSynthOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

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

TEST(LiveSynthOutput, AMissingSoundFontOpensNothing) {
    CLiveSynthOutput output;
    EXPECT_FALSE(output.Open("/nonexistent/font.sf2"));
    EXPECT_FALSE(output.IsOpen());
    output.Send(0x00403C90);
}

}  // namespace
