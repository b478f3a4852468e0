#include "midi/synth/MidiTimeline.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "midi/events/SoundingKeys.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/Midi.h"
#include "midi/synth/FluidSynthEffect.h"
#include "midi/synth/PlayerEngine.h"
#include "platform/audio/FluidSynthesizer.h"
#include "platform/core/JobProgress.h"
#include "platform/core/ReplaceFile.h"

namespace {

struct TTickedMessage {
    int64_t tick;
    int track;
    size_t order;
    uint32_t message;
    // A tempo change (microseconds per quarter) instead of a message.
    int64_t tempo;
};

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Has(size_t n) const { return m_size - m_pos >= n; }
    size_t Pos() const { return m_pos; }
    void Skip(size_t n) { m_pos += n; }
    uint8_t U8() { return m_data[m_pos++]; }
    uint32_t U16() { return (uint32_t(U8()) << 8) | U8(); }
    uint32_t U32() { return (U16() << 16) | U16(); }
    bool Var(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (!Has(1)) return false;
            const uint8_t b = U8();
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

bool ReadTrack(CReader& in, size_t end, int track, std::vector<TTickedMessage>& out) {
    int64_t tick = 0;
    uint8_t running = 0;
    while (in.Pos() < end) {
        uint32_t delta = 0;
        if (!in.Var(delta) || !in.Has(1)) return false;
        tick += delta;
        uint8_t status = in.U8();
        if (status == 0xFF) {
            if (!in.Has(1)) return false;
            const uint8_t type = in.U8();
            uint32_t length = 0;
            if (!in.Var(length) || !in.Has(length) || in.Pos() + length > end) return false;
            if (type == 0x2F) {
                in.Skip(end - in.Pos());
                return true;
            }
            if (type == 0x51 && length == 3) {
                const int64_t tempo = (int64_t(in.U8()) << 16) | (int64_t(in.U8()) << 8) | in.U8();
                out.push_back({tick, track, out.size(), 0, tempo > 0 ? tempo : 500000});
            } else {
                in.Skip(length);
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            if (!in.Var(length) || !in.Has(length) || in.Pos() + length > end) return false;
            in.Skip(length);
            continue;
        }
        // Other system messages have no place in a file: their length is unknown.
        if (status >= 0xF0) return false;
        uint8_t first;
        if (status & 0x80) {
            running = status;
            if (!in.Has(1)) return false;
            first = in.U8();
        } else {
            if (!running) return false;
            first = status;
            status = running;
        }
        const int kind = status & 0xF0;
        uint8_t second = 0;
        if (kind != 0xC0 && kind != 0xD0) {
            if (!in.Has(1)) return false;
            second = in.U8();
        }
        out.push_back({tick, track, out.size(), uint32_t(status) | (uint32_t(first & 0x7F) << 8) |
                                                    (uint32_t(second & 0x7F) << 16), 0});
    }
    return in.Pos() == end;
}

}  // namespace

bool ReadMidiTimeline(const uint8_t* data, size_t size, std::vector<TTimedMessage>& out) {
    out.clear();
    CReader in(data, size);
    if (!in.Has(14) || in.U32() != 0x4D546864u) return false;  // "MThd"
    const uint32_t headerLength = in.U32();
    if (headerLength < 6 || !in.Has(headerLength)) return false;
    in.U16();  // format
    const uint32_t tracks = in.U16();
    const uint32_t division = in.U16();
    in.Skip(headerLength - 6);
    // SMPTE divisions are not written by the program; they are refused rather than mistimed.
    if (division == 0 || (division & 0x8000)) return false;
    std::vector<TTickedMessage> ticked;
    for (uint32_t t = 0; t < tracks; ++t) {
        if (!in.Has(8)) return false;
        const uint32_t tag = in.U32();
        const uint32_t length = in.U32();
        if (!in.Has(length)) return false;
        const size_t end = in.Pos() + length;
        if (tag != 0x4D54726Bu) {  // not "MTrk": skipped
            in.Skip(length);
            continue;
        }
        if (!ReadTrack(in, end, int(t), ticked)) return false;
    }
    std::stable_sort(ticked.begin(), ticked.end(), [](const TTickedMessage& a, const TTickedMessage& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    int64_t tempo = 500000, lastTick = 0;
    // Microseconds × division, kept exact so long files do not drift.
    int64_t scaled = 0;
    for (const TTickedMessage& m : ticked) {
        // A performance too long to count in microseconds is not a file the program wrote.
        if (m.tick - lastTick > (std::numeric_limits<int64_t>::max() - scaled) / tempo) {
            out.clear();
            return false;
        }
        scaled += (m.tick - lastTick) * tempo;
        lastTick = m.tick;
        if (m.tempo) {
            tempo = m.tempo;
            continue;
        }
        out.push_back({scaled / int64_t(division), m.message});
    }
    return true;
}

bool BuildMidiTimeline(CMidi& midi, std::vector<TTimedMessage>& out) {
    CMidiFileWriter writer(midi);
    if (!writer.Build(false) || !ReadMidiTimeline(writer.GetData(), size_t(writer.GetSize()), out)) return false;
    // Muted instruments (and, with one played solo, the others) are silent, as in playback: a
    // channel all of whose instruments in use are muted strikes no note.
    std::array<int, 16> inUse{}, muted{};
    if (const CMidiInstrumentList* list = midi.GetInstrumentList()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            const CMidiInstrument* instrument = list->GetAt(i);
            if (instrument == nullptr || instrument->GetEventCount() == 0 || instrument->GetChannel() > 15) continue;
            ++inUse[size_t(instrument->GetChannel())];
            if (instrument->IsMuted()) ++muted[size_t(instrument->GetChannel())];
        }
    }
    std::erase_if(out, [&](const TTimedMessage& m) {
        const size_t channel = m.message & 0x0F;
        return (m.message & 0xF0) == 0x90 && (m.message & 0x7F0000) != 0 && inUse[channel] > 0 &&
               muted[channel] == inUse[channel];
    });
    // A note-off that leaves a note of its key sounding is left out, the last one ends it (notes
    // read from a file keep their note-offs where they stood in it).
    CSoundingKeys sounding;
    std::erase_if(out, [&sounding](const TTimedMessage& m) {
        const uint32_t kind = m.message & 0xF0;
        if (kind != 0x80 && kind != 0x90) return false;
        const uint32_t key = CSoundingKeys::KeyOfMessage(m.message);
        if (kind == 0x90 && (m.message & 0x7F0000) != 0) {
            sounding.Strike(key);
            return false;
        }
        return !sounding.Release(key);
    });
    return true;
}

namespace {

// Writes the played blocks straight into a WAVE file.
class CWaveFileOutput final : public IPcmOutput {
public:
    explicit CWaveFileOutput(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    ~CWaveFileOutput() {
        if (m_file) std::fclose(m_file);
    }
    bool IsOpen() const { return m_file != nullptr; }
    bool Play(const uint8_t* data, size_t bytes) override {
        if (!m_file) return false;
        if (m_bytes == 0 && !WriteHeader()) return false;
        m_ok = m_ok && std::fwrite(data, 1, bytes, m_file) == bytes;
        m_bytes += bytes;
        return m_ok;
    }
    bool Finish() {
        if (!m_file) return false;
        const bool ok = m_ok && m_bytes <= 0xFFFFFFFFull - 36 && std::fseek(m_file, 0, SEEK_SET) == 0 && WriteHeader();
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok && closed;
    }

private:
    bool WriteHeader() {
        const auto header = MakeWaveHeader(TWaveFormat{2, CPlayerEngine::kSampleRate, 16}, uint32_t(m_bytes));
        return std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
    }

    std::FILE* m_file;
    uint64_t m_bytes = 0;
    bool m_ok = true;
};

}  // namespace

bool RenderTimelineToWave(const std::vector<TTimedMessage>& timeline, const std::string& soundFont,
                          const std::string& path, uint32_t tailMs, IProgressJob* job) {
    constexpr uint32_t kBlockMs = 20;
    const size_t frames = CPlayerEngine::FramesOfPeriod(kBlockMs);
    const int64_t lastMs = timeline.empty() ? 0 : timeline.back().micros / 1000;
    const int64_t endMs = lastMs + tailMs;
    // A WAVE file counts its samples in 32 bits: a longer performance (6 h 45 min) is refused
    // before the file is touched rather than rendered for hours into a file that cannot be finished.
    constexpr int64_t kMaxDataBytes = int64_t{0xFFFFFFFF} - 36;
    const int64_t blocks = endMs > 0 ? (endMs + kBlockMs - 1) / kBlockMs : 0;
    if (lastMs < 0 || blocks > kMaxDataBytes / int64_t(frames * 4)) return false;
    CFluidSynthesizer synth;
    if (!synth.Open(soundFont, CPlayerEngine::kSampleRate)) return false;
    CFluidSynthEffect effect(synth);
    // Rendered beside the file it replaces, which stays as it was when the render fails.
    return ReplaceFileWith(path, [&](const std::string& temporary) {
        CWaveFileOutput output(temporary);
        if (!output.IsOpen()) return false;
        CPlayerEngine engine;
        bool ok = engine.Open({&effect}, &output);
        engine.SetRunning(true);
        size_t next = 0;
        constexpr int kSteps = 100;
        int stepped = 0;
        if (job != nullptr) job->OpenRange(kSteps);
        for (int64_t block = 0; ok && block < endMs; block += kBlockMs) {
            if (job != nullptr && job->IsCancelRequested()) ok = false;
            while (ok && next < timeline.size() && timeline[next].micros / 1000 < block + kBlockMs) {
                // The queue takes a thousand messages a block: more wait for the next one.
                if (!engine.PutMessage(timeline[next].message, uint32_t(timeline[next].micros / 1000))) break;
                ++next;
            }
            if (!ok) break;
            ok = engine.Render(frames, uint32_t(block));
            // The hundredths of the performance rendered so far.
            const int64_t due = std::min<int64_t>((block + kBlockMs) * kSteps / endMs, kSteps);
            for (; job != nullptr && ok && stepped < due; ++stepped) job->Step();
        }
        if (job != nullptr) job->CloseRange();
        engine.Close();
        // A cancelled render leaves its temporary unfinished, and the file it would replace as it was.
        return output.Finish() && ok;
    });
}
