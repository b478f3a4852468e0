/*
 * Moves queued MIDI messages and audio through a chain of effects, one block per Render call.
 * Messages may be queued from other threads under the queue lock; the effect list and sample
 * buffers have no lock, so Open and Close must not overlap Render. The effects are borrowed and
 * must stay alive until Close.
 */
#include "midi/synth/PlayerEngine.h"

#include <algorithm>
#include <cmath>

CPlayerEngine::CPlayerEngine() = default;

CPlayerEngine::~CPlayerEngine() { Close(); }

bool CPlayerEngine::Open(std::vector<ISynthEffect*> effects, IPcmOutput* output) {
    Close();
    for (ISynthEffect* effect : effects) {
        if (!effect) return false;
    }
    m_effects = std::move(effects);
    m_queue.clear();
    m_queue.reserve(kQueueWords);
    m_silence.assign(kMaxBlockFrames, 0.0f);
    m_outLeft.assign(kMaxBlockFrames, 0.0f);
    m_outRight.assign(kMaxBlockFrames, 0.0f);
    m_samplePosition = 0;
    if (!m_device.Open(TWaveFormat{2, kSampleRate, 16}, output)) {
        Close();
        return false;
    }
    m_open = true;
    return true;
}

bool CPlayerEngine::Close() {
    m_running = false;
    m_device.Close();
    m_effects.clear();
    {
        std::lock_guard lock(m_queueLock);
        m_queue.clear();
    }
    m_open = false;
    return true;
}

bool CPlayerEngine::PutMessage(uint32_t message, uint32_t timeMs) {
    std::lock_guard lock(m_queueLock);
    // Each message takes two words: with 1998 in use one more fits, and at 2000 the next is
    // refused.
    if (m_queue.size() + 1 >= kQueueLimitWords) return false;
    m_queue.push_back(message);
    m_queue.push_back(timeMs);
    return true;
}

size_t CPlayerEngine::QueuedMessages() const {
    std::lock_guard lock(m_queueLock);
    return m_queue.size() / 2;
}

bool CPlayerEngine::Render(size_t frames, uint32_t blockTime) {
    if (!m_open || !m_running || frames == 0) return false;
    frames = std::min(frames, kMaxBlockFrames);
    std::vector<TSynthEvent> events;
    size_t words = 0;
    {
        std::lock_guard lock(m_queueLock);
        // Only this many words belong to the block; they stay queued while the effects run, and
        // messages arriving meanwhile wait behind them for the next block.
        words = m_queue.size() & ~size_t(1);
        events.reserve(words / 2);
        for (size_t i = 0; i < words; i += 2) {
            // 32-bit arithmetic read unsigned: a message stamped before the block wraps past its end.
            uint32_t delta = (m_queue[i + 1] - blockTime) * 44u;
            // In a block of 882 frames, a stamp 5 ms after the start lands on frame 220. One 1 ms
            // before it wraps to 4,294,967,252 and is put on frame 881. The stable sort below
            // keeps such messages in queue order.
            if (delta >= frames) delta = uint32_t(frames - 1);
            events.push_back(TSynthEvent{m_queue[i], delta});
        }
    }
    // Effects take their events in frame order.
    std::stable_sort(events.begin(), events.end(),
                     [](const TSynthEvent& a, const TSynthEvent& b) { return a.deltaFrames < b.deltaFrames; });
    const float* inLeft = m_silence.data();
    const float* inRight = m_silence.data();
    // Two buffer pairs take turns, so an effect reads its predecessor's output while writing to
    // the other pair. A bypassed effect leaves the input pointers alone, which passes the sound on
    // unchanged.
    std::vector<float> bufLeft[2], bufRight[2];
    int which = 0;
    bool processed = false;
    for (ISynthEffect* effect : m_effects) {
        if (effect->IsBypassed()) continue;
        bufLeft[which].assign(frames, 0.0f);
        bufRight[which].assign(frames, 0.0f);
        effect->ProcessEvents(events);
        effect->Process(inLeft, inRight, bufLeft[which].data(), bufRight[which].data(), frames);
        inLeft = bufLeft[which].data();
        inRight = bufRight[which].data();
        which ^= 1;
        processed = true;
    }
    {
        std::lock_guard lock(m_queueLock);
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(words));
    }
    if (processed) {
        // Bypassed effects count too: four in the list give a gain of 0.5 even if one plays. A
        // processed block implies a non-empty list, so the division is defined.
        const float gain = float(std::sqrt(1.0 / double(m_effects.size())));
        for (size_t i = 0; i < frames; ++i) {
            m_outLeft[i] = gain * inLeft[i];
            m_outRight[i] = gain * inRight[i];
        }
    } else {
        // Silence is still written, so an export keeps its timing.
        std::fill(m_outLeft.begin(), m_outLeft.begin() + std::ptrdiff_t(frames), 0.0f);
        std::fill(m_outRight.begin(), m_outRight.begin() + std::ptrdiff_t(frames), 0.0f);
    }
    m_samplePosition += frames;
    return m_device.Write(m_outLeft.data(), m_outRight.data(), frames);
}
