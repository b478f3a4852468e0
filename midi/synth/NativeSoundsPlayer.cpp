/*
 * Plays short MIDI messages live and offers this as a MIDI-out device. A message enters through
 * the callbacks, is stamped with the player's clock and queued in the engine; the render thread
 * asks the engine for a block whenever one is due, passing a time from the same clock. The
 * callbacks claim a single slot for the device's player, and the SoundFont path is shared under a
 * lock of its own. Open has to succeed before StartTimer can, and the thread is joined before the
 * engine and synthesizer close.
 */
#include "midi/synth/NativeSoundsPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The player the device opened; read from the render and playback threads too.
std::atomic<CNativeSoundsPlayer*> g_active{nullptr};
std::mutex g_fontLock;
// Set once a path was given or searched for, so an empty result is kept and not looked up again.
bool g_fontSet = false;
std::string g_font;

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CNativeSoundsPlayer::CNativeSoundsPlayer() = default;

CNativeSoundsPlayer::~CNativeSoundsPlayer() {
    Close();
    // The exchange empties the slot only when it holds this player, so deleting one that lost the
    // race in NativeMidiOutOpen leaves the winner registered.
    CNativeSoundsPlayer* self = this;
    g_active.compare_exchange_strong(self, nullptr);
}

CNativeSoundsPlayer* CNativeSoundsPlayer::GetActive() { return g_active; }

void CNativeSoundsPlayer::SetSoundFont(const std::string& path) {
    std::lock_guard lock(g_fontLock);
    g_font = path;
    g_fontSet = true;
}

std::string CNativeSoundsPlayer::GetSoundFont() {
    std::lock_guard lock(g_fontLock);
    if (!g_fontSet) {
        g_font = CFluidSynthesizer::FindSoundFont();
        g_fontSet = true;
    }
    return g_font;
}

bool CNativeSoundsPlayer::Open(IPcmOutput* output) {
    Close();
    m_output = output;
    m_openedAt = SteadyMs();
    if (!m_synth.Open(GetSoundFont(), CPlayerEngine::kSampleRate) || !m_engine.Open({&m_effect}, output)) {
        Close();
        return false;
    }
    return true;
}

bool CNativeSoundsPlayer::Close() {
    // The thread must end first, because it renders through the engine's effects and the
    // synthesizer without a lock against closing.
    StopTimer();
    m_engine.Close();
    m_synth.Close();
    return true;
}

bool CNativeSoundsPlayer::Reload() {
    StopTimer();
    Close();
    // Close leaves m_output as it was, which is why it can be handed to Open again.
    return Open(m_output) && StartTimer();
}

// The 32-bit value wraps after about 49 days; unsigned differences of two readings stay right
// across the wrap.
uint32_t CNativeSoundsPlayer::Now() const { return uint32_t(SteadyMs() - m_openedAt); }

bool CNativeSoundsPlayer::StartTimer() {
    if (m_thread.joinable()) return true;
    if (!m_engine.IsOpen()) return false;
    // Must be cleared before the thread starts, or the loop would end at once after an earlier
    // StopTimer.
    m_stop = false;
    m_engine.SetRunning(true);
    m_thread = std::thread([this] { RenderLoop(); });
    return true;
}

bool CNativeSoundsPlayer::StopTimer() {
    m_engine.SetRunning(false);
    if (m_thread.joinable()) {
        m_stop = true;
        // Waits for a block in progress to finish, so this must not run on the render thread,
        // which cannot join itself.
        m_thread.join();
    }
    return true;
}

bool CNativeSoundsPlayer::PutMessage(uint32_t message) { return m_engine.PutMessage(message, Now()); }

void CNativeSoundsPlayer::RenderLoop() {
    // A block is due every period; a late one is rendered once (the carry keeps the average rate
    // without catching up on what was missed).
    uint32_t last = Now();
    uint32_t carry = 0;
    const size_t frames = CPlayerEngine::FramesOfPeriod(kPeriodMs);
    while (!m_stop) {
        const uint32_t now = Now();
        const uint32_t elapsed = now - last;
        // With a 20 ms period, 23 ms elapsed renders a block and carries 3, so the next is due
        // after 18 ms. After a 100 ms stall the carry is cut from 80 to 20.
        if (elapsed + carry > kPeriodMs) {
            last = now;
            carry = std::min<uint32_t>(elapsed + carry - kPeriodMs, kPeriodMs);
            m_engine.Render(frames, now);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodMs / 10));
    }
}

uint32_t NativeMidiOutGetNumDevs() { return CNativeSoundsPlayer::GetSoundFont().empty() ? 0 : 1; }

uint32_t NativeMidiOutGetDevCaps(uint32_t, TMidiOutCaps* caps, uint32_t size) {
    if (!caps || size != sizeof(TMidiOutCaps)) return kMmInvalidParam;
    *caps = TMidiOutCaps{};
    // The record is zeroed and the copy stops one byte short, so the name stays terminated.
    std::strncpy(caps->name, "VST plugins", sizeof(caps->name) - 1);
    caps->technology = 7;  // software synthesizer
    caps->voices = 16;
    caps->notes = 1;
    caps->channelMask = 0xFFFF;
    return kMmNoError;
}

uint32_t NativeMidiOutOpen(CNativeSoundsPlayer** handle, uint32_t device) {
    if (device != 0) return kMmBadDeviceId;
    if (!handle) return kMmInvalidParam;
    auto* player = new (std::nothrow) CNativeSoundsPlayer;
    if (!player) return kMmNoMemory;
    // Only the device's own open takes the slot, so players made for other uses never block it.
    CNativeSoundsPlayer* none = nullptr;
    if (!g_active.compare_exchange_strong(none, player)) {
        delete player;
        return kMmAllocated;
    }
    if (!player->Open(nullptr) || !player->StartTimer()) {
        delete player;  // frees the slot
        return kMidiNoDevice;
    }
    *handle = player;
    return kMmNoError;
}

uint32_t NativeMidiOutClose(CNativeSoundsPlayer* handle) {
    if (!handle) return kMmInvalidHandle;
    if (!handle->StopTimer() || !handle->Close()) return kMidiStillPlaying;
    delete handle;
    return kMmNoError;
}

uint32_t NativeMidiOutReset(CNativeSoundsPlayer* handle) {
    if (!handle) return kMmInvalidHandle;
    handle->StopTimer();
    handle->StartTimer();
    return kMmNoError;
}

uint32_t NativeMidiOutShortMsg(CNativeSoundsPlayer* handle, uint32_t message) {
    if (!handle) return kMmInvalidHandle;
    return handle->PutMessage(message) ? kMmNoError : kMidiNotReady;
}

uint32_t NativeMidiOutVolume(CNativeSoundsPlayer*, uint32_t) { return kMmNotSupported; }
