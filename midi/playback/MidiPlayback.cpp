/*
 * Runs one playback engine for many documents: each MIDI root gets its own session, kept in a map,
 * and at most one session is attached at a time. Starting goes through attaching a session,
 * letting it prepare, then handing its feeder's buffer to the engine, whose reports come back as
 * listener calls and are passed to the attached session. The playing and recording flags are
 * shared by every path, so the start methods set them before the session prepares and correct them
 * from the engine's answer. Model calls and single editing notes bypass the sessions and go to the
 * engine as packed words.
 */
#include "midi/playback/MidiPlayback.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/playback/MidiEventFeeder.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/PlaybackSettings.h"

namespace ps = playback_settings;

CMidiPlayback::CMidiPlayback() { m_engine.SetListener(this); }

// Stop comes first, while the session is still attached, so that it hears of the stop. The
// attached pointer refers into the map and is cleared before the map destroys the sessions.
CMidiPlayback::~CMidiPlayback() {
    Stop();
    StopAuditionNote();
    m_session = nullptr;
    m_sessions.clear();
    m_engine.SetListener(nullptr);
}

// A listener added twice is called twice; removing it drops both entries.
void CMidiPlayback::AddListener(IPlaybackListener* listener) {
    if (listener != nullptr) m_listeners.push_back(listener);
}

void CMidiPlayback::RemoveListener(IPlaybackListener* listener) { std::erase(m_listeners, listener); }

CMidiPlaybackSession* CMidiPlayback::FindSession(const CMidi* root) const {
    const auto it = m_sessions.find(root);
    return it != m_sessions.end() ? it->second.get() : nullptr;
}

// The map owns the session, so the returned pointer holds until ForgetSession erases it. A
// recorder can also be asked for later, on a session that was made without one.
CMidiPlaybackSession* CMidiPlayback::GetSession(CMidi* root, bool create, bool withRecorder) {
    if (root == nullptr) return nullptr;
    CMidiPlaybackSession* session = FindSession(root);
    if (session == nullptr && create) {
        auto made = std::make_unique<CMidiPlaybackSession>(*root, *this);
        session = made.get();
        m_sessions[root] = std::move(made);
    }
    if (session != nullptr && withRecorder) session->CreateRecorder();
    return session;
}

CMidi* CMidiPlayback::GetSessionMidi() const { return m_session != nullptr ? m_session->GetMidi() : nullptr; }

void CMidiPlayback::SetSession(CMidiPlaybackSession* session) {
    // Stop reports to whichever session is attached, so it has to run before the pointer changes.
    // Attaching the session already in place also stops it and sends its initial state again.
    Stop();
    // The channels of the session let go are free for the next one.
    if (m_session != nullptr && m_session != session) m_session->ReleaseInstruments();
    m_session = session;
    if (session != nullptr) session->SendInitialState();
}

void CMidiPlayback::SendWord(uint32_t word, int32_t second) {
    // Only -2, the default argument, stands for the open outputs; any other value, 0 included, is
    // passed on unchanged.
    m_engine.MidiMessage(word, second == -2 ? int32_t(m_outputMask) : second);
}

uint32_t CMidiPlayback::GetTimerOptions() const {
    // Bit 0 is the external timer, bits 1 and 2 the primary and secondary beat. The beat bits need
    // the metronome on as well: with both beats set and no external timer the result is 6, or 0
    // once the metronome is off.
    uint32_t options = ps::GetBool(m_settings, ps::kExternalTimer) ? 1u : 0u;
    if (ps::GetBool(m_settings, ps::kMetronomeOn)) {
        if (ps::GetBool(m_settings, ps::kPrimaryBeatOn)) options |= 2u;
        if (ps::GetBool(m_settings, ps::kSecondaryBeatOn)) options |= 4u;
    }
    return options;
}

