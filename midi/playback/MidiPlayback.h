#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "midi/instruments/MidiPlaybackEngine.h"
#include "midi/playback/PlaybackEngine.h"
#include "midi/playback/StepRecordWindow.h"

class CMidiInstrument;
class CMidiInstrumentList;

class CMidi;
class CMidiPortManager;
class CMidiPlaybackSession;
class IPropertiesOwner;

// Told when playback starts (with whether the start succeeded) and when the engine stops.
class IPlaybackListener {
public:
    virtual ~IPlaybackListener() = default;
    virtual void OnPlaybackStarted(bool playing) = 0;
    virtual void OnPlaybackStopped() = 0;
};

// Drives the playback engine for the program: holds the one attached playback session and the
// sessions of the documents (one per MIDI root, made on first use), starts and stops the engine's
// timer and recording, forwards the engine's reports to the attached session and sounds single
// notes for editing. Everything runs on the GUI thread; the program calls Poll every few
// milliseconds while something plays (IsActive).
class CMidiPlayback final : public IMidiPlaybackEngine, private IEngineListener {
public:
    CMidiPlayback();
    ~CMidiPlayback() override;
    CMidiPlayback(const CMidiPlayback&) = delete;
    CMidiPlayback& operator=(const CMidiPlayback&) = delete;

    CPlaybackEngine& GetEngine() { return m_engine; }
    // The settings of the timer options and the metronome (null: none).
    void SetSettings(IPropertiesOwner* settings) { m_settings = settings; }
    // The program's ports: a drum-kit take sounds on the first open output's percussion channel.
    // It also places the documents' instruments on output channels while they play.
    void SetPortManager(CMidiPortManager* ports) { m_ports = ports; }
    CMidiPortManager* GetPortManager() const { return m_ports; }
    void SetOpenOutputs(uint32_t mask) { m_outputMask = mask; }
    void SetOpenInputs(uint32_t mask) { m_inputMask = mask; }
    uint32_t GetOpenInputs() const { return m_inputMask; }

    // What makes the step-recording window (none: step recording runs without one).
    void SetStepWindowFactory(std::function<std::unique_ptr<IStepRecordWindow>()> factory) {
        m_stepWindowFactory = std::move(factory);
    }
    std::unique_ptr<IStepRecordWindow> MakeStepWindow() const {
        return m_stepWindowFactory ? m_stepWindowFactory() : nullptr;
    }

    void AddListener(IPlaybackListener* listener);
    void RemoveListener(IPlaybackListener* listener);

    // The session of a root, made when asked (with its recorder when asked).
    CMidiPlaybackSession* GetSession(CMidi* root, bool create, bool withRecorder = false);
    CMidiPlaybackSession* GetAttachedSession() const { return m_session; }
    void SetSession(CMidiPlaybackSession* session);
    bool StartSession();
    bool RecordSession(int kind);
    void Stop();
    bool IsPlaying() const { return m_playing; }
    bool IsRecording() const { return m_recording; }
    bool IsMidiSessionPlaying(const CMidiPlaybackSession* session) const { return session == m_session && m_playing; }
    bool IsMidiSessionRecording(const CMidiPlaybackSession* session) const {
        return session == m_session && m_recording;
    }
    CMidi* GetSessionMidi() const;
    int GoToTime(int32_t time);
    // Plays what is due and hands the engine's reports on.
    void Poll() { m_engine.Poll(); }
    // Something runs that needs Poll: playback, recording or a held audition note.
    bool IsActive() const { return m_playing || m_engine.IsRunning() || m_audition != 0; }

    // A command word or short message to the open outputs.
    void SendWord(uint32_t word, int32_t second = -2);
    void SendMetronomeSettings();
    uint32_t GetTimerOptions() const;

    // Editing feedback: sounds a note for its duration in ticks (hold: until the next one) on the
    // instrument's device and channel (none: device 0, channel 1).
    void AuditionNote(int pitch, int32_t duration, bool hold, const CMidiInstrument* instrument = nullptr);
    void StopAuditionNote();
    // Ends an audition whose time is up; called with Poll.
    void CheckAudition();

    // IMidiPlaybackEngine: the model's calls.
    bool HasPlaybackWindow() override { return true; }
    void SendEvent(const TMidiShortMessage& message) override;
    void SendEngineWord(uint32_t word) override { SendWord(word); }
    void SendEngineMessage(uint32_t word, uint32_t deviceMask) override { m_engine.MidiMessage(word, int32_t(deviceMask)); }
    uint32_t PackEngineWordPortChannel(int code, int port, int channel, int value) override {
        return engine_word::PackEngineWordPortChannel(uint32_t(code), port, channel, value);
    }
    int GetFirstOutputDevice() override;
    bool HasInstrument(const CMidiInstrument* instrument) override;
    bool ReassignPorts(CMidi* root) override;
    void ForgetInstrument(const CMidiInstrument* instrument) override;
    void OnProgramChanged(CMidiInstrument* instrument, int program) override;
    void OnVolumeChanged(CMidiInstrument* instrument, int volume) override;
    void OnPanChanged(CMidiInstrument* instrument, int pan) override;
    void OnTranspositionChanged(CMidiInstrument* instrument, int transposition) override;
    bool GetPortSettings(int device, int channel, TMidiPortSettings& settings) override;
    void PlaySession(CMidi* root, bool recordMode) override;
    void StartRecordingSession(CMidi* root, int32_t argument) override;
    void StopSession(CMidi* root) override;
    void ResetSession(CMidi* root) override;
    void ForgetSession(CMidi* root) override;
    void OnEventRemoved(CMidi* root, const CMidiTrackEvent* event) override;
    bool IsSessionPlaying(const CMidi* root) override;
    bool IsSessionRecording(const CMidi* root) override;
    bool IsSessionIdle(const CMidi* root) override;
    bool IsSessionInRecordMode(const CMidi* root) override;

private:
    void OnEnginePeriod(int32_t time) override;
    void OnEventTaken(int32_t time, uint64_t tag) override;
    void OnPlaybackEnd() override;
    void OnInputEvent() override;

    bool StartPlayback(int32_t start);
    bool StartRecording(int32_t start, int32_t end, bool synchroStart, int kind);
    void StopEngine();
    CMidiPlaybackSession* FindSession(const CMidi* root) const;

    CPlaybackEngine m_engine;
    IPropertiesOwner* m_settings = nullptr;
    CMidiPortManager* m_ports = nullptr;
    uint32_t m_outputMask = 1;
    uint32_t m_inputMask = 0;
    bool m_playing = false;
    bool m_recording = false;
    CMidiPlaybackSession* m_session = nullptr;
    std::function<std::unique_ptr<IStepRecordWindow>()> m_stepWindowFactory;
    std::map<const CMidi*, std::unique_ptr<CMidiPlaybackSession>> m_sessions;
    std::vector<IPlaybackListener*> m_listeners;
    // The sounding audition note (0: none) and when it ends (engine clock, microseconds; -1: held).
    uint32_t m_audition = 0;
    int64_t m_auditionEnd = -1;
    // The instrument list of the audition note's instrument (null: none).
    const CMidiInstrumentList* m_auditionList = nullptr;
};
