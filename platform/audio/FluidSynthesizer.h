#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A General MIDI software synthesizer over FluidSynth: takes packed short MIDI messages (status in
// the low byte, then the two data bytes) and renders stereo float audio on the caller's thread.
class CFluidSynthesizer {
public:
    CFluidSynthesizer();
    ~CFluidSynthesizer();
    CFluidSynthesizer(const CFluidSynthesizer&) = delete;
    CFluidSynthesizer& operator=(const CFluidSynthesizer&) = delete;

    // The installed General MIDI SoundFont (the small TimGM6mb first); empty when there is none.
    static std::string FindSoundFont();

    // Loads the SoundFont; false (and closed) when the synthesizer or the font cannot be made.
    bool Open(const std::string& soundFont, double sampleRate);
    void Close();
    bool IsOpen() const;

    // Plays one short message; system messages and malformed ones are ignored.
    void ShortMessage(uint32_t packed);
    // Every sound off and every controller reset on all channels.
    void Reset();
    // Renders the next frames into the two channel buffers.
    void Render(float* left, float* right, size_t frames);
    // The number of voices sounding now.
    int ActiveVoices() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};
