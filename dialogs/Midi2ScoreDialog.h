#pragma once

#include <cstdint>

#include "midi/convert/MidiToScore.h"
#include "platform/qt/Dialog.h"

class CMidi;

// "MIDI To ENF": the choices of a MIDI-to-score conversion. The grids snap note starts and ends,
// the voices and rounding settle chords, and the measures per system share each line's width.
class CMidi2ScoreDialog : public CDialog {
public:
    static constexpr int kTemplateId = 178;
    static constexpr int kIdcTuplets = 1041;
    static constexpr int kIdcByChannel = 1042;
    static constexpr int kIdcDivideByBeats = 1043;
    static constexpr int kIdcSmoothVoices = 1044;
    static constexpr int kIdcNone = 1040;
    static constexpr int kIdcNoteOffMode = 1059;
    static constexpr int kIdcDurationMode = 1060;
    static constexpr int kIdcShorten = 1061;
    static constexpr int kIdcLengthen = 1062;
    static constexpr int kIdcJustify = 1063;
    static constexpr int kIdcNoteOnGrid = 1136;
    static constexpr int kIdcNoteOffGrid = 1137;
    static constexpr int kIdcMeasuresPerSystem = 1138;
    static constexpr int kIdcSystemsPerPage = 1139;
    static constexpr int kIdcMaxVoices = 1140;
    static constexpr int kIdcNoteOffLabel = 1088;
    static constexpr int kIdcNoteOnLabel = 1089;
    static constexpr int kGridCount = 10;

    explicit CMidi2ScoreDialog(const CMidi& root);

    // The choices, as the controls held them when OK closed the dialog.
    const TMidiToScoreOptions& GetOptions() const { return m_options; }
    bool GetSmoothVoices() const { return m_smoothVoices; }
    bool GetDivideByBeats() const { return m_divideByBeats; }
    int GetSystemsPerPage() const { return m_systemsPerPage; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControlCommand(int id) override;

private:
    int ComboIndex(int id) const;
    void SetComboIndex(int id, int index);
    // A grid list changed: the finest grid means no quantization; otherwise the other list follows,
    // so that both are of one kind (straight or triplet) and the NoteOff grid is no coarser.
    void OnGridChanged(int id);
    // Quantization off greys the grids and their modes and sets the grids to the finest; on again,
    // sixteenths.
    void ApplyNoneRule();
    // The NoteOff label names what the second grid rounds; the rounding modes serve durations only.
    void ApplyOffModeRule();

    TMidiToScoreOptions m_options;
    bool m_formatZero = false;
    bool m_smoothVoices = true;
    bool m_divideByBeats = true;
    int m_systemsPerPage = 0;
};
