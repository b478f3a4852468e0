#pragma once

#include <vector>

#include "midi/synth/PlayerEngine.h"
#include "platform/audio/FluidSynthesizer.h"

// The General MIDI synthesizer as the render chain's sound generator: each message sounds from
// its own frame of the block.
class CFluidSynthEffect final : public ISynthEffect {
public:
    explicit CFluidSynthEffect(CFluidSynthesizer& synth) : m_synth(synth) {}

    void ProcessEvents(const std::vector<TSynthEvent>& events) override { m_events = events; }
    void Process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, size_t frames) override;

private:
    CFluidSynthesizer& m_synth;
    std::vector<TSynthEvent> m_events;
};
