#pragma once

#include <cstdint>

class CMidi;
class CMidiTrackEvent;
class IMidiInstrumentHost;
class CMidiInstrument;

// A short message an instrument sends to the output devices: status (kind and channel) and data.
struct TMidiShortMessage {
    const CMidiInstrument* instrument = nullptr;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// What the port manager records for one output device and channel.
struct TMidiPortSettings {
    int32_t program = 0;
    int32_t pan = 64;
    int32_t volume = 100;
    int32_t transposition = 0;
};

// The playback engine as the MIDI model uses it: the playback window, which sends messages to the
// open output devices, and the port manager, which keeps per device and channel what the instruments
// last set. The document hands its engine to the model (IMidiInstrumentHost::GetPlaybackEngine);
// without one every call does nothing and answers as an engine without devices would.
class IMidiPlaybackEngine {
public:
    virtual ~IMidiPlaybackEngine();

    // The playback window exists or can be made; without it nothing is sent.
    virtual bool HasPlaybackWindow() { return false; }
    virtual void SendEvent(const TMidiShortMessage& message) {}
    virtual void SendEngineWord(uint32_t word) {}
    virtual void SendEngineMessage(uint32_t word, uint32_t deviceMask) {}
    // The engine word of an instrument setting (129 mute flags, 130 transposition).
    virtual uint32_t PackEngineWordPortChannel(int code, int port, int channel, int value) { return 0; }

    // Port manager.
    virtual int GetFirstOutputDevice() { return -1; }
    virtual bool HasInstrument(const CMidiInstrument* instrument) { return false; }
    // Chooses the output and channel of the root's instruments; false when they did not all get
    // channels of their own.
    virtual bool ReassignPorts(CMidi* root) { return true; }
    // The instrument goes: the port manager lets go of it.
    virtual void ForgetInstrument(const CMidiInstrument* instrument) {}
    virtual void OnProgramChanged(CMidiInstrument* instrument, int program) {}
    virtual void OnVolumeChanged(CMidiInstrument* instrument, int volume) {}
    virtual void OnPanChanged(CMidiInstrument* instrument, int pan) {}
    virtual void OnTranspositionChanged(CMidiInstrument* instrument, int transposition) {}
    // False when the manager keeps nothing for the device and channel.
    virtual bool GetPortSettings(int device, int channel, TMidiPortSettings& settings) { return false; }
    // The colour of a MIDI channel.
    virtual uint32_t GetChannelColor(int channel) { return 0; }

    // The playback session of a root, made on first use, and the playback window that runs it.
    virtual void PlaySession(CMidi* root, bool recordMode) {}
    virtual void StartRecordingSession(CMidi* root, int32_t argument) {}
    // Stops the window when it runs the root's session (and plays).
    virtual void StopSession(CMidi* root) {}
    // Stops the window when it runs the root's session, then resets the session.
    virtual void ResetSession(CMidi* root) {}
    virtual void ForgetSession(CMidi* root) {}
    // An event of the root leaves its measure (an edit, an undo, a measure that goes): playback
    // lets go of it before it is freed.
    virtual void OnEventRemoved(CMidi* root, const CMidiTrackEvent* event) {}
    virtual bool IsSessionPlaying(const CMidi* root) { return false; }
    virtual bool IsSessionRecording(const CMidi* root) { return false; }
    virtual bool IsSessionIdle(const CMidi* root) { return false; }
    virtual bool IsSessionInRecordMode(const CMidi* root) { return false; }
};

// The document's engine, or one that does nothing (no document, or a document without an engine).
IMidiPlaybackEngine& PlaybackEngineOf(IMidiInstrumentHost* document);
