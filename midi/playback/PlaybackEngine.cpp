/*
 * Plays timed MIDI records from a ring buffer against a clock, and passes live messages and input
 * through the same per-channel state. Position is not counted but worked out from an anchor, a
 * tick paired with a clock time, and the present tempo, so whatever changes the rate must set a
 * new anchor first. Poll drives it all: it takes due records, hands them to PlayRecord and then
 * tells the listener what was taken, how far play has come and when the buffer runs low. Words are
 * either engine commands, which change state, or short messages, which SendShort adapts and sends
 * to the output.
 */
#include "midi/playback/PlaybackEngine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace {

constexpr int kPorts = 128;
constexpr int kPercussionChannel = 9;

// A 12-bit two's-complement field.
int SignExtend12(uint32_t value) {
    value &= 0xFFF;
    return value & 0x800 ? int(value) - 0x1000 : int(value);
}

}  // namespace

// The write place is derived from head and count, wrapping at the end of the storage. A full
// buffer refuses the record and keeps what it has, so the caller must look at the result.
bool CEngineBuffer::Put(const TEngineRecord& record) {
    if (IsFull()) return false;
    m_records[(m_head + m_count) % m_records.size()] = record;
    ++m_count;
    m_lastPutTime = record.time;
    return true;
}

bool CEngineBuffer::Get(TEngineRecord& record) {
    if (IsEmpty()) return false;
    record = m_records[m_head];
    m_head = (m_head + 1) % m_records.size();
    --m_count;
    return true;
}

// The old records stay in storage but can no longer be reached, and the direction is left as it
// was.
void CEngineBuffer::Clear() {
    m_head = 0;
    m_count = 0;
    m_lastPutTime = 0;
}

