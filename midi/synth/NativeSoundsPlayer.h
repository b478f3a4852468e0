#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "midi/synth/FluidSynthEffect.h"
#include "midi/synth/PlayerEngine.h"
#include "platform/audio/FluidSynthesizer.h"

// Results of the synthesizer device's MIDI-out callbacks, with the values of the multimedia codes
// the playback engine understands.
enum : uint32_t {
    kMmNoError = 0,
    kMmBadDeviceId = 2,
    kMmAllocated = 4,
    kMmInvalidHandle = 5,
    kMmNoMemory = 7,
    kMmNotSupported = 8,
    kMmInvalidParam = 11,
    kMidiStillPlaying = 65,
    kMidiNotReady = 67,
    kMidiNoDevice = 68,
};

// The capabilities record of a MIDI output device, 52 bytes as the engine passes it.
struct TMidiOutCaps {
    uint16_t manufacturer = 0;
    uint16_t product = 0;
    uint32_t driverVersion = 0;
    char name[32] = {};
    uint16_t technology = 0;
    uint16_t voices = 0;
    uint16_t notes = 0;
    uint16_t channelMask = 0;
    uint32_t support = 0;
};
static_assert(sizeof(TMidiOutCaps) == 52);

// The built-in synthesizer as an open MIDI output device: the General MIDI synthesizer rendering
// through the render engine, paced by a render thread that asks for a 20 ms block whenever one is
// due. Only one exists at a time.
class CNativeSoundsPlayer {
public:
    static constexpr uint32_t kPeriodMs = 200 / CVstOutWaveDevice::kBufferCount;

    CNativeSoundsPlayer();
    ~CNativeSoundsPlayer();
    CNativeSoundsPlayer(const CNativeSoundsPlayer&) = delete;
    CNativeSoundsPlayer& operator=(const CNativeSoundsPlayer&) = delete;

    // The player the device opened (NativeMidiOutOpen), or null.
    static CNativeSoundsPlayer* GetActive();
    // The SoundFont the device loads; by default the installed General MIDI one. Empty: no device.
    static void SetSoundFont(const std::string& path);
    static std::string GetSoundFont();

    // Loads the synthesizer and opens the render engine to the output (null: none).
    bool Open(IPcmOutput* output);
    bool Close();
    // A changed plug-in list: the open player closes and opens again to the same output, its
    // render timer started again; false (and closed) when the open fails.
    bool Reload();
    bool StartTimer();
    bool StopTimer();
    bool IsTimerRunning() const { return m_thread.joinable(); }
    // Queues the message stamped with the render clock's time.
    bool PutMessage(uint32_t message);
    // Milliseconds since the player opened.
    uint32_t Now() const;

    CPlayerEngine& GetEngine() { return m_engine; }

private:
    void RenderLoop();

    CFluidSynthesizer m_synth;
    CFluidSynthEffect m_effect{m_synth};
    CPlayerEngine m_engine;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int64_t m_openedAt = 0;
    IPcmOutput* m_output = nullptr;
};

// The custom MIDI-out driver of the device named "VST plugins"; a handle is the open player.
uint32_t NativeMidiOutGetNumDevs();
uint32_t NativeMidiOutGetDevCaps(uint32_t device, TMidiOutCaps* caps, uint32_t size);
uint32_t NativeMidiOutOpen(CNativeSoundsPlayer** handle, uint32_t device);
uint32_t NativeMidiOutClose(CNativeSoundsPlayer* handle);
uint32_t NativeMidiOutReset(CNativeSoundsPlayer* handle);
uint32_t NativeMidiOutShortMsg(CNativeSoundsPlayer* handle, uint32_t message);
// Serves as both the volume getter and setter: the device has no volume of its own.
uint32_t NativeMidiOutVolume(CNativeSoundsPlayer* handle, uint32_t volume);
