/*
 * Plays packed short MIDI messages through FluidSynth and renders them as float audio, either into
 * the caller's buffers or through a live audio driver. Open builds the settings, the synthesizer
 * and the font into one private object, which is kept only when every step worked; a null object
 * means closed. Channel sets lie one after another, sixteen channels each, on a single
 * synthesizer. A live driver needs an open synthesizer and ends with it.
 */
#include "platform/audio/FluidSynthesizer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {

// FluidSynth prints its warnings and errors to the console: the program reports failures itself.
void QuietLog(int, const char*, void*) {}

// The log functions are shared by the whole process, so setting them once serves every
// synthesizer.
void SilenceLogOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, QuietLog, nullptr);
    });
}

}  // namespace

// Owns the three FluidSynth objects; any of them may still be null when Open gives up halfway.
struct CFluidSynthesizer::TImpl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    int channelSets = 1;

    // The order matters: the driver's thread renders from the synthesizer, and the synthesizer
    // uses the settings, so each goes before what it depends on.
    ~TImpl() {
        if (driver) delete_fluid_audio_driver(driver);
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

// Defaulted here, where TImpl is complete, because the unique_ptr must be able to delete it.
CFluidSynthesizer::CFluidSynthesizer() = default;
CFluidSynthesizer::~CFluidSynthesizer() = default;

std::string CFluidSynthesizer::FindSoundFont() {
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        // With the error code, an unreadable path counts as not found instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return {};
}

bool CFluidSynthesizer::Open(const std::string& soundFont, double sampleRate, int channelSets) {
    Close();
    SilenceLogOnce();
    // Built in a local, so each early return below frees the half-made parts and leaves the object
    // closed.
    auto impl = std::make_unique<TImpl>();
    impl->settings = new_fluid_settings();
    if (!impl->settings) return false;
    fluid_settings_setnum(impl->settings, "synth.sample-rate", sampleRate);
    // Rendering stays on the caller's thread, so two renders of the same messages are equal.
    fluid_settings_setint(impl->settings, "synth.cpu-cores", 1);
    // Lets messages come from one thread while an audio driver renders on another.
    fluid_settings_setint(impl->settings, "synth.threadsafe-api", 1);
    // The default gain (0.2) leaves a solo piano near -40 dB; full scores stay below clipping.
    fluid_settings_setnum(impl->settings, "synth.gain", 0.5);
    impl->channelSets = std::clamp(channelSets, 1, kMaxChannelSets);
    // Three sets give 48 channels. The synthesizer reads these settings when it is created, so
    // they must be set before that.
    fluid_settings_setint(impl->settings, "synth.midi-channels", 16 * impl->channelSets);
    impl->synth = new_fluid_synth(impl->settings);
    if (!impl->synth) return false;
    // The last argument makes the channels take their presets from the font just loaded. An empty
    // path counts as a failure.
    if (soundFont.empty() || fluid_synth_sfload(impl->synth, soundFont.c_str(), 1) == FLUID_FAILED) return false;
    // FluidSynth makes only the first set's channel 10 a drum channel.
    for (int set = 1; set < impl->channelSets; ++set) {
        // In the second set this is 1 * 16 + 9 = 25, channel 10 counted from zero.
        const int drums = set * 16 + 9;
        fluid_synth_set_channel_type(impl->synth, drums, CHANNEL_TYPE_DRUM);
        // Bank 128 holds the percussion presets. It is selected first because the program change
        // looks in the current bank.
        fluid_synth_bank_select(impl->synth, drums, 128);
        fluid_synth_program_change(impl->synth, drums, 0);
    }
    m_impl = std::move(impl);
    return true;
}

void CFluidSynthesizer::Close() { m_impl.reset(); }

bool CFluidSynthesizer::IsOpen() const { return m_impl != nullptr; }

int CFluidSynthesizer::GetChannelSets() const { return m_impl ? m_impl->channelSets : 0; }

void CFluidSynthesizer::ShortMessage(uint32_t packed, int channelSet) {
    if (!m_impl || channelSet < 0 || channelSet >= m_impl->channelSets) return;
    const int status = int(packed & 0xFF);
    // Message 0x643C92 on set 1 goes to channel 1 * 16 + 2 = 18, with note 60 and velocity 100.
    const int channel = channelSet * 16 + (status & 0x0F);
    const int d1 = int((packed >> 8) & 0x7F);
    const int d2 = int((packed >> 16) & 0x7F);
    fluid_synth_t* s = m_impl->synth;
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, channel, d1); break;
    case 0x90:
        // In MIDI a note on with velocity 0 means note off.
        if (d2 == 0)
            fluid_synth_noteoff(s, channel, d1);
        else
            fluid_synth_noteon(s, channel, d1, d2);
        break;
    case 0xA0: fluid_synth_key_pressure(s, channel, d1, d2); break;
    case 0xB0: fluid_synth_cc(s, channel, d1, d2); break;
    case 0xC0: fluid_synth_program_change(s, channel, d1); break;
    case 0xD0: fluid_synth_channel_pressure(s, channel, d1); break;
    // Data bytes 0 and 64 give 8192, the centre position.
    case 0xE0: fluid_synth_pitch_bend(s, channel, d1 | (d2 << 7)); break;
    default: break;
    }
}

void CFluidSynthesizer::Reset() {
    if (!m_impl) return;
    for (int channel = 0; channel < 16 * m_impl->channelSets; ++channel) {
        // Silences the voices at once, without their release; controller 121 then resets the
        // controllers.
        fluid_synth_all_sounds_off(m_impl->synth, channel);
        fluid_synth_cc(m_impl->synth, channel, 121, 0);
    }
}

void CFluidSynthesizer::Render(float* left, float* right, size_t frames) {
    // A closed synthesizer gives silence, so the buffers are filled either way.
    if (!m_impl) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    // Both buffers are written from offset 0 in steps of 1, so each must hold that many frames.
    fluid_synth_write_float(m_impl->synth, int(frames), left, 0, 1, right, 0, 1);
}

int CFluidSynthesizer::ActiveVoices() const {
    return m_impl ? fluid_synth_get_active_voice_count(m_impl->synth) : 0;
}

bool CFluidSynthesizer::StartAudioDriver(const std::string& driver, const std::string& fileName) {
    // The running driver is stopped first, so a failed start leaves none.
    StopAudioDriver();
    if (!m_impl || driver.empty()) return false;
    if (fluid_settings_setstr(m_impl->settings, "audio.driver", driver.c_str()) != FLUID_OK) return false;
    // The driver reads its settings when it is created, so the file name must be in place by then.
    if (!fileName.empty()) fluid_settings_setstr(m_impl->settings, "audio.file.name", fileName.c_str());
    m_impl->driver = new_fluid_audio_driver(m_impl->settings, m_impl->synth);
    return m_impl->driver != nullptr;
}

void CFluidSynthesizer::StopAudioDriver() {
    if (m_impl && m_impl->driver) {
        delete_fluid_audio_driver(m_impl->driver);
        // Cleared so that the TImpl destructor does not delete the driver a second time.
        m_impl->driver = nullptr;
    }
}

bool CFluidSynthesizer::HasAudioDriver() const { return m_impl && m_impl->driver; }
