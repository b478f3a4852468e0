/*
 * Renders a block in slices between its queued messages, then empties the queue so none is sent
 * twice.
 */
#include "midi/synth/FluidSynthEffect.h"

void CFluidSynthEffect::Process(const float*, const float*, float* outLeft, float* outRight, size_t frames) {
    size_t done = 0;
    for (const TSynthEvent& event : m_events) {
        // Clamped to the block: with 64 frames, deltas 10 and 80 render 10 and 54 frames, each
        // before its message.
        const size_t at = std::min<size_t>(event.deltaFrames, frames);
        if (at > done) {
            m_synth.Render(outLeft + done, outRight + done, at - done);
            done = at;
        }
        m_synth.ShortMessage(event.message);
    }
    if (frames > done) m_synth.Render(outLeft + done, outRight + done, frames - done);
    m_events.clear();
}
