/*
 * Converts float samples to PCM and streams finished blocks to a WAVE file without making the
 * audio thread wait for the disk. Write copies a block into a free record and queues it; Run, on
 * another thread, takes it off, writes it and returns the record. One lock guards the queues and
 * flags but is not held during file writes. Records and format must be set before blocks arrive,
 * and Finish lets Run drain the queue and complete the header.
 */
#include "midi/synth/WaveFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Bytes are stored low first whatever the machine's order, as WAVE requires; Put32 builds on this,
// so 0x01020304 becomes 04 03 02 01.
void Put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

// The largest data size the header's 32-bit RIFF size can describe.
constexpr uint32_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - 36;

}  // namespace

std::array<uint8_t, kWaveHeaderBytes> MakeWaveHeader(const TWaveFormat& format, uint32_t dataBytes) {
    std::array<uint8_t, kWaveHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size counts the pad byte that keeps an odd data chunk word-aligned.
    Put32(&h[4], dataBytes + 36 + (dataBytes & 1));
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    Put32(&h[16], 16);
    Put16(&h[20], 1);
    Put16(&h[22], uint16_t(format.channels));
    Put32(&h[24], uint32_t(format.sampleRate));
    Put32(&h[28], format.BytesPerSecond());
    Put16(&h[32], uint16_t(format.BlockAlign()));
    Put16(&h[34], uint16_t(format.bitsPerSample));
    std::memcpy(&h[36], "data", 4);
    // The pad byte is left out here: 5 data bytes give a data size of 5 but a RIFF size of 42, for
    // a file of 50 bytes.
    Put32(&h[40], dataBytes);
    return h;
}

int16_t FloatToPcm16(float sample) {
    // NaN counts as silence; the clamp keeps overdriven output at full scale.
    const double s = std::isnan(sample) ? 0.0 : double(sample);
    // Clamps to -1..1 without branches: 2.0 gives (3 - 1) / 2 = 1 and 0.5 stays 0.5. The scale and
    // offset below then take 1 to 32767, -1 to -32768 and 0 to 0.
    const double c = (std::fabs(s + 1.0) - std::fabs(s - 1.0)) / 2.0;
    return int16_t(std::trunc(c * 32767.506 - 0.5));
}

// 8-bit WAVE samples are unsigned around 128: -32768 becomes 0, 32767 becomes 255, and -255 to 255
// all become 128 because the division truncates towards zero.
uint8_t Pcm16ToPcm8(int16_t value) { return uint8_t(value / 256 + 128); }

void ConvertFloatFrames(const TWaveFormat& format, const float* left, const float* right, size_t frames, uint8_t* out) {
    const int bytes = format.bitsPerSample / 8;
    const int align = format.BlockAlign();
    // Mono takes the left input alone; channels past the second are left untouched in the output.
    const int channels = std::min<int>(format.channels, 2);
    if (bytes != 1 && bytes != 2) return;
    for (size_t f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch) {
            const int16_t v = FloatToPcm16(ch == 0 ? left[f] : right[f]);
            uint8_t* at = out + f * align + ch * bytes;
            if (bytes == 2)
                Put16(at, uint16_t(v));
            else
                *at = Pcm16ToPcm8(v);
        }
    }
}

CWaveFileWriter::CWaveFileWriter(std::string path) : m_path(std::move(path)) {}

CWaveFileWriter::~CWaveFileWriter() {
    std::unique_lock lock(m_lock);
    // Run still uses the members, so destruction waits for it; without Finish or a cancel this
    // would block.
    m_changed.wait(lock, [this] { return !m_running; });
}

void CWaveFileWriter::AllocateBuffers(int count, size_t size) {
    std::lock_guard lock(m_lock);
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<TRecord>();
        record->data.resize(size);
        m_free.push_back(std::move(record));
    }
}

void CWaveFileWriter::SetFormat(int16_t channels, int32_t sampleRate, int16_t bitsPerSample) {
    std::lock_guard lock(m_lock);
    m_format = TWaveFormat{channels, sampleRate, bitsPerSample};
    // A channel count of zero or less leaves Run waiting for a format.
    m_formatSet = channels > 0;
    m_changed.notify_all();
}

