#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The PCM format of a WAVE file: interleaved frames, little-endian samples.
struct TWaveFormat {
    int16_t channels = 2;
    int32_t sampleRate = 44100;
    int16_t bitsPerSample = 16;

    int BlockAlign() const { return channels * bitsPerSample / 8; }
    uint32_t BytesPerSecond() const { return uint32_t(bitsPerSample) * uint32_t(channels) * uint32_t(sampleRate) / 8; }
};

constexpr size_t kWaveHeaderBytes = 44;

// The 44-byte RIFF header of a PCM file holding the given number of data bytes (0 while the data
// is still being written: the sizes are patched when the file is finished).
std::array<uint8_t, kWaveHeaderBytes> MakeWaveHeader(const TWaveFormat& format, uint32_t dataBytes);

// Float samples to PCM as the synthesizer's output device stores them: clamped to -1..1, scaled to
// 16 bits (1.0 is 32767, -1.0 is -32768) and, for 8-bit formats, shifted to unsigned bytes.
int16_t FloatToPcm16(float sample);
uint8_t Pcm16ToPcm8(int16_t value);

// Converts `frames` frames of the left and right channels into `out` (at least frames × block
// align bytes) in the format; channels beyond two stay untouched, other sample sizes store nothing.
void ConvertFloatFrames(const TWaveFormat& format, const float* left, const float* right, size_t frames, uint8_t* out);

// Writes a WAVE file from blocks handed over by the render thread. The render thread never waits
// for the disk: Write copies a block into one of the free records (or loses it when none fits);
// Run, on a worker thread, writes the filled records until Finish and patches the header's sizes.
class CWaveFileWriter {
public:
    // What Run reports to and asks of the progress job it runs in.
    struct TRunHooks {
        // True when the user cancelled: the loop ends and the partial file is deleted.
        std::function<bool()> cancelled;
        // Progress 0..1000, called when it changes.
        std::function<void(int)> progress;
        // The play position as a fraction 0..1 of the play length; none: no progress.
        std::function<double()> playFraction;
    };

    explicit CWaveFileWriter(std::string path);
    // Waits until a running Run has closed the file.
    ~CWaveFileWriter();
    CWaveFileWriter(const CWaveFileWriter&) = delete;
    CWaveFileWriter& operator=(const CWaveFileWriter&) = delete;

    void AllocateBuffers(int count, size_t size);
    void SetFormat(int16_t channels, int32_t sampleRate, int16_t bitsPerSample);
    // Copies the block into the first free record; false when the block was lost (no free record,
    // or the first is too small).
    bool Write(const uint8_t* data, size_t length);
    // Blocks the producer could not hand over (the device skipped them); Run then fails.
    void NoteLost(int blocks);
    int GetLostBlocks() const;
    // No more blocks will come: Run ends once the filled records are written.
    void Finish();
    // Writes the file; false when it could not be created or written, a block was lost, or the
    // user cancelled before the last block was written: the partial file is then deleted.
    bool Run(const TRunHooks& hooks);

    const std::string& GetPath() const { return m_path; }
    uint32_t GetDataBytes() const { return m_dataBytes; }

private:
    struct TRecord {
        std::vector<uint8_t> data;
        size_t used = 0;
    };

    bool WriteAll(std::FILE* file, const void* data, size_t size);

    std::string m_path;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<TRecord>> m_free;
    std::deque<std::unique_ptr<TRecord>> m_filled;
    bool m_finished = false;
    bool m_formatSet = false;
    TWaveFormat m_format;
    bool m_running = false;
    uint32_t m_dataBytes = 0;
    int m_lostBlocks = 0;
};
