/*
 * Passes the engine's messages to an outside sink when their port is routed there, and otherwise
 * to a FluidSynth synthesizer. Open loads the sound font first and then tries for an audio driver;
 * without a driver the output still counts as opened, under the driver name "none". Channel sets
 * are handed to ports as they first send.
 */
#include "midi/playback/LiveSynthOutput.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace {

bool Exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

// A sound server answers on its socket; without one, its client would try to start one.
bool HasSoundServer() {
    if (std::getenv("PULSE_SERVER") != nullptr) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && Exists(std::string(runtime) + "/pulse/native");
}

}  // namespace

CLiveSynthOutput::CLiveSynthOutput() = default;

CLiveSynthOutput::~CLiveSynthOutput() { Close(); }

bool CLiveSynthOutput::Open(const std::string& soundFont) {
    Close();
    const std::string font = soundFont.empty() ? CFluidSynthesizer::FindSoundFont() : soundFont;
    if (!m_synth.Open(font, 44'100, CFluidSynthesizer::kMaxChannelSets)) return false;
    // Sets are handed out afresh after an opening, while the message counters run on.
    m_portSets.fill(-1);
    m_setsGiven = 0;
    const char* chosen = std::getenv("QV_AUDIO_DRIVER");
    const std::string wanted = chosen != nullptr ? chosen : "";
    if (wanted == "none") return true;
    if (wanted.rfind("file:", 0) == 0) {
        if (m_synth.StartAudioDriver("file", wanted.substr(5))) m_driver = wanted;
        return true;
    }
    if (!wanted.empty()) {
        if (m_synth.StartAudioDriver(wanted)) m_driver = wanted;
        return true;
    }
    // Starting the driver is part of the condition, so one that fails to start falls through to
    // the next choice.
    if (HasSoundServer() && m_synth.StartAudioDriver("pulseaudio")) {
        m_driver = "pulseaudio";
    } else if (Exists("/dev/snd") && m_synth.StartAudioDriver("alsa")) {
        m_driver = "alsa";
    } else if (m_synth.StartAudioDriver("file", "/dev/null")) {
        m_driver = "file:/dev/null";
    }
    return true;
}

void CLiveSynthOutput::Close() {
    // The driver goes first, because it draws its sound from the synthesizer closed next.
    m_synth.StopAudioDriver();
    m_synth.Close();
    m_driver = "none";
}

int CLiveSynthOutput::ChannelSetOf(int port) {
    const int sets = std::max(m_synth.GetChannelSets(), 1);
    int8_t& set = m_portSets[size_t(port & 0x7F)];
    // With 4 sets, ports 9, 3, 7 and 5 sending in that order get sets 0 to 3; port 10 then shares
    // set 10 % 4 = 2.
    if (set < 0) set = static_cast<int8_t>(m_setsGiven < sets ? m_setsGiven++ : (port & 0x7F) % sets);
    return set;
}

void CLiveSynthOutput::RouteExternalPorts(std::vector<int> destinationOfPort, TExternalSink sink) {
    m_external = std::move(destinationOfPort);
    m_sink = std::move(sink);
}

void CLiveSynthOutput::Send(uint32_t message) {
    ++m_sent;
    // A note-on with velocity 0 is a note-off in MIDI, so it is not counted.
    if ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0) ++m_noteOns[message & 0x0F];
    const size_t port = size_t(message >> 24) & 0x7F;
    if (port < m_external.size() && m_external[port] >= 0 && m_sink) {
        m_sink(message & 0xFFFFFF, m_external[port]);
        return;
    }
    m_synth.ShortMessage(message & 0xFFFFFF, ChannelSetOf(int(port)));
}