int64_t CSteadyPlaybackClock::NowMicros() const {
    using namespace std::chrono;
    // The steady clock never runs backwards, so a change of the system's wall time cannot make
    // playback jump.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The flat tables hold 16 channels per port and 128 keys per channel. Key 60 on port 1, channel 2
// is entry (1 * 16 + 2) * 128 + 60 = 2364 of m_sounding.
CPlaybackEngine::CPlaybackEngine() : m_clock(&m_steadyClock), m_channels(kPorts * 16), m_portVolumes(kPorts, 100), m_sounding(kPorts * 16 * 128) {}

CPlaybackEngine::~CPlaybackEngine() = default;

// Only the pointer is kept, so a clock passed in must live as long as it is set. Null goes back to
// the built-in one.
void CPlaybackEngine::SetClock(const IPlaybackClock* clock) { m_clock = clock != nullptr ? clock : &m_steadyClock; }

int64_t CPlaybackEngine::Now() const { return m_clock->NowMicros(); }

// Values that are not positive are replaced by defaults, so the result is above zero and MicrosAt
// can divide by it. With 120 ticks and 500,000 microseconds per quarter it is 0.00024, and a
// faster value of 200 over a slower one of 100 doubles that.
double CPlaybackEngine::TicksPerMicro() const {
    const double quarter = m_microsPerQuarter > 0 ? m_microsPerQuarter : 500'000;
    const double ticks = m_ticksPerQuarter > 0 ? m_ticksPerQuarter : 120;
    return ticks / quarter * (m_faster > 0 ? m_faster : 100) / (m_slower > 0 ? m_slower : 100);
}

void CPlaybackEngine::Anchor(double tick, int64_t micros) {
    m_anchorTick = tick;
    m_anchorMicros = micros;
}

int64_t CPlaybackEngine::MicrosAt(double tick) const {
    // Rounded up so that the position has really reached the tick when it falls due. At 0.00024
    // ticks per microsecond tick 1 lies 4166.67 microseconds after tick 0; at 4167 GetCurrentTime
    // gives 1, while at 4166 it would still give 0.
    return m_anchorMicros + static_cast<int64_t>(std::ceil((tick - m_anchorTick) / TicksPerMicro()));
}

int32_t CPlaybackEngine::GetCurrentTime() const {
    if (!m_running || m_clockHeld) return static_cast<int32_t>(m_anchorTick);
    const double tick = m_anchorTick + double(Now() - m_anchorMicros) * TicksPerMicro();
    // Capped one below INT32_MAX, the time that marks an end record in Poll.
    return static_cast<int32_t>(std::floor(std::min(tick, double(INT32_MAX - 1))));
}

int CPlaybackEngine::Start(int mode, int32_t start, CEngineBuffer* buffer, uint32_t) {
    m_buffer = buffer;
    // Only mode 1 with a buffer plays records; otherwise just the clock runs, which is enough to
    // time a recording.
    m_playsBuffer = mode == 1 && buffer != nullptr;
    m_running = true;
    m_clockHeld = false;
    m_periodPending = m_takenPending = m_inputPending = false;
    m_hasTaken = m_hasInput = false;
    m_routes.clear();
    Anchor(start, Now());
    return 1;
}

int CPlaybackEngine::StartTimer(int mode, int32_t start, CEngineBuffer* buffer, uint32_t, uint32_t outputMask) {
    return Start(mode, start, buffer, outputMask);
}

int CPlaybackEngine::SetTimerData(int mode, int32_t start, CEngineBuffer* buffer, uint32_t, uint32_t outputMask) {
    return Start(mode, start, buffer, outputMask);
}

void CPlaybackEngine::StopTimer() {
    // The position is frozen into the anchor while the engine still counts as running, because
    // GetCurrentTime answers the bare anchor once m_running is false. Sounding notes are not ended
    // here; that takes AllNotesOff.
    if (m_running) Anchor(GetCurrentTime(), Now());
    m_running = false;
    m_recording = false;
    m_playsBuffer = false;
    m_clockHeld = false;
    m_buffer = nullptr;
    m_hasTaken = false;
}

int CPlaybackEngine::GoToTime(int32_t time) {
    Anchor(time, Now());
    return 1;
}

void CPlaybackEngine::HoldBack(int64_t micros) {
    // Moving the anchor later delays everything still to come and sets the position back by the
    // same span: 50,000 microseconds at 0.00024 ticks each are 12 ticks.
    if (m_running && micros > 0) m_anchorMicros += micros;
}

// Masks its arguments, so any number lands on some channel (port 128 on port 0). FindChannel,
// which serves the queries, answers null for numbers out of range instead.
CPlaybackEngine::TChannel& CPlaybackEngine::Channel(int port, int channel) {
    return m_channels[size_t((port & 0x7F) * 16 + (channel & 0xF))];
}

const CPlaybackEngine::TChannel* CPlaybackEngine::FindChannel(int port, int channel) const {
    if (port < 0 || port >= kPorts || channel < 0 || channel > 15) return nullptr;
    return &m_channels[size_t(port * 16 + channel)];
}

bool CPlaybackEngine::IsMuted(int port, int channel) const {
    const TChannel* state = FindChannel(port, channel);
    return state != nullptr && (state->flags & engine_word::kFlagMuted) != 0;
}

int CPlaybackEngine::GetPortVolume(int port) const {
    return port >= 0 && port < kPorts ? m_portVolumes[size_t(port)] : 100;
}

int CPlaybackEngine::GetTransposition(int port, int channel) const {
    const TChannel* state = FindChannel(port, channel);
    return (state != nullptr ? state->transposition : 0) + m_globalTransposition;
}

// From the lowest byte up a message holds status, two data bytes and the port: 0x02643C90 is a
// note-on for port 2, channel 0, key 60, velocity 100. Anything but a channel message is dropped.
void CPlaybackEngine::SendShort(uint32_t message) {
    const int status = int(message & 0xFF);
    if (status < 0x80 || status >= 0xF0) return;
    const int port = int(message >> 24) & 0x7F;
    const int channel = status & 0x0F;
    const int kind = status & 0xF0;
    TChannel& state = Channel(port, channel);
    state.used = true;
    if (kind == 0x80 || kind == 0x90) {
        int velocity = int(message >> 16) & 0x7F;
        const bool on = kind == 0x90 && velocity > 0;
        // Only note-ons are held back by a mute. Note-offs still pass, so a note begun before the
        // mute can end.
        if (on && (state.flags & engine_word::kFlagMuted) != 0) return;
        if (on) {
            const int percent = m_portVolumes[size_t(port)];
            if (percent == 0) return;
            // At least 1, because a note-on with velocity 0 means note-off: velocity 1 at 50
            // percent would otherwise come out as 0.
            velocity = std::max(1, velocity * percent / 100);
        }
        int pitch = int(message >> 8) & 0x7F;
        // Percussion keys choose drum sounds, so shifting them would change the instrument. On
        // other channels note-offs are shifted too, by the value in force when they arrive, so
        // sounding notes should be ended before a transposition changes.
        if (channel != kPercussionChannel) pitch += state.transposition + m_globalTransposition;
        if (pitch < 0 || pitch > 127) return;
        uint8_t& sounding = m_sounding[size_t((port * 16 + channel) * 128 + pitch)];
        // A note-off ends every voice of the key, however many note-ons it had.
        sounding = on ? 1 : 0;
        message = (message & 0xFF0000FFu) | uint32_t(pitch) << 8 | uint32_t(velocity) << 16;
    }
    if (m_output != nullptr) m_output->Send(message);
}

void CPlaybackEngine::AllNotesOff() {
    for (int port = 0; port < kPorts; ++port) {
        for (int channel = 0; channel < 16; ++channel) {
            TChannel& state = Channel(port, channel);
            if (!state.used) continue;
            for (int pitch = 0; pitch < 128; ++pitch) {
                uint8_t& sounding = m_sounding[size_t((port * 16 + channel) * 128 + pitch)];
                if (sounding != 0 && m_output != nullptr) {
                    // Goes straight to the output, since the table holds keys as they were sent;
                    // SendShort would transpose them a second time.
                    m_output->Send(uint32_t(port) << 24 | uint32_t(0x80 | channel) | uint32_t(pitch) << 8);
                }
                sounding = 0;
            }
            const uint32_t base = uint32_t(port) << 24 | uint32_t(0xB0 | channel);
            if (m_output != nullptr) {
                // With value 0, controller 64 releases the sustain pedal, 123 ends all notes and
                // 121 resets the controllers.
                m_output->Send(base | 64u << 8);
                m_output->Send(base | 123u << 8);
                m_output->Send(base | 121u << 8);
            }
            // A second call thus sends nothing for this channel until another message has used it.
            state.used = false;
        }
    }
}

void CPlaybackEngine::Command(uint32_t word, int32_t second) {
    using namespace engine_word;
    switch (CodeOf(word)) {
    case kMute: Channel(int(word >> 16) & 0x7F, int(word >> 12) & 0xF).flags = word & 0xFFF; break;
    case kTransposition:
        // All ones in the port and channel field address the general transposition, which adds to
        // each channel's own.
        if (((word >> 12) & 0xFFF) == 0xFFF) {
            m_globalTransposition = SignExtend12(word);
        } else {
            Channel(int(word >> 16) & 0x7F, int(word >> 12) & 0xF).transposition = SignExtend12(word);
        }
        break;
    case kTicksPerQuarter: {
        const int32_t ticks = int32_t((word & 0xFFFFFF) >> 10);
        // Ticks already passed are fixed at the old rate before it changes; otherwise the whole
        // time since the last anchor would be counted again at the new one. The tempo and scale
        // commands do the same.
        if (m_running) Anchor(GetCurrentTime(), Now());
        m_ticksPerQuarter = ticks > 0 ? ticks : 120;
        break;
    }
    case kTempo: {
        const int32_t micros = int32_t(word & 0xFFFFFF);
        if (m_running) Anchor(GetCurrentTime(), Now());
        if (micros > 0) m_microsPerQuarter = micros;
        // A second value of -1 marks a tempo set by the user, and PlayRecord then ignores the
        // tempos of the stream. Any other value gives control back to them.
        m_userTempo = second == -1;
        break;
    }
    case kTempoScale:
        if (m_running) Anchor(GetCurrentTime(), Now());
        m_faster = int32_t((word >> 12) & 0xFFF);
        m_slower = int32_t(word & 0xFFF);
        break;
    case kResetState:
        m_userTempo = false;
        m_routes.clear();
        break;
    case kMovePortChannel: Reroute((word >> 12) & 0x7FF, word & 0x7FF); break;
    case kDrumKitNote: {
        // A key of the computer keyboard's drum kit: it sounds on the port of the mask's lowest
        // bit and goes into a recording as input of device 0.
        int port = 0;
        while (second > 0 && port < 31 && ((uint32_t(second) >> port) & 1) == 0) ++port;
        SendShort(ToRecordTarget((word & 0xFFFFFF) | uint32_t(second > 0 ? port : 0) << 24));
        RecordInput(word & 0xFFFFFF, 0);
        break;
    }
    case kRecordTarget:
        m_recordTargetPort = int(word >> 16) & 0x7F;
        m_recordTargetChannel = int(word >> 12) & 0xF;
        break;
    case kVolumePercent: {
        const int port = int(word >> 16) & 0x7F;
        m_portVolumes[size_t(port)] = std::clamp(int(word & 0xFFFF), 0, 100);
        break;
    }
    default: break;
    }
}

// Keeps routes one step long. With A to B in force, a move from B to C turns it into A to C and
// adds B to C, so Rerouted needs a single lookup.
void CPlaybackEngine::Reroute(uint32_t from, uint32_t to) {
    // What went to `to` so far stays there; what was routed to `from` follows it on.
    std::erase_if(m_routes, [to](const auto& route) { return route.first == to; });
    for (auto& route : m_routes) {
        if (route.second == from) route.second = to;
    }
    std::erase_if(m_routes, [](const auto& route) { return route.first == route.second; });
    if (from != to) m_routes.emplace_back(from, to);
}

uint32_t CPlaybackEngine::Rerouted(uint32_t message) const {
    const uint32_t status = message & 0xFF;
    if (m_routes.empty() || status < 0x80 || status >= 0xF0) return message;
    const uint32_t key = engine_word::PackPortChannel(int(message >> 24) & 0x7F, int(status & 0xF));
    for (const auto& [from, to] : m_routes) {
        // The data bytes and message kind are kept, while port and channel come from the target,
        // packed as port * 16 + channel: 0x23 is port 2, channel 3.
        if (from == key) return (message & 0x00FFFF00u) | (to >> 4) << 24 | (status & 0xF0) | (to & 0xF);
    }
    return message;
}

int CPlaybackEngine::MidiMessage(uint32_t word, int32_t second) {
    if (engine_word::IsCommand(word)) {
        Command(word, second);
    } else {
        SendShort(word);
    }
    return 1;
}

// Plays one side of a record, forward or backward by the buffer's direction. A word of 0 sends
// nothing, so a record can exist for its tag alone, and of several tags taken before the listener
// is told only the last is kept.
void CPlaybackEngine::PlayRecord(const TEngineRecord& record, int64_t dueMicros) {
    using namespace engine_word;
    const bool forward = m_buffer == nullptr || m_buffer->GetDirection() > 0;
    const uint32_t word = forward ? record.forward : record.backward;
    const uint64_t tag = forward ? record.forwardTag : record.backwardTag;
    if (IsCommand(word)) {
        switch (CodeOf(word)) {
        // Anchored to the time the jump was due rather than the time of the poll, so late polls do
        // not add up from loop to loop.
        case kLoopJump: Anchor(word & 0xFFFFFF, dueMicros); break;
        case kTempo:
            // A tempo of the stream starts at its own tick, whenever the poll found it.
            if (!m_userTempo && (word & 0xFFFFFF) != 0) {
                Anchor(record.time, dueMicros);
                m_microsPerQuarter = int32_t(word & 0xFFFFFF);
            }
            break;
        default: Command(word, 0); break;
        }
    } else if (word != 0) {
        // Only records from the buffer are rerouted, since they may have been written before an
        // instrument moved. Live messages reach SendShort with their own address.
        SendShort(Rerouted(word));
    }
    if (tag != 0) {
        m_hasTaken = true;
        m_takenTime = record.time;
        m_takenTag = tag;
    }
}

void CPlaybackEngine::Poll() {
    // While the clock is held, time does not make records due. They are compared by tick with the
    // held position, and backwards those at or after it are due.
    if (m_running && m_playsBuffer && m_buffer != nullptr && m_clockHeld) {
        const int64_t now = Now();
        const int32_t at = GetCurrentTime();
        const bool forward = m_buffer->GetDirection() > 0;
        while (const TEngineRecord* front = m_buffer->Front()) {
            if (forward ? front->time > at : front->time < at) break;
            TEngineRecord record;
            m_buffer->Get(record);
            PlayRecord(record, now);
        }
    } else if (m_running && m_playsBuffer && m_buffer != nullptr) {
        const int64_t now = Now();
        while (const TEngineRecord* front = m_buffer->Front()) {
            // An end record has no real tick and falls due as soon as it reaches the front.
            const bool atEnd = front->time == INT32_MAX;
            const int64_t due = atEnd ? now : MicrosAt(front->time);
            if (due > now) break;
            if (now - due > kMaxLateMicros) {
                // After a long stall the clock is set to this record's tick, so the rest plays on
                // in rhythm instead of in one burst. The next pass finds the record due exactly
                // now and plays it.
                Anchor(front->time, now);
                continue;
            }
            TEngineRecord record;
            m_buffer->Get(record);
            PlayRecord(record, due);
        }
    }
    // The listener may stop the engine or clear the buffer in any of these.
    if (m_running && m_hasTaken && !m_takenPending && m_listener != nullptr) {
        m_hasTaken = false;
        // The flags change before the call, so that a Start made by the listener, which clears
        // them, is not overwritten afterwards. While the pending flag stands no further report of
        // this kind is made.
        m_takenPending = true;
        m_listener->OnEventTaken(m_takenTime, m_takenTag);
    }
    if (m_running && !m_periodPending && m_listener != nullptr) {
        m_periodPending = true;
        m_listener->OnEnginePeriod(GetCurrentTime());
    }
    // Tested afresh because the calls above may have stopped the engine, which sets m_buffer to
    // null. The call is repeated on each poll while the buffer stays below the mark.
    if (m_running && m_playsBuffer && m_buffer != nullptr && m_buffer->GetCount() < kLowWater &&
        m_listener != nullptr) {
        m_listener->OnPlaybackEnd();
    }
    // Does not ask for m_running, so input that came in just before a stop is still reported.
    if (m_hasInput && !m_inputPending && m_listener != nullptr) {
        m_hasInput = false;
        m_inputPending = true;
        m_listener->OnInputEvent();
    }
}

int CPlaybackEngine::StartRecord(int mode, CEngineBuffer* playBuffer, CEngineBuffer* inputBuffer, int32_t start,
                                 int32_t end, bool, uint32_t) {
    if (inputBuffer == nullptr) return 0;
    // If the engine already runs, recording joins it where it is, and the mode, start and play
    // buffer given here are ignored.
    if (!m_running) Start(mode, start, playBuffer, 0);
    m_inputBuffer = inputBuffer;
    m_recordEnd = end;
    m_recording = true;
    return 1;
}

// Ends only the recording; the clock and any playback go on.
void CPlaybackEngine::StopRecord() {
    m_recording = false;
    m_inputBuffer = nullptr;
    m_recordTargetPort = kNoRecordTarget;
    m_recordTargetChannel = 15;
}

uint32_t CPlaybackEngine::ToRecordTarget(uint32_t message) const {
    const uint32_t status = message & 0xFF;
    if (!m_recording || m_recordTargetPort == kNoRecordTarget || status < 0x80 || status >= 0xF0) return message;
    // Data bytes and message kind stay, port and channel are replaced: 0x00643C93 with target port
    // 2, channel 5 becomes 0x02643C95.
    return (message & 0x00FFFFF0u) | uint32_t(m_recordTargetChannel) | uint32_t(m_recordTargetPort) << 24;
}

bool CPlaybackEngine::StartEcho(uint32_t, uint32_t) {
    m_echo = true;
    return true;
}

bool CPlaybackEngine::StopEcho() {
    m_echo = false;
    return true;
}

void CPlaybackEngine::ReceiveInput(uint32_t message, int device) {
    // The echo sounds on the record target, but the recording below gets the message with the
    // channel it came in on.
    if (m_echo) SendShort(ToRecordTarget(message & 0xFFFFFF));
    RecordInput(message, device);
}

void CPlaybackEngine::RecordInput(uint32_t message, int device) {
    if (!m_recording || m_inputBuffer == nullptr) return;
    const int32_t time = GetCurrentTime();
    // An event exactly at the end tick is still taken. A negative end means no limit.
    if (m_recordEnd >= 0 && time > m_recordEnd) return;
    TEngineRecord record;
    record.time = time;
    // In a recorded word the top byte holds the input device, where a message to be sent holds the
    // port.
    record.forward = (message & 0xFFFFFF) | uint32_t(device & 0xFF) << 24;
    // If the buffer is full the event is dropped and the listener is not told of it.
    if (m_inputBuffer->Put(record)) m_hasInput = true;
}