void CMidiPlayback::SendMetronomeSettings() {
    using namespace engine_word;
    m_engine.MidiMessage(PackEngineWord24(kMetronomeModeA, 6 << 8), 0);
    m_engine.MidiMessage(PackEngineWord24(kMetronomeModeB, int(GetTimerOptions()) << 8), 0);
    const std::pair<uint32_t, int32_t> words[] = {
        {kMetronomePort, ps::kMetronomePort},      {kMetronomeChannel, ps::kMetronomeChannel},
        {kPrimaryPitch, ps::kPrimaryBeatPitch},    {kPrimaryVolume, ps::kPrimaryBeatVolume},
        {kSecondaryPitch, ps::kSecondaryBeatPitch}, {kSecondaryVolume, ps::kSecondaryBeatVolume},
    };
    for (const auto& [code, setting] : words) m_engine.MidiMessage(PackEngineWord16(code, ps::GetInt(m_settings, setting)), 0);
    m_engine.MidiMessage(PackEngineWord16(kLeadIn, ps::GetLeadInMeasures(m_settings, 0)), 0);
}

void CMidiPlayback::StopEngine() {
    m_engine.StopTimer();
    m_engine.AllNotesOff();
    m_playing = false;
    // The loop walks a copy, so a listener may add or remove listeners from inside its call
    // without breaking the iteration.
    for (IPlaybackListener* listener : std::vector<IPlaybackListener*>(m_listeners)) listener->OnPlaybackStopped();
}

bool CMidiPlayback::StartPlayback(int32_t start) {
    // Only the timer bit is passed on, so plain playback starts without the beat bits.
    m_playing = m_engine.StartTimer(1, start, &m_session->GetFeeder()->GetBuffer(), GetTimerOptions() & 1u, m_outputMask) != 0;
    for (IPlaybackListener* listener : std::vector<IPlaybackListener*>(m_listeners)) listener->OnPlaybackStarted(m_playing);
    // On a failed start the listeners hear OnPlaybackStarted(false) first and OnPlaybackStopped
    // after it.
    if (!m_playing) StopEngine();
    return m_playing;
}

bool CMidiPlayback::StartSession() {
    if (m_session == nullptr || m_session->GetFeeder() == nullptr) return false;
    StopAuditionNote();
    // Set before preparing, because Stop returns at once while the flag is clear and a stop during
    // the first fill would go unnoticed.
    m_playing = true;
    m_session->PrepareStart();
    // The first fill may have found nothing to play and stopped already.
    if (!m_playing) return false;
    // The clock starts one tick ahead of the position, but not below 0: position 480 starts at
    // 479, position 0 at 0.
    const int32_t start = std::max(m_session->GetPosition() - 1, 0);
    bool started = false;
    if (m_session->IsScrubMode()) {
        m_playing = m_engine.SetTimerData(1, start, &m_session->GetFeeder()->GetBuffer(), 0, m_outputMask) != 0;
        // The position follows the mouse, not the clock.
        m_engine.HoldClock(m_playing);
        if (!m_playing) StopEngine();
        started = m_playing;
    } else {
        started = StartPlayback(start);
    }
    if (!started) {
        // StopEngine tells the listeners but not the session, so a failed start is reported to it
        // here.
        m_session->OnStopped();
        m_session->Reset();
    }
    return started;
}

bool CMidiPlayback::RecordSession(int kind) {
    if (m_session == nullptr || m_session->GetRecorder() == nullptr) return false;
    m_recording = true;
    m_playing = true;
    m_session->PrepareRecord(kind);
    SendMetronomeSettings();
    // SendMetronomeSettings has just sent this same code with 6, so the word with 1 must follow it
    // to be the last one the engine gets.
    m_engine.MidiMessage(engine_word::PackEngineWord24(engine_word::kMetronomeModeA, 1 << 8), 0);
    m_engine.MidiMessage(engine_word::PackEngineWord24(engine_word::kMetronomeModeB, int(GetTimerOptions()) << 8), 0);
    CMidiRecorder* recorder = m_session->GetRecorder();
    m_engine.MidiMessage(engine_word::PackEngineWordPortChannel(engine_word::kRecordTarget, recorder->GetTargetPort(m_ports),
                                                                recorder->GetTargetChannel(m_ports), 0),
                         0);
    const bool started = StartRecording(std::max(m_session->GetPosition() - 1, 0), m_session->GetRangeEnd(),
                                        ps::GetBool(m_settings, ps::kSynchroStart), kind);
    if (!started) {
        m_session->OnStopped();
        m_session->Reset();
    }
    return started;
}

