#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "midi/playback/PlaybackEngine.h"
#include "platform/audio/FluidSynthesizer.h"

// The playback engine's output to the speakers: the General MIDI synthesizer, heard through
// FluidSynth's own audio driver. The driver is the one named by the environment variable
// QV_AUDIO_DRIVER ("none" for no driver, "file:PATH" to write the sound to a file), else the sound
// server when one runs, else ALSA when the machine has a sound card, else a file driver writing to
// /dev/null, which keeps the real-time pace without a sound card. Each output port the engine names
// plays on a set of sixteen synthesizer channels of its own (the first ports to send, a set each;
// past the last set, ports share them by number), so channels spread over two outputs never meet.
// An output port routed outside (a MIDI port of the sequencer) sends its messages there instead.
class CLiveSynthOutput final : public IEngineOutput {
public:
    CLiveSynthOutput();
    ~CLiveSynthOutput() override;
    CLiveSynthOutput(const CLiveSynthOutput&) = delete;
    CLiveSynthOutput& operator=(const CLiveSynthOutput&) = delete;

    // Loads the SoundFont (empty: the installed one) and starts a driver; false without a synthesizer.
    bool Open(const std::string& soundFont = {});
    void Close();
    bool IsOpen() const { return m_synth.IsOpen(); }
    // The driver playing the sound ("none" without one).
    const std::string& GetDriverName() const { return m_driver; }
    uint64_t GetMessagesSent() const { return m_sent; }
    // The note-ons sent on a channel (0-15), whatever the port.
    uint64_t GetNoteOnsSent(int channel) const { return channel >= 0 && channel < 16 ? m_noteOns[size_t(channel)] : 0; }
    int ActiveVoices() const { return m_synth.ActiveVoices(); }

    // Where the messages of each output port (by number) go when not to the synthesizer: the
    // index of a destination outside the program, handed to `sink` with the message; -1, or a
    // port past the end, plays on the synthesizer.
    using TExternalSink = std::function<void(uint32_t message, int destination)>;
    void RouteExternalPorts(std::vector<int> destinationOfPort, TExternalSink sink);

    void Send(uint32_t message) override;

private:
    // The synthesizer's channel set of an output port (0-127).
    int ChannelSetOf(int port);

    CFluidSynthesizer m_synth;
    std::string m_driver = "none";
    uint64_t m_sent = 0;
    std::array<uint64_t, 16> m_noteOns{};
    // By port: its channel set, -1 before it sent anything.
    std::array<int8_t, 128> m_portSets{};
    int m_setsGiven = 0;
    std::vector<int> m_external;
    TExternalSink m_sink;
};
