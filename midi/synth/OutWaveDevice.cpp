/*
 * Cuts rendered float audio into chunks of at most one buffer, converts each to PCM and passes it
 * first to an attached file writer and then to the output. One timed lock covers a chunk's whole
 * way and also the exchange of writers, so a writer is not swapped in the middle of a block.
 */
#include "midi/synth/OutWaveDevice.h"

#include <algorithm>
#include <chrono>

bool CVstOutWaveDevice::Open(const TWaveFormat& format, IPcmOutput* output) {
    Close();
    // A positive block align is also needed as the divisor in ChunkFrames.
    if (format.channels <= 0 || format.sampleRate <= 0 || format.BlockAlign() <= 0) return false;
    m_format = format;
    m_output = output;
    m_buffers.assign(kBufferCount, TBuffer{});
    for (TBuffer& buffer : m_buffers) buffer.data.assign(BufferBytes(), 0);
    m_open = true;
    return true;
}

bool CVstOutWaveDevice::Close() {
    SetFileWriter(nullptr);
    m_buffers.clear();
    m_output = nullptr;
    m_open = false;
    return true;
}

size_t CVstOutWaveDevice::BufferBytes() const {
    const size_t tenth = (size_t(m_format.sampleRate) + 9) / 10;
    // Dividing last can leave a partial frame, which ChunkFrames drops: 11,025 Hz mono 16-bit
    // gives 2 × 1103 / 5 = 441 bytes, or 220 frames.
    return size_t(m_format.BlockAlign()) * tenth / 5;
}

int CVstOutWaveDevice::CountBuffersInUse() const {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_buffers.begin(), m_buffers.end(), [](const TBuffer& b) { return b.inUse; }));
}

bool CVstOutWaveDevice::Write(const float* left, const float* right, size_t frames) {
    if (!m_open) return false;
    const size_t chunk = ChunkFrames();
    const size_t align = size_t(m_format.BlockAlign());
    for (size_t start = 0; start < frames; start += chunk) {
        // 1000 frames at 44,100 Hz stereo go out as 882 and then 118.
        const size_t count = std::min(chunk, frames - start);
        std::unique_lock lock(m_mutex, std::chrono::milliseconds(1000));
        if (!lock.owns_lock()) {  // neither played nor written: the sound skips
            ++m_skipped;
            continue;
        }
        auto free = std::find_if(m_buffers.begin(), m_buffers.end(), [](const TBuffer& b) { return !b.inUse; });
        if (free == m_buffers.end()) return false;
        ConvertFloatFrames(m_format, left + start, right + start, count, free->data.data());
        free->inUse = true;
        const size_t bytes = count * align;
        if (m_writer) m_writer->Write(free->data.data(), bytes);
        const bool played = !m_output || m_output->Play(free->data.data(), bytes);
        // Released before the result is tested, so a refused block does not keep its buffer.
        free->inUse = false;
        if (!played) return false;
    }
    return true;
}

void CVstOutWaveDevice::SetFileWriter(CWaveFileWriter* writer) {
    if (writer) {
        // 100 records of 20 ms let the disk fall about two seconds behind.
        writer->AllocateBuffers(100, BufferBytes());
        writer->SetFormat(m_format.channels, m_format.sampleRate, m_format.bitsPerSample);
    }
    std::lock_guard lock(m_mutex);
    if (m_writer) {
        // Losses are reported before Finish, so they are counted when the writer's Run checks for
        // gaps at its end.
        if (const int skipped = m_skipped.exchange(0)) m_writer->NoteLost(skipped);
        m_writer->Finish();
    }
    m_skipped = 0;
    m_writer = writer;
}