bool CMidiPlayback::StartRecording(int32_t start, int32_t end, bool synchroStart, int kind) {
    // Kind 2 runs in mode 0 and without the beat bits; the other kinds use mode 1 with the full
    // options.
    const int mode = kind == 2 ? 0 : 1;
    const uint32_t options = kind == 2 ? GetTimerOptions() & 1u : GetTimerOptions();
    m_engine.SetTimerData(mode, start, &m_session->GetFeeder()->GetBuffer(), options, m_outputMask);
    // Bit 0 of the input mask is dropped: a mask of 6 gives 3, a mask of 1 gives 0. Kind 1 uses no
    // inputs, so it alone may go on with none open; the others are refused below.
    const uint32_t inputs = kind == 1 ? 0 : m_inputMask >> 1;
    if (kind != 1 && inputs == 0) {
        m_recording = m_playing = false;
        m_engine.StopTimer();
        return false;
    }
    const bool result = m_engine.StartRecord(mode, &m_session->GetFeeder()->GetBuffer(),
                                             &m_session->GetRecorder()->GetInputBuffer(), start, end, synchroStart,
                                             inputs) != 0;
    m_playing = m_recording = result;
    if (!result) {
        m_engine.StopRecord();
        m_recording = false;
        StopEngine();
    }
    return result;
}

void CMidiPlayback::Stop() {
    // Nothing happens unless playing, so repeated calls are harmless. StopEngine clears the flag
    // before it tells the listeners, and the session hears last, so a Stop called from either
    // returns here.
    if (!m_playing) return;
    m_engine.StopRecord();
    m_recording = false;
    StopEngine();
    if (m_session != nullptr) m_session->OnStopped();
}

int CMidiPlayback::GoToTime(int32_t time) { return m_playing ? m_engine.GoToTime(time) : 0; }

// ---- engine reports

void CMidiPlayback::OnEnginePeriod(int32_t time) {
    if (m_session != nullptr) {
        m_session->OnPeriod(time);
    } else {
        // With no session to take the report, it is marked pending in the engine again; the other
        // reports below do the same.
        m_engine.SetPendingPeriod();
    }
    // Timed audition notes end from this report, with or without an attached session.
    CheckAudition();
}

void CMidiPlayback::OnEventTaken(int32_t time, uint64_t tag) {
    if (m_session != nullptr) {
        m_session->OnEventTaken(time, tag);
    } else {
        m_engine.SetPendingTakenEvent();
    }
}

void CMidiPlayback::OnPlaybackEnd() {
    if (m_session != nullptr) {
        if (m_playing) m_session->OnEngineEnd();
    } else if (m_playing) {
        // The same steps as Stop, without a session to tell.
        m_engine.StopRecord();
        m_recording = false;
        StopEngine();
    }
}

void CMidiPlayback::OnInputEvent() {
    if (m_session != nullptr) {
        m_session->OnInput();
    } else {
        m_engine.SetPendingInputEvent();
    }
}

// ---- the model's calls

void CMidiPlayback::SendEvent(const TMidiShortMessage& message) {
    const int port = message.instrument != nullptr ? message.instrument->GetDevice() : 0;
    // Status fills the low byte, then the two data bytes, then seven bits of port: status 0x90,
    // data 60 and 100 on port 2 make 0x02643C90. A message without an instrument goes to port 0.
    m_engine.MidiMessage(uint32_t(message.status) | uint32_t(message.data1) << 8 | uint32_t(message.data2) << 16 |
                             (uint32_t(port) & 0x7F) << 24,
                         int32_t(m_outputMask));
}

int CMidiPlayback::GetFirstOutputDevice() { return m_ports != nullptr ? m_ports->GetFirstOutputDevice() : 0; }

