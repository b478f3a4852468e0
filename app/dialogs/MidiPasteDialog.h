#pragma once

#include <cstdint>
#include <string>

#include "midi/views/MidiEditCommands.h"
#include "platform/qt/Dialog.h"

class CMidiPart;
class CMidiTrack;
class CMidiViewBase;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QScrollBar;

// Paste Special: where the MIDI clipboard goes (start time, track), how often, and what happens to
// the events already there. The opener proposes the start and the track; OK refuses repetitions
// outside 1..100 and a start it cannot read, and stays open.
class CMidiPasteDialog : public CDialog {
public:
    static constexpr int kModeNewTrack = 21007;
    static constexpr int kModeAdd = 20997;
    static constexpr int kModeReplace = 20998;
    static constexpr int kModeMakeRoom = 20999;
    static constexpr int kTrackStartFrom = 20994;
    static constexpr int kTrackAllTo = 20995;
    static constexpr int kTrackCombo = 20996;
    static constexpr int kRepetitions = 21001;
    static constexpr int kRepetitionsSpin = 21002;
    static constexpr int kStart = 20993;
    static constexpr int kStartSpin = 21000;
    static constexpr unsigned kIdsIntegerRange = 61705;

    // Paste modes, the index of the chosen radio.
    enum { kPasteNewTrack = 0, kPasteAdd = 1, kPasteReplace = 2, kPasteMakeRoom = 3 };

    // The view (may be null) gives the snap grid of the start time.
    CMidiPasteDialog(CMidiPart& part, const CMidiViewBase* view);

    void SetProposedStart(int32_t tick) { m_proposedStart = tick; }
    void SetChosenTrack(CMidiTrack* track) { m_track = track; }
    // 0: the clipboard's tracks from the chosen track on; 1: all into the chosen track.
    void SetTrackMode(int mode) { m_trackMode = mode; }
    void EnableTrackChoice(bool enable) { m_trackChoice = enable; }

    int32_t GetRepetitions() const { return m_repetitions; }
    int32_t GetStartTick() const { return m_start; }
    int GetPasteMode() const { return m_pasteMode; }
    int GetTrackMode() const { return m_trackMode; }
    // The track of the chosen entry; null when none is chosen.
    CMidiTrack* GetChosenTrack() const { return m_track; }
    // OK took the values and ended the dialog.
    bool WasAccepted() const { return m_accepted; }
    // The clipboard's mode for a paste mode (a new track is added to).
    static EMidiPasteMode ClipboardMode(int pasteMode);
    // Whether a repetitions text stands while typing: digits, not empty and not only zeros.
    static bool IsTypedRepetitions(const std::string& text);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void StepRepetitions(int delta);
    void StepStart(int delta);
    void ShowStart();
    // Reads the start text, snapped; false (the text given back, a beep) when it cannot be read.
    bool FinishStart();
    int32_t SnapStart(int32_t tick) const;

    CMidiPart& m_part;
    const CMidiViewBase* m_view;
    int32_t m_repetitions = 1;
    int m_pasteMode = kPasteAdd;
    int m_trackMode = 0;
    int32_t m_start = 0;
    int32_t m_proposedStart = 0;
    bool m_trackChoice = true;
    bool m_accepted = false;
    CMidiTrack* m_track = nullptr;
    std::string m_lastRepetitions;
    QButtonGroup* m_modes = nullptr;
    QButtonGroup* m_trackModes = nullptr;
    QComboBox* m_tracks = nullptr;
    QLineEdit* m_repetitionsEdit = nullptr;
    QLineEdit* m_startEdit = nullptr;
};
