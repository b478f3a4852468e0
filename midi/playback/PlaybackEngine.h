#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The 32-bit engine words. Bit 31 clear: a short MIDI message (status, two data bytes, the output
// port in bits 24-30). Bit 31 set: a command code in bits 24-31 and its parameters in bits 0-23.
namespace engine_word {

enum : uint32_t {
    kMute = 129,
    kTransposition = 130,
    kLeftVolume = 131,
    kRightVolume = 132,
    kVolumePercent = 133,
    kTicksPerQuarter = 136,
    kTempo = 137,
    kMetronomePort = 138,
    kMetronomeChannel = 139,
    kPrimaryVolume = 140,
    kSecondaryVolume = 141,
    kPrimaryPitch = 142,
    kSecondaryPitch = 143,
    kLeadIn = 144,
    kMetronomeModeA = 145,
    kMetronomeModeB = 146,
    kTimeSignature = 147,
    kLoopJump = 150,
    kRecordTarget = 151,
    kResetState = 152,
    kMovePortChannel = 156,
    kTempoScale = 157,
    kDrumKitNote = 158,
};

// Channel flags of word 129.
enum : uint32_t { kFlagMuted = 0x80, kFlagPanFixed = 0x04, kFlagVolumeFixed = 0x02 };

constexpr uint32_t PackPortChannel(int port, int channel) {
    return (uint32_t(port) & 0x7F) << 4 | (uint32_t(channel) & 0xF);
}
constexpr uint32_t PackEngineWord(uint32_t code, int a, int b) {
    return code << 24 | (uint32_t(a) & 0xFFF) << 12 | (uint32_t(b) & 0xFFF);
}
constexpr uint32_t PackEngineWordPortChannel(uint32_t code, int port, int channel, int value) {
    return code << 24 | (uint32_t(port) & 0x7F) << 16 | (uint32_t(channel) & 0xF) << 12 | (uint32_t(value) & 0xFFF);
}
constexpr uint32_t PackEngineWordPort(uint32_t code, int port, int value) {
    return code << 24 | (uint32_t(port) & 0x7F) << 16 | (uint32_t(value) & 0xFFFF);
}
constexpr uint32_t PackEngineWord24(uint32_t code, int value) { return code << 24 | (uint32_t(value) & 0xFFFFFF); }
constexpr uint32_t PackEngineWord16(uint32_t code, int value) { return code << 24 | (uint32_t(value) & 0xFFFF) << 8; }
// Word 147 of a time signature.
constexpr uint32_t PackTimeSignature(int numerator, int denominatorExponent) {
    return PackEngineWord24(kTimeSignature, numerator << 16 | denominatorExponent << 8);
}

constexpr bool IsCommand(uint32_t word) { return (word & 0x80000000u) != 0; }
constexpr uint32_t CodeOf(uint32_t word) { return word >> 24; }

}  // namespace engine_word

// A record of an engine buffer: its time in engine ticks, the words sent when it plays forwards
// and backwards, and the tags handed back when it has played (0: no report).
struct TEngineRecord {
    int32_t time = 0;
    uint32_t forward = 0;
    uint32_t backward = 0;
    uint64_t forwardTag = 0;
    uint64_t backwardTag = 0;
};

// A fixed-size queue of records, the unit the feeder fills and the engine plays (or, for input,
// the engine fills and the recorder reads).
class CEngineBuffer {
public:
    static constexpr size_t kDefaultCapacity = 4096;

    explicit CEngineBuffer(size_t capacity = kDefaultCapacity) : m_records(capacity ? capacity : 1) {}

    bool IsFull() const { return m_count == m_records.size(); }
    bool IsEmpty() const { return m_count == 0; }
    size_t GetCount() const { return m_count; }
    size_t GetCapacity() const { return m_records.size(); }
    // False (nothing put) when the buffer is full.
    bool Put(const TEngineRecord& record);
    // False when the buffer is empty.
    bool Get(TEngineRecord& record);
    const TEngineRecord* Front() const { return m_count ? &m_records[m_head] : nullptr; }
    void Clear();
    int32_t GetLastPutTime() const { return m_lastPutTime; }
    // +1 forwards, -1 backwards: which word and tag of a record count.
    int GetDirection() const { return m_direction; }
    void SetDirection(int direction) { m_direction = direction < 0 ? -1 : 1; }

private:
    std::vector<TEngineRecord> m_records;
    size_t m_head = 0;
    size_t m_count = 0;
    int32_t m_lastPutTime = 0;
    int m_direction = 1;
};