bool CMidiPlayback::HasInstrument(const CMidiInstrument* instrument) {
    return m_ports != nullptr && m_ports->IsAssigned(instrument);
}

bool CMidiPlayback::ReassignPorts(CMidi* root) {
    // Without a port manager or a root there is nothing to assign, which counts as success.
    return m_ports == nullptr || root == nullptr || m_ports->AutoAssignChannels(*root);
}

void CMidiPlayback::ForgetInstrument(const CMidiInstrument* instrument) {
    if (m_ports != nullptr) m_ports->ForgetInstrument(instrument);
}

namespace {

// The console hears of a channel setting changed for an instrument of a document.
void TellConsole(const CMidiInstrument& instrument, int code) {
    // An instrument outside a list, or a list without a document, has no console to tell.
    const CMidiInstrumentList* list = instrument.GetList();
    if (IMidiInstrumentHost* host = list != nullptr ? list->GetDocument() : nullptr) host->NotifyMidiConsole(code);
}

}  // namespace

void CMidiPlayback::OnProgramChanged(CMidiInstrument* instrument, int program) {
    // The console is told only when the port manager returns true for the change; volume, pan and
    // transposition follow the same rule.
    if (m_ports != nullptr && instrument != nullptr && m_ports->SetChannelProgram(program, *instrument)) {
        TellConsole(*instrument, 18);
    }
}

void CMidiPlayback::OnVolumeChanged(CMidiInstrument* instrument, int volume) {
    if (m_ports != nullptr && instrument != nullptr && m_ports->SetChannelVolume(volume, *instrument)) {
        TellConsole(*instrument, 15);
    }
}

void CMidiPlayback::OnPanChanged(CMidiInstrument* instrument, int pan) {
    if (m_ports != nullptr && instrument != nullptr && m_ports->SetChannelPan(pan, *instrument)) TellConsole(*instrument, 16);
}

void CMidiPlayback::OnTranspositionChanged(CMidiInstrument* instrument, int transposition) {
    if (m_ports != nullptr && instrument != nullptr && m_ports->SetChannelTransposition(transposition, *instrument)) {
        TellConsole(*instrument, 17);
    }
}

bool CMidiPlayback::GetPortSettings(int device, int channel, TMidiPortSettings& settings) {
    return m_ports != nullptr && m_ports->GetPortSettings(device, channel, settings);
}

void CMidiPlayback::PlaySession(CMidi* root, bool recordMode) {
    CMidiPlaybackSession* session = GetSession(root, true);
    if (session == nullptr) return;
    // SetSession already stops whatever played; the Stop after it matters when this session was
    // attached and playing, which restarts it.
    if (m_session != session) SetSession(session);
    if (m_playing) Stop();
    // Leftover scrub mode would make StartSession hold the clock instead of running it.
    session->SetScrubMode(false);
    StartSession();
}

void CMidiPlayback::StartRecordingSession(CMidi* root, int32_t argument) {
    // The recorder is requested here because RecordSession refuses a session without one.
    CMidiPlaybackSession* session = GetSession(root, true, true);
    if (session == nullptr) return;
    if (m_session != session) SetSession(session);
    if (m_playing) Stop();
    RecordSession(argument);
}

void CMidiPlayback::StopSession(CMidi* root) {
    // A root whose session is not the attached one leaves the current playback alone.
    if (root != nullptr && m_session != nullptr && m_session->GetMidi() == root) Stop();
}

void CMidiPlayback::ResetSession(CMidi* root) {
    StopSession(root);
    if (CMidiPlaybackSession* session = FindSession(root)) session->Reset();
}

void CMidiPlayback::ForgetSession(CMidi* root) {
    // A note sounding for editing on an instrument of the document goes with it.
    if (m_auditionList != nullptr && root != nullptr && root->GetInstrumentList() == m_auditionList) StopAuditionNote();
    CMidiPlaybackSession* session = FindSession(root);
    if (session == nullptr) return;
    if (session == m_session) {
        // Stop and the release of the channels need the session still attached and alive; erasing
        // the map entry below destroys it, so that comes last.
        Stop();
        session->ReleaseInstruments();
        m_session = nullptr;
    }
    session->GetFeeder()->OnMidiDeleted(root);
    session->ForgetMidi();
    m_sessions.erase(root);
}

