#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/FluidSynthesizer.h"

namespace {

double Rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

TEST(FluidSynthesizer, ANoteSoundsAndResetSilencesIt) {
    const std::string font = CFluidSynthesizer::FindSoundFont();
    ASSERT_FALSE(font.empty()) << "no General MIDI SoundFont installed";
    CFluidSynthesizer synth;
    ASSERT_TRUE(synth.Open(font, 44100));
    std::vector<float> left(4410), right(4410);
    synth.Render(left.data(), right.data(), left.size());
    EXPECT_LT(Rms(left), 1e-6);
    synth.ShortMessage(0x00C0 | (0 << 8));         // program 1 on channel 1
    synth.ShortMessage(0x90 | (60 << 8) | (100 << 16));  // middle C
    synth.Render(left.data(), right.data(), left.size());
    EXPECT_GT(Rms(left), 0.01);
    EXPECT_GT(synth.ActiveVoices(), 0);
    synth.Reset();
    for (int i = 0; i < 3; ++i) synth.Render(left.data(), right.data(), left.size());
    EXPECT_LT(Rms(left), 1e-3);  // what is left of the reverb
    EXPECT_EQ(synth.ActiveVoices(), 0);
}

// Each set holds sixteen channels of its own, each set's tenth a drum channel; a set the
// synthesizer does not hold plays nothing.
TEST(FluidSynthesizer, EachChannelSetIsSixteenChannelsOfItsOwn) {
    const std::string font = CFluidSynthesizer::FindSoundFont();
    ASSERT_FALSE(font.empty()) << "no General MIDI SoundFont installed";
    std::vector<float> left(4410), right(4410);
    CFluidSynthesizer synth;
    ASSERT_TRUE(synth.Open(font, 44100, 2));
    EXPECT_EQ(synth.GetChannelSets(), 2);
    synth.ShortMessage(0x90 | (60 << 8) | (100 << 16), 0);
    synth.ShortMessage(0xB0 | (120 << 8), 1);  // all sound off on the second set's channel 1
    synth.Render(left.data(), right.data(), left.size());
    EXPECT_GT(Rms(left), 0.01);
    synth.ShortMessage(0xB0 | (120 << 8), 0);
    for (int i = 0; i < 3; ++i) synth.Render(left.data(), right.data(), left.size());
    EXPECT_LT(Rms(left), 1e-3);
    synth.ShortMessage(0x90 | (60 << 8) | (100 << 16), 2);
    EXPECT_EQ(synth.ActiveVoices(), 0);

    // A snare on channel 10 of either set sounds the same; on channel 1 it is a piano's D.
    const auto played = [&](int set, int channel) {
        CFluidSynthesizer one;
        EXPECT_TRUE(one.Open(font, 44100, 2));
        one.ShortMessage(uint32_t(0x90 | channel) | (38 << 8) | (100 << 16), set);
        std::vector<float> l(4410), r(4410);
        one.Render(l.data(), r.data(), l.size());
        return l;
    };
    const std::vector<float> drums = played(0, 9);
    EXPECT_GT(Rms(drums), 0.01);
    EXPECT_EQ(played(1, 9), drums);
    EXPECT_NE(played(1, 0), drums);
}

TEST(FluidSynthesizer, AMissingFontFailsToOpenAndRendersSilence) {
    CFluidSynthesizer synth;
    EXPECT_FALSE(synth.Open("/nonexistent/font.sf2", 44100));
    EXPECT_FALSE(synth.Open("", 44100));
    EXPECT_FALSE(synth.IsOpen());
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    synth.ShortMessage(0x90 | (60 << 8) | (100 << 16));
    synth.Render(left.data(), right.data(), left.size());
    EXPECT_EQ(Rms(left) + Rms(right), 0.0);
}

}  // namespace
