#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/synth/OutWaveDevice.h"

// One MIDI message of a block, placed on a frame of it.
struct TSynthEvent {
    uint32_t message = 0;
    uint32_t deltaFrames = 0;
};

// A sound generator in the render chain: gets the block's messages, then renders the block from
// the chain's inputs into its own output buffers.
class ISynthEffect {
public:
    virtual ~ISynthEffect() = default;
    virtual bool IsBypassed() const { return false; }
    virtual void ProcessEvents(const std::vector<TSynthEvent>& events) = 0;
    virtual void Process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, size_t frames) = 0;
};

// Turns the short MIDI messages queued for the synthesizer into audio block by block: each block
// hands the queued messages (stamped in milliseconds) to the chain of effects at their frames,
// scales the last one's output and writes it to the wave output device.
class CPlayerEngine {
public:
    static constexpr int32_t kSampleRate = 44'100;
    // The most frames of one block (a tenth of a second).
    static constexpr size_t kMaxBlockFrames = 4410;
    static constexpr size_t kQueueWords = 4000;
    // The queue refuses a message when the words in use plus one reach this: 1000 messages at most.
    static constexpr size_t kQueueLimitWords = 2000;

    CPlayerEngine();
    ~CPlayerEngine();
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // Prepares for rendering through the effects (not owned) to the output (null: none). False
    // after undoing everything when the device does not open.
    bool Open(std::vector<ISynthEffect*> effects, IPcmOutput* output);
    bool Close();
    bool IsOpen() const { return m_open; }
    // Rendering takes place only while running.
    void SetRunning(bool running) { m_running = running; }
    bool IsRunning() const { return m_running; }

    // Queues a message stamped with the time in ms; false (queue unchanged) when the queue is full.
    bool PutMessage(uint32_t message, uint32_t timeMs);
    size_t QueuedMessages() const;
    // The frames of a block of `periodMs` milliseconds.
    static size_t FramesOfPeriod(uint32_t periodMs) { return size_t(periodMs) * kSampleRate / 1000; }
    // Renders one block that starts at blockTime (ms): the messages queued when it starts are placed
    // (time - block time) × 44 frames into it, one stamped before it or past its end on its last
    // frame. The output goes to the device; false when the device could not take all of it.
    bool Render(size_t frames, uint32_t blockTime);

    CVstOutWaveDevice& GetWaveDevice() { return m_device; }
    const float* GetLeftOutput() const { return m_outLeft.data(); }
    const float* GetRightOutput() const { return m_outRight.data(); }
    // Frames rendered since the engine opened.
    uint64_t GetSamplePosition() const { return m_samplePosition; }

private:
    std::vector<ISynthEffect*> m_effects;
    bool m_open = false;
    std::atomic<bool> m_running{false};
    mutable std::mutex m_queueLock;
    std::vector<uint32_t> m_queue;
    std::vector<float> m_silence;
    std::vector<float> m_outLeft, m_outRight;
    CVstOutWaveDevice m_device;
    uint64_t m_samplePosition = 0;
};