void CMidiPlayback::OnEventRemoved(CMidi* root, const CMidiTrackEvent* event) {
    if (CMidiPlaybackSession* session = FindSession(root)) session->RemoveEvent(event);
}

bool CMidiPlayback::IsSessionPlaying(const CMidi* root) {
    const CMidiPlaybackSession* session = FindSession(root);
    return session != nullptr && IsMidiSessionPlaying(session);
}

bool CMidiPlayback::IsSessionRecording(const CMidi* root) {
    const CMidiPlaybackSession* session = FindSession(root);
    return session != nullptr && IsMidiSessionRecording(session);
}

bool CMidiPlayback::IsSessionIdle(const CMidi* root) {
    // A root without a session answers false here too, so false does not mean that it is busy.
    const CMidiPlaybackSession* session = FindSession(root);
    return session != nullptr && session->IsIdle();
}

bool CMidiPlayback::IsSessionInRecordMode(const CMidi* root) {
    const CMidiPlaybackSession* session = FindSession(root);
    // Asks the session for its own state, whether or not it is attached, unlike
    // IsSessionRecording.
    return session != nullptr && session->IsRecording();
}

// ---- audition

void CMidiPlayback::AuditionNote(int pitch, int32_t duration, bool hold, const CMidiInstrument* instrument) {
    // The old note ends before the duration is checked, so a call with duration 0 and no hold just
    // silences it.
    StopAuditionNote();
    if (duration <= 0 && !hold) return;
    pitch = std::clamp(pitch, 0, 127);
    const uint32_t channel = instrument != nullptr ? instrument->GetChannel() & 0x0Fu : 0u;
    const uint32_t port = instrument != nullptr ? uint32_t(instrument->GetDevice()) & 0x7Fu : 0u;
    // The channel takes the instrument's sound first (the program in force where it stands).
    if (instrument != nullptr) {
        const uint32_t program = uint32_t(std::clamp(instrument->GetCurrentProgram(), 0, 127));
        m_engine.MidiMessage((0xC0u | channel) | program << 8 | port << 24, int32_t(m_outputMask));
    }
    // The word is kept for building the note-off. Its status bits are never zero, which lets 0
    // mean that no note sounds.
    m_audition = (0x90u | channel) | uint32_t(pitch) << 8 | 85u << 16 | port << 24;
    m_auditionList = instrument != nullptr ? instrument->GetList() : nullptr;
    m_engine.MidiMessage(m_audition, int32_t(m_outputMask));
    if (hold) {
        m_auditionEnd = -1;
        return;
    }
    const CMidi* midi = GetSessionMidi();
    // Without an attached session, 120 ticks count as 500 ms, so 240 ticks last 1000 ms. The
    // product is taken in 64 bits because 32 would overflow from 4295 ticks on.
    const int64_t ms = midi != nullptr ? midi->TicksToMilliseconds(duration) : int64_t{duration} * 500'000 / 120 / 1000;
    m_auditionEnd = m_engine.NowMicros() + ms * 1000;
}

void CMidiPlayback::StopAuditionNote() {
    if (m_audition == 0) return;
    // The mask keeps port, pitch and channel and clears the status nibble and velocity: 0x00553C90
    // becomes 0x00553C80. Building it from the stored word ends the right key even if the
    // instrument has since moved to another channel.
    m_engine.MidiMessage((m_audition & 0x7F00FF0Fu) | 0x80u | 85u << 16, int32_t(m_outputMask));
    m_audition = 0;
    m_auditionEnd = -1;
    m_auditionList = nullptr;
}

void CMidiPlayback::CheckAudition() {
    // A held note has the end -1 and is skipped here; it sounds until StopAuditionNote is called.
    if (m_audition != 0 && m_auditionEnd >= 0 && m_engine.NowMicros() >= m_auditionEnd) StopAuditionNote();
}