bool CWaveFileWriter::Write(const uint8_t* data, size_t length) {
    std::lock_guard lock(m_lock);
    // Just the front record is looked at. When none is free or it is too small, the block is
    // dropped and counted at once, which later makes Run fail.
    if (m_free.empty() || m_free.front()->data.size() < length) {
        ++m_lostBlocks;
        return false;
    }
    std::unique_ptr<TRecord> record = std::move(m_free.front());
    m_free.pop_front();
    std::memcpy(record->data.data(), data, length);
    record->used = length;
    m_filled.push_back(std::move(record));
    m_changed.notify_all();
    return true;
}

void CWaveFileWriter::NoteLost(int blocks) {
    std::lock_guard lock(m_lock);
    m_lostBlocks += blocks;
}

int CWaveFileWriter::GetLostBlocks() const {
    std::lock_guard lock(m_lock);
    return m_lostBlocks;
}

void CWaveFileWriter::Finish() {
    std::lock_guard lock(m_lock);
    m_finished = true;
    m_changed.notify_all();
}

bool CWaveFileWriter::WriteAll(std::FILE* file, const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool CWaveFileWriter::Run(const TRunHooks& hooks) {
    const auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
    std::FILE* file = std::fopen(m_path.c_str(), "wb");
    if (!file) return false;
    TWaveFormat format;
    {
        // The timed wait lets a cancel be noticed within about 50 ms even if no format comes. The
        // hook is called here with the lock held, so it should not call back into the writer.
        std::unique_lock lock(m_lock);
        m_running = true;
        while (!m_formatSet && !cancelled()) m_changed.wait_for(lock, std::chrono::milliseconds(50));
        format = m_format;
    }
    m_dataBytes = 0;
    // A placeholder that reserves the header's space, since the data size is not known until the
    // last block.
    bool ok = WriteAll(file, MakeWaveHeader(format, 0).data(), kWaveHeaderBytes);
    int lastProgress = 0;
    bool wasCancelled = false;
    while (ok) {
        if (cancelled()) {
            wasCancelled = true;
            break;
        }
        std::unique_ptr<TRecord> record;
        {
            std::unique_lock lock(m_lock);
            if (m_filled.empty()) {
                // Tested only when the queue is empty, so blocks queued before Finish are still
                // written.
                if (m_finished) break;
                m_changed.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            record = std::move(m_filled.front());
            m_filled.pop_front();
        }
        // A file the header cannot describe any more is cut at the last block that fits.
        if (record->used <= kMaxDataBytes - m_dataBytes) {
            ok = WriteAll(file, record->data.data(), record->used);
            // m_dataBytes stays within the limit, so the subtraction in the test above cannot
            // wrap.
            if (ok) m_dataBytes += uint32_t(record->used);
        }
        {
            // The record goes back even after a failed or omitted write, keeping the pool at its
            // size.
            std::lock_guard lock(m_lock);
            m_free.push_back(std::move(record));
        }
        if (hooks.playFraction && hooks.progress) {
            // Progress runs from 0 to 1000, 0.4567 giving 456, and is reported only on a change,
            // so a starting 0 is not sent.
            const int value = int(std::clamp(hooks.playFraction(), 0.0, 1.0) * 1000.0);
            if (value != lastProgress) {
                lastProgress = value;
                hooks.progress(value);
            }
        }
    }
    // The pad byte matches the one counted in the RIFF size and is not added to m_dataBytes.
    if (ok && (m_dataBytes & 1)) {
        const uint8_t pad = 0;
        ok = WriteAll(file, &pad, 1);
    }
    if (ok) {
        ok = std::fseek(file, 0, SEEK_SET) == 0 &&
             WriteAll(file, MakeWaveHeader(format, m_dataBytes).data(), kWaveHeaderBytes);
    }
    // fclose stands first so the file is closed even after an error; a failed final flush counts
    // as a failure too.
    ok = std::fclose(file) == 0 && ok;
    {
        // A file with a gap is not the performance: it fails like a write error.
        std::lock_guard lock(m_lock);
        ok = ok && m_lostBlocks == 0;
    }
    // Done after closing, so no partial file stays behind on an error, a gap or a cancel.
    if (!ok || wasCancelled) std::remove(m_path.c_str());
    {
        std::lock_guard lock(m_lock);
        // From here a waiting destructor may proceed, so only locals may be used after this block.
        // Notifying under the lock keeps the condition alive until the call is done.
        m_running = false;
        m_changed.notify_all();
    }
    return ok && !wasCancelled;
}
