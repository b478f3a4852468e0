#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "midi/synth/WaveFileWriter.h"

// Where the output device plays its blocks: the sound card, or nothing on a machine without one.
class IPcmOutput {
public:
    // Plays one block of PCM frames; the device's buffer is free again when this returns (the
    // output copies what it keeps). False when the block could not be played.
    virtual bool Play(const uint8_t* data, size_t bytes) = 0;

protected:
    ~IPcmOutput() = default;
};

// The synthesizer's wave output: ten buffers of 20 ms that take the rendered float blocks as PCM,
// play them and, during a WAVE export, hand each one to the attached file writer.
class CVstOutWaveDevice {
public:
    static constexpr int kBufferCount = 10;

    CVstOutWaveDevice() = default;
    ~CVstOutWaveDevice() { Close(); }
    CVstOutWaveDevice(const CVstOutWaveDevice&) = delete;
    CVstOutWaveDevice& operator=(const CVstOutWaveDevice&) = delete;

    // Opens with the format and the output (null: blocks are dropped after the writer has them).
    bool Open(const TWaveFormat& format, IPcmOutput* output);
    // Tells an attached writer Finish and detaches it.
    bool Close();
    bool IsOpen() const { return m_open; }
    const TWaveFormat& GetFormat() const { return m_format; }

    // Block align × ceil(sample rate / 10) / 5: 3528 bytes (882 frames, 20 ms) at 44,100 Hz stereo.
    size_t BufferBytes() const;
    size_t ChunkFrames() const { return BufferBytes() / size_t(m_format.BlockAlign()); }
    int CountBuffersInUse() const;
    // Converts and plays the frames chunk by chunk; false when it stopped early (no free buffer,
    // or the output refused a block). Every chunk goes to an attached writer, silent ones too.
    bool Write(const float* left, const float* right, size_t frames);
    // Attaches a writer (not owned; null detaches). The writer gets its records and the format; a
    // writer attached before gets Finish.
    void SetFileWriter(CWaveFileWriter* writer);
    CWaveFileWriter* GetFileWriter() const { return m_writer; }

private:
    struct TBuffer {
        std::vector<uint8_t> data;
        bool inUse = false;
    };

    TWaveFormat m_format;
    bool m_open = false;
    IPcmOutput* m_output = nullptr;
    std::vector<TBuffer> m_buffers;
    mutable std::timed_mutex m_mutex;
    CWaveFileWriter* m_writer = nullptr;
    // Chunks skipped because the buffers stayed locked; told to the writer when it is detached.
    std::atomic<int> m_skipped{0};
};