// Microseconds of a steady clock; tests inject their own.
class IPlaybackClock {
public:
    virtual ~IPlaybackClock() = default;
    virtual int64_t NowMicros() const = 0;
};

class CSteadyPlaybackClock final : public IPlaybackClock {
public:
    int64_t NowMicros() const override;
};

// Where the engine's short messages go (the port in bits 24-30 of the word).
class IEngineOutput {
public:
    virtual ~IEngineOutput() = default;
    virtual void Send(uint32_t message) = 0;
};

// What the engine reports, in the order it happened, each kind only while its pending flag is
// clear: the engine's time (period), the latest played tagged record, the request for more records
// (end of data) and new input.
class IEngineListener {
public:
    virtual ~IEngineListener() = default;
    virtual void OnEnginePeriod(int32_t time) = 0;
    virtual void OnEventTaken(int32_t time, uint64_t tag) = 0;
    virtual void OnPlaybackEnd() = 0;
    virtual void OnInputEvent() = 0;
};

// The playback engine: plays a buffer of timed records to the output on the time line of its
// ticks (ticks per quarter and tempo set by engine words), follows the tempo and loop-jump words
// in the stream, keeps the channels' mute flags and transpositions, records input into an input
// buffer, and reports back through the listener. It runs on the thread that calls Poll (the GUI
// thread), which is expected to call it every few milliseconds while it plays.
class CPlaybackEngine {
public:
    // Ask for more records when fewer than this are left.
    static constexpr size_t kLowWater = 256;
    // A record found later than this (the polling thread stalled) moves the time line instead of
    // sounding with everything else that fell due in the stall.
    static constexpr int64_t kMaxLateMicros = 60'000;
    // The record target's port that leaves recorded input on its own port and channel.
    static constexpr int kNoRecordTarget = 127;

    CPlaybackEngine();
    ~CPlaybackEngine();
    CPlaybackEngine(const CPlaybackEngine&) = delete;
    CPlaybackEngine& operator=(const CPlaybackEngine&) = delete;

    void SetClock(const IPlaybackClock* clock);
    int64_t NowMicros() const { return Now(); }
    void SetOutput(IEngineOutput* output) { m_output = output; }
    IEngineOutput* GetOutput() const { return m_output; }
    void SetListener(IEngineListener* listener) { m_listener = listener; }

    // Mode 1 plays the buffer from engine time `start`; mode 0 (step recording) plays nothing.
    // Non-zero when the timer runs.
    int StartTimer(int mode, int32_t start, CEngineBuffer* buffer, uint32_t options, uint32_t outputMask);
    // As StartTimer: the timer data of a scrubbing or recording start.
    int SetTimerData(int mode, int32_t start, CEngineBuffer* buffer, uint32_t options, uint32_t outputMask);
    void StopTimer();
    bool IsRunning() const { return m_running; }
    // Note-offs of every sounding note, then every controller reset and every note off on each
    // channel that sounded.
    void AllNotesOff();
    // A command word (handled by the engine) or a short message (sent to the output).
    int MidiMessage(uint32_t word, int32_t second);
    // Moves the clock to the engine time.
    int GoToTime(int32_t time);
    // Scrubbing: the clock stands where GoToTime puts it, and the buffer plays every record up to
    // that time (down to it while the buffer runs backwards), however late. A start lets it run.
    void HoldClock(bool held) { m_clockHeld = held; }
    bool IsClockHeld() const { return m_clockHeld; }
    // Holds the time line back by the microseconds, as a pause of that length would: a poll held up
    // that long by its thread takes up where it stopped instead of playing all it missed at once.
    void HoldBack(int64_t micros);
    int32_t GetCurrentTime() const;

