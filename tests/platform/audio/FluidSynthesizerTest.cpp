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
