#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "midi/playback/PlaybackEngine.h"
#include "midi/playback/StepRecordWindow.h"

class CMidiControlEvent;
class CMidiInstrument;
class CMidiNote;
class CMidiPortManager;
class CMidiPlaybackSession;
class CMidiTrack;
class CUndoTransaction;

// Turns MIDI input into events of the document while its session records: the engine stamps the
// incoming short messages with its time and puts them into the input buffer; the recorder reads
// them and inserts notes, controllers, program changes, pressures and pitch bends into the
// destination tracks, a whole take as one undo step. Kinds: 0 MIDI input, 1 virtual drum kit,
// 2 step recording: each chord takes the chosen step length at the session's position, which then
// moves on; each step is one undo step, and the step window's commands choose the length, take a
// step back and move the position.
class CMidiRecorder {
public:
    explicit CMidiRecorder(CMidiPlaybackSession& session);
    ~CMidiRecorder();
    CMidiRecorder(const CMidiRecorder&) = delete;
    CMidiRecorder& operator=(const CMidiRecorder&) = delete;

    CEngineBuffer& GetInputBuffer() { return m_input; }
    void ClearBuffer() { m_input.Clear(); }
    int GetKind() const { return m_kind; }

    // One destination taking every key.
    void SetSingleTarget(CMidiTrack* track);
    // Destinations with the highest key each takes (the shorter list decides the count).
    void SetTargets(const std::vector<CMidiTrack*>& tracks, const std::vector<int>& keySplits);
    // The staff voice (or, without a staff, the channel) a destination records with.
    void SetTrackTarget(CMidiTrack* track, int voice);
    void RemoveTrack(const CMidiTrack* track);
    const std::vector<CMidiTrack*>& GetDestinations() const { return m_destinations; }
    // The tracks that received events in the last take.
    const std::vector<CMidiTrack*>& GetRecordedTracks() const { return m_recorded; }
    // Notes recorded into tracks a staff makes snap to this grid in ticks (start to the nearest
    // multiple, length to the nearest multiple and at least one); 0 keeps them as played.
    void SetScoreGrid(int32_t ticks) { m_scoreGrid = ticks; }
    // The notes the last take inserted into tracks a staff makes, in the order they were played;
    // the list is handed over once.
    std::vector<CMidiNote*> TakeScoreNotes();

    // Minus the lead-in measures in ticks; 0 without lead-in.
    int32_t GetLeadIn(int kind) const;
    // Where the engine sounds the recorded input (word 151): for the drum kit the first open
    // output's port and its first percussion channel (9 when it has none); port 127 and channel 15
    // (the input as it comes) for the other kinds and without ports.
    int GetTargetPort(const CMidiPortManager* ports) const;
    int GetTargetChannel(const CMidiPortManager* ports) const;

    void Begin(int kind);
    // Reads the input buffer (engine message 0x509).
    void ReadInput();
    void RecordEvent(int32_t time, uint32_t message);
    // The take is over: committed as one undo step.
    void Finish();

    // Step recording: the window shown while it runs (null otherwise), the entry of its commands
    // (310-322 step length, 323 step back, 324/325 previous/next beat, 326/327 previous/next
    // measure start; others ignored) and the step length in ticks.
    IStepRecordWindow* GetStepWindow() const { return m_stepWindow.get(); }
    void StepCommand(int code);
    int32_t GetStepTicks() const;

private:
    struct TOpenNote {
        int32_t tick = 0;
        int velocity = 0;
    };

    CUndoTransaction* Transaction() const;
    void BeginStep(CUndoTransaction& transaction);
    int32_t StepTarget(int code, int32_t time) const;
    int DestinationOf(int key) const;
    CMidiInstrument* InstrumentFor(int destination, int channel, int device, int32_t tick);
    int FirstFreeVoice(const CMidiTrack* track) const;
    void SnapToScoreGrid(int32_t& start, int32_t& length) const;

    CMidiPlaybackSession& m_session;
    CEngineBuffer m_input;
    int m_kind = 0;
    bool m_open = false;
    std::unique_ptr<IStepRecordWindow> m_stepWindow;
    int m_stepNumerator = 1;
    int m_stepDenominator = 1;
    bool m_stepPending = false;
    bool m_stepOpen = false;
    int m_stepCount = 0;
    std::vector<CMidiTrack*> m_destinations;
    std::vector<int> m_keySplits;
    std::vector<int> m_voices;
    std::vector<CMidiTrack*> m_recorded;
    int32_t m_scoreGrid = 0;
    // Each by its track, measure and id: a step taken back deletes its note.
    struct TScoreNote {
        CMidiTrack* track = nullptr;
        int32_t measure = 0;
        int32_t note = 0;
    };
    std::vector<TScoreNote> m_scoreNotes;
    // By channel, one per input device.
    std::array<std::vector<CMidiInstrument*>, 16> m_channelInstruments;
    std::array<std::vector<TOpenNote>, 16 * 128> m_openNotes;
    std::array<CMidiControlEvent*, 16 * 128> m_openControllers{};
    std::array<int32_t, 16 * 128> m_openControllerTicks{};
};
