#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "midi/synth/NativeSoundsPlayer.h"

namespace {

// Sets the SoundFont for one test and puts back the installed one.
struct SoundFontScope {
    explicit SoundFontScope(const std::string& path) { CNativeSoundsPlayer::SetSoundFont(path); }
    ~SoundFontScope() { CNativeSoundsPlayer::SetSoundFont(CFluidSynthesizer::FindSoundFont()); }
};

TEST(NativeSynthDevice, CapabilitiesAndVolume) {
    TMidiOutCaps caps;
    std::memset(&caps, 0x5A, sizeof caps);
    EXPECT_EQ(NativeMidiOutGetDevCaps(0, &caps, 48), kMmInvalidParam);
    EXPECT_EQ(caps.voices, 0x5A5A);  // nothing written
    EXPECT_EQ(NativeMidiOutGetDevCaps(0, nullptr, 52), kMmInvalidParam);
    ASSERT_EQ(NativeMidiOutGetDevCaps(3, &caps, 52), kMmNoError);
    EXPECT_STREQ(caps.name, "VST plugins");
    EXPECT_EQ(caps.technology, 7);
    EXPECT_EQ(caps.voices, 16);
    EXPECT_EQ(caps.notes, 1);
    EXPECT_EQ(caps.channelMask, 0xFFFF);
    EXPECT_EQ(caps.support, 0u);
    EXPECT_EQ(NativeMidiOutVolume(nullptr, 0), kMmNotSupported);
}

TEST(NativeSynthDevice, HandleAndDeviceErrors) {
    CNativeSoundsPlayer* handle = nullptr;
    EXPECT_EQ(NativeMidiOutOpen(&handle, 1), kMmBadDeviceId);
    EXPECT_EQ(NativeMidiOutOpen(nullptr, 0), kMmInvalidParam);
    EXPECT_EQ(NativeMidiOutClose(nullptr), kMmInvalidHandle);
    EXPECT_EQ(NativeMidiOutReset(nullptr), kMmInvalidHandle);
    EXPECT_EQ(NativeMidiOutShortMsg(nullptr, 0x90), kMmInvalidHandle);
}

TEST(NativeSynthDevice, NoSoundFontMeansNoDevice) {
    SoundFontScope scope("/nonexistent/font.sf2");
    EXPECT_EQ(NativeMidiOutGetNumDevs(), 1u);  // named, but it does not load
    CNativeSoundsPlayer* handle = nullptr;
    EXPECT_EQ(NativeMidiOutOpen(&handle, 0), kMidiNoDevice);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CNativeSoundsPlayer::GetActive(), nullptr);
    CNativeSoundsPlayer::SetSoundFont("");
    EXPECT_EQ(NativeMidiOutGetNumDevs(), 0u);
}

// Opened, the device renders in real time: a note sent to it sounds in the blocks that follow; a
// second open is refused while the first is open.
TEST(NativeSynthDevice, OpenPlaysAndRefusesASecondOpen) {
    ASSERT_EQ(NativeMidiOutGetNumDevs(), 1u);
    CNativeSoundsPlayer* handle = nullptr;
    ASSERT_EQ(NativeMidiOutOpen(&handle, 0), kMmNoError);
    ASSERT_NE(handle, nullptr);
    CNativeSoundsPlayer* second = nullptr;
    EXPECT_EQ(NativeMidiOutOpen(&second, 0), kMmAllocated);
    {
        // A player made for another use neither takes the device's slot nor frees it when it goes.
        CNativeSoundsPlayer other;
        EXPECT_EQ(CNativeSoundsPlayer::GetActive(), handle);
    }
    EXPECT_EQ(CNativeSoundsPlayer::GetActive(), handle);
    EXPECT_EQ(NativeMidiOutOpen(&second, 0), kMmAllocated);
    EXPECT_EQ(NativeMidiOutShortMsg(handle, 0x643C90), kMmNoError);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_GT(handle->GetEngine().GetSamplePosition(), 0u);
    EXPECT_EQ(handle->GetEngine().QueuedMessages(), 0u);
    EXPECT_EQ(NativeMidiOutReset(handle), kMmNoError);
    EXPECT_TRUE(handle->IsTimerRunning());
    EXPECT_EQ(NativeMidiOutClose(handle), kMmNoError);
    EXPECT_EQ(CNativeSoundsPlayer::GetActive(), nullptr);
}

}  // namespace
