#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMidi;
class CMidiEventFeeder;
class CMidiPlayback;
class CMidiRecorder;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CPlaybackEngine;
class CPlayOrderList;

// The playback and recording state of one MIDI document: where playback is, which part of the
// piece is played, the tempo in force, and the feeder and recorder that do the work. Three time
// lines: linear model ticks, play time (ticks along part 0's play order, repeats unfolded; linear
// ticks while scrubbing or recording and without a play order) and engine time (play time minus
// the offset).
class CMidiPlaybackSession {
public:
    CMidiPlaybackSession(CMidi& midi, CMidiPlayback& playback);
    ~CMidiPlaybackSession();
    CMidiPlaybackSession(const CMidiPlaybackSession&) = delete;
    CMidiPlaybackSession& operator=(const CMidiPlaybackSession&) = delete;

    CMidi* GetMidi() const { return m_midi; }
    CMidiPlayback& GetPlayback() const { return m_playback; }
    CPlaybackEngine& GetEngine() const;
    CMidiEventFeeder* GetFeeder() const { return m_feeder.get(); }
    CMidiRecorder* GetRecorder() const { return m_recorder.get(); }
    CMidiRecorder* CreateRecorder();

    bool IsPlaying() const;
    bool IsRecordingSession() const;
    // Stopped, not rewound: paused.
    bool IsIdle() const;
    int32_t GetCurrentTime() const { return m_currentTime; }
    int32_t GetPosition() const { return m_position; }
    int32_t GetOffset() const { return m_offset; }
    bool IsRewound() const { return m_rewound; }
    bool IsLoop() const { return m_loop; }
    bool IsScrubMode() const { return m_scrub; }
    void SetScrubMode(bool scrub) { m_scrub = scrub; }
    bool IsRecording() const { return m_recording; }
    int32_t GetRangeStart() const { return m_rangeStart; }
    int32_t GetRangeEnd() const { return m_rangeEnd; }
    int32_t GetRangeEndPlay() const { return m_rangeEndPlay; }
    const std::vector<int32_t>& GetPartPositions() const { return m_partPositions; }
    int32_t GetPartPosition(int index) const;
    void SetPartPosition(int index, int32_t tick);
    void SetCurrentTime(int32_t tick) { m_currentTime = tick; }
    CMidiSystem* GetCurrentColumn() const { return m_currentColumn; }

    // Position: a linear tick (raised to the range start) or a play time; playback restarts there.
    void SetPosition(int32_t tick);
    void SetPositionAndRestart(int32_t time);
    void StepColumns(int count);
    void ScrubTo(int32_t tick);

    // Tempo in microseconds per quarter.
    int32_t GetTempo() const { return m_tempo; }
    bool HasUserTempo() const { return m_userTempo; }
    void TempoFromModel();
    void SetUserTempo(int32_t beatsPerMinute);
    // A tempo event of the played stream.
    void SetPlayedTempo(int32_t microseconds);
    void SendTempo();

    void SendInitialState();
    // The devices again as the model sets them: the engine's state reset, the setups of the
    // instruments in use and the general transposition.
    void ResetDevices();
    // The port manager lets go of the document's instruments.
    void ReleaseInstruments();
    void Reset();
    void SetPositions(int32_t time, bool withEnds);
    // Moves the positions to the range start for a loop; the new position (play time).
    int32_t MoveToRangeStart();
    int32_t PlayToLinear(int part, int32_t time) const;
    int32_t LinearToPlay(int part, int32_t tick) const;

    void PrepareStart();
    void PrepareRecord(int kind);
    void OnStopped();

    // Engine notifications.
    void OnPeriod(int32_t engineTime);
    void OnEventTaken(int32_t engineTime, uint64_t tag);
    void OnEngineEnd();
    void OnInput();

    void AddTrack(CMidiTrack* track);
    void RemoveTrack(const CMidiTrack* track);
    void RemoveEvent(const CMidiTrackEvent* event);
    // The document is going.
    void ForgetMidi() { m_midi = nullptr; }

    // Tells the document's consoles (codes 13 and 14) and views.
    void NotifyConsole(int code) const;

private:
    void OnPosition(int32_t time);
    void RebuildPlayOrders();
    // Play orders and the current column made afresh while the session does not play: they hold
    // columns, which a structural edit may have deleted.
    void RefreshWhenIdle();
    // The column of part 0 at the linear tick and the columns counted past the last one.
    void FindCurrentColumn(int32_t time);
    const CPlayOrderList* OrderOf(int part) const;
    bool UsesLinearTime() const { return m_scrub || m_recording; }
    void SendTimeHint(bool running) const;

    CMidi* m_midi;
    CMidiPlayback& m_playback;
    std::unique_ptr<CMidiEventFeeder> m_feeder;
    std::unique_ptr<CMidiRecorder> m_recorder;
    int32_t m_rangeStart = -1;
    int32_t m_rangeEnd = -1;
    int32_t m_rangeEndPlay = -1;
    int32_t m_currentTime = 0;
    std::vector<int32_t> m_partPositions;
    std::vector<int32_t> m_partEnds;
    int32_t m_position = -1;
    int32_t m_offset = 0;
    bool m_rewound = true;
    bool m_loop = false;
    bool m_scrub = false;
    bool m_recording = false;
    int32_t m_tempo = 500'000;
    bool m_userTempo = false;
    CMidiSystem* m_currentColumn = nullptr;
    int32_t m_columnsPastEnd = 0;
    std::vector<std::unique_ptr<CPlayOrderList>> m_orders;
};