    // Recording: input is put into the input buffer at the engine's time while recording runs.
    int StartRecord(int mode, CEngineBuffer* playBuffer, CEngineBuffer* inputBuffer, int32_t start, int32_t end,
                    bool synchroStart, uint32_t inputMask);
    void StopRecord();
    bool IsRecording() const { return m_recording; }
    // The record target of word 151 (port kNoRecordTarget: none); cleared when recording stops.
    int GetRecordTargetPort() const { return m_recordTargetPort; }
    int GetRecordTargetChannel() const { return m_recordTargetChannel; }
    // A short message from input device `device`; echoed to the output while echo runs.
    void ReceiveInput(uint32_t message, int device);
    bool StartEcho(uint32_t inputMask, uint32_t outputMask);
    bool StopEcho();
    bool IsEchoing() const { return m_echo; }

    void SetPendingPeriod() { m_periodPending = false; }
    void SetPendingTakenEvent() { m_takenPending = false; }
    void SetPendingInputEvent() { m_inputPending = false; }

    // Plays every record due by now and delivers the reports. After a stall the time line slips:
    // the first late record plays now and the rest keep their distances to it.
    void Poll();

    // What the channel words set, for tests and the console.
    bool IsMuted(int port, int channel) const;
    int GetTransposition(int port, int channel) const;
    // The general volume of a port in percent (word 133), which scales its note-on velocities.
    int GetPortVolume(int port) const;
    int32_t GetMicrosPerQuarter() const { return m_microsPerQuarter; }
    int32_t GetTicksPerQuarter() const { return m_ticksPerQuarter; }

private:
    struct TChannel {
        uint32_t flags = 0;
        int transposition = 0;
        bool used = false;
    };

    int Start(int mode, int32_t start, CEngineBuffer* buffer, uint32_t outputMask);
    int64_t Now() const;
    double TicksPerMicro() const;
    void Anchor(double tick, int64_t micros);
    int64_t MicrosAt(double tick) const;
    void PlayRecord(const TEngineRecord& record, int64_t dueMicros);
    void SendShort(uint32_t message);
    // Word 156: what the buffer plays on one port and channel from now on goes to another.
    void Reroute(uint32_t from, uint32_t to);
    // A played short message on the port and channel its own was re-routed to.
    uint32_t Rerouted(uint32_t message) const;
    // While a recording has a target, a channel message moves to the target's port and channel.
    uint32_t ToRecordTarget(uint32_t message) const;
    void RecordInput(uint32_t message, int device);
    void Command(uint32_t word, int32_t second);
    TChannel& Channel(int port, int channel);
    const TChannel* FindChannel(int port, int channel) const;

    const IPlaybackClock* m_clock = nullptr;
    CSteadyPlaybackClock m_steadyClock;
    IEngineOutput* m_output = nullptr;
    IEngineListener* m_listener = nullptr;

    CEngineBuffer* m_buffer = nullptr;
    CEngineBuffer* m_inputBuffer = nullptr;
    bool m_running = false;
    bool m_playsBuffer = false;
    bool m_clockHeld = false;
    bool m_recording = false;
    bool m_echo = false;
    int32_t m_recordEnd = -1;
    // Where a recording sounds what it takes in (word 151); port 127 leaves the input as it is.
    int m_recordTargetPort = kNoRecordTarget;
    int m_recordTargetChannel = 15;

    int32_t m_ticksPerQuarter = 120;
    int32_t m_microsPerQuarter = 500'000;
    bool m_userTempo = false;
    // The tempo slider's percentages.
    int32_t m_faster = 100;
    int32_t m_slower = 100;
    double m_anchorTick = 0;
    int64_t m_anchorMicros = 0;

    // Port x 16 + channel.
    std::vector<TChannel> m_channels;
    int m_globalTransposition = 0;
    // Percent by port.
    std::vector<int> m_portVolumes;
    // Whether a key sounds, by port, channel and pitch (the pitch as sent).
    std::vector<uint8_t> m_sounding;
    // Re-routes of the played records by packed port and channel (word 156), until the next start.
    std::vector<std::pair<uint32_t, uint32_t>> m_routes;

    bool m_periodPending = false;
    bool m_takenPending = false;
    bool m_inputPending = false;
    bool m_hasTaken = false;
    int32_t m_takenTime = 0;
    uint64_t m_takenTag = 0;
    bool m_hasInput = false;
};
