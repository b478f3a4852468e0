#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A General MIDI software synthesizer over FluidSynth: takes packed short MIDI messages (status in
// the low byte, then the two data bytes) and renders stereo float audio on the caller's thread.
// It may hold several sets of the sixteen MIDI channels (one for each output that plays through
// it), each with its drum channel 10.
class CFluidSynthesizer {
public:
    CFluidSynthesizer();
    ~CFluidSynthesizer();
    CFluidSynthesizer(const CFluidSynthesizer&) = delete;
    CFluidSynthesizer& operator=(const CFluidSynthesizer&) = delete;

    // The installed General MIDI SoundFont (the small TimGM6mb first); empty when there is none.
    static std::string FindSoundFont();

    static constexpr int kMaxChannelSets = 16;

    // Loads the SoundFont; false (and closed) when the synthesizer or the font cannot be made.
    // The channel sets are clamped to 1..kMaxChannelSets.
    bool Open(const std::string& soundFont, double sampleRate, int channelSets = 1);
    void Close();
    bool IsOpen() const;

    int GetChannelSets() const;

    // Plays one short message on the channel of a set; system messages, malformed ones and those
    // of a set the synthesizer does not hold are ignored.
    void ShortMessage(uint32_t packed, int channelSet = 0);
    // Every sound off and every controller reset on all channels of every set.
    void Reset();
    // Renders the next frames into the two channel buffers.
    void Render(float* left, float* right, size_t frames);
    // The number of voices sounding now.
    int ActiveVoices() const;

    // Live audio: FluidSynth's own audio driver of that name ("pulseaudio", "alsa", ...; "file"
    // writes to `fileName` at real-time pace) renders on its thread from now on. False, with no
    // driver, when the synthesizer is closed or the driver does not open.
    bool StartAudioDriver(const std::string& driver, const std::string& fileName = {});
    void StopAudioDriver();
    bool HasAudioDriver() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};
